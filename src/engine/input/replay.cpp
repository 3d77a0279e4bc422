/*
 * Records the events and time step of each frame, converts them to and from text, and feeds them
 * back into a later run. The recorder gathers events through an Input listener and closes a frame
 * in the engine's frame hook. ReplayLog writes those frames as JSON lines and checks every line
 * when reading them. The player is an input source that picks the recorded frame by the engine's
 * frame count, so its events take the same path through Input as live ones.
 */
#include "engine/input/replay.h"

#include <sstream>

#include "engine/core/json_read.h"

namespace eng {
namespace {

using nlohmann::json;
using T = InputEvent::Type;

// EventFromJson finds types only through this table: a new event type missing here could be
// written but not read back.
constexpr T kTypes[] = {T::KeyDown,       T::KeyUp,      T::PointerDown, T::PointerUp,
                        T::PointerMove,   T::TouchBegan, T::TouchMoved,  T::TouchEnded,
                        T::TouchCanceled, T::FocusLost,  T::FocusGained, T::ClickObject,
                        T::Text,          T::Outside};

// Both range tests depend on the order of the enum, where the touch types directly follow the
// pointer types.
bool HasPos(T t) {
  return t >= T::PointerDown && t <= T::TouchCanceled;
}
bool IsTouch(T t) {
  return t >= T::TouchBegan && t <= T::TouchCanceled;
}

}  // namespace

// Fields that do not apply are left out. A touch with id 3 at (10, 20) becomes t "touch_began", p
// [10,20] and id 3, without k.
json EventToJson(const InputEvent& e) {
  json j{{"t", EventTypeName(e.type)}};
  if (!e.name.empty()) j["k"] = e.name;
  if (HasPos(e.type)) j["p"] = {e.pos.x, e.pos.y};
  if (IsTouch(e.type)) j["id"] = e.touch_id;
  return j;
}

// On false, `out` may already hold a new type or name, so callers must discard it.
bool EventFromJson(const json& j, InputEvent& out) {
  if (!j.is_object() || !j.contains("t") || !j["t"].is_string()) return false;
  std::string name = j["t"];
  bool found = false;
  for (T t : kTypes)
    if (name == EventTypeName(t)) {
      out.type = t;
      found = true;
    }
  if (!found) return false;
  out.name = j.contains("k") && j["k"].is_string() ? j["k"].get<std::string>() : "";
  if (HasPos(out.type)) {
    // A missing "p" becomes a null value, which then fails the array test below.
    const json& p = j.contains("p") ? j["p"] : json();
    float x = 0, y = 0;
    if (!p.is_array() || p.size() != 2 || !JsonFloat(p[0], x, 1e6) || !JsonFloat(p[1], y, 1e6))
      return false;
    out.pos = {x, y};
  }
  if (IsTouch(out.type)) {
    if (!j.contains("id") || !j["id"].is_number_integer() || !JsonInt(j["id"], out.touch_id))
      return false;
  }
  return true;
}

std::string ReplayLog::Write() const {
  std::string out;
  json head = header.is_object() ? header : json::object();
  // Set on a copy, so the caller's header stays unchanged and any "replay" value it carried is
  // replaced.
  head["replay"] = kVersion;
  out += head.dump() + "\n";
  for (size_t i = 0; i < frames.size();) {
    const ReplayFrame& f = frames[i];
    json line{{"dt", f.dt}};
    if (f.events.empty()) {
      // Runs of equal steps without input take one line.
      size_t n = 1;
      while (i + n < frames.size() && frames[i + n].events.empty() && frames[i + n].dt == f.dt) n++;
      // A single frame omits "n", and Read takes a missing "n" as 1. Three empty frames of 0.02
      // become one line with n 3; steps must be exactly equal to merge, so no timing is lost.
      if (n > 1) line["n"] = n;
      i += n;
    } else {
      json ev = json::array();
      for (const InputEvent& e : f.events) ev.push_back(EventToJson(e));
      line["ev"] = std::move(ev);
      i++;
    }
    out += line.dump() + "\n";
  }
  if (!end.is_null()) out += json{{"end", end}}.dump() + "\n";
  return out;
}

// The log is reset first, so a failed read leaves the header and the frames accepted before the
// bad line. Blank lines are skipped but still counted, which keeps the reported line number true
// to the text.
bool ReplayLog::Read(const std::string& text, std::string& error) {
  *this = ReplayLog();
  std::istringstream in(text);
  int line_no = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(line_no) + ": " + why;
    return false;
  };
  bool have_header = false;
  for (std::string line; std::getline(in, line);) {
    line_no++;
    if (line.empty()) continue;
    json j;
    if (!ParseJson(line, j) || !j.is_object()) return fail("not a JSON object");
    if (!have_header) {
      if (!j.contains("replay")) return fail("not a replay (no \"replay\" version field)");
      if (j["replay"] != kVersion)
        return fail("replay version " + j["replay"].dump() + ", this build reads " +
                    std::to_string(kVersion));
      header = std::move(j);
      have_header = true;
      continue;
    }
    if (!end.is_null()) return fail("frames after the end record");
    if (j.contains("end")) {
      end = j["end"];
      continue;
    }
    ReplayFrame f;
    if (!j.contains("dt") || !j["dt"].is_number() || j["dt"].get<double>() < 0)
      return fail("expected a frame with a step \"dt\" of 0 or more seconds");
    if (!JsonNumber(j["dt"], f.dt, kMaxStep))
      return fail("expected a step \"dt\" of at most " +
                  std::to_string(static_cast<int>(kMaxStep)) + " seconds");
    long long n = 1;
    // The count is limited to the space left before any frames are inserted: with 999990 frames
    // held, "n" may be at most 10. The subtraction cannot wrap, as the list never grows past
    // kMaxFrames.
    long long room = static_cast<long long>(kMaxFrames - frames.size());
    if (j.contains("n") && (!JsonInt64(j["n"], n, 1, room) || !j["n"].is_number_integer()))
      return fail("\"n\" must be from 1 to the " + std::to_string(kMaxFrames) +
                  " frames a replay may hold");
    // Catches a line without "n" when the log is full, which the range test above does not see.
    if (frames.size() >= kMaxFrames)
      return fail("more than the " + std::to_string(kMaxFrames) + " frames a replay may hold");
    if (j.contains("ev")) {
      if (!j["ev"].is_array() || n != 1) return fail("\"ev\" must be a list on a single frame");
      for (const json& e : j["ev"]) {
        InputEvent ev;
        if (!EventFromJson(e, ev)) return fail("bad input event " + e.dump());
        f.events.push_back(std::move(ev));
      }
    }
    // Repeated frames are expanded here, so the index in the list equals the frame number that the
    // player looks up.
    frames.insert(frames.end(), static_cast<size_t>(n), f);
  }
  if (!have_header) return fail("empty file");
  return true;
}

ReplayRecorder::ReplayRecorder(Engine& engine)
    : engine_(engine), alive_(std::make_shared<bool>(true)) {
  listener_ = Input::Of(engine).AddListener([this](const InputEvent& e) { pending_.push_back(e); });
  // Frame hooks cannot be removed: the hook checks that the recorder still lives.
  std::weak_ptr<bool> alive = alive_;
  engine.OnFrame([this, alive] {
    if (alive.expired()) return;
    // Events gathered since the last hook call are stored with this frame's step, even when there
    // are none, so the frame numbering has no gaps.
    frames_.push_back({engine_.UnscaledDeltaTime(), std::move(pending_)});
    pending_.clear();
  });
}

ReplayRecorder::~ReplayRecorder() {
  // Asks for the existing service instead of using Input::Of, which would create a new Input if
  // the old one were already gone.
  if (auto* in = engine_.Service<Input>()) in->RemoveListener(listener_);
}

ReplayPlayer::ReplayPlayer(Engine& engine, std::vector<ReplayFrame> frames)
    : engine_(engine), frames_(std::move(frames)), first_frame_(engine.FrameCount()) {}

ReplayPlayer& ReplayPlayer::Start(Engine& engine, std::vector<ReplayFrame> frames) {
  auto player = std::make_unique<ReplayPlayer>(engine, std::move(frames));
  // From here on FeedOutside drops live reports. The player itself uses Feed, so recorded outside
  // events still get through.
  Input::Of(engine).SetReplaying(true);
  return *static_cast<ReplayPlayer*>(Input::Of(engine).AdoptSource(std::move(player)));
}

// Input::Run polls before it takes the queue, so these events are applied in the same frame. A
// player made at frame count 5 feeds frames_[2] when the count is 7; past the last recorded frame
// it feeds nothing.
void ReplayPlayer::Poll(Input& input) {
  uint64_t i = engine_.FrameCount() - first_frame_;
  if (i < frames_.size())
    for (const InputEvent& e : frames_[i].events) input.Feed(e);
}

}  // namespace eng
