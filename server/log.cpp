/*
 * Stamps each line in UTC and writes it to stderr and, once LogToFile has opened one, to a file,
 * both under g_mutex so that lines from different threads stay whole and keep the same order in
 * both.
 */
#include "server/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace tts {
namespace {

std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::string g_name = "tumbleton-server";

void Write(const char* level, std::string_view line) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::lock_guard lock(g_mutex);
  std::fprintf(stderr, "%s %s %s: %.*s\n", stamp, g_name.c_str(), level,
               static_cast<int>(line.size()), line.data());
  if (g_file) {
    std::fprintf(g_file, "%s %s: %.*s\n", stamp, level, static_cast<int>(line.size()), line.data());
    // Flushed line by line, so a crash of the process does not lose lines still in the stdio
    // buffer.
    std::fflush(g_file);
  }
}

}  // namespace

bool LogToFile(const std::string& path, std::string* error) {
  // Opened before the old file is closed: on failure, logging goes on as before.
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    *error = "cannot open log file " + path;
    return false;
  }
  std::lock_guard lock(g_mutex);
  if (g_file) std::fclose(g_file);
  g_file = f;
  return true;
}

void SetLogName(std::string_view name) {
  std::lock_guard lock(g_mutex);
  g_name = std::string(name);
}

void LogInfo(std::string_view line) {
  Write("info", line);
}
void LogError(std::string_view line) {
  Write("error", line);
}

}  // namespace tts
