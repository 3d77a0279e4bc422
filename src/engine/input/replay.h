// Input replays: what the loop was fed, frame by frame. A run of the engine is fixed by
// its content, its seed and, for every frame, the real time step and the input events
// applied in it; the recorder keeps those, the player feeds them back at the same frame
// numbers, so the caller can run Engine::Frame with the recorded steps and get the same
// run on any machine.
//
// File form (JSON lines, one object a line):
//   {"replay":1, ...header fields...}          first line; the caller's fields ride along
//   {"dt":0.0166,"n":40}                       40 frames of that step without events
//   {"dt":0.0166,"ev":[{"t":"key_down","k":"space"},{"t":"pointer_down","p":[10,20]}]}
//   {"end":{...}}                              optional last line: the caller's end record
// Main thread only; it calls nothing back.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace eng {

struct ReplayFrame {
  double dt = 0;                   // real seconds handed to Engine::Frame
  std::vector<InputEvent> events;  // applied in this frame's input phase, in order
};

struct ReplayLog {
  static constexpr int kVersion = 1;
  // Bounds on what Read takes: about 4.6 hours at 60 frames a second, and steps of at
  // most 10 s (a long stall of a window; the loop caps its catch-up far below that).
  static constexpr size_t kMaxFrames = 1000000;
  static constexpr double kMaxStep = 10.0;
  nlohmann::json header = nlohmann::json::object();  // "replay" is set on writing
  std::vector<ReplayFrame> frames;
  nlohmann::json end;  // null when absent

  // The whole file text.
  std::string Write() const;
  // Reads a replay text; false with a line in `error` ("line 3: ...") when it is not one
  // or is of another version.
  bool Read(const std::string& text, std::string& error);
};

// An event as the file writes it, and back (false for a malformed object).
nlohmann::json EventToJson(const InputEvent& e);
bool EventFromJson(const nlohmann::json& j, InputEvent& out);

// Records every event the engine's input applies and every frame's real step, from the
// next frame on. Detaches in its destructor.
class ReplayRecorder {
 public:
  explicit ReplayRecorder(Engine& engine);
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  const std::vector<ReplayFrame>& Frames() const { return frames_; }

 private:
  Engine& engine_;
  int listener_ = 0;
  std::vector<InputEvent> pending_;
  std::vector<ReplayFrame> frames_;
  std::shared_ptr<bool> alive_;
};

// Feeds recorded events in the frame of the same number (frame 0 is the first frame the
// engine runs after the player is made). Made and owned through Start.
class ReplayPlayer : public InputSource {
 public:
  ReplayPlayer(Engine& engine, std::vector<ReplayFrame> frames);
  static ReplayPlayer& Start(Engine& engine, std::vector<ReplayFrame> frames);

  void Poll(Input& input) override;
  size_t FrameCount() const { return frames_.size(); }
  // The recorded step of frame i (the engine's frame number from the start).
  double Dt(size_t i) const { return i < frames_.size() ? frames_[i].dt : 0; }

 private:
  Engine& engine_;
  std::vector<ReplayFrame> frames_;
  uint64_t first_frame_;
};

}  // namespace eng
