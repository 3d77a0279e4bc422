// A small HTTP/1.1 server on Boost.Beast: GET requests (and POST when a body limit is
// set), keep-alive, bounded request
// sizes, a connection limit (overall and per address), idle time-outs and a graceful
// drain for shutdown. Cross-origin requests (preflight OPTIONS and the answer's
// Access-Control-Allow-Origin) are answered for the origins it is given only.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/metrics.h"

namespace tts {

struct HttpRequest {
  std::string_view target;         // path and query as sent
  std::string address;             // the client's IP address
  std::string_view if_none_match;  // the If-None-Match field, empty when absent
  bool post = false;
  std::string_view body;             // POST only
  std::string_view content_type;     // the header as sent, "" when absent
  std::string_view authorization;    // the header as sent, "" when absent
  std::string_view origin;           // the header as sent, "" when absent
  std::string_view accept_encoding;  // the header as sent, "" when absent
};

struct HttpResponse {
  int status = 200;
  const char* content_type = "text/plain; charset=utf-8";
  std::shared_ptr<const std::string> body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra fields, sent as given
};

HttpResponse TextResponse(int status, std::string body,
                          const char* content_type = "text/plain; charset=utf-8");

// A complete answer, status line and headers included, built once and written as it is
// to every keep-alive HTTP/1.1 client that asks for it. A client whose If-None-Match
// names the ETag gets the 304 bytes instead.
struct PreparedAnswer {
  std::string etag;          // with its quotes
  std::string ok;            // "HTTP/1.1 200 OK" ... body
  std::string not_modified;  // "HTTP/1.1 304 Not Modified" ... no body
  std::shared_ptr<const std::string> body;
  const char* content_type = "text/plain; charset=utf-8";
};
std::shared_ptr<const PreparedAnswer> Prepare(std::shared_ptr<const std::string> body,
                                              const char* content_type, std::string etag);

struct HttpLimits {
  size_t max_target = 16384;
  size_t max_header = 32768;  // every byte of the request head (and of any trailer)
  unsigned max_connections = 1024;
  double idle_timeout_s = 30.0;
  unsigned max_per_address = 256;  // connections from one client address
  size_t max_body = 0;  // 0: GET only; else POST bodies up to this many bytes (413 above)
};

class Session;

// Each I/O thread runs a loop of its own (its own epoll set, timers and queue), as
// independent workers do: a connection is handed to the least busy loop when it is
// accepted and stays there, so its requests take no lock and wake no other thread.
class HttpServer {
 public:
  // Answers by calling `reply` exactly once, from any thread, now or later. The request's
  // text stays valid until then. Called on the connection's own loop.
  using Reply = std::function<void(HttpResponse)>;
  using Handler = std::function<void(const HttpRequest&, Reply reply)>;
  // The current prepared answer of a path; called on the I/O threads, must not block.
  using PreparedSource = std::function<std::shared_ptr<const PreparedAnswer>()>;
  // `threads` loops (at least one).
  HttpServer(unsigned threads, HttpLimits limits, Metrics& metrics, Handler handler);
  ~HttpServer();
  // The first loop: it accepts, and the process's own timers and signals may run on it.
  boost::asio::io_context& Io();
  // Binds and listens; false with a one-line reason.
  bool Listen(const std::string& address, uint16_t port, std::string* error);
  uint16_t Port() const;
  // Serves `path` (exact, without a query) from prepared bytes; before Start. `generation`
  // moves on whenever `source` has a new answer, so that a connection asks for it only then.
  void ServePrepared(std::string path, Endpoint endpoint, PreparedSource source,
                     const std::atomic<uint64_t>* generation);
  // The origins (scheme://host[:port], see IsOrigin) whose pages may call this server;
  // before Start. None (the default): no cross-origin field is ever sent and OPTIONS is
  // refused like any other method.
  void AllowOrigins(std::vector<std::string> origins) { origins_ = std::move(origins); }
  void Start();
  // Runs every loop, one on this thread and each other on a thread of its own, until Stop.
  void Run();
  // Makes Run return once every loop has finished the handler it is running; from any thread.
  void Stop();
  // Stops accepting, closes idle connections and lets requests in flight finish; their
  // connections close after the answer.
  void Drain();
  size_t OpenConnections() const { return open_.load(); }
  // Open connections on each loop: how the load was spread.
  std::vector<size_t> OpenPerLoop() const;
  // After Run returned: closes every connection, busy or not (after the drain time-out),
  // running the loops again until they are gone, for at most two seconds.
  void CloseAll();

 private:
  friend class Session;
  struct Loop;
  struct Prepared {
    std::string path;
    Endpoint endpoint;
    PreparedSource source;
    const std::atomic<uint64_t>* generation;
  };
  void Accept();
  void OnAcceptError(const boost::system::error_code& ec);
  // Counts a new connection; false when over the limit, overall or for its address.
  bool Reserve(const std::string& address);
  void Unregister(Session* s, Loop& loop, const std::string& address);
  // Closes the connections of `loop` whose time is up; runs on that loop.
  void Sweep(Loop& loop);
  std::vector<std::shared_ptr<Session>> Live(Loop& loop);
  // The cross-origin fields of an answer to a request from `origin` ("" when it named none).
  void AddCorsFields(std::string_view origin, bool preflight,
                     std::vector<std::pair<std::string, std::string>>* fields) const;
  bool OriginAllowed(std::string_view origin) const;

  HttpLimits limits_;
  Metrics& metrics_;
  Handler handler_;
  std::vector<Prepared> prepared_;
  std::vector<std::string> origins_;
  std::chrono::steady_clock::duration sweep_period_;
  std::vector<std::unique_ptr<Loop>> loops_;
  size_t next_loop_ = 0;  // where the search for the least busy loop starts; accept only
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
  std::optional<boost::asio::steady_timer> accept_timer_;
  std::chrono::steady_clock::time_point accept_logged_{};
  unsigned accept_errors_unlogged_ = 0;
  std::atomic<bool> draining_{false};
  std::atomic<bool> closing_{false};
  std::atomic<size_t> open_{0};
  std::mutex address_mutex_;  // taken when a connection opens or closes, never per request
  std::unordered_map<std::string, unsigned> per_address_;
};

// True for a web origin as browsers send it: http or https, "://", a host and an optional
// port, nothing after (no path, no trailing slash, no wildcard).
bool IsOrigin(std::string_view text);

// Runs `io` on this thread until it is stopped. An exception that escapes one handler
// ends only the connection it belonged to: it is logged and the loop goes on.
void RunLoop(boost::asio::io_context& io);

// Writes the bound port to `path` through a temporary name and a rename, so a reader never
// sees a partial number. False when it cannot be written.
bool WritePortFile(const std::string& path, unsigned short port);

}  // namespace tts
