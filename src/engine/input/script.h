// Scripted input for headless runs: a small text format, one event per line, and a
// player that feeds each event when the engine's real clock reaches its time (so a
// paused game still gets its taps).
//
//   # comment; blank lines are skipped
//   0.5 tap                 Jump pressed and released (space)
//   1.0 key escape down     a key by name (see input.h), down or up; "key left alt down"
//   1.2 click 240 400       primary pointer pressed and released at design pixels
//   2.0 click-object BU_01003   a click on the UI object of that name
//   3.0 focus lost          focus lost or gained
//   3.5 touch 1 began 100 200   touch id, began|moved|ended|canceled, design pixels
//   4.0 pad attach          a virtual game controller plugged in (window runs, virtual_pad.h)
//   4.1 pad a down          its button by SDL's name (a, b, start, dpup, ...), down or up
//   5.0 pad detach          pulled out
//
// Times are seconds from the start of the player; lines may come in any order (events
// at one time keep their line order).
// Main thread only; it calls nothing back.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input.h"

namespace eng {

struct ScriptedEvent {
  double seconds = 0;
  int line = 0;
  InputEvent event;
};

// A virtual pad's step: the pad's device events come back through the window's events.
struct ScriptedPad {
  enum class Op { Attach, Detach, Down, Up };
  double seconds = 0;
  int line = 0;
  Op op = Op::Attach;
  std::string button;
};

struct InputScript {
  std::vector<ScriptedEvent> events;  // sorted by time
  std::vector<ScriptedPad> pads;      // sorted by time
  std::vector<std::string> errors;    // "line 3: unknown command 'jmp'"; those lines are skipped
  double DurationSeconds() const {
    double e = events.empty() ? 0 : events.back().seconds;
    return pads.empty() ? e : std::max(e, pads.back().seconds);
  }
};

InputScript ParseInputScript(std::string_view text);

// Reads and parses a script file. Every error is logged ("input script 'taps.txt': line 3:
// ..."); the good lines are kept. False when the file cannot be read.
bool LoadInputScript(const std::string& path, InputScript& out);

class InputScriptPlayer : public InputSource {
 public:
  // Script time 0 is the engine's real time now.
  InputScriptPlayer(Engine& engine, InputScript script);
  // Makes a player owned by the engine's input system and starts it.
  static InputScriptPlayer& Start(Engine& engine, InputScript script);

  void Poll(Input& input) override;
  bool Finished() const {
    return next_ == script_.events.size() && next_pad_ == script_.pads.size();
  }
  size_t FedCount() const { return next_; }
  const InputScript& Script() const { return script_; }

 private:
  Engine& engine_;
  InputScript script_;
  double start_ms_;
  size_t next_ = 0;
  size_t next_pad_ = 0;
};

}  // namespace eng
