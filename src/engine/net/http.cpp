#include "engine/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine/util/text.h"

namespace eng {
namespace {

static_assert(CURL_ERROR_SIZE <= 256, "curl's error buffer must fit HttpRequest::curl_error_");

std::once_flag g_curl_init;

size_t Append(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

}  // namespace

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  std::unordered_set<HttpRequest*> active;
  Engine* engine = nullptr;  // set when made by Of
  bool offline = false;
  std::string offline_why;
  std::vector<std::weak_ptr<HttpRequest>> unsent;  // offline requests, failed at the next Poll
};

HttpRequest::~HttpRequest() {
  if (client_ && easy_) client_->Remove(this);
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
  if (Engine* engine = impl_->engine) {
    engine->RemoveSystem(this);
    if (engine->Service<HttpClient>() == this) engine->SetService<HttpClient>(nullptr);
  }
  for (HttpRequest* r : impl_->active) {
    CURL* easy = static_cast<CURL*>(r->easy_);
    curl_multi_remove_handle(impl_->multi, easy);
    curl_easy_cleanup(easy);
    r->easy_ = nullptr;
    r->client_ = nullptr;
    r->done_ = true;
    r->error_ = "cancelled: the HTTP client closed";
  }
  impl_->active.clear();
  curl_multi_cleanup(impl_->multi);
}

HttpClient& HttpClient::Of(Engine& engine) {
  if (HttpClient* client = engine.Service<HttpClient>()) return *client;
  // Shared only so the shutdown hook (a copyable std::function) can own it.
  auto client = std::make_shared<HttpClient>();
  client->impl_->engine = &engine;
  engine.AddSystem(Phase::Tasks, client.get());
  engine.SetService<HttpClient>(client.get());
  engine.OnShutdown([client]() mutable { client.reset(); });
  return *client;
}

std::shared_ptr<HttpRequest> HttpClient::Failed(const std::string& url, const std::string& error) {
  std::shared_ptr<HttpRequest> r(new HttpRequest());
  r->url_ = url;
  r->error_ = error;
  r->done_ = true;
  return r;
}

void HttpClient::SetOffline(const std::string& why) {
  impl_->offline = true;
  impl_->offline_why = why;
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

std::shared_ptr<HttpRequest> HttpClient::Send(HttpSend send) {
  const std::string& url = send.url;
  if (impl_->offline) {
    std::shared_ptr<HttpRequest> r(new HttpRequest());
    r->url_ = url;
    impl_->unsent.push_back(r);
    return r;
  }
  CURL* easy = curl_easy_init();
  if (!easy) return Failed(url, "cannot start a transfer (curl_easy_init failed)");
  std::shared_ptr<HttpRequest> r(new HttpRequest());
  r->url_ = url;
  r->timeout_seconds_ = send.timeout_seconds;
  curl_easy_setopt(easy, CURLOPT_URL, r->url_.c_str());
  // Keep "/./" and "/../" as written: the URL goes out exactly as given.
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r->text_);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->curl_error_);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(r.get()));
  curl_slist* headers = nullptr;
  if (send.post) {
    r->body_ = std::move(send.body);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body_.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->body_.data());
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
    long ms = std::max(1L, static_cast<long>(std::lround(send.timeout_seconds * 1000)));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
  }
  CURLMcode mc = curl_multi_add_handle(impl_->multi, easy);
  if (mc != CURLM_OK) {
    curl_easy_cleanup(easy);
    return Failed(url, std::string("cannot start a transfer (") + curl_multi_strerror(mc) + ")");
  }
  r->easy_ = easy;
  r->client_ = this;
  impl_->active.insert(r.get());
  return r;
}

void HttpClient::Poll() {
  for (std::weak_ptr<HttpRequest>& w : impl_->unsent)
    if (std::shared_ptr<HttpRequest> r = w.lock()) {
      r->error_ = "offline: " + impl_->offline_why;
      r->done_ = true;
    }
  impl_->unsent.clear();
  if (impl_->active.empty()) return;
  int running = 0;
  curl_multi_perform(impl_->multi, &running);
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    char* p = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
    // Read the code before Finish frees the handle that owns the message.
    int code = m->data.result;
    Finish(reinterpret_cast<HttpRequest*>(p), code);
  }
}

void HttpClient::Finish(HttpRequest* r, int curl_code) {
  CURL* easy = static_cast<CURL*>(r->easy_);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  r->status_ = status;
  std::string detail = r->curl_error_;
  auto code = static_cast<CURLcode>(curl_code);
  std::string tag = "curl " + std::to_string(curl_code);
  if (!detail.empty()) tag += ": " + detail;
  if (code == CURLE_OK) {
    if (status < 200 || status > 299) r->error_ = "HTTP status " + std::to_string(status);
  } else if (code == CURLE_COULDNT_CONNECT) {
    r->error_ = "connection refused (" + tag + ")";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r->error_ = "timed out after " + Seconds(r->timeout_seconds_) + " s";
  } else {
    r->error_ = std::string(curl_easy_strerror(code)) + " (" + tag + ")";
  }
  curl_multi_remove_handle(impl_->multi, easy);
  curl_easy_cleanup(easy);
  impl_->active.erase(r);
  r->easy_ = nullptr;
  r->client_ = nullptr;
  r->done_ = true;
  r->body_.clear();
}

void HttpClient::Remove(HttpRequest* r) {
  CURL* easy = static_cast<CURL*>(r->easy_);
  curl_multi_remove_handle(impl_->multi, easy);
  curl_easy_cleanup(easy);
  impl_->active.erase(r);
  r->easy_ = nullptr;
  r->client_ = nullptr;
}

size_t HttpClient::InFlight() const {
  return impl_->active.size() + impl_->unsent.size();
}

HttpAwait HttpSendAwait(HttpSend send) {
  Engine* engine = Engine::Current();
  if (!engine) return HttpAwait{HttpClient::Failed(send.url, "no engine to run the request")};
  return HttpAwait{HttpClient::Of(*engine).Send(std::move(send))};
}

namespace {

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
    out.body += "\r\n" + f.value + "\r\n";
  }
  out.body += "--" + boundary + "--\r\n";
  return out;
}

HttpAwait HttpGet(const std::string& url, double timeout_seconds) {
  Engine* engine = Engine::Current();
  if (!engine) return HttpAwait{HttpClient::Failed(url, "no engine to run the request")};
  return HttpAwait{HttpClient::Of(*engine).Get(url, timeout_seconds)};
}

}  // namespace eng
