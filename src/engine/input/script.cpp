/*
 * Turns lines of timed commands into sorted lists of input events and pad steps, then plays them
 * against the engine's real clock. ParseInputScript cuts the text into lines and words, and a
 * LineParser checks each line and builds its entries; a bad line leaves only an error message. The
 * player walks the two lists with one cursor each, so they must be sorted first: Poll stops at the
 * first entry not yet due.
 */
#include "engine/input/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/input/virtual_pad.h"

namespace eng {
namespace {

// Splits at any run of white space, so tabs, doubled blanks and the carriage return of a CRLF line
// end leave no trace.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Accepts a word only if strtod uses up all of it: "1.5" passes, "1.5s" stops at the s and fails.
// The finite check turns away "nan", "inf" and overflow such as 1e999.
bool Number(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

// Checks one line already split: w[0] is the time, w[1] the command, and arguments start at w[2].
// The words are held by reference and must outlive the parser.
struct LineParser {
  int line;
  const std::vector<std::string>& w;
  std::string error;

  bool Fail(std::string text) {
    error = "line " + std::to_string(line) + ": " + std::move(text);
    return false;
  }
  // Exactly `n` words after the command.
  bool Args(size_t n, const char* usage) {
    // The 2 stands for time and command: "1.2 click 240 400" has four words and passes with n = 2.
    if (w.size() < n + 2) return Fail("'" + w[1] + "' needs " + usage);
    if (w.size() > n + 2) return Fail("unexpected '" + w[n + 2] + "' after '" + w[1] + "'");
    return true;
  }
  bool Point(size_t i, Vec2& out) {
    double x, y;
    // Screen points: far beyond any screen is a typing error, and would not fit a float.
    if (!Number(w[i], x) || std::fabs(x) > 1e6)
      return Fail("expected a number for x, not '" + w[i] + "'");
    if (!Number(w[i + 1], y) || std::fabs(y) > 1e6)
      return Fail("expected a number for y, not '" + w[i + 1] + "'");
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
  }

  // Needs at least two words, which ParseInputScript checks first. Pad steps leave here with time
  // 0, and the caller fills in the real one.
  bool Parse(std::vector<InputEvent>& out, std::vector<ScriptedPad>& pads) {
    using T = InputEvent::Type;
    const std::string& cmd = w[1];
    if (cmd == "pad") {
      using Op = ScriptedPad::Op;
      // Matches only with nothing after the word. "4.0 pad attach now" falls through, has the
      // right count for a button line, and fails with "no pad button 'attach'".
      if (w.size() == 3 && (w[2] == "attach" || w[2] == "detach")) {
        pads.push_back({0, line, w[2] == "attach" ? Op::Attach : Op::Detach, ""});
        return true;
      }
      if (!Args(2, "attach, detach or <button> down|up")) return false;
      if (!virtual_pad::KnownButton(w[2])) return Fail("no pad button '" + w[2] + "'");
      if (w[3] != "down" && w[3] != "up")
        return Fail("expected down or up after the button, not '" + w[3] + "'");
      pads.push_back({0, line, w[3] == "down" ? Op::Down : Op::Up, w[2]});
    } else if (cmd == "tap") {
      if (!Args(0, "nothing")) return false;
      out.push_back(InputEvent::Key(keys::kSpace, true));
      out.push_back(InputEvent::Key(keys::kSpace, false));
    } else if (cmd == "key") {
      // A key's name may have words of its own ("left alt"): all but the last word.
      if (w.size() < 4) return Fail("'key' needs <name> down|up");
      const std::string& edge = w.back();
      if (edge != "down" && edge != "up")
        return Fail("expected down or up after the key name, not '" + edge + "'");
      std::string name = w[2];
      // For "1.0 key left alt down" this joins words 2 and 3 into "left alt" and stops before the
      // edge at index 4.
      for (size_t i = 3; i + 1 < w.size(); i++) name += " " + w[i];
      out.push_back(InputEvent::Key(name, edge == "down"));
    } else if (cmd == "click") {
      Vec2 p;
      if (!Args(2, "<x> <y>") || !Point(2, p)) return false;
      out.push_back(InputEvent::Pointer(T::PointerDown, p));
      out.push_back(InputEvent::Pointer(T::PointerUp, p));
    } else if (cmd == "click-object") {
      if (!Args(1, "<object name>")) return false;
      out.push_back(InputEvent::Click(w[2]));
    } else if (cmd == "focus") {
      if (!Args(1, "lost|gained")) return false;
      if (w[2] != "lost" && w[2] != "gained")
        return Fail("expected lost or gained, not '" + w[2] + "'");
      out.push_back(InputEvent::Focus(w[2] == "gained"));
    } else if (cmd == "touch") {
      if (!Args(4, "<id> began|moved|ended|canceled <x> <y>")) return false;
      double id;
      // Compared before the cast: an id past the int range has no defined conversion.
      if (!Number(w[2], id) || id != std::floor(id) || std::fabs(id) > 1e6)
        return Fail("expected a whole touch id, not '" + w[2] + "'");
      const std::string& ph = w[3];
      // Text is no touch phase, so here it marks an unknown word.
      T type = ph == "began"      ? T::TouchBegan
               : ph == "moved"    ? T::TouchMoved
               : ph == "ended"    ? T::TouchEnded
               : ph == "canceled" ? T::TouchCanceled
                                  : T::Text;
      if (type == T::Text)
        return Fail("expected began, moved, ended or canceled, not '" + ph + "'");
      Vec2 p;
      if (!Point(4, p)) return false;
      out.push_back(InputEvent::Touch(type, static_cast<int>(id), p));
    } else {
      return Fail("unknown command '" + cmd + "'");
    }
    return true;
  }
};

}  // namespace

InputScript ParseInputScript(std::string_view text) {
  InputScript script;
  int line_no = 0;
  size_t pos = 0;
  // The last line needs no newline: end falls back to the text's size, pos becomes size + 1 and
  // the loop ends. Skipped lines are counted too, so errors carry the file's own line numbers.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    line_no++;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    double seconds;
    LineParser p{line_no, w, {}};
    if (!Number(w[0], seconds)) {
      p.Fail("expected a time in seconds, not '" + w[0] + "'");
    } else if (seconds < 0) {
      p.Fail("the time must not be negative");
    } else if (w.size() < 2) {
      p.Fail("a command must follow the time");
    } else {
      std::vector<InputEvent> events;
      std::vector<ScriptedPad> pads;
      if (p.Parse(events, pads)) {
        for (auto& e : events) script.events.push_back({seconds, line_no, std::move(e)});
        for (auto& pad : pads) {
          pad.seconds = seconds;
          script.pads.push_back(std::move(pad));
        }
      }
    }
    if (!p.error.empty()) script.errors.push_back(p.error);
  }
  // Stable, so equal times keep line order and the press of a tap or click stays ahead of its
  // release.
  std::stable_sort(
      script.events.begin(), script.events.end(),
      [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.seconds < b.seconds; });
  std::stable_sort(
      script.pads.begin(), script.pads.end(),
      [](const ScriptedPad& a, const ScriptedPad& b) { return a.seconds < b.seconds; });
  return script;
}

// Leaves `out` untouched when the file cannot be read. Bad lines still give true, so a caller that
// minds them must look at out.errors.
bool LoadInputScript(const std::string& path, InputScript& out) {
  auto text = ReadFile(path);
  if (!text) {
    LogError("input script '" + path + "': cannot be read");
    return false;
  }
  out = ParseInputScript(*text);
  for (const auto& e : out.errors) LogError("input script '" + path + "': " + e);
  return true;
}

InputScriptPlayer::InputScriptPlayer(Engine& engine, InputScript script)
    : engine_(engine), script_(std::move(script)), start_ms_(engine.RealTimeMs()) {}

InputScriptPlayer& InputScriptPlayer::Start(Engine& engine, InputScript script) {
  auto player = std::make_unique<InputScriptPlayer>(engine, std::move(script));
  return *static_cast<InputScriptPlayer*>(Input::Of(engine).AdoptSource(std::move(player)));
}

// Catches up with everything due, so a long frame may feed several events at once. Within one poll
// the due events go before the due pad steps, even if a pad step has the earlier time.
void InputScriptPlayer::Poll(Input& input) {
  // The real clock is a sum of frame times: allow for its rounding.
  double now = engine_.RealTimeMs() - start_ms_ + 1e-6;
  while (next_ < script_.events.size() && script_.events[next_].seconds * 1000.0 <= now)
    input.Feed(script_.events[next_++].event);
  // A failed pad step is logged and skipped; the pad's events, if any, arrive with the
  // window's next events.
  using Op = ScriptedPad::Op;
  while (next_pad_ < script_.pads.size() && script_.pads[next_pad_].seconds * 1000.0 <= now) {
    const ScriptedPad& p = script_.pads[next_pad_++];
    if (p.op == Op::Attach)
      virtual_pad::Attach();
    else if (p.op == Op::Detach)
      virtual_pad::Detach();
    else
      virtual_pad::SetButton(p.button, p.op == Op::Down);
  }
}

}  // namespace eng
