#!/usr/bin/env bash
# Installs the Debian packages Hopvale builds against, skipping those already present.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libbullet-dev librecast-dev libglm-dev nlohmann-json3-dev libsqlite3-dev
  libsdl2-dev libepoxy-dev libstb-dev libtinygltf-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  # Drawing without a GPU (Mesa's llvmpipe) and without a screen (Xvfb, or SDL's offscreen driver).
  libgl1-mesa-dri libegl-mesa0 xvfb xauth
)
# Only for `make fuzz` (./scripts/install-deps.sh --fuzz): clang with libFuzzer's runtime.
fuzz_packages=(clang libclang-rt-14-dev)
[ "${1:-}" = "--fuzz" ] && packages+=("${fuzz_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
