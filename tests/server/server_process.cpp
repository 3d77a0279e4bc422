#include "server/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tt_test {
namespace {

int counter = 0;

pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& log,
            const std::vector<std::string>& launcher = {}, const std::string& other_exe = "") {
  std::vector<char*> argv;
  // TT_SERVER_EXE in the environment runs another build (say, an older one) instead.
  const char* other = std::getenv("TT_SERVER_EXE");
  std::string server = !other_exe.empty() ? other_exe : other && *other ? other : TT_SERVER_EXE;
  std::vector<std::string> copy = launcher;
  copy.push_back(server);
  std::string exe = copy[0];
  copy.insert(copy.end(), args.begin(), args.end());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  // The environment as it is, plus the leak suppressions for third-party libraries.
  std::vector<std::string> env_text;
  std::string lsan = std::string("suppressions=") + TT_LSAN_SUPPRESSIONS;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("LSAN_OPTIONS=", 0) == 0) {
      lsan = v.substr(13) + ":" + lsan;
      continue;
    }
    env_text.push_back(std::move(v));
  }
  env_text.push_back("LSAN_OPTIONS=" + lsan);
  std::vector<char*> env;
  for (auto& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& dir, std::vector<std::string> args,
                             std::vector<std::string> launcher, const std::string& exe) {
  int n = ++counter;
  log_ = dir / ("server-" + std::to_string(n) + ".log");
  auto port_file = dir / ("port-" + std::to_string(n));
  std::filesystem::remove(port_file);
  args.insert(args.end(), {"--port", "0", "--port-file", port_file.string()});
  pid_ = Spawn(args, log_, launcher, exe);
  if (pid_ < 0) return;
  // Generous: a sanitizer build on a busy machine starts slowly.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return;
    }
    std::ifstream in(port_file);
    int port = 0;
    if (in >> port && port > 0) {
      port_ = static_cast<uint16_t>(port);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait(pid_);
  }
}

int ServerProcess::Stop() {
  if (pid_ <= 0) return exit_code_;
  kill(pid_, SIGTERM);
  exit_code_ = Wait(pid_);
  pid_ = -1;
  return exit_code_;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  exit_code_ = Wait(pid_);
  pid_ = -1;
}

std::string ServerProcess::Log() const {
  return ReadFile(log_);
}

RunResult RunServer(const std::filesystem::path& dir, std::vector<std::string> args) {
  auto log = dir / ("run-" + std::to_string(++counter) + ".log");
  RunResult r;
  pid_t pid = Spawn(args, log);
  if (pid < 0) return r;
  r.exit_code = Wait(pid);
  r.output = ReadFile(log);
  return r;
}

}  // namespace tt_test
