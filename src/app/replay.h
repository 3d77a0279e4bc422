// Recorded runs of the game. A run is fixed by the build, the content, the settings
// document, the seed, the progress it started from and, per frame, the real step and the
// input events; `--record FILE` keeps all of these and the final state, `--replay FILE`
// plays them back (headless or in the window) without the network and says whether it
// ended in the same state.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/input/replay.h"

namespace eng {
class Engine;
class Store;
}  // namespace eng

// MD5 over every file under the content folder (sorted relative paths, each followed by
// its bytes), leaving out the deployment settings (config.json) and recorded runs
// (replays/). Empty when the folder cannot be read.
std::string Content_Hash(const std::string& content_dir);
// The same, stopping with "" as soon as `stop` is set.
std::string Content_Hash(const std::string& content_dir, const std::atomic<bool>& stop);

// The content hash worked out on a thread of its own from when it is made, so a played
// run's start does not wait for it; Get waits for it where a record is written. Going
// away first stops the reading. Main thread; not for runs that fork (the level check).
class Content_Hash_Task {
 public:
  explicit Content_Hash_Task(std::string content_dir);
  ~Content_Hash_Task();
  Content_Hash_Task(const Content_Hash_Task&) = delete;
  Content_Hash_Task& operator=(const Content_Hash_Task&) = delete;
  const std::string& Get();

 private:
  std::atomic<bool> _bStop{false};
  std::string _stHash;
  std::string _stDir;  // the web build's, which hashes on the first Get
  std::thread _Thread;
};

// The stored keys a run's play depends on (progress, records, group size), as
// {"key": int or text}; the device key, the account and the social login stay out.
nlohmann::json Store_Snapshot(const eng::Store& store);
void Store_Restore(eng::Store& store, const nlohmann::json& snapshot);

// The state a run ends in: frames and ticks, the game clock, the section, score, points
// and hearts (what the game has of these so far).
nlohmann::json Final_State(const eng::Engine& engine);
// MD5 of the state's compact JSON text.
std::string State_Hash(const nlohmann::json& state);

// Recording of one run: made before the scene loads, finished after the last frame.
class Run_Recorder {
 public:
  // `header` carries what the caller knows (seed, content hash, direct section...);
  // `content`, when given, is asked for the content hash each time the text is made.
  Run_Recorder(eng::Engine& engine, nlohmann::json header,
               std::function<std::string()> content = nullptr);
  ~Run_Recorder();
  // Writes the file with the final state. False with a line in `error`.
  bool Finish(const std::string& path, std::string& error);
  // The file's text as it stands after the last finished frame; `extra` joins the end.
  std::string Text(const nlohmann::json& extra = nlohmann::json::object()) const;

 private:
  eng::Engine& _Engine;
  nlohmann::json _Header;
  std::function<std::string()> _Content;
  eng::ReplayRecorder _Input;
};

// Playback of a recorded run.
class Run_Player {
 public:
  // Reads the file. False with a line in `error` (unreadable, not a replay).
  bool Load(const std::string& path, std::string& error);
  const nlohmann::json& Header() const { return _Log.header; }
  const eng::ReplayLog& Log() const { return _Log; }
  std::optional<uint64_t> Seed() const;

  // Puts the recorded settings document in place of the download (at the recorded frame).
  void Fix_Settings() const;
  // Feeds the input from the engine's next frame on.
  void Start(eng::Engine& engine);
  size_t Frames() const { return _Log.frames.size(); }
  double Dt(size_t i) const { return i < _Log.frames.size() ? _Log.frames[i].dt : 0; }
  // Compares the engine's state with the recorded end: "" when the same, else a line.
  std::string Check_End(const eng::Engine& engine) const;

 private:
  eng::ReplayLog _Log;
};
