// HTTP GET and POST over libcurl's multi interface (http_curl.cpp; in the web build over the
// browser's fetch, http_fetch.cpp, which says how its error texts differ). Requests never
// block the loop (unless the client is told to wait for answers): the loop polls the
// transfers once a frame (HttpClient is an engine System in the Tasks phase, so a request
// that finishes in a frame is Done before that frame's tasks resume).
//
// A finished request either reports an error (transport failure, time-out, or a status
// outside 200..299; the text says which) or has a response text. There is no limit on
// requests in flight; redirects are followed. A response body over kMaxResponseBytes is
// refused: the request reports "response over 1024 KiB refused" and keeps no text.
// Main thread only; nothing is called back: a request is polled, valid while held.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/loop/engine.h"
#include "engine/loop/task.h"

namespace eng {

constexpr size_t kMaxResponseBytes = 1024 * 1024;

class HttpRequest {
 public:
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest();  // removes a transfer still in flight
  bool Done() const { return done_; }
  bool HasError() const { return !error_.empty(); }
  // One of, by cause:
  //   "connection refused (curl 7: <curl's detail>)"
  //   "timed out after 10 s"                      (the request's own time-out)
  //   "HTTP status 500"                           (any status outside 200..299)
  //   "<curl's text> (curl N: <curl's detail>)"   (every other transport failure)
  //   "cancelled: the HTTP client closed"         (its engine went away first)
  const std::string& Error() const { return error_; }
  // The body as received (also for a status outside 200..299).
  const std::string& Text() const { return text_; }
  long Status() const { return status_; }  // 0 when no response came
  const std::string& Url() const { return url_; }

 private:
  friend class HttpClient;
  HttpRequest() = default;
  std::string url_, error_, text_;
  long status_ = 0;
  bool done_ = false;
  void* easy_ = nullptr;
  // The curl fields: the web build's fetch client leaves them unused.
  [[maybe_unused]] void* headers_ = nullptr;  // curl's header list, freed with the transfer
  std::string body_;                          // a POST's body, kept while curl sends it
  class HttpClient* client_ = nullptr;
  double timeout_seconds_ = 0;
  [[maybe_unused]] char curl_error_[256] = {};  // curl's detail text, written during the transfer
};

// One request to send: GET or POST, extra header lines and a POST's body.
struct HttpSend {
  std::string url;  // sent exactly as given
  bool post = false;
  std::string body;                  // POST only
  std::string content_type;          // POST only; empty: "application/x-www-form-urlencoded"
  std::vector<std::string> headers;  // "Name: value" lines
  double timeout_seconds = 15;       // 0 or less: none
};

// A multipart/form-data body: text fields and file fields, in the order added.
struct MultipartField {
  std::string name, value;
  bool is_file = false;
  std::string file_name, content_type;  // files only
};
struct MultipartBody {
  std::string content_type;  // "multipart/form-data; boundary=..."
  std::string body;
};
// The boundary never occurs in any value. Quotes, CR and LF in names are sent as %22,
// %0D and %0A, as browsers do.
MultipartBody BuildMultipart(const std::vector<MultipartField>& fields);

class HttpClient : public System {
 public:
  // A client that is not part of an engine: call Poll yourself.
  HttpClient();
  // Stops every transfer still running; their requests become Done with an error.
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The client of this engine: made on first use, added as its Tasks-phase system and as
  // its service; it removes and frees itself when the engine goes away.
  static HttpClient& Of(Engine& engine);

  // Starts a GET; the URL is sent exactly as given (no escaping, no dot-segment removal).
  // Time-out in seconds for the whole transfer (0 or less: none).
  std::shared_ptr<HttpRequest> Get(const std::string& url, double timeout_seconds = 15);
  // A POST of `body` with that content type (same time-out rule).
  std::shared_ptr<HttpRequest> Post(const std::string& url, std::string body,
                                    const std::string& content_type, double timeout_seconds = 15);
  // Any request; Get and Post are short forms of this.
  std::shared_ptr<HttpRequest> Send(HttpSend send);
  // Advances transfers without waiting; finished requests become Done.
  void Poll();
  void Run(double, double) override { Poll(); }
  size_t InFlight() const;

  // From now on nothing is sent: each request fails with "offline: <why>" at the next
  // Poll. Runs that must not depend on a network (replays, simulations) use this, so a
  // failure arrives in a known frame instead of whenever the socket says so.
  void SetOffline(const std::string& why);

  // From now on every Poll waits until each transfer in flight has finished, so an answer
  // is Done in a known frame however quickly its server gives it (each transfer still ends
  // at its own time-out; one without a time-out holds the loop as long as its server
  // does). Headless runs use this; a window's loop never waits. The web build cannot wait
  // inside a frame, so there it changes nothing (its headless runs are offline replays).
  void SetWaitForAnswers(bool wait) { wait_for_answers_ = wait; }

  // A request that is Done at once with this error (nothing is sent).
  static std::shared_ptr<HttpRequest> Failed(const std::string& url, const std::string& error);

 private:
  friend class HttpRequest;
  // The transport's part (http_curl.cpp or http_fetch.cpp): starts a transfer, counts
  // those running.
  std::shared_ptr<HttpRequest> Start(HttpSend send);
  size_t Transfers() const;
  void Remove(HttpRequest* request);
  void Finish(HttpRequest* request, int curl_code);
  // The part both transports share (http.cpp): fails the offline requests (at the top of
  // Poll), leaves the engine it joined (first in the destructor), ends a request the
  // client lets go of (its transfer removed, Done), and the error texts both write.
  void FailUnsent();
  void LeaveEngine();
  void Settle(HttpRequest* request);
  void Cancel(HttpRequest* request);
  static std::string TimedOutError(double seconds);
  static std::string OversizeError();
  Engine* engine_ = nullptr;  // set when made by Of
  bool offline_ = false, wait_for_answers_ = false;
  std::string offline_why_;
  std::vector<std::weak_ptr<HttpRequest>> unsent_;  // offline requests, failed at the next Poll
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// co_await HttpGet(url): starts the request on the current engine's client, waits for it
// (polled by the loop) and yields it. Without a current engine the request is Done at once
// with the error "no engine to run the request".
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
// co_await HttpSendAwait(send): the same for any request.
HttpAwait HttpSendAwait(HttpSend send);

}  // namespace eng
