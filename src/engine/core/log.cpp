/*
 * Stamps log lines, writes them to stderr and an optional file, then hands them to the observers.
 * The sinks and observers sit in one LogState, and the functions that touch it hold one recursive
 * lock, so a line is finished before another thread's begins. LogCapture is built on top: it
 * registers an observer and raises the muted count for as long as it lives.
 */
#include "engine/core/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace eng {
namespace {

// A worker may log while the main thread does (a scene loading beside the window's
// start): one line at a time, observers included. Recursive, as an observer may log.
std::recursive_mutex& Lock() {
  // Built on first use, so logging works even from the constructor of another static object.
  static std::recursive_mutex lock;
  return lock;
}

struct LogState {
  std::FILE* file = nullptr;
  bool to_stderr = true;
  // A count, not a flag: with nested captures stderr stays quiet until the last one ends.
  int muted = 0;
  int next_id = 1;
  // Ordered by id, and ids only grow, so observers run in the order they were added.
  std::map<int, std::function<void(const LogLine&)>> observers;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* LevelWord(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

std::string Stamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  // Fills our own tm; plain localtime shares one buffer between threads.
  localtime_r(&t, &tm);
  char buf[32];
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms));
  return buf;
}

}  // namespace

void Log(LogLevel level, std::string_view text) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  LogState& s = State();
  LogLine line{level, std::string(text)};
  if (s.to_stderr || s.file) {
    std::string out = Stamp() + " [" + LevelWord(level) + "] " + line.text + "\n";
    // Muting affects stderr alone; the file and the observers still get the line.
    if (s.to_stderr && s.muted == 0) std::fputs(out.c_str(), stderr);
    if (s.file) {
      std::fputs(out.c_str(), s.file);
      // Flushed per line, so what was logged is not lost in the buffer if the program crashes.
      std::fflush(s.file);
    }
  }
  // Copy: an observer may remove itself.
  auto observers = s.observers;
  // The lock is still held here. An observer that logs comes back through Log and sees its own
  // line, so one that logs on every call would never end.
  for (auto& [id, fn] : observers) fn(line);
}

void LogInfo(std::string_view text) {
  Log(LogLevel::Info, text);
}
void LogWarning(std::string_view text) {
  Log(LogLevel::Warning, text);
}
void LogError(std::string_view text) {
  Log(LogLevel::Error, text);
}

bool SetLogFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  LogState& s = State();
  // The old file is closed before the new one is tried: when fopen fails, no file is written at
  // all.
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "a");
  return s.file != nullptr;
}

void SetLogToStderr(bool on) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  State().to_stderr = on;
}

int AddLogObserver(std::function<void(const LogLine&)> observer) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  LogState& s = State();
  int id = s.next_id++;
  s.observers[id] = std::move(observer);
  return id;
}

void RemoveLogObserver(int id) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  State().observers.erase(id);
}

LogCapture::LogCapture() {
  // Held over both steps, so no other thread's line falls between muting and observing;
  // AddLogObserver locks again, which the recursive mutex allows.
  std::lock_guard<std::recursive_mutex> hold(Lock());
  State().muted++;
  // The observer keeps this, so the capture must stay at its address.
  id_ = AddLogObserver([this](const LogLine& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() {
  // Waits for a Log running on another thread, which may be about to append to lines_.
  std::lock_guard<std::recursive_mutex> hold(Lock());
  RemoveLogObserver(id_);
  State().muted--;
}

// An empty part is found in any text, so the default counts all lines of the level.
int LogCapture::Count(LogLevel level, std::string_view part) const {
  int n = 0;
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(part) != std::string::npos) n++;
  return n;
}

bool LogCapture::Has(LogLevel level, std::string_view text) const {
  for (const auto& l : lines_)
    if (l.level == level && l.text == text) return true;
  return false;
}

}  // namespace eng
