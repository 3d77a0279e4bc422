// HTTP GET over libcurl's multi interface. Requests never block the loop: the loop polls
// the transfers once a frame (HttpClient is an engine System in the Tasks phase).
//
// A finished request either reports an error (transport failure, time-out, or a status
// outside 200..299; the text says which) or has a response text.
#pragma once

#include <memory>
#include <string>

#include "engine/loop/engine.h"
#include "engine/loop/task.h"

namespace eng {

class HttpRequest {
 public:
  ~HttpRequest();  // removes a transfer still in flight
  bool Done() const { return done_; }
  bool HasError() const { return !error_.empty(); }
  // "connection refused (curl 7: ...)", "timed out after 10 s", "HTTP status 500", ...
  const std::string& Error() const { return error_; }
  const std::string& Text() const { return text_; }
  long Status() const { return status_; }
  const std::string& Url() const { return url_; }

 private:
  friend class HttpClient;
  HttpRequest() = default;
  std::string url_, error_, text_;
  long status_ = 0;
  bool done_ = false;
  void* easy_ = nullptr;
  class HttpClient* client_ = nullptr;
};

class HttpClient : public System {
 public:
  HttpClient();
  ~HttpClient() override;
  // The client of the current engine (made and added on first use).
  static HttpClient& Of(Engine& engine);

  // Starts a GET; the URL is sent as given. Time-out in seconds for the whole transfer.
  std::shared_ptr<HttpRequest> Get(const std::string& url, double timeout_seconds = 15);
  // Advances transfers without waiting; finished requests become Done.
  void Poll();
  void Run(double, double) override { Poll(); }
  size_t InFlight() const;

 private:
  friend class HttpRequest;
  void Remove(HttpRequest* request);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// co_await HttpGet(url): waits for the request (polled by the loop) and yields it.
struct HttpAwait {
  std::shared_ptr<HttpRequest> request;
  bool await_ready() const { return request->Done(); }
  void await_suspend(Task::Handle h) {
    auto r = request;
    h.promise().wait = [r] { return r->Done(); };
  }
  std::shared_ptr<HttpRequest> await_resume() const { return request; }
};
HttpAwait HttpGet(const std::string& url, double timeout_seconds = 15);

}  // namespace eng
