// A small HTTP/1.1 server on Boost.Beast: GET requests (and POST when a body limit is
// set), keep-alive, bounded request
// sizes, a connection limit, idle time-outs and a graceful drain for shutdown.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/metrics.h"

namespace tts {

struct HttpRequest {
  std::string_view target;  // path and query as sent
  std::string address;      // the client's IP address
  bool post = false;
  std::string_view body;           // POST only
  std::string_view content_type;   // the header as sent, "" when absent
  std::string_view authorization;  // the header as sent, "" when absent
};

struct HttpResponse {
  int status = 200;
  const char* content_type = "text/plain; charset=utf-8";
  std::shared_ptr<const std::string> body;
};

HttpResponse TextResponse(int status, std::string body,
                          const char* content_type = "text/plain; charset=utf-8");

struct HttpLimits {
  size_t max_target = 16384;
  size_t max_header = 32768;
  unsigned max_connections = 1024;
  double idle_timeout_s = 30.0;
  size_t max_body = 0;  // 0: GET only; else POST bodies up to this many bytes (413 above)
};

class Session;

class HttpServer {
 public:
  // Answers by calling `reply` exactly once, from any thread, now or later. The request's
  // text stays valid until then.
  using Reply = std::function<void(HttpResponse)>;
  using Handler = std::function<void(const HttpRequest&, Reply reply)>;
  HttpServer(boost::asio::io_context& io, HttpLimits limits, Metrics& metrics, Handler handler);
  ~HttpServer();
  // Binds and listens; false with a one-line reason.
  bool Listen(const std::string& address, uint16_t port, std::string* error);
  uint16_t Port() const;
  void Start();
  // Stops accepting, closes idle connections and lets requests in flight finish; their
  // connections close after the answer.
  void Drain();
  size_t OpenConnections() const { return open_.load(); }
  // Closes every connection, busy or not (after the drain time-out).
  void CloseAll();

 private:
  friend class Session;
  void Accept();
  void Register(const std::shared_ptr<Session>& s);
  void Unregister(Session* s);

  boost::asio::io_context& io_;
  HttpLimits limits_;
  Metrics& metrics_;
  Handler handler_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> draining_{false};
  std::atomic<size_t> open_{0};
  std::mutex sessions_mutex_;
  std::unordered_map<Session*, std::weak_ptr<Session>> weak_;
};

}  // namespace tts
