// Whole files in one read, for every loader.
// Any thread (no shared state); it calls nothing back.
#pragma once

#include <optional>
#include <string>

namespace eng {

// The file's bytes as they are; nullopt when it cannot be opened or read (a folder too).
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace eng
