#include "engine/core/file.h"

#include <cstdio>
#include <filesystem>

namespace eng {

std::optional<std::string> ReadFile(const std::string& path) {
  // A folder opens as a stream on some systems and then reads as nothing.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  // Whole blocks through stdio: a stream buffer copied a character at a time costs a
  // virtual call per byte (and, in the web build, a trip through JavaScript).
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char block[65536];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

}  // namespace eng
