// The HTTP client's transfers through the browser (emscripten's fetch, an XMLHttpRequest
// underneath) for the web build. The browser calls back between frames; a result is only
// noted then and becomes Done at the next Poll, as with libcurl, so a request still
// finishes in the Tasks phase of a frame.
//
// Errors keep the native texts where the browser tells the cause: "HTTP status N",
// "timed out after N s" (timed by Poll, on the browser's clock), "response over 1024 KiB
// refused", "cancelled: the HTTP client closed", "offline: ...". A browser hides why a
// request got no answer at all (nothing listening, a cross-origin refusal, no network):
// that is reported as "connection refused (fetch: no response)".
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/net/http.h"

namespace eng {
namespace {

// What a browser callback noted, read by the next Poll.
struct Outcome {
  bool finished = false;
  long status = 0;
  std::string text;
};

}  // namespace

struct HttpClient::Impl {
  struct Active {
    double started_ms = 0;
    Outcome outcome;
  };
  std::unordered_map<HttpRequest*, Active> active;

  // Both callbacks: userData is the Outcome (cleared before a fetch is closed early).
  static void Noted(emscripten_fetch_t* f) {
    auto* o = static_cast<Outcome*>(f->userData);
    if (!o) return;
    o->finished = true;
    o->status = f->status;
    if (f->data && f->numBytes > 0) o->text.assign(f->data, static_cast<size_t>(f->numBytes));
  }
};

HttpRequest::~HttpRequest() {
  if (client_ && easy_) client_->Remove(this);
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
  LeaveEngine();
  while (!impl_->active.empty()) Cancel(impl_->active.begin()->first);
}

std::shared_ptr<HttpRequest> HttpClient::Start(HttpSend send) {
  std::shared_ptr<HttpRequest> r(new HttpRequest());
  r->url_ = send.url;
  r->timeout_seconds_ = send.timeout_seconds;
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, send.post ? "POST" : "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.onsuccess = Impl::Noted;
  attr.onerror = Impl::Noted;
  // Header names and values, then a null; emscripten copies them.
  std::vector<std::string> parts;
  if (send.post)
    parts = {"Content-Type",
             send.content_type.empty() ? "application/x-www-form-urlencoded" : send.content_type};
  for (const std::string& h : send.headers) {
    size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    size_t value = h.find_first_not_of(' ', colon + 1);
    parts.push_back(h.substr(0, colon));
    parts.push_back(value == std::string::npos ? "" : h.substr(value));
  }
  std::vector<const char*> headers;
  for (const std::string& p : parts) headers.push_back(p.c_str());
  headers.push_back(nullptr);
  attr.requestHeaders = headers.data();
  if (send.post) {
    r->body_ = std::move(send.body);
    attr.requestData = r->body_.data();
    attr.requestDataSize = r->body_.size();
  }
  Impl::Active& a = impl_->active[r.get()];
  a.started_ms = emscripten_get_now();
  attr.userData = &a.outcome;  // map nodes stay where they are
  emscripten_fetch_t* f = emscripten_fetch(&attr, r->url_.c_str());
  if (!f) {
    impl_->active.erase(r.get());
    return Failed(r->url_, "cannot start a transfer (emscripten_fetch failed)");
  }
  r->easy_ = f;
  r->client_ = this;
  return r;
}

void HttpClient::Poll() {
  FailUnsent();
  double now = emscripten_get_now();
  std::vector<HttpRequest*> over;
  for (auto& [r, a] : impl_->active)
    if (a.outcome.finished ||
        (r->timeout_seconds_ > 0 && now - a.started_ms >= r->timeout_seconds_ * 1000))
      over.push_back(r);
  for (HttpRequest* r : over) Finish(r, 0);
}

void HttpClient::Finish(HttpRequest* r, int) {
  Outcome o = std::move(impl_->active[r].outcome);
  if (!o.finished) {
    r->error_ = TimedOutError(r->timeout_seconds_);
  } else if (o.status == 0) {
    r->error_ = "connection refused (fetch: no response)";
  } else if (o.text.size() > kMaxResponseBytes) {
    r->error_ = OversizeError();
  } else {
    r->status_ = o.status;
    r->text_ = std::move(o.text);
    if (o.status < 200 || o.status > 299) r->error_ = "HTTP status " + std::to_string(o.status);
  }
  Settle(r);
}

void HttpClient::Remove(HttpRequest* r) {
  auto* f = static_cast<emscripten_fetch_t*>(r->easy_);
  f->userData = nullptr;  // closing a running fetch calls its error callback at once
  emscripten_fetch_close(f);
  impl_->active.erase(r);
  r->easy_ = nullptr;
  r->client_ = nullptr;
}

size_t HttpClient::Transfers() const {
  return impl_->active.size();
}

}  // namespace eng
