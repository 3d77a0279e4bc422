#include "engine/core/file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace eng {

std::optional<std::string> ReadFile(const std::string& path) {
  // A folder opens as a stream on some systems and then reads as nothing.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace eng
