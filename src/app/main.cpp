// tumbleton: loads the game scene and runs the loop, in a window or headless.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/media.h"
#include "app/options.h"
#include "app/platform.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/trace.h"
#include "engine/loop/engine.h"
#include "engine/platform/random.h"
#include "engine/scene/loader.h"
#include "engine/store/store.h"
#include "frame/config.h"
#include "frame/kinds.h"
#include "frame/main_behaviour.h"
#include "game/direct_play.h"

namespace {

namespace fs = std::filesystem;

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
  return "";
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

int Run(const AppOptions& o) {
  std::string content = ContentDir(o);
  if (std::string e = LoadSettings(o, content); !e.empty()) return Fail(e);
  if (!o.trace.empty() && !eng::Trace::Open(o.trace))
    return Fail("tumbleton: cannot write the trace file " + o.trace);
  TraceLogLines();

  std::string data_dir = o.data_dir.empty() ? eng::Store::DefaultDataDir() : o.data_dir;
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  eng::SetLogFile(data_dir + "/tumbleton.log");
  eng::Store::Default().Open(data_dir + "/store.db");

  std::unique_ptr<Platform> platform;
  if (!o.headless) {
    if (PlatformFactory make = WindowPlatformFactory()) platform = make();
    if (!platform)
      std::fprintf(stderr,
                   "tumbleton: this build has no window yet (it comes with the media build); "
                   "running headless\n");
  }

  eng::Engine engine;
  std::string scene = o.scene.empty() ? content + "/scenes/game.json" : o.scene;
  nlohmann::json start = {
      {"headless", platform == nullptr}, {"scene", scene}, {"data_dir", data_dir}};
  if (o.seed) {
    eng::Random::Global().Seed(*o.seed);
    start["seed"] = *o.seed;
  }
  eng::Trace::Event("start", start);
  eng::SetContentDir(content);  // maps and other content paths resolve here
  Media media(engine, content);
  if (platform) {
    std::string error;
    if (!platform->Open(engine, error)) return Fail("tumbleton: " + error);
    media.Use_Renderer(*platform->Renderer());
    media.Request_Screenshots(o.screenshots);
  } else if (std::string error; !media.Headless_Screenshots(o.screenshots, error)) {
    return Fail("tumbleton: " + error);
  }
  if (!o.input.empty() && !media.Play_Input_Script(o.input))
    return Fail("tumbleton: cannot read the input script " + o.input);
  engine.OnFrame([] { eng::Trace::Event("frame"); });
  engine.OnFixedTick([] { eng::Trace::Event("fixed"); });

  ztRegister_Kinds();
  SceneLoad loaded = LoadScene(scene, engine.GetScene());
  if (!loaded.ok) return Fail(loaded.line);
  if (!o.direct.empty())
    if (std::string e = ztDirect_Play(engine.GetScene(), o.direct); !e.empty())
      return Fail("tumbleton: " + e);

  // A window runs until it is closed unless told a frame count; headless needs an end.
  int64_t frames = o.frames.value_or(platform ? -1 : kDefaultFrames);
  double dt = kHeadlessFrame;
  for (int64_t i = 0; frames < 0 || i < frames; i++) {
    if (platform && !platform->Pump(engine)) break;
    engine.Frame(dt);
    if (platform) dt = platform->Frame_Seconds();
  }
  eng::Trace::Event("summary",
                    {{"frames", engine.FrameCount()}, {"fixed_ticks", engine.FixedTickCount()}});
  ztMain::Shutdown();
  if (platform) platform->Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  AppOptions options;
  if (std::string e = ParseOptions(argc, argv, options); !e.empty()) return Fail(e);
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  int code = Run(options);
  eng::Trace::Close();
  eng::Store::Default().Close();
  return code;
}
