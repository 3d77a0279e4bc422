/*
 * Runs the game through the shell and waits for it to end, then reads back the two files that
 * caught its output.
 */
#include "support/game_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tt {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

GameRun RunGame(const std::string& binary, const TempDir& dir, const std::string& args,
                const std::string& prefix) {
  std::string cmd = "cd '" + dir.Path() + "' && " + prefix + " '" + binary + "' " + args + " 2> '" +
                    dir.File("stderr.txt") + "' > '" + dir.File("stdout.txt") + "'";
  int status = std::system(cmd.c_str());
  GameRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(dir.File("stdout.txt"));
  r.err = ReadFile(dir.File("stderr.txt"));
  return r;
}

std::string XvfbRun() {
  // The process id picks a start between 100 and 30099: pid 30005 gives 105. From there -a looks
  // for a free display.
  return "xvfb-run -a -n " + std::to_string(100 + getpid() % 30000);
}

}  // namespace tt
