/*
 * Holds one content folder for the whole process, "content" until set, and joins relative paths
 * onto it.
 */
#include "engine/core/paths.h"

namespace eng {
namespace {
std::string& Dir() {
  static std::string dir = "content";
  return dir;
}
}  // namespace

// Drops trailing slashes, so "data//" becomes "data"; a lone "/" stays.
void SetContentDir(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  Dir() = std::move(dir);
}

const std::string& ContentDir() {
  return Dir();
}

std::string ContentPath(std::string_view relative) {
  if (!relative.empty() && relative.front() == '/') return std::string(relative);
  return Dir() + "/" + std::string(relative);
}

}  // namespace eng
