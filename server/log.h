// One-line log output to stderr and, optionally, a file. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tts {

// Also appends lines to `path` (created when missing). Returns false with a reason otherwise.
bool LogToFile(const std::string& path, std::string* error);
// The program name written on each stderr line ("tumbleton-server" unless set).
void SetLogName(std::string_view name);
void LogInfo(std::string_view line);
void LogError(std::string_view line);

}  // namespace tts
