// tumbleton: loads the game scene and runs the loop, in a window or headless.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/level_check.h"
#include "app/media.h"
#include "app/options.h"
#include "app/page_state.h"
#include "app/platform.h"
#include "app/replay.h"
#include "app/run_records.h"
#include "app/social_calls.h"
#include "data/setting.h"
#include "data/str_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/trace.h"
#include "engine/loop/coroutine.h"
#include "engine/loop/engine.h"
#include "engine/loop/main_loop.h"
#include "engine/net/http.h"
#include "engine/platform/random.h"
#include "engine/scene/loader.h"
#include "engine/scene/registry.h"
#include "engine/store/store.h"
#include "engine/tilemap/prefetch.h"
#include "engine/util/text.h"
#include "frame/common.h"
#include "frame/config.h"
#include "frame/kinds.h"
#include "frame/main_behaviour.h"
#include "game/direct_play.h"
#include "sdk/ads_a/ads_a.h"
#include "sdk/ads_b/ads_b.h"
#include "sdk/ads_house/house_settings.h"
#include "sdk/social/local_social.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef __EMSCRIPTEN__
// A run that ends while main is still running returns to the page, which then hears the
// code here (Module.onExit, as for a run that ended in its loop).
// clang-format off
EM_JS(void, Tell_Page_Exit, (int code), {
  if (Module["onExit"]) Module["onExit"](code);
});
// clang-format on
#endif

volatile std::sig_atomic_t g_stop = 0;
void RequestStop(int) {
  g_stop = 1;
}

constexpr double kHeadlessFrame = 1.0 / 60.0;
constexpr int64_t kDefaultFrames = 600;

int Fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 2;
}

// The --content folder; else the source tree's (a build run in place); else one beside
// the executable (a copied build).
std::string ContentDir(const AppOptions& o) {
  if (!o.content_dir.empty()) return o.content_dir;
  std::error_code ec;
  if (fs::is_directory(TT_CONTENT_DIR, ec)) return TT_CONTENT_DIR;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec)
    for (fs::path dir : {exe.parent_path() / "content", exe.parent_path() / "../share/tumbleton"})
      if (fs::is_directory(dir, ec)) return dir.lexically_normal().string();
  return TT_CONTENT_DIR;
}

// The ad stand-ins' block of the config file, then --ads over it. "" or the line to print.
std::string LoadAdSettings(const AppOptions& o, const std::string& path) {
  sdk::ads::HouseSettings& ads = sdk::ads::Settings();
  if (!path.empty()) {
    nlohmann::json doc = nlohmann::json::parse(eng::ReadFile(path).value_or(""), nullptr, false);
    std::vector<std::string> errors;
    if (doc.is_object() && doc.contains("ads") && !ads.Load(doc["ads"], path, errors))
      return "tumbleton: " + errors.front();
  }
  for (auto& [key, value] : o.ads)
    if (std::string e = ads.Set(key, value); !e.empty()) return "tumbleton: --ads " + e;
  return "";
}

// Applies the config file, then the flags over it. Returns "" or the line to print.
std::string LoadSettings(const AppOptions& o, const std::string& content) {
  ztConfig& config = ztConfig::Get();
  std::string path = o.config.empty() ? content + "/config.json" : o.config;
  std::vector<std::string> errors;
  bool have = fs::exists(path);
  if (have || !o.config.empty()) config.Load_File(path, errors);
  if (!have && o.config.empty())
    eng::LogWarning("no " + path + ": the built-in build settings apply");
  if (!errors.empty()) return "tumbleton: " + errors.front();
  for (auto& [key, value] : o.settings) {
    std::string e = config.Set(key, value);
    if (!e.empty()) return "tumbleton: " + e;
  }
  return LoadAdSettings(o, have ? path : "");
}

struct SceneLoad {
  bool ok = false;
  std::string line;
};

// Loads the scene with stderr held back, so an unreadable scene gives exactly one line;
// problems in a scene that did load are printed afterwards.
SceneLoad LoadScene(const std::string& path, eng::Scene& scene) {
  eng::SetLogToStderr(false);
  std::vector<eng::LogLine> lines;
  int id = eng::AddLogObserver([&lines](const eng::LogLine& l) { lines.push_back(l); });
  eng::SceneLoadResult r = eng::LoadSceneFile(path, scene);
  eng::RemoveLogObserver(id);
  eng::SetLogToStderr(true);
  if (!r.read) return {false, "tumbleton: " + (r.errors.empty() ? path : r.errors.front())};
  for (auto& l : lines) std::fprintf(stderr, "tumbleton: %s\n", l.text.c_str());
  return {true, ""};
}

void TraceLogLines() {
  eng::AddLogObserver([](const eng::LogLine& l) {
    const char* level = l.level == eng::LogLevel::Error     ? "error"
                        : l.level == eng::LogLevel::Warning ? "warning"
                                                            : "info";
    eng::Trace::Event("log", {{"level", level}, {"text", l.text}});
  });
}

std::string FileMd5(const std::string& path) {
  auto bytes = eng::ReadFile(path);
  return bytes ? eng::Md5Hex(*bytes) : "";
}

// A fresh folder for a replay's store and log: a replay never touches the player's data.
struct TempDataDir {
  std::string path;
  TempDataDir() {
    std::string pattern = (fs::temp_directory_path() / "tumbleton-replay-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDataDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Refuses a replay made from other content or another scene file. "" when it may run.
std::string CheckReplay(const Run_Player& r, const std::string& file, const std::string& content,
                        const std::string& scene) {
  const nlohmann::json& h = r.Header();
  std::string want = h.value("content", ""), have = Content_Hash(content);
  if (want != have)
    return "tumbleton: replay " + file + " was recorded with other content (content hash " + want +
           ", this content " + have + "): not played";
  std::string want_scene = h.value("scene_md5", ""), have_scene = FileMd5(scene);
  if (want_scene != have_scene)
    return "tumbleton: replay " + file + " was recorded with another scene file (scene hash " +
           want_scene + ", " + scene + " " + have_scene + "): not played";
  return "";
}

// Run is a coroutine that waits once after every frame: its locals (the engine, the game)
// live in the coroutine's frame, on the heap, so the browser's animation frame can resume
// it after main has handed the loop to the page. Natively main resumes it in a loop.
class Run_Frames {
 public:
  struct promise_type {
    int code = 0;
    bool paced = false;  // the last frame waits for the display (a window)
    Run_Frames get_return_object() { return Run_Frames(Handle::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(int c) { code = c; }
    void unhandled_exception() { throw; }
  };
  using Handle = std::coroutine_handle<promise_type>;
  explicit Run_Frames(Handle h) : handle_(h) {}
  Run_Frames(Run_Frames&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Run_Frames(const Run_Frames&) = delete;
  Run_Frames& operator=(const Run_Frames&) = delete;
  ~Run_Frames() {
    if (handle_) handle_.destroy();
  }
  // Runs the next frame; false once the run has ended.
  bool Next() {
    if (!handle_.done()) handle_.resume();
    return !handle_.done();
  }
  bool Done() const { return handle_.done(); }
  bool Paced() const { return handle_.promise().paced; }
  int Code() const { return handle_.promise().code; }

 private:
  Handle handle_;
};

struct Frame_Done {
  bool paced;
  bool await_ready() const { return false; }
  void await_suspend(Run_Frames::Handle h) const { h.promise().paced = paced; }
  void await_resume() const {}
};

// --frame-times: per frame, the wall and main-thread CPU milliseconds of its input and
// loop work (a presented frame's wait for the display included in the wall time only),
// and the wall-clock time of the first frame shown, for start-up measurements.
class Frame_Times {
 public:
  explicit Frame_Times(std::string path) : path_(std::move(path)) {}
  void Begin() {
    if (path_.empty()) return;
    wall_ = std::chrono::steady_clock::now();
    cpu_ = Thread_Cpu_Ms();
  }
  void End(bool shown) {
    if (path_.empty()) return;
    double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
    lines_ += std::to_string(wall) + " " + std::to_string(Thread_Cpu_Ms() - cpu_) + "\n";
    if (first_end_ms_ < 0) first_end_ms_ = Unix_Ms();
    if (shown && first_shown_ms_ < 0) first_shown_ms_ = Unix_Ms();
  }
  bool Write() const {
    if (path_.empty()) return true;
    std::ofstream out(path_, std::ios::trunc);
    out << "# main_unix_ms " << std::to_string(g_main_unix_ms) << "\n";
    for (const auto& [name, ms] : g_marks)
      out << "# " << name << "_unix_ms " << std::to_string(ms) << "\n";
    if (first_end_ms_ >= 0)
      out << "# first_frame_end_unix_ms " << std::to_string(first_end_ms_) << "\n";
    if (first_shown_ms_ >= 0)
      out << "# first_shown_unix_ms " << std::to_string(first_shown_ms_) << "\n";
    out << "# wall_ms cpu_ms\n" << lines_;
    return static_cast<bool>(out);
  }
  static double Unix_Ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  // The start-up's steps, as they end (a handful of entries).
  static void Mark(const char* name, double unix_ms = Unix_Ms()) {
    g_marks.emplace_back(name, unix_ms);
  }
  static inline double g_main_unix_ms = 0;
  static inline std::vector<std::pair<const char*, double>> g_marks;

 private:
  static double Thread_Cpu_Ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  std::string path_, lines_;
  std::chrono::steady_clock::time_point wall_;
  double cpu_ = 0;
  double first_end_ms_ = -1, first_shown_ms_ = -1;
};

Run_Frames Run(const AppOptions& o) {
  std::string content = ContentDir(o);
  if (std::string e = LoadSettings(o, content); !e.empty()) co_return Fail(e);
  Frame_Times::Mark("settings");

  std::unique_ptr<Run_Player> replay;
  std::string scene = o.scene.empty() ? content + "/scenes/game.json" : o.scene;
  if (!o.replay.empty()) {
    replay = std::make_unique<Run_Player>();
    std::string error;
    if (!replay->Load(o.replay, error)) co_return Fail("tumbleton: " + error);
    // The scene it was recorded on, unless told another.
    if (std::string rel = replay->Header().value("scene", ""); o.scene.empty() && !rel.empty())
      scene = (fs::path(content) / rel).lexically_normal().string();
    if (std::string e = CheckReplay(*replay, o.replay, content, scene); !e.empty())
      co_return Fail(e);
  }
  // Nothing a replay or a check does reaches a server: the settings come from the file
  // (or are the built-in ones), and reports go to a port where nothing listens.
  if (replay || o.check)
    ztConfig::Get().server_url = ztConfig::Get().log_server_url = "http://127.0.0.1:9/";
  if (o.check)
    ztSetting::Fixed_Source() =
        ztSetting::Fixed_Document{Common::ZT_SERVER_DATA, [] { return true; }};
  if (!o.trace.empty() && !eng::Trace::Open(o.trace))
    co_return Fail("tumbleton: cannot write the trace file " + o.trace);
  TraceLogLines();

  TempDataDir replay_dir;
  std::string data_dir = o.data_dir.empty() ? eng::Store::DefaultDataDir() : o.data_dir;
  if (replay || o.check) {
    if (replay_dir.path.empty()) co_return Fail("tumbleton: cannot make a folder for the replay");
    data_dir = replay_dir.path;
  }
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  eng::SetLogFile(data_dir + "/tumbleton.log");
  // The checker's paths are forked processes: each needs a store of its own, which an
  // in-memory database copied with the process is.
  eng::Store::Default().Open(o.check ? ":memory:" : data_dir + "/store.db");
  if (replay)
    Store_Restore(eng::Store::Default(), replay->Header().value("store", nlohmann::json()));
  Frame_Times::Mark("store");

  std::unique_ptr<Platform> platform;
  if (!o.headless && !o.check)
    if (PlatformFactory make = WindowPlatformFactory()) platform = make();
  // The display first, while no thread of ours (the ad stand-ins' among them) runs yet.
  if (platform) {
    std::string error;
    if (!platform->Connect(error)) co_return Fail("tumbleton: " + error);
    Frame_Times::Mark("video");
  }

  eng::Engine engine;
  if (replay || o.check)
    eng::HttpClient::Of(engine).SetOffline(replay ? "a replay reaches no server"
                                                  : "a level check reaches no server");
  // Headless frames come as fast as they can: each waits for the answers in flight (the
  // social network's, its pictures', the game server's), so they arrive in the same frame
  // each time, as ad SDK A's events do.
  if (!platform && !replay && !o.check) eng::HttpClient::Of(engine).SetWaitForAnswers(true);
  if (o.check) {
    eng::Audio::Global().Silence();  // the search forks; nothing is heard anyway
    // Its paths fork or restore the process's memory: no second thread may run then.
    eng::MapPrefetch::SetEnabled(false);
  }
  // A headless replay has no frame to keep on time: parsing maps ahead would only add
  // memory that depends on the worker's timing (the verifier limits a replay's memory).
  if (replay && !platform) eng::MapPrefetch::SetEnabled(false);
  // Replays, recordings and the checker keep the silent social network, so they play the
  // same each time; a normal run talks to the stand-in service. The SDK goes before the
  // engine does.
  struct SocialGuard {
    ~SocialGuard() { sdk::social::SetInstance(nullptr); }
  } social_guard;
  if (!replay && !o.check && o.record.empty()) {
    const ztConfig& c = ztConfig::Get();
    sdk::social::SetInstance(std::make_unique<sdk::social::LocalSdk>(
        engine, eng::Store::Default(),
        sdk::social::LocalSettings{c.social_url, c.social_account, c.social_timeout}));
  }
  nlohmann::json start = {
      {"headless", platform == nullptr}, {"scene", scene}, {"data_dir", data_dir}};
  std::optional<uint64_t> seed = o.seed;
  if (replay) seed = replay->Seed();
  // A recording (every played run is one) needs a seed to write down, even when none was
  // asked for.
  if (!seed && !replay && !o.check) seed = eng::Random::Global().Next();
  if (!seed && o.check) seed = 1;
  if (seed) {
    eng::Random::Global().Seed(*seed);
    start["seed"] = *seed;
  }
  eng::Trace::Event("start", start);
  // The ad networks' stand-ins, except where a run must be the same each time
  // (recordings, the level check): there the silent SDKs stay, which never fill. A
  // played run's record keeps the stand-ins' settings, and its replay shows the same
  // adverts with them; what the SDKs answered comes back from the record's input.
  bool ads_silent = o.check || !o.record.empty();
  if (replay) {
    const nlohmann::json& ads = replay->Header().value("ads", nlohmann::json());
    std::vector<std::string> errors;
    ads_silent = !ads.is_object() || !sdk::ads::Settings().Load(ads, o.replay, errors);
    for (const auto& e : errors) std::fprintf(stderr, "tumbleton: %s\n", e.c_str());
  }
  if (!ads_silent) {
    // Headless runs see each of ad SDK A's events in the same frame every time.
    sdk::ads::Settings().wait_for_events = platform == nullptr;
    sdk::ads_a::SetInstance(sdk::ads_a::MakeStandIn());
    sdk::ads_b::SetInstance(sdk::ads_b::MakeStandIn());
  }
  // The replay header: every played run is recorded (its record rides beside its play
  // log), and a check writes one; only a replay needs none. Hashing reads all content: a
  // check (which forks) does it now, a played run on a thread of its own, wanted only
  // when a record is written.
  nlohmann::json header;
  std::unique_ptr<Content_Hash_Task> content_hash;  // started after the first frame
  if (!replay || o.check)
    header = {{"seed", seed ? *seed : 0},
              {"version", Common::ZT_VERSION},
              {"content", o.check ? Content_Hash(content) : ""},
              {"scene", fs::relative(scene, content, ec).generic_string()},
              {"scene_md5", FileMd5(scene)},
              {"store", Store_Snapshot(eng::Store::Default())}};
  if (!ads_silent && header.is_object()) header["ads"] = sdk::ads::Settings().Save();
  // A replay plays the section it was recorded on directly, unless told another.
  std::string direct = o.direct;
  if (replay && direct.empty()) direct = replay->Header().value("direct", "");
  if (!direct.empty() && header.is_object()) header["direct"] = direct;
  // Every played run is recorded, so the play log it queues can go with its record.
  std::unique_ptr<Run_Recorder> recorder;
  std::unique_ptr<Run_Records> run_records;
  if (!replay && !o.check) {
    recorder = std::make_unique<Run_Recorder>(engine, header, [&content_hash, content] {
      return content_hash ? content_hash->Get() : Content_Hash(content);
    });
    run_records = std::make_unique<Run_Records>(engine, *recorder, data_dir);
  }
  // A replay tells the last play log it queued, for a check against the one sent.
  std::string replay_log;
  if (replay) {
    ztStrManager::On_Queued() = [&replay_log](const std::string& text) {
      if (text.find("\"log_play\"") != std::string::npos) replay_log = text;
    };
    replay->Fix_Settings();
    replay->Start(engine);
  }
  Media media(engine, content);
  if (std::string error; !platform && !media.Headless_Screenshots(o.screenshots, error))
    co_return Fail("tumbleton: " + error);
  if (!o.input.empty() && !media.Play_Input_Script(o.input))
    co_return Fail("tumbleton: cannot read the input script " + o.input);
  engine.OnFrame([] { eng::Trace::Event("frame"); });
  Start_Social_Calls(engine, o.social_calls);
  engine.OnFixedTick([] { eng::Trace::Event("fixed"); });

  // Opening the window and the sound may fork a helper (the desktop bus does) that runs
  // code in the copy: no thread of ours may be busy then, so the sound opens here, before
  // the scene's loading thread and the map prefetch start. The content hash and the
  // prefetch's work ahead wait for the first frame: until then the start has the machine.
  if (!o.check) eng::Audio::Global().Open();
  eng::MapPrefetch::SetHeld(true);

  ztRegister_Kinds(eng::ComponentRegistry::Global());
  SceneLoad loaded;
  if (platform) {
    // Making the window's renderer (loading the graphics driver, building its shaders)
    // takes about as long as loading the scene, and needs nothing of it: the scene loads
    // on a thread of its own meanwhile. Nothing else touches the engine until the join.
    Frame_Times::Mark("audio");
    std::string error;
    double scene_ms = 0;
    auto load = [&] {
      loaded = LoadScene(scene, engine.GetScene());
      if (loaded.ok) media.Decode_Ahead(engine.GetScene());
      scene_ms = Frame_Times::Unix_Ms();
    };
#ifdef __EMSCRIPTEN__
    load();  // no threads on the web
    bool opened = platform->Open_Window(error);
    Frame_Times::Mark("window");
#else
    std::thread loader(load);
    bool opened = platform->Open_Window(error);
    Frame_Times::Mark("window");
    loader.join();
#endif
    Frame_Times::Mark("scene", scene_ms);
    if (!opened) co_return Fail("tumbleton: " + error);
    platform->Attach(engine);
    media.Use_Renderer(*platform->Renderer());
    media.Request_Screenshots(o.screenshots);
  } else {
    loaded = LoadScene(scene, engine.GetScene());
  }
  if (!loaded.ok) co_return Fail(loaded.line);
  if (!direct.empty())
    if (std::string e = ztDirect_Play(engine.GetScene(), direct); !e.empty())
      co_return Fail("tumbleton: " + e);

  if (o.check) {
    eng::SetLogToStderr(false);  // every searched path would say the same things
    Level_Check_Options check;
    check.beam = o.beam;
    check.solution = o.solution;
    check.header = header;
    check.header["settings"] = {{"text", Common::ZT_SERVER_DATA}, {"frame", 0}};
    int code = Run_Level_Check(engine, check);
    eng::SetLogToStderr(true);
    ztMain::Shutdown();
    ztSetting::Fixed_Source().reset();
    co_return code;
  }

  // A window runs until it is closed unless told a frame count; headless needs an end.
  // A replay runs its recorded frames with their recorded steps, whatever the display.
  int64_t frames = o.frames.value_or(platform ? -1 : kDefaultFrames);
  if (replay) frames = o.frames.value_or(static_cast<int64_t>(replay->Frames()));
  double dt = kHeadlessFrame;
  // Ctrl-C and a plain kill end the run like closing the window: state is saved, the
  // trace and the store close cleanly.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  Expose_Page_State(&engine);
  Frame_Times times(o.frame_times);
  for (int64_t i = 0; frames < 0 || i < frames; i++) {
    if (g_stop) break;
    times.Begin();
    if (platform && !platform->Pump(engine)) break;
    if (replay) dt = replay->Dt(static_cast<size_t>(i));
    auto ran = std::chrono::steady_clock::now();
    engine.Frame(dt);
    Page_Frame_Ran(
        engine,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ran).count());
    times.End(media.Frames_Drawn() > 0);
    if (i == 0) {
      eng::MapPrefetch::SetHeld(false);
      if (!replay && !o.check) content_hash = std::make_unique<Content_Hash_Task>(content);
    }
    eng::Trace::Flush();
    if (platform) dt = Page_Frame_Seconds(platform->Frame_Seconds());
    co_await Frame_Done{platform != nullptr};
    while (Page_Holds(engine)) co_await Frame_Done{true};
  }
  Expose_Page_State(nullptr);
  if (!times.Write()) std::fprintf(stderr, "tumbleton: cannot write %s\n", o.frame_times.c_str());
  eng::Trace::Event("summary", {{"frames", engine.FrameCount()},
                                {"fixed_ticks", engine.FixedTickCount()},
                                {"draws", media.Frames_Drawn()}});
  int code = 0;
  if (recorder && !o.record.empty()) {
    std::string error;
    if (!recorder->Finish(o.record, error)) {
      std::fprintf(stderr, "tumbleton: %s\n", error.c_str());
      code = 1;
    }
  }
  if (replay) {
    nlohmann::json state = Final_State(engine);
    std::string diff = replay->Check_End(engine);
    eng::Trace::Event("replay_end", {{"state", state}, {"same", diff.empty()}});
    if (!replay_log.empty()) std::printf("play_log %s\n", replay_log.c_str());
    ztStrManager::On_Queued() = nullptr;
    if (diff.empty()) {
      std::printf("replay %s: same final state %s %s\n", o.replay.c_str(),
                  State_Hash(state).c_str(), state.dump().c_str());
    } else {
      std::fprintf(stderr, "tumbleton: replay %s: %s\n", o.replay.c_str(), diff.c_str());
      code = 1;
    }
  }
  run_records.reset();
  recorder.reset();
  ztMain::Shutdown();
  sdk::ads_a::SetInstance(nullptr);
  sdk::ads_b::SetInstance(nullptr);
  if (platform) platform->Close();
  ztSetting::Fixed_Source().reset();
  co_return code;
}

}  // namespace

int main(int argc, char** argv) {
  Frame_Times::g_main_unix_ms = Frame_Times::Unix_Ms();
  AppOptions options;
  if (std::string e = ParseOptions(argc, argv, options); !e.empty()) return Fail(e);
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  auto run = std::make_shared<Run_Frames>(Run(options));
  auto finish = [run] {
    int code = run->Code();
    eng::Trace::Close();
    eng::Store::Default().Close();
    return code;
  };
  if (run->Done()) {
#ifdef __EMSCRIPTEN__
    Tell_Page_Exit(run->Code());  // ended before its first frame: main returns to the page
#endif
    return finish();
  }
  return eng::RunMainLoop([run] { return run->Next(); }, finish, run->Paced());
}
