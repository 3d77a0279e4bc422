/*
 * Records a run and plays it back, comparing the two end states by hash. Run_Recorder gathers the
 * header, the settings document and the input frames, and writes them with Final_State and its
 * hash. Run_Player loads such a file, checks its header, puts the recorded settings in place,
 * feeds the input and builds Final_State again for the comparison. The store functions carry the
 * starting progress across, and Content_Hash identifies the content the run was played on.
 */
#include "app/replay.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/char_data.h"
#include "data/setting.h"
#include "engine/core/file.h"
#include "engine/core/json_read.h"
#include "engine/core/log.h"
#include "engine/loop/engine.h"
#include "engine/store/store.h"
#include "engine/util/text.h"
#include "frame/main_behaviour.h"
#include "frame/object_manager.h"
#include "game/char_manager.h"
#include "game/map_manager.h"
#include "game/player.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Keys whose values change how a run plays or ends. Left out: "devicekey" and "uid"
// (the account), "fb", "fb_name", "fb_save" (the social login), "s_data" (the settings
// ride separately) and the upload queue: a replay file may be shared.
std::vector<std::string> Snapshot_Keys() {
  std::vector<std::string> keys = {"point",     "max_score", "max_heart", "stage_m",  "stage_s",
                                   "show_path", "sel_skin",  "skin",      "fb_clump", "clump"};
  // "r1" to "r10".
  for (int i = 1; i <= 10; i++) keys.push_back("r" + std::to_string(i));
  return keys;
}

// Header fields this build reads, with the kind each must have; a replay that breaks
// one is refused whole rather than played with a guess.
std::string Check_Header(const json& h) {
  const std::pair<const char*, json::value_t> kinds[] = {
      {"scene", json::value_t::string},   {"scene_md5", json::value_t::string},
      {"content", json::value_t::string}, {"direct", json::value_t::string},
      {"store", json::value_t::object},   {"seed", json::value_t::number_unsigned}};
  for (const auto& [key, kind] : kinds) {
    auto it = h.find(key);
    // Missing fields are fine; only a present field of the wrong kind is refused.
    if (it == h.end()) continue;
    // A non-negative integer held as a signed number also passes for the seed.
    bool ok = it->type() == kind ||
              (kind == json::value_t::number_unsigned && it->is_number_integer() && *it >= 0);
    if (!ok) return std::string("header field '") + key + "' has the wrong kind: " + it->dump();
  }
  // Null is valid: the recorder writes it when no settings document arrived during the run.
  if (auto it = h.find("settings"); it != h.end() && !it->is_null()) {
    if (!it->is_object() || !it->contains("text") || !(*it)["text"].is_string() ||
        (it->contains("frame") && !(*it)["frame"].is_number_unsigned()))
      return "header field 'settings' must be {\"text\": TEXT, \"frame\": N}";
  }
  if (auto it = h.find("store"); it != h.end()) {
    std::vector<std::string> keys = Snapshot_Keys();
    for (auto e = it->begin(); e != it->end(); ++e) {
      // Limits what a replay can write into the store to the keys a snapshot holds, so a file with
      // "devicekey" or "uid" is refused.
      if (std::find(keys.begin(), keys.end(), e.key()) == keys.end())
        return "store snapshot key '" + e.key() + "' is not one a replay may set";
      int v = 0;
      // Texts may have up to 65536 bytes. Integers must fit 32 bits, which Store_Restore relies on
      // when it reads them as int.
      bool ok = e->is_string() ? e->get_ref<const std::string&>().size() <= 65536
                               : e->is_number_integer() && eng::JsonInt(*e, v);
      if (!ok) return "store snapshot value of '" + e.key() + "' is not a text or a 32-bit integer";
    }
  }
  return "";
}

}  // namespace

// For callers that never stop early: the flag stays false.
std::string Content_Hash(const std::string& content_dir) {
  std::atomic<bool> never{false};
  return Content_Hash(content_dir, never);
}

std::string Content_Hash(const std::string& content_dir, const std::atomic<bool>& stop) {
  std::error_code ec;
  std::vector<std::string> files;
  fs::path root(content_dir);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Relative with forward slashes, so the same files give the same hash wherever the folder
    // lies.
    std::string rel = fs::relative(it->path(), root, ec).generic_string();
    // Notes for people (README.md) change nothing a run sees.
    if (rel == "config.json" || rel.rfind("replays/", 0) == 0 || fs::path(rel).extension() == ".md")
      continue;
    files.push_back(rel);
  }
  // An incomplete listing gives no hash rather than one that would look like other content.
  if (ec || files.empty()) return "";
  // Directory iteration has no fixed order, and the hash depends on the order.
  std::sort(files.begin(), files.end());
  std::string all;
  for (const std::string& rel : files) {
    // Looked at between files, so a stop takes effect once the current read is done.
    if (stop) return "";
    auto bytes = eng::ReadFile((root / rel).string());
    if (!bytes) return "";
    // Name and length first, so moving bytes from one file to the next shows.
    all += rel + '\n' + std::to_string(bytes->size()) + '\n' + *bytes;
  }
  return eng::Md5Hex(all);
}

#ifdef __EMSCRIPTEN__
// No threads on the web: the hash is worked out when it is first asked for.
Content_Hash_Task::Content_Hash_Task(std::string content_dir) : _stDir(std::move(content_dir)) {}

Content_Hash_Task::~Content_Hash_Task() = default;

const std::string& Content_Hash_Task::Get() {
  // An empty result is not remembered as done, so after a failure the next call tries again.
  if (_stHash.empty()) _stHash = Content_Hash(_stDir, _bStop);
  return _stHash;
}
#else
// The thread starts inside the initializer list and uses _bStop and _stHash at once. _Thread must
// therefore stay the last member, so that those are built before it.
Content_Hash_Task::Content_Hash_Task(std::string content_dir)
    : _Thread([this, dir = std::move(content_dir)] {
        // On Linux a thread id here lowers the priority of this thread alone, not of the whole
        // process.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);  // yields to the loop
        _stHash = Content_Hash(dir, _bStop);
      }) {}

Content_Hash_Task::~Content_Hash_Task() {
  // Set before the join, or going away would wait for the whole folder to be read. The join is
  // needed because the thread writes into this object.
  _bStop = true;
  if (_Thread.joinable()) _Thread.join();
}

const std::string& Content_Hash_Task::Get() {
  // Joining makes the hash safe to read without a lock. Later calls find nothing to join and
  // return at once.
  if (_Thread.joinable()) _Thread.join();
  return _stHash;
}
#endif

json Store_Snapshot(const eng::Store& store) {
  json out = json::object();
  for (const std::string& key : Snapshot_Keys()) {
    if (!store.Has(key)) continue;
    // Text is tried first; a key whose text is empty is stored as its integer.
    std::string text = store.GetString(key);
    if (!text.empty())
      out[key] = text;
    else
      out[key] = store.GetInt(key);
  }
  return out;
}

// Sets only the keys in the snapshot and leaves the rest of the store as it was. Values that are
// neither text nor integer are skipped.
void Store_Restore(eng::Store& store, const json& snapshot) {
  if (!snapshot.is_object()) return;
  for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
    if (it->is_string())
      store.SetString(it.key(), it->get<std::string>());
    else if (it->is_number_integer())
      store.SetInt(it.key(), it->get<int>());
  }
}

// Each field here enters the hash, so adding, removing or renaming one makes older replays end in
// a mismatch. Fields whose source does not exist yet are left out, not set to 0.
json Final_State(const eng::Engine& engine) {
  json s;
  s["frames"] = engine.FrameCount();
  s["fixed_ticks"] = engine.FixedTickCount();
  s["time"] = engine.Time();
  ztObjectManager* om = ztMain::Get_ObjMgr();
  if (!om) return s;
  s["stage_m"] = om->Get_MapManager()->Get_StageM();
  s["stage_s"] = om->Get_MapManager()->Get_StageS();
  ztCharManager* flow = om->Get_CharManager();
  if (ztCharData* d = flow->Get_PData()) {
    s["score"] = d->Get_Score();
    s["points"] = d->Get_Point();
    s["hearts"] = d->Get_Heart();
    s["max_score"] = d->Get_MaxScore();
  }
  // The pig's exact place: any drift in the simulation shows here first.
  if (ztPlayer* pig = flow->Get_Player()) {
    eng::Vec2 p = pig->GetObject()->LocalPosition();
    s["pig"] = {{"x", p.x},
                {"y", p.y},
                {"dead", pig->Is_Dead()},
                {"exit", pig->Is_Exit()},
                {"win", pig->Is_Win()}};
  }
  return s;
}

// The JSON type keeps object keys sorted, so the order in which fields were set does not change
// the hash.
std::string State_Hash(const json& state) {
  return eng::Md5Hex(state.dump());
}

Run_Recorder::Run_Recorder(eng::Engine& engine, json header, std::function<std::string()> content)
    : _Engine(engine), _Header(std::move(header)), _Content(std::move(content)), _Input(engine) {
  _Header["settings"] = nullptr;
  // The hook holds a pointer to this recorder, so the destructor clears it. If several documents
  // arrive, the last one is kept with its frame.
  ztSetting::On_Document() = [this](const std::string& text) {
    _Header["settings"] = {{"text", text}, {"frame", _Engine.FrameCount()}};
  };
}

Run_Recorder::~Run_Recorder() {
  ztSetting::On_Document() = nullptr;
}

std::string Run_Recorder::Text(const json& extra) const {
  eng::ReplayLog log;
  log.header = _Header;
  // Replaces a "content" given in the header, and may wait if the source is still working the hash
  // out.
  if (_Content) log.header["content"] = _Content();
  log.frames = _Input.Frames();
  json state = Final_State(_Engine);
  log.end = {{"state", state}, {"hash", State_Hash(state)}};
  // Joined last, so a field named "state" or "hash" in it would replace the recorded one.
  if (extra.is_object()) log.end.update(extra);
  return log.Write();
}

bool Run_Recorder::Finish(const std::string& path, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << Text();
  // Closed before the test, so that a failure while flushing the last bytes is reported too.
  out.close();
  if (!out) {
    error = "cannot write the replay file " + path;
    return false;
  }
  eng::LogInfo("recorded " + std::to_string(_Input.Frames().size()) + " frames to " + path);
  return true;
}

bool Run_Player::Load(const std::string& path, std::string& error) {
  auto text = eng::ReadFile(path);
  if (!text) {
    error = "cannot read the replay file " + path;
    return false;
  }
  if (!_Log.Read(*text, error)) {
    error = "replay " + path + ": " + error;
    return false;
  }
  if (std::string bad = Check_Header(_Log.header); !bad.empty()) {
    error = "replay " + path + ": " + bad;
    // Drops the log that was read, so a refused file leaves no header or frames behind.
    _Log = eng::ReplayLog();
    return false;
  }
  return true;
}

std::optional<uint64_t> Run_Player::Seed() const {
  const json& h = _Log.header;
  if (h.contains("seed") && h["seed"].is_number_unsigned()) return h["seed"].get<uint64_t>();
  return std::nullopt;
}

void Run_Player::Fix_Settings() const {
  const json& s = _Log.header.contains("settings") ? _Log.header["settings"] : json();
  if (s.is_object() && s.contains("text") && s["text"].is_string()) {
    // With frame 120 recorded, the document is held back until the engine's count reaches 120;
    // without a frame it is there from the start. The frame is copied into the check, which so
    // does not depend on this player.
    uint64_t frame = s.value("frame", uint64_t{0});
    ztSetting::Fixed_Source() = ztSetting::Fixed_Document{
        s["text"], [frame] { return eng::Engine::Current()->FrameCount() >= frame; }};
  } else {
    // The recorded run ended before any document arrived: none arrives here either.
    ztSetting::Fixed_Source() = ztSetting::Fixed_Document{"", [] { return false; }};
  }
}

void Run_Player::Start(eng::Engine& engine) {
  eng::ReplayPlayer::Start(engine, _Log.frames);
}

// The hashes decide, and the states are only there for the message. A replay without a recorded
// hash also gives a line, so an empty result means a real match.
std::string Run_Player::Check_End(const eng::Engine& engine) const {
  json state = Final_State(engine);
  if (!_Log.end.is_object() || !_Log.end.contains("hash"))
    return "the replay has no recorded end state; played to " + state.dump();
  if (_Log.end["hash"] == State_Hash(state)) return "";
  return "final state differs: recorded " + _Log.end.value("state", json()).dump() + ", played " +
         state.dump();
}
