// The HTTP server with several loops, in this process, through real sockets on loopback:
// connections spread over the loops and all count against the limits, drain and
// deadlines reach every loop, answers from other threads find their connection, and
// prepared answers survive pipelines and slow readers.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "server/http_server.h"
#include "server/metrics.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A server running its loops on threads of its own until the test ends.
class Running {
 public:
  Running(unsigned threads, tts::HttpLimits limits, tts::HttpServer::Handler handler,
          std::shared_ptr<const std::string> prepared = nullptr)
      : server_(threads, limits, metrics_, std::move(handler)) {
    if (prepared) {
      answer_ = tts::Prepare(prepared, "text/plain; charset=utf-8", "\"7\"");
      server_.ServePrepared(
          "/prepared", tts::Endpoint::kRank, [this] { return answer_; }, &generation_);
    }
    std::string error;
    listening_ = server_.Listen("127.0.0.1", 0, &error);
    EXPECT_TRUE(listening_) << error;
    server_.Start();
    runner_ = std::thread([this] { server_.Run(); });
  }
  ~Running() {
    server_.Stop();
    runner_.join();
    server_.CloseAll();
  }
  tts::HttpServer& Server() { return server_; }
  uint16_t Port() const { return server_.Port(); }

 private:
  tts::Metrics metrics_;
  tts::HttpServer server_;
  std::shared_ptr<const tts::PreparedAnswer> answer_;
  std::atomic<uint64_t> generation_{1};
  bool listening_ = false;
  std::thread runner_;
};

// A client connection from `from`; reads give up after a few seconds so no test hangs.
struct Client {
  asio::io_context io;
  tcp::socket socket{io};
  std::string pending;  // bytes read past the last answer
  size_t scanned = 0;   // of `pending`, searched for the end of a head already

  Client(uint16_t port, const char* from = "127.0.0.1") {
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  void Send(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(bytes), ec);
  }
  // One whole answer (head and Content-Length body); "" when the connection ended first.
  std::string Answer() {
    for (;;) {
      size_t head_end = pending.find("\r\n\r\n", scanned);
      scanned =
          head_end == std::string::npos ? (pending.size() > 3 ? pending.size() - 3 : 0) : head_end;
      if (head_end != std::string::npos) {
        size_t length = 0;
        size_t at = pending.find("Content-Length: ");
        if (at != std::string::npos && at < head_end) length = std::stoul(pending.substr(at + 16));
        size_t total = head_end + 4 + length;
        if (pending.size() >= total) {
          std::string out = pending.substr(0, total);
          pending.erase(0, total);
          scanned = 0;
          return out;
        }
      }
      if (!ReadSome()) return "";
    }
  }
  // Waits for something to read, a few seconds at most (the socket's own time-out does
  // not bound asio's blocking reads).
  bool Readable() {
    pollfd p{socket.native_handle(), POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
  }
  bool ReadSome() {
    if (!Readable()) return false;
    char buf[65536];
    boost::system::error_code ec;
    size_t n = socket.read_some(asio::buffer(buf), ec);
    if (ec) return false;
    pending.append(buf, n);
    return true;
  }
  // True when the server closes the connection (without sending more) within the read
  // time-out.
  bool Closed() {
    if (!Readable()) return false;
    char c;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&c, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }
};

std::string GetText(const std::string& target, bool close = false) {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + (close ? "Connection: close\r\n" : "") +
         "\r\n";
}

std::string Body(const std::string& answer) {
  size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

void Echo(const tts::HttpRequest& r, tts::HttpServer::Reply reply) {
  reply(tts::TextResponse(200, std::string(r.target)));
}

// Waits (a little) until `done` holds.
template <typename F>
bool Eventually(F done, std::chrono::milliseconds limit = 3000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(HttpLoops, ConnectionsSpreadOverTheLoopsAndAllCountAgainstTheLimits) {
  struct Case {
    const char* what;
    unsigned max_connections, max_per_address;
    std::vector<const char*> admitted;  // one connection each, all held open
    const char* refused;                // the next one, turned away
    const char* still_served;           // then served (nullptr: nobody is)
  } cases[] = {
      {"overall",
       6,
       100,
       {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.3", "127.0.0.1", "127.0.0.2"},
       "127.0.0.4",
       nullptr},
      {"per address",
       100,
       3,
       {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"},
       "127.0.0.2",
       "127.0.0.3"},
  };
  for (const auto& c : cases) {
    tts::HttpLimits limits;
    limits.max_connections = c.max_connections;
    limits.max_per_address = c.max_per_address;
    Running run(4, limits, Echo);
    std::vector<std::unique_ptr<Client>> held;
    for (const char* from : c.admitted) {
      held.push_back(std::make_unique<Client>(run.Port(), from));
      held.back()->Send(GetText("/x"));
      EXPECT_EQ(Body(held.back()->Answer()), "/x") << c.what;
    }
    // Every loop took its share: the least busy one takes the next connection.
    auto per_loop = run.Server().OpenPerLoop();
    ASSERT_EQ(per_loop.size(), 4u);
    EXPECT_EQ(std::accumulate(per_loop.begin(), per_loop.end(), size_t{0}), c.admitted.size());
    for (size_t n : per_loop) EXPECT_GE(n, c.admitted.size() / 4) << c.what;
    for (size_t n : per_loop) EXPECT_LE(n, (c.admitted.size() + 3) / 4) << c.what;

    Client refused(run.Port(), c.refused);
    refused.Send(GetText("/x"));
    EXPECT_EQ(refused.Answer().substr(0, 12), "HTTP/1.1 503") << c.what;
    if (c.still_served) {
      Client other(run.Port(), c.still_served);
      other.Send(GetText("/y", true));
      EXPECT_EQ(Body(other.Answer()), "/y") << c.what;
    }
    // Closing any of them, on whichever loop, gives the slots back.
    held.clear();
    EXPECT_TRUE(Eventually([&] { return run.Server().OpenConnections() == 0; })) << c.what;
    Client again(run.Port(), c.refused);
    again.Send(GetText("/z"));
    EXPECT_EQ(Body(again.Answer()), "/z") << c.what;
  }
}

TEST(HttpLoops, DrainClosesIdleConnectionsOnEveryLoopAndFinishesBusyOnes) {
  std::mutex mutex;
  std::condition_variable cv;
  tts::HttpServer::Reply waiting;
  auto handler = [&](const tts::HttpRequest& r, tts::HttpServer::Reply reply) {
    if (r.target != "/slow") return Echo(r, std::move(reply));
    std::lock_guard lock(mutex);
    waiting = std::move(reply);
    cv.notify_all();
  };
  Running run(4, tts::HttpLimits{}, handler);
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<Client>(run.Port()));
    idle.back()->Send(GetText("/x"));
    ASSERT_EQ(Body(idle.back()->Answer()), "/x");
  }
  Client busy(run.Port());
  busy.Send(GetText("/slow"));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return waiting != nullptr; }));
  }
  for (size_t n : run.Server().OpenPerLoop()) EXPECT_GE(n, 2u);
  run.Server().Drain();
  for (auto& c : idle) EXPECT_TRUE(c->Closed());
  EXPECT_TRUE(Eventually([&] { return run.Server().OpenConnections() == 1; }));
  // The busy one still gets its answer, from a thread of the handler's, then closes.
  std::thread([&] {
    waiting(tts::TextResponse(200, "late"));
    waiting = nullptr;
  }).join();
  std::string answer = busy.Answer();
  EXPECT_EQ(Body(answer), "late");
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  EXPECT_TRUE(busy.Closed());
  EXPECT_TRUE(Eventually([&] { return run.Server().OpenConnections() == 0; }));
  // No longer listening.
  EXPECT_THROW(Client late(run.Port()), boost::system::system_error);
}

TEST(HttpLoops, AnswersFromOtherThreadsReachTheirOwnConnection) {
  // Every other answer comes from a worker thread after a short wait, the rest at once.
  std::mutex mutex;
  std::vector<std::thread> workers;
  auto handler = [&](const tts::HttpRequest& r, tts::HttpServer::Reply reply) {
    std::string target(r.target);
    if (target.find("later") == std::string::npos) return reply(tts::TextResponse(200, target));
    std::lock_guard lock(mutex);
    workers.emplace_back([reply = std::move(reply), target] {
      std::this_thread::sleep_for(1ms);
      reply(tts::TextResponse(200, target));
    });
  };
  auto prepared = std::make_shared<const std::string>("prepared");
  {
    Running run(4, tts::HttpLimits{}, handler, prepared);
    std::vector<std::thread> clients;
    std::atomic<int> right{0};
    for (int c = 0; c < 16; ++c) {
      clients.emplace_back([&, c] {
        Client client(run.Port());
        for (int i = 0; i < 30; ++i) {
          std::string target = "/" + std::to_string(c) + "/" + std::to_string(i) +
                               (i % 3 == 0   ? "/later"
                                : i % 3 == 1 ? ""
                                             : "");
          if (i % 3 == 2) target = "/prepared";
          client.Send(GetText(target));
          std::string want = i % 3 == 2 ? "prepared" : target;
          if (Body(client.Answer()) == want) ++right;
        }
      });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(right.load(), 16 * 30);
    // Done with their replies before the server goes.
    for (auto& t : workers) t.join();
  }
}

TEST(HttpLoops, PipelinedRequestsAreAnsweredInOrder) {
  Running run(2, tts::HttpLimits{}, Echo, std::make_shared<const std::string>("ranked"));
  // Far more requests than fit the stack if each answer called the next.
  const int kRequests = 5000;
  std::string all;
  for (int i = 0; i < kRequests; ++i)
    all += i % 2 ? GetText("/prepared", i == kRequests - 1) : GetText("/" + std::to_string(i));
  Client client(run.Port());
  std::thread writer([&] { client.Send(all); });
  int right = 0;
  for (int i = 0; i < kRequests; ++i) {
    std::string want = i % 2 ? "ranked" : "/" + std::to_string(i);
    std::string answer = client.Answer();
    if (Body(answer) != want) {
      ADD_FAILURE() << "answer " << i << ": " << answer.substr(0, 200);
      break;
    }
    ++right;
  }
  writer.join();
  EXPECT_EQ(right, kRequests);
  EXPECT_TRUE(client.Closed());
}

TEST(HttpLoops, LargePreparedAnswerReachesASlowReaderWhole) {
  std::string text(6 << 20, 'r');
  for (size_t i = 0; i < text.size(); i += 4096) text[i] = static_cast<char>('a' + i / 4096 % 26);
  Running run(2, tts::HttpLimits{}, Echo, std::make_shared<const std::string>(text));
  Client client(run.Port());
  for (int round = 0; round < 2; ++round) {
    client.Send(GetText("/prepared"));
    // The first reads come late: the server's socket fills and it must wait for room.
    std::this_thread::sleep_for(200ms);
    std::string answer = client.Answer();
    EXPECT_TRUE(Body(answer) == text) << "round " << round << ": " << answer.size() << " bytes";
  }
  // A conditional request naming the tag costs no body.
  client.Send("GET /prepared HTTP/1.1\r\nHost: x\r\nIf-None-Match: \"7\"\r\n\r\n");
  EXPECT_EQ(client.Answer().substr(0, 12), "HTTP/1.1 304");
}

TEST(HttpLoops, DeadlinesHoldOnEveryLoopButNotWhileTheHandlerWorks) {
  tts::HttpLimits limits;
  limits.idle_timeout_s = 0.3;
  std::thread worker;
  auto handler = [&worker](const tts::HttpRequest& r, tts::HttpServer::Reply reply) {
    if (r.target != "/slow") return Echo(r, std::move(reply));
    // Longer than the idle time: the client is waiting on the server, not idle.
    worker = std::thread([reply = std::move(reply)] {
      std::this_thread::sleep_for(800ms);
      reply(tts::TextResponse(200, "slow"));
    });
  };
  Running run(4, limits, handler);
  std::vector<std::unique_ptr<Client>> halves;
  for (int i = 0; i < 8; ++i) {
    halves.push_back(std::make_unique<Client>(run.Port()));
    halves.back()->Send("GET /x HTTP/1.1\r\nHost: x");  // and never the rest
  }
  Client waiting(run.Port());
  waiting.Send(GetText("/slow"));
  auto start = std::chrono::steady_clock::now();
  for (auto& c : halves) EXPECT_TRUE(c->Closed());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(Body(waiting.Answer()), "slow");
  worker.join();
  // Kept alive after it, and idle again: closed in its turn.
  EXPECT_TRUE(waiting.Closed());
}

}  // namespace
