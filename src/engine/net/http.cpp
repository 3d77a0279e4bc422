/*
 * Holds the part of the HTTP client that does not depend on the transport. Get, Post and the
 * co_await helpers all end in Send, which passes the request to the transport's Start or, when
 * offline, parks it in unsent_ until the next Poll calls FailUnsent. A transfer that finishes or
 * is cancelled ends in Settle. BuildMultipart stands apart: it only produces a body and a content
 * type, which a caller can put in an HttpSend.
 */
#include "engine/net/http.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/util/text.h"

namespace eng {

std::shared_ptr<HttpRequest> HttpClient::Failed(const std::string& url, const std::string& error) {
  std::shared_ptr<HttpRequest> r(new HttpRequest());
  r->url_ = url;
  r->error_ = error;
  r->done_ = true;
  return r;
}

// The engine is given raw pointers, so the shutdown hook's captured shared_ptr is the sole owner
// once this returns. The reference stays good until that hook runs; its reset destroys the client,
// whose destructor then calls LeaveEngine.
HttpClient& HttpClient::Of(Engine& engine) {
  if (HttpClient* client = engine.Service<HttpClient>()) return *client;
  // Shared only so the shutdown hook (a copyable std::function) can own it.
  auto client = std::make_shared<HttpClient>();
  client->engine_ = &engine;
  engine.AddSystem(Phase::Tasks, client.get());
  engine.SetService<HttpClient>(client.get());
  engine.OnShutdown([client]() mutable { client.reset(); });
  return *client;
}

void HttpClient::LeaveEngine() {
  if (!engine_) return;
  engine_->RemoveSystem(this);
  // Clears the service slot only while it still names this client, so a different one set since
  // then is left in place.
  if (engine_->Service<HttpClient>() == this) engine_->SetService<HttpClient>(nullptr);
  engine_ = nullptr;
}

void HttpClient::SetOffline(const std::string& why) {
  offline_ = true;
  offline_why_ = why;
}

std::shared_ptr<HttpRequest> HttpClient::Send(HttpSend send) {
  if (!offline_) return Start(std::move(send));
  std::shared_ptr<HttpRequest> r(new HttpRequest());
  r->url_ = send.url;
  // The list holds weak pointers: a request the caller drops before the next Poll is freed
  // normally and FailUnsent skips it. The returned request is not Done yet.
  unsent_.push_back(r);
  return r;
}

void HttpClient::FailUnsent() {
  for (std::weak_ptr<HttpRequest>& w : unsent_)
    if (std::shared_ptr<HttpRequest> r = w.lock()) {
      r->error_ = "offline: " + offline_why_;
      r->done_ = true;
    }
  unsent_.clear();
}

// Remove comes first because it frees the transfer that may still point into body_; clearing the
// body earlier would pull it from under curl. The caller sets error_ beforehand.
void HttpClient::Settle(HttpRequest* r) {
  Remove(r);
  r->done_ = true;
  r->body_.clear();
}

void HttpClient::Cancel(HttpRequest* r) {
  r->error_ = "cancelled: the HTTP client closed";
  Settle(r);
}

std::string HttpClient::TimedOutError(double seconds) {
  char buf[32];
  // %g drops trailing zeros: 10.0 gives "10" and 0.5 gives "0.5".
  std::snprintf(buf, sizeof buf, "%g", seconds);
  return "timed out after " + std::string(buf) + " s";
}

std::string HttpClient::OversizeError() {
  return "response over " + std::to_string(kMaxResponseBytes / 1024) + " KiB refused";
}

size_t HttpClient::InFlight() const {
  // Offline requests count until the next Poll empties the list, even those whose caller has
  // already let go.
  return Transfers() + unsent_.size();
}

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url, double timeout_seconds) {
  HttpSend send;
  send.url = url;
  send.timeout_seconds = timeout_seconds;
  return Send(std::move(send));
}

std::shared_ptr<HttpRequest> HttpClient::Post(const std::string& url, std::string body,
                                              const std::string& content_type,
                                              double timeout_seconds) {
  HttpSend send;
  send.url = url;
  send.post = true;
  send.body = std::move(body);
  send.content_type = content_type;
  send.timeout_seconds = timeout_seconds;
  return Send(std::move(send));
}

HttpAwait HttpSendAwait(HttpSend send) {
  Engine* engine = Engine::Current();
  // The failed request is already Done, so await_ready answers true and the coroutine carries on
  // without suspending.
  if (!engine) return HttpAwait{HttpClient::Failed(send.url, "no engine to run the request")};
  return HttpAwait{HttpClient::Of(*engine).Send(std::move(send))};
}

namespace {

// A raw quote would end the quoted header value and a raw CR or LF would end its line, so a"b
// becomes a%22b.
std::string QuoteFieldName(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

}  // namespace

MultipartBody BuildMultipart(const std::vector<MultipartField>& fields) {
  // A boundary from the content's digest, lengthened until no value contains it.
  std::string seed;
  // Built from the fields alone, with no randomness, so the same fields give the same body in
  // every run.
  for (const MultipartField& f : fields) seed += Md5Hex(f.name + '\n' + f.value);
  std::string boundary = "----tumbleton" + Md5Hex(seed);
  auto occurs = [&](const std::string& b) {
    for (const MultipartField& f : fields)
      if (f.value.find(b) != std::string::npos || f.name.find(b) != std::string::npos ||
          f.file_name.find(b) != std::string::npos)
        return true;
    return false;
  };
  while (occurs(boundary)) boundary += Md5Hex(boundary).substr(0, 8);
  MultipartBody out;
  out.content_type = "multipart/form-data; boundary=" + boundary;
  for (const MultipartField& f : fields) {
    out.body += "--" + boundary + "\r\n";
    out.body += "Content-Disposition: form-data; name=\"" + QuoteFieldName(f.name) + "\"";
    if (f.is_file) {
      out.body += "; filename=\"" + QuoteFieldName(f.file_name) + "\"\r\n";
      out.body += "Content-Type: " +
                  (f.content_type.empty() ? std::string("application/octet-stream")
                                          : QuoteFieldName(f.content_type)) +
                  "\r\n";
    } else {
      out.body += "\r\n";
    }
    // The empty line ends the part's headers. The value goes in unescaped, which is why the
    // boundary must not occur in it; the CRLF after it belongs to the next delimiter, not to the
    // value.
    out.body += "\r\n" + f.value + "\r\n";
  }
  // The two trailing dashes mark the end of the whole body; with no fields, this line is all there
  // is.
  out.body += "--" + boundary + "--\r\n";
  return out;
}

HttpAwait HttpGet(const std::string& url, double timeout_seconds) {
  Engine* engine = Engine::Current();
  if (!engine) return HttpAwait{HttpClient::Failed(url, "no engine to run the request")};
  return HttpAwait{HttpClient::Of(*engine).Get(url, timeout_seconds)};
}

}  // namespace eng
