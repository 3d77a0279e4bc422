// Social ids as the network hands them out. They go into JSON documents (whose writer
// escapes nothing) and into URL paths, so only plain ids are let through.
#pragma once

#include <string_view>

// Letters, digits, '-' and '_', 1 to 64 characters.
inline bool ztCheck_SocialID(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}
