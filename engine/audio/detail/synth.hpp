#pragma once
// The synthesis behind builtin_clip, callable afresh (builtin_clip keeps one copy per name).

#include <string_view>
#include <vector>

namespace hv::detail {

/// Sample rate of every built-in clip.
inline constexpr int k_builtin_rate = 22050;

/// New samples of the built-in clip `name`, peak-normalised; empty for an unknown name.
std::vector<float> synthesise_builtin(std::string_view name);

}  // namespace hv::detail
