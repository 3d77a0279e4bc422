// The HTTP client's transfers over libcurl's multi interface (native builds).
#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine/net/http.h"

namespace eng {
namespace {

static_assert(CURL_ERROR_SIZE <= 256, "curl's error buffer must fit HttpRequest::curl_error_");

// Shared by all clients in the process, so curl's global set-up runs once however many are made.
std::once_flag g_curl_init;

// curl's write callback, filling the request's text_ piece by piece. The bound is inclusive: with
// 1048000 bytes held, a chunk of 576 reaches exactly 1048576 and is kept, while one of 577 is
// refused whole.
size_t Append(char* data, size_t size, size_t count, void* user) {
  auto* text = static_cast<std::string*>(user);
  // Answering less than was given makes curl stop with CURLE_WRITE_ERROR.
  if (text->size() + size * count > kMaxResponseBytes) return 0;
  text->append(data, size * count);
  return size * count;
}

}  // namespace

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  // Plain pointers that own nothing: a request dropped in flight takes itself out through its
  // destructor, so the set does not keep it alive.
  std::unordered_set<HttpRequest*> active;
};

HttpRequest::~HttpRequest() {
  // The transfer must go before the header list and the members, since curl holds pointers to the
  // list, text_, curl_error_ and body_. Once a request has settled both pointers are null and this
  // is skipped.
  if (client_ && easy_) client_->Remove(this);
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
  // Leaves the engine first so that it no longer polls this client. Each Cancel then erases one
  // entry, so the loop takes begin() afresh, and the multi handle is freed only after its last
  // transfer is gone.
  LeaveEngine();
  while (!impl_->active.empty()) Cancel(*impl_->active.begin());
  curl_multi_cleanup(impl_->multi);
}

std::shared_ptr<HttpRequest> HttpClient::Start(HttpSend send) {
  const std::string& url = send.url;
  CURL* easy = curl_easy_init();
  if (!easy) return Failed(url, "cannot start a transfer (curl_easy_init failed)");
  std::shared_ptr<HttpRequest> r(new HttpRequest());
  r->url_ = url;
  r->timeout_seconds_ = send.timeout_seconds;
  // curl copies the URL string, but the buffers and the private pointer set below are kept as
  // addresses inside the request, which therefore has to stay at one place on the heap.
  curl_easy_setopt(easy, CURLOPT_URL, r->url_.c_str());
  // Keep "/./" and "/../" as written: the URL goes out exactly as given.
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r->text_);
  // A stated length over the bound is refused before any of the body arrives.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->curl_error_);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(r.get()));
  curl_slist* headers = nullptr;
  if (send.post) {
    // Moved into the request before its address is taken, as CURLOPT_POSTFIELDS does not copy. The
    // explicit size lets the body contain null bytes.
    r->body_ = std::move(send.body);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body_.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->body_.data());
    // With no type given, curl adds its own default, application/x-www-form-urlencoded.
    if (!send.content_type.empty())
      headers = curl_slist_append(headers, ("Content-Type: " + send.content_type).c_str());
    // Without this curl waits up to a second for a "100 Continue" before a large body.
    headers = curl_slist_append(headers, "Expect:");
  }
  for (const std::string& h : send.headers) headers = curl_slist_append(headers, h.c_str());
  if (headers) {
    r->headers_ = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  }
  if (send.timeout_seconds > 0) {
    // To curl 0 ms means no time-out, so tiny values are raised to 1: 0.0004 s rounds to 0 and
    // becomes 1 ms, while 0.25 s is 250 ms.
    long ms = std::max(1L, static_cast<long>(std::lround(send.timeout_seconds * 1000)));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
  }
  CURLMcode mc = curl_multi_add_handle(impl_->multi, easy);
  if (mc != CURLM_OK) {
    // easy_ is still unset here, so the request's destructor will not call Remove; the handle is
    // freed by hand and the destructor frees just the headers.
    curl_easy_cleanup(easy);
    return Failed(url, std::string("cannot start a transfer (") + curl_multi_strerror(mc) + ")");
  }
  r->easy_ = easy;
  r->client_ = this;
  impl_->active.insert(r.get());
  return r;
}

// Fails the offline requests, lets curl do what it can without blocking, then passes each
// completed transfer to Finish. When waiting for answers it repeats this until no transfer is
// active.
void HttpClient::Poll() {
  FailUnsent();
  if (impl_->active.empty()) return;
  auto perform = [this] {
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      char* p = nullptr;
      // Gives back the request pointer that Start stored as CURLOPT_PRIVATE.
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
      // Read the code before Finish frees the handle that owns the message.
      int code = m->data.result;
      Finish(reinterpret_cast<HttpRequest*>(p), code);
    }
  };
  perform();
  // curl's own time-outs end every wait: the poll wakes for them as for the sockets.
  while (wait_for_answers_ && !impl_->active.empty()) {
    // Sleeps until a socket is ready or a curl timer is due, at most 1000 ms a round, instead of
    // spinning.
    curl_multi_poll(impl_->multi, nullptr, 0, 1000, nullptr);
    perform();
  }
}

void HttpClient::Finish(HttpRequest* r, int curl_code) {
  CURL* easy = static_cast<CURL*>(r->easy_);
  long status = 0;
  // Has to be read before Settle, which frees the handle. It stays 0 when no response came.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  r->status_ = status;
  std::string detail = r->curl_error_;
  auto code = static_cast<CURLcode>(curl_code);
  std::string tag = "curl " + std::to_string(curl_code);
  if (!detail.empty()) tag += ": " + detail;
  if (code == CURLE_OK) {
    // curl counts any complete answer as success, so a 404 arrives here as CURLE_OK; it gets an
    // error but keeps its text.
    if (status < 200 || status > 299) r->error_ = "HTTP status " + std::to_string(status);
  } else if (code == CURLE_COULDNT_CONNECT) {
    r->error_ = "connection refused (" + tag + ")";
  } else if (code == CURLE_WRITE_ERROR || code == CURLE_FILESIZE_EXCEEDED) {
    // Two ways to the same error: Append refused a chunk, or the stated length was already over
    // the bound. Any partial text is dropped.
    r->error_ = OversizeError();
    r->text_.clear();
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r->error_ = TimedOutError(r->timeout_seconds_);
  } else {
    r->error_ = std::string(curl_easy_strerror(code)) + " (" + tag + ")";
  }
  Settle(r);
}

void HttpClient::Remove(HttpRequest* r) {
  CURL* easy = static_cast<CURL*>(r->easy_);
  // libcurl wants a handle taken out of its multi handle before it is cleaned up. Nulling both
  // pointers afterwards keeps the request's destructor from removing it twice.
  curl_multi_remove_handle(impl_->multi, easy);
  curl_easy_cleanup(easy);
  impl_->active.erase(r);
  r->easy_ = nullptr;
  r->client_ = nullptr;
}

size_t HttpClient::Transfers() const {
  return impl_->active.size();
}

}  // namespace eng
