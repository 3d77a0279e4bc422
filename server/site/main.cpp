// tumbleton-site: serves the built web page (build-web/site) on loopback, beside the game
// server, with the fields a WebAssembly page needs.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "server/flags.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/site/site_files.h"

namespace asio = boost::asio;

namespace {

const char* kUsage =
    "usage: tumbleton-site --root DIR [flags]\n"
    "  --root DIR        the folder to serve (the web build's site folder)\n"
    "  --listen ADDR     address to bind (default 127.0.0.1)\n"
    "  --port N          port (default 8480; 0 picks a free one)\n"
    "  --port-file FILE  write the bound port to FILE\n"
    "  --log FILE        also append log lines to FILE\n"
    "  --threads N       I/O threads (default 2)\n";

// The constructor runs before a flag is read, so 8480 is a default that --port can still replace.
struct Options : tts::ServiceOptions {
  Options() { port = 8480; }
  std::string root;
};

// Returns the code it is given so that main can print and leave in one statement: 2 for bad flags,
// log file or root folder, 1 when the port cannot be bound or its file written.
int Fail(const std::string& line, int code) {
  std::fprintf(stderr, "tumbleton-site: %s\n", line.c_str());
  return code;
}

// "" when parsed; "-" for --help; else the reason.
std::string Parse(int argc, char** argv, Options* o) {
  std::string e = tts::ReadFlags(
      argc, argv, [o](const std::string& flag, const std::string& value) -> std::string {
        if (auto taken = tts::ReadServiceFlag(flag, value, o)) return *taken;
        if (flag == "--root") {
          o->root = value;
        } else {
          return "unknown flag " + flag + " (see --help)";
        }
        return "";
      });
  if (!e.empty()) return e;
  // Checked after the whole command line is read, so flag order does not matter, and after the
  // return above, so --help works without --root.
  if (o->root.empty()) return "--root DIR is needed (see --help)";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  tts::SetLogName("tumbleton-site");
  Options options;
  if (std::string e = Parse(argc, argv, &options); !e.empty()) {
    if (e == "-") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    return Fail(e, 2);
  }
  std::string error;
  if (!options.log_file.empty() && !tts::LogToFile(options.log_file, &error)) return Fail(error, 2);
  auto site = tts::site::Site::Open(options.root, &error);
  if (!site) return Fail(error, 2);

  tts::Metrics metrics;
  // The handler holds site and metrics by reference. Both are declared before the server and so
  // are destroyed after it.
  tts::HttpServer server(
      options.threads, tts::HttpLimits{}, metrics,
      [&site, &metrics](const tts::HttpRequest& r, tts::HttpServer::Reply reply) {
        auto start = std::chrono::steady_clock::now();
        tts::HttpResponse res = site->Answer(r);
        // Recorded before the reply, because res is moved away there and its status must be read
        // first.
        metrics.Request(
            tts::Endpoint::kOther, res.status,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        reply(std::move(res));
      });
  if (!server.Listen(options.listen, options.port, &error)) return Fail(error, 1);
  // Port() is asked after Listen has bound the socket, so with --port 0 the file gets the port
  // really chosen.
  if (!options.port_file.empty() && !tts::WritePortFile(options.port_file, server.Port()))
    return Fail("cannot write port file " + options.port_file, 1);
  server.Start();
  tts::LogInfo("serving " + options.root + " on http://" + options.listen + ":" +
               std::to_string(server.Port()) + "/");

  asio::signal_set signals(server.Io(), SIGTERM, SIGINT);
  asio::steady_timer drain_timer(server.Io());
  auto deadline = std::chrono::steady_clock::now();
  // Calls itself again through the timer every 20 ms until no connection is open or the deadline
  // has passed. It captures itself by reference, so it must stay a local of main that outlives
  // Run.
  std::function<void()> wait_drained = [&] {
    if (server.OpenConnections() == 0 || std::chrono::steady_clock::now() > deadline) {
      server.Stop();
      return;
    }
    drain_timer.expires_after(std::chrono::milliseconds(20));
    drain_timer.async_wait([&](const boost::system::error_code&) { wait_drained(); });
  };
  // Armed once: a second signal neither restarts the drain nor moves its deadline, which is two
  // seconds after the first.
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    server.Drain();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    wait_drained();
  });
  server.Run();
  server.CloseAll();
  tts::LogInfo("stopped");
  return 0;
}
