// The trace: one JSON object per line of what happened ({"frame":12,"t":0.2,"ev":"..."}).
// Off unless a file is opened or a test installs a sink.
// Main thread only; a sink's event is valid only during the call.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace eng {

class Trace {
 public:
  static bool Open(const std::string& path);
  static void Close();
  // Writes out what the file's buffer holds (the game does at the end of every frame, so
  // a run that is killed loses at most the frame it was in).
  static void Flush();
  static bool Enabled();
  // Tests: every event also goes to the sink (null removes it).
  static void SetSink(std::function<void(const nlohmann::json&)> sink);
  // Adds "frame" and "t" from the current engine, then "ev".
  static void Event(std::string_view ev, nlohmann::json fields = nlohmann::json::object());
};

}  // namespace eng
