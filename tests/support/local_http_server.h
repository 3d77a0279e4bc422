// An HTTP/1.1 server on 127.0.0.1 for tests: an ephemeral port, its own threads, any
// number of concurrent connections (keep-alive included). Every request is answered by
// the handler; the default handler answers 200 "ok".
//
//   tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
//     if (r.target == "/slow") return tt::HttpReply{200, "late", std::chrono::seconds(5)};
//     return tt::HttpReply{200, "hello"};
//   });
//   std::string url = server.BaseUrl() + "slow";  // "http://127.0.0.1:PORT/slow"
//
// Handler calls are serialised (one at a time), so a handler may touch test state
// without a lock; a reply's delay does not hold up other connections. A handler that
// throws answers 500.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tt {

struct HttpRequestSeen {
  std::string method;  // "GET"
  std::string target;  // path and query exactly as received: "/json/save?j=%7B%7D"
  std::string body;
  std::map<std::string, std::string> headers;  // by lower-case name ("content-type")
};

struct HttpReply {
  int status = 200;
  std::string body;                    // dropped for 1xx, 204 and 304
  std::chrono::milliseconds delay{0};  // wait this long before answering
  std::string content_type = "text/plain";
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequestSeen&)>;

  explicit LocalHttpServer(Handler handler = nullptr);
  ~LocalHttpServer();  // stops at once: open connections and delayed replies are dropped
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  uint16_t Port() const;
  // "http://127.0.0.1:PORT/"
  std::string BaseUrl() const;
  // Every request target received so far, in arrival order (safe from any thread).
  std::vector<std::string> Targets() const;
  size_t RequestCount() const;
  // Replaces the handler (safe while serving).
  void SetHandler(Handler handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A 127.0.0.1 port that refuses connections: bound, never listening, held while this
// lives so no one else takes it.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  uint16_t Port() const { return port_; }
  std::string BaseUrl() const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace tt
