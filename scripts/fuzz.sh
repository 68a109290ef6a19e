#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_TIME seconds from its seeds in fuzz/corpus/, each one even when
# an earlier one found a crash, then prints one line per target. What a target learns stays in
# FUZZ_BUILD/corpus/<target>; a crashing input is left as FUZZ_BUILD/<target>-crash-<hash> (or
# -leak-, -timeout-, -oom-). Exits 1 when any target failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD:-build-fuzz}"
seconds="${FUZZ_TIME:-30}"
targets=(scene_fuzz store_fuzz protocol_fuzz replay_fuzz model_fuzz)
summary=()
failed=0
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  args=(-max_total_time="$seconds" -artifact_prefix="$build/$target-" -print_final_stats=1)
  dict="fuzz/${target%_fuzz}.dict"
  [ "$target" = replay_fuzz ] && dict="fuzz/protocol.dict"  # a recording is protocol lines
  [ -f "$dict" ] && args+=(-dict="$dict")
  log="$build/$target.log"
  before=$(ls "$build" | grep -c -- "^$target-" || true)
  echo "== $target: ${seconds} s (log: $log)"
  "./$build/fuzz/$target" "${args[@]}" "$build/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  after=$(ls "$build" | grep -c -- "^$target-" || true)
  if [ "$status" -eq 0 ]; then
    summary+=("$target: ok, ${runs:-?} runs in ${seconds} s, no crash")
  else
    failed=1
    artifact=$(ls -t "$build" | grep -- "^$target-" | head -1)
    summary+=("$target: FAILED (status $status), ${runs:-?} runs; input: ${artifact:+$build/$artifact} ($((after - before)) new)")
    tail -n 40 "$log"
  fi
done
echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
