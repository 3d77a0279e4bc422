// Stable 32-bit hashes of animator state paths ("Base Layer.pig_hurt"): FNV-1a over the
// UTF-8 bytes (offset basis 2166136261, prime 16777619), read as a signed 32-bit int.
// Game code may compute a hash once and compare it with Animator::CurrentStateHash().
// Any thread (no shared state); it calls nothing back.
#pragma once

#include <cstdint>
#include <string_view>

namespace eng {

int32_t StateHash(std::string_view full_path);

// The one layer every animator has.
inline constexpr std::string_view kBaseLayer = "Base Layer";

}  // namespace eng
