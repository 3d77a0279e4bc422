// Runs tumbleton-server as a child process on an ephemeral loopback port.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tt_test {

class ServerProcess {
 public:
  // Starts the server with `args` plus --port 0 --port-file in `dir`; stderr goes to
  // dir/server-N.log. Started() tells whether it came up and bound a port.
  // `launcher` (for example prlimit and its flags) runs the server when given; `exe` runs
  // another server that takes the same flags (empty: the test's own server).
  ServerProcess(const std::filesystem::path& dir, std::vector<std::string> args,
                std::vector<std::string> launcher = {}, const std::string& exe = "");
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Started() const { return port_ != 0; }
  uint16_t Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // Sends SIGTERM and waits; the exit code (or 128 + signal).
  int Stop();
  // Sends SIGKILL and waits.
  void Kill();
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  int exit_code_ = -1;
  std::filesystem::path log_;
};

// Runs the server to completion (for flag and start-up errors): exit code and stderr.
struct RunResult {
  int exit_code = -1;
  std::string output;
};
RunResult RunServer(const std::filesystem::path& dir, std::vector<std::string> args);

}  // namespace tt_test
