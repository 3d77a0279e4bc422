#include "server/verify/replay_check.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

namespace tts {
namespace {

namespace fs = std::filesystem;

Verdict Unverifiable(const std::string& why) {
  return {"unverifiable", why};
}
Verdict Mismatch(const std::string& why) {
  return {"mismatch", why};
}

// Inflates at most `limit` bytes; a larger result is refused before it is held.
enum class Unpack { kOk, kMalformed, kTooLarge };
Unpack Inflate(const std::string& in, size_t limit, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Unpack::kMalformed;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::vector<char> buf(1 << 16);
  int rc = Z_OK;
  Unpack result = Unpack::kMalformed;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf.data());
    z.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buf.data(), buf.size() - z.avail_out);
    if (out.size() > limit) {
      result = Unpack::kTooLarge;
      break;
    }
    if (rc == Z_STREAM_END) result = Unpack::kOk;
  }
  inflateEnd(&z);
  return result;
}

// The frames the record claims, counted before anything is played; a malformed line
// answers false (the game's own reader gives the precise reason later).
bool CountFrames(const std::string& text, uint64_t& frames, std::string& why) {
  std::istringstream in(text);
  std::string line;
  frames = 0;
  bool header = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) {
      why = "a line is not a JSON object";
      return false;
    }
    if (!header) {
      if (!j.contains("replay")) {
        why = "no replay header";
        return false;
      }
      header = true;
      continue;
    }
    if (j.contains("end")) continue;
    uint64_t n = 1;
    if (j.contains("n")) {
      if (!j["n"].is_number_unsigned()) {
        why = "a frame count is not a whole number";
        return false;
      }
      n = j["n"].get<uint64_t>();
    }
    frames += n;
    if (frames > (uint64_t{1} << 40)) break;
  }
  if (!header) why = "empty record";
  return header;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  std::string path;
  TempDir() {
    std::string p = (fs::temp_directory_path() / "tumbleton-verify-XXXXXX").string();
    if (mkdtemp(p.data())) path = p;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

struct Child {
  int status = 0;
  bool wall_exceeded = false;
  bool memory_exceeded = false;
  double cpu_s = 0;
  uint64_t peak_mb = 0;
  std::string out, err;
};

// Resident memory of a running process, in bytes (0 when it cannot be read).
uint64_t Resident(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs the game on the record file with the limits; nothing of the parent leaks in.
bool RunGame(const VerifyLimits& limits, const std::string& dir, const std::string& file,
             Child& child) {
  std::string out_path = dir + "/out", err_path = dir + "/err";
  // The kernel's peak for a child starts at what the worker held when it forked (it is
  // kept across exec): only a peak above that is the game's own.
  uint64_t inherited_mb = Resident(getpid()) >> 20;
  // Closed by the child's exec: until then the child still shares the worker's pages.
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(exec_pipe[0]);
    close(exec_pipe[1]);
    return false;
  }
  if (pid == 0) {
    close(exec_pipe[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // No network: a network namespace of its own where that is allowed; the game plays
    // a replay offline in any case.
    unshare(CLONE_NEWUSER | CLONE_NEWNET);
    rlimit cpu{static_cast<rlim_t>(limits.cpu_s), static_cast<rlim_t>(limits.cpu_s) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if (limits.address_mb) {
      rlim_t bytes = static_cast<rlim_t>(limits.address_mb) << 20;
      rlimit as{bytes, bytes};
      setrlimit(RLIMIT_AS, &as);
    }
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(120);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("TMPDIR", dir.c_str(), 1);
    std::vector<std::string> args = {limits.game, "--headless", "--replay", file};
    if (!limits.content.empty()) {
      args.push_back("--content");
      args.push_back(limits.content);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(limits.game.c_str(), argv.data());
    _exit(127);
  }
  close(exec_pipe[1]);
  char byte;
  while (read(exec_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);
  // Resident memory is watched rather than capped: an address-space cap would also
  // refuse the sanitizers' reserved shadow, and the peak the kernel reports at the end
  // catches what a look between two polls missed.
  uint64_t memory_limit = limits.memory_mb << 20;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.wall_s);
  rusage usage{};
  uint64_t watched = 0;  // the largest resident size seen between polls
  for (;;) {
    pid_t r = wait4(pid, &child.status, WNOHANG, &usage);
    if (r == pid) break;
    if (r < 0) return false;
    bool over_wall = std::chrono::steady_clock::now() > deadline;
    uint64_t resident = Resident(pid);
    watched = std::max(watched, resident);
    bool over_memory = memory_limit && resident > memory_limit;
    if (over_wall || over_memory) {
      child.wall_exceeded = over_wall;
      child.memory_exceeded = over_memory;
      kill(pid, SIGKILL);
      wait4(pid, &child.status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  uint64_t kernel_mb = static_cast<uint64_t>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
  child.peak_mb = kernel_mb > inherited_mb ? kernel_mb : watched >> 20;
  if (memory_limit && child.peak_mb > limits.memory_mb) child.memory_exceeded = true;
  child.out = ReadAll(out_path);
  child.err = ReadAll(err_path);
  return true;
}

std::string LastLine(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  std::string line = s.substr(s.rfind('\n') + 1);
  return line.size() > 300 ? line.substr(0, 300) : line;
}

std::string FirstLine(const std::string& s) {
  std::string line = s.substr(0, s.find('\n'));
  return line.size() > 300 ? line.substr(0, 300) : line;
}

Verdict Judge(const Child& child, const PlayLog& log, const VerifyLimits& limits) {
  if (child.memory_exceeded)
    return Unverifiable("over a limit: memory (" + std::to_string(child.peak_mb) +
                        " MB resident, at most " + std::to_string(limits.memory_mb) + ")");
  if (child.wall_exceeded) return Unverifiable("over a limit: wall time");
  if (WIFSIGNALED(child.status)) {
    int sig = WTERMSIG(child.status);
    if (sig == SIGXCPU || sig == SIGKILL) return Unverifiable("over a limit: CPU time");
    return Unverifiable("the game ended on signal " + std::to_string(sig));
  }
  int code = WEXITSTATUS(child.status);
  if (code == 2) {
    if (child.err.find("recorded with other content") != std::string::npos ||
        child.err.find("recorded with another scene file") != std::string::npos)
      return Unverifiable("other content");
    return Unverifiable("malformed: " + LastLine(child.err));
  }
  if (code == 1) {
    // The game's log lines come first; its verdict line names the file, then the reason.
    auto at = child.err.find("final state differs");
    return Mismatch(at == std::string::npos ? LastLine(child.err)
                                            : FirstLine(child.err.substr(at)));
  }
  if (code != 0) return Unverifiable("the game ended with code " + std::to_string(code));
  // The play log the replayed run queued, against the one that was sent.
  nlohmann::json played;
  std::istringstream out(child.out);
  for (std::string line; std::getline(out, line);)
    if (line.rfind("play_log ", 0) == 0)
      played = nlohmann::json::parse(line.substr(9), nullptr, false);
  if (!played.is_object()) return Mismatch("the replayed run queued no play log");
  for (auto [key, sent] : {std::pair<const char*, int64_t>{"point", log.point},
                           {"score", log.score},
                           {"stage_m", log.stage_m},
                           {"stage_s", log.stage_s}}) {
    if (!played.contains(key) || !played[key].is_number_integer())
      return Mismatch(std::string("the replayed play log has no ") + key);
    int64_t got = played[key].get<int64_t>();
    if (got != sent)
      return Mismatch(std::string(key) + " " + std::to_string(sent) + " sent, " +
                      std::to_string(got) + " played");
  }
  return {"verified", ""};
}

}  // namespace

Verdict VerifyRecord(const std::string& compressed, const PlayLog& log,
                     const VerifyLimits& limits) {
  std::string text;
  switch (Inflate(compressed, limits.max_unpacked, text)) {
    case Unpack::kMalformed:
      return Unverifiable("malformed: not a compressed record");
    case Unpack::kTooLarge:
      return Unverifiable("over a limit: unpacks to more than " +
                          std::to_string(limits.max_unpacked) + " bytes");
    case Unpack::kOk:
      break;
  }
  uint64_t frames = 0;
  std::string why;
  if (!CountFrames(text, frames, why)) return Unverifiable("malformed: " + why);
  if (frames > limits.max_frames)
    return Unverifiable("over a limit: claims " + std::to_string(frames) + " frames (at most " +
                        std::to_string(limits.max_frames) + ")");
  TempDir dir;
  if (dir.path.empty()) return Unverifiable("no temporary folder");
  std::string file = dir.path + "/run.replay";
  std::ofstream(file, std::ios::binary) << text;
  Child child;
  if (!RunGame(limits, dir.path, file, child)) return Unverifiable("cannot start the game");
  Verdict v = Judge(child, log, limits);
  v.cpu_s = child.cpu_s;
  v.peak_mb = child.peak_mb;
  return v;
}

}  // namespace tts
