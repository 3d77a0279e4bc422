// tumbleton-server: the game server and the log server in one process.
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "server/config.h"
#include "server/db.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/rank_cache.h"
#include "server/record_route.h"
#include "server/record_store.h"
#include "server/routes.h"
#include "server/settings_doc.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

int Fail(const std::string& line, int code) {
  std::fprintf(stderr, "tumbleton-server: %s\n", line.c_str());
  return code;
}

// Runs `tick` every `period` until `stop` is set.
void Every(asio::steady_timer& timer, std::chrono::milliseconds period, std::function<void()> tick,
           const std::atomic<bool>& stop) {
  timer.expires_after(period);
  timer.async_wait([&timer, period, tick, &stop](const boost::system::error_code& ec) {
    if (ec || stop) return;
    tick();
    Every(timer, period, tick, stop);
  });
}

// Every connection costs a descriptor: let the connection limit, not the default
// descriptor limit, decide how many clients are served.
void RaiseDescriptorLimit(unsigned connections) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  rlim_t want = std::min<rlim_t>(r.rlim_max, static_cast<rlim_t>(connections) + 256);
  if (r.rlim_cur >= want) return;
  r.rlim_cur = want;
  setrlimit(RLIMIT_NOFILE, &r);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error, usage;
  auto parsed = tts::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error, &usage);
  if (!parsed) {
    if (error.empty()) {
      std::fputs(usage.c_str(), stdout);
      return 0;
    }
    return Fail(error, 2);
  }
  const tts::Options& options = *parsed;
  if (!options.log_file.empty() && !tts::LogToFile(options.log_file, &error)) return Fail(error, 2);

  tts::SettingsDoc settings(options.settings_file);
  if (!settings.Load(&error)) return Fail(error, 2);

  tts::Metrics metrics;
  tts::DbOptions db_options;
  db_options.pool_size = options.db_pool;
  db_options.io_threads = options.threads;
  db_options.on_commit = [&metrics](size_t writes) { metrics.Committed(writes); };
  db_options.on_stage = [&metrics](tts::StoreStage s, double seconds, size_t n) {
    metrics.Stage(s, seconds, n);
  };
  db_options.sqlite_full_sync = options.sqlite_full_sync;
  db_options.sqlite_wal_limit = options.sqlite_wal_limit;
  auto db = tts::OpenDb(
      options.db, db_options, [&metrics] { metrics.DbError(); }, &error);
  if (!db) return Fail(error, 1);
  tts::RankCache rank(*db, metrics);
  // Runs' records live beside the runs; the ranking then carries the verified mark (or,
  // with --rank verified, only verified runs).
  auto records = tts::RecordStore::Open(options.db, &error);
  if (!records) return Fail(error, 1);
  rank.SetSource([&records, &options] { return records->Ranking(options.rank_verified_only); });
  if (auto counts = records->Counts()) metrics.SetExtra(tts::RecordMetricsText(*counts));
  auto record_route = std::make_unique<tts::RecordRoute>(options, *records);
  if (!rank.Rebuild()) return Fail("cannot read the ranking from the database", 1);
  tts::Routes routes(options, *db, settings, rank, metrics);

  RaiseDescriptorLimit(options.max_connections);
  tts::HttpLimits limits{options.max_target, options.max_header, options.max_connections,
                         options.idle_timeout_s, options.max_per_address};
  limits.max_body = options.max_record;
  tts::HttpServer server(
      options.threads, limits, metrics,
      [&routes, &record_route](const tts::HttpRequest& r, tts::HttpServer::Reply reply) {
        if (tts::RecordRoute::Matches(r.target)) return record_route->Handle(r, std::move(reply));
        if (r.post) return reply(tts::TextResponse(405, "method not allowed\n"));
        routes.Handle(r, std::move(reply));
      });
  server.AllowOrigins(options.allow_origins);
  server.ServePrepared(
      "/rank.txt", tts::Endpoint::kRank, [&rank] { return rank.Answer(); }, rank.Generation());
  if (!server.Listen(options.listen, options.port, &error)) return Fail(error, 1);
  if (!options.port_file.empty() && !tts::WritePortFile(options.port_file, server.Port()))
    return Fail("cannot write port file " + options.port_file, 1);
  server.Start();
  tts::LogInfo("listening on " + options.listen + ":" + std::to_string(server.Port()) + " with " +
               tts::RedactTarget(options.db));

  std::atomic<bool> stopping{false};
  asio::steady_timer settings_timer(server.Io()), drain_timer(server.Io());
  Every(
      settings_timer, 1000ms, [&] { settings.CheckForChange(); }, stopping);
  // Other server processes on the same database may have changed the ranking. Asked on
  // a thread of its own: the I/O threads never wait on the database.
  std::mutex poll_mutex;
  std::condition_variable poll_cv;
  std::thread poller([&] {
    std::unique_lock lock(poll_mutex);
    while (!poll_cv.wait_for(lock, 1000ms, [&] { return stopping.load(); })) {
      lock.unlock();
      rank.Poll();
      // The verifiers' figures for /metrics, counted here (when a scrape asked for them)
      // so that a scrape never waits on the database.
      if (metrics.ExtraWanted())
        if (auto counts = records->Counts()) metrics.SetExtra(tts::RecordMetricsText(*counts));
      lock.lock();
    }
  });

  asio::signal_set signals(server.Io(), SIGTERM, SIGINT);
  auto drain_deadline = std::chrono::steady_clock::now();
  std::function<void()> wait_drained = [&] {
    if (server.OpenConnections() == 0 || std::chrono::steady_clock::now() > drain_deadline) {
      server.Stop();
      return;
    }
    drain_timer.expires_after(20ms);
    drain_timer.async_wait([&](const boost::system::error_code&) { wait_drained(); });
  };
  signals.async_wait([&](const boost::system::error_code& ec, int sig) {
    if (ec) return;
    tts::LogInfo(std::string("stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
    stopping = true;
    settings_timer.cancel();
    server.Drain();
    drain_deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<int64_t>(options.drain_timeout_s * 1000));
    wait_drained();
  });

  server.Run();
  {
    std::lock_guard lock(poll_mutex);
    stopping = true;
  }
  poll_cv.notify_all();
  poller.join();
  // Shutdown, in this order. The loops no longer run, so nothing new reaches the stores;
  // an answer a store thread gives now is posted to its connection's loop and holds the
  // connection until CloseAll below sends it (or drops it with a connection that is gone).
  // 1. Uploads taken are committed and answered while their store is open (it closes at
  //    the end of main, after the server); an upload read after this is answered 503.
  record_route->Stop();
  // 2. The stores finish what they have queued and answer it. Rebuilds for those answers
  //    run on the store's threads then.
  rank.Stop();
  db.reset();
  // 3. The loops run once more to send (or drop) those answers and close every connection.
  if (server.OpenConnections() > 0) {
    tts::LogError(std::to_string(server.OpenConnections()) +
                  " connections cut at the drain time-out");
    server.CloseAll();
  }
  tts::LogInfo("stopped");
  return 0;
}
