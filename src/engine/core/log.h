// Information, warning and error lines with a time stamp, to stderr and an optional
// log file. Tests capture lines with LogCapture.
// Main thread only; an observer's LogLine is valid only during the call.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

void LogInfo(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);
void Log(LogLevel level, std::string_view text);

// Appends every line to this file from now on (empty path: stop writing a file).
bool SetLogFile(const std::string& path);
// Lines go to stderr unless muted (tests mute them while capturing).
void SetLogToStderr(bool on);

// Observers see every line (the trace uses one). Returns an id for RemoveLogObserver.
int AddLogObserver(std::function<void(const LogLine&)> observer);
void RemoveLogObserver(int id);

// Collects the lines written while it lives, and keeps them off stderr.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  // Number of lines of that level whose text contains `part`.
  int Count(LogLevel level, std::string_view part = {}) const;
  bool Has(LogLevel level, std::string_view text) const;  // exact text
  void Clear() { lines_.clear(); }

 private:
  std::vector<LogLine> lines_;
  int id_;
};

}  // namespace eng
