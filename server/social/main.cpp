// tumbleton-social: a small stand-in for the social network on loopback, with its graph
// calls, login, app requests, photos and profile pictures.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "server/flags.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/social/fixtures.h"
#include "server/social/social_routes.h"
#include "server/social/social_store.h"

namespace asio = boost::asio;

namespace {

const char* kUsage =
    "usage: tumbleton-social [flags]\n"
    "  --listen ADDR     address to bind (default 127.0.0.1)\n"
    "  --port N          port (default 8471; 0 picks a free one)\n"
    "  --port-file FILE  write the bound port to FILE\n"
    "  --db FILE         SQLite file (default $XDG_DATA_HOME/tumbleton/social.db)\n"
    "  --fixtures DIR    load the accounts of DIR/accounts.json (again: updated, not doubled)\n"
    "  --log FILE        also append log lines to FILE\n"
    "  --threads N       I/O threads (default 4)\n"
    "  --allow-origin O  a web page's origin (http://127.0.0.1:8480) whose cross-origin\n"
    "                    requests are answered; repeatable (default: none)\n";

// Sets the port and thread defaults before a flag is parsed, so --port and --threads override
// them. db stays empty until Parse fills it in, and an empty fixtures means no accounts are
// loaded.
struct Options : tts::ServiceOptions {
  Options() {
    port = 8471;
    threads = 4;
  }
  std::string db, fixtures;
  std::vector<std::string> allow_origins;
};

std::string DefaultDb() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // An empty variable counts as unset. XDG_DATA_HOME=/data gives /data/tumbleton/social.db;
  // without it HOME=/home/u gives /home/u/.local/share/tumbleton/social.db; with neither, the path
  // starts at the working directory.
  std::string base = xdg && *xdg ? xdg : std::string(home && *home ? home : ".") + "/.local/share";
  return base + "/tumbleton/social.db";
}

// The result is main's exit code: 2 for a bad command line, log file or fixture folder, 1 when the
// database, the fixture load, the port or the port file fails.
int Fail(const std::string& line, int code) {
  std::fprintf(stderr, "tumbleton-social: %s\n", line.c_str());
  return code;
}

// "" when parsed; "-" for --help; else the reason.
std::string Parse(int argc, char** argv, Options* o) {
  std::string e = tts::ReadFlags(
      argc, argv, [o](const std::string& flag, const std::string& value) -> std::string {
        if (auto taken = tts::ReadServiceFlag(flag, value, o)) return *taken;
        if (flag == "--db") {
          o->db = value;
        } else if (flag == "--fixtures") {
          o->fixtures = value;
        } else if (flag == "--allow-origin") {
          if (!tts::IsOrigin(value))
            return "--allow-origin expects an origin like http://127.0.0.1:8480, not '" + value +
                   "'";
          o->allow_origins.push_back(value);
        } else {
          return "unknown flag " + flag;
        }
        return "";
      });
  if (!e.empty()) return e;
  // Filled in after the flags, so the environment is consulted only when --db was not given.
  if (o->db.empty()) o->db = DefaultDb();
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  tts::SetLogName("tumbleton-social");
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
  auto store = tts::social::Store::Open(options.db, &error);
  if (!store) return Fail(error, 1);
  // Kept outside the block because Routes needs it in either case. Without fixtures it stays
  // empty, and an account with no picture of its own then gets a 404.
  std::string default_picture;
  if (!options.fixtures.empty()) {
    tts::social::FixtureSet set;
    if (!tts::social::ReadFixtures(options.fixtures, &set, &error)) return Fail(error, 2);
    // Two loads: friends go in together with the player they belong to, strangers with an empty
    // player id, since they are nobody's friends. The friends list starts with the player itself,
    // so the sum logged below counts that account too.
    if (!store->LoadFixtures(set.player, set.friends, &error) ||
        !store->LoadFixtures("", set.strangers, &error))
      return Fail("cannot load the fixtures: " + error, 1);
    default_picture = set.default_picture;
    tts::LogInfo("fixtures: " + std::to_string(set.friends.size() + set.strangers.size()) +
                 " accounts from " + options.fixtures);
  }
  tts::social::Routes routes(*store, default_picture);

  tts::Metrics metrics;
  tts::HttpLimits limits;
  // Room for a 2 MiB photo and its form around it; the photo's own limit answers 413.
  limits.max_body = 4 * 1024 * 1024;
  // The handler uses routes by reference, and routes was given the store, so both are declared
  // earlier and outlive the server.
  tts::HttpServer server(options.threads, limits, metrics,
                         [&routes](const tts::HttpRequest& r, tts::HttpServer::Reply reply) {
                           reply(routes.Handle(r));
                         });
  // The origins are set before the socket is bound and the server started, so no request is
  // handled without them.
  server.AllowOrigins(options.allow_origins);
  if (!server.Listen(options.listen, options.port, &error)) return Fail(error, 1);
  if (!options.port_file.empty() && !tts::WritePortFile(options.port_file, server.Port()))
    return Fail("cannot write port file " + options.port_file, 1);
  server.Start();
  tts::LogInfo("social network listening on " + options.listen + ":" +
               std::to_string(server.Port()) + " with " + options.db);

  asio::signal_set signals(server.Io(), SIGTERM, SIGINT);
  asio::steady_timer drain_timer(server.Io());
  auto deadline = std::chrono::steady_clock::now();
  // One step of the shutdown: stop when no connection is open or the time is up, else look again
  // in 20 ms. Each step is started by the one before, so two never run at once even with four I/O
  // threads.
  std::function<void()> wait_drained = [&] {
    if (server.OpenConnections() == 0 || std::chrono::steady_clock::now() > deadline) {
      server.Stop();
      return;
    }
    drain_timer.expires_after(std::chrono::milliseconds(20));
    drain_timer.async_wait([&](const boost::system::error_code&) { wait_drained(); });
  };
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    tts::LogInfo("stopping");
    server.Drain();
    // Set before the first wait_drained call, because the starting value is already in the past
    // and would end the drain at once.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    wait_drained();
  });
  server.Run();
  server.CloseAll();
  tts::LogInfo("stopped");
  return 0;
}
