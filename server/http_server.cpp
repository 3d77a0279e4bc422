#include "server/http_server.h"

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>
#include <unordered_map>

#include "server/log.h"

namespace tts {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

HttpResponse TextResponse(int status, std::string body, const char* content_type) {
  HttpResponse r;
  r.status = status;
  r.content_type = content_type;
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

std::shared_ptr<const PreparedAnswer> Prepare(std::shared_ptr<const std::string> body,
                                              const char* content_type, std::string etag) {
  auto a = std::make_shared<PreparedAnswer>();
  a->etag = std::move(etag);
  a->content_type = content_type;
  std::string common = "Server: tumbleton-server\r\nContent-Type: " + std::string(content_type) +
                       "\r\nETag: " + a->etag + "\r\n";
  a->ok = "HTTP/1.1 200 OK\r\n" + common + "Content-Length: " + std::to_string(body->size()) +
          "\r\n\r\n" + *body;
  a->not_modified = "HTTP/1.1 304 Not Modified\r\n" + common + "\r\n";
  a->body = std::move(body);
  return a;
}

namespace {

// Keeps only what the routes need: method, target, version, a few fields and a POST
// body. No other field is stored, so no field of any size can exhaust memory or trip a
// container limit.
struct RequestText {
  std::string target, if_none_match, content_type, authorization, origin, accept_encoding, body;
  void Clear() {
    target.clear();
    if_none_match.clear();
    content_type.clear();
    authorization.clear();
    origin.clear();
    accept_encoding.clear();
    body.clear();
  }
};

class RequestParser final : public http::basic_parser<true> {
 public:
  explicit RequestParser(RequestText* text) : text_(text) {}
  http::verb method = http::verb::unknown;
  int version = 11;

 private:
  void on_request_impl(http::verb m, std::string_view, std::string_view target, int v,
                       beast::error_code&) override {
    method = m;
    version = v;
    text_->target.assign(target.data(), target.size());
  }
  void on_response_impl(int, std::string_view, int, beast::error_code&) override {}
  void on_field_impl(http::field f, std::string_view, std::string_view value,
                     beast::error_code&) override {
    auto keep = [&](std::string* into, size_t max) {
      if (value.size() <= max) into->assign(value.data(), value.size());
    };
    if (f == http::field::if_none_match) keep(&text_->if_none_match, 512);
    if (f == http::field::content_type) keep(&text_->content_type, 512);
    if (f == http::field::authorization) keep(&text_->authorization, 4096);
    if (f == http::field::origin) keep(&text_->origin, 512);
    if (f == http::field::accept_encoding) keep(&text_->accept_encoding, 512);
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length,
                         beast::error_code&) override {
    if (length) text_->body.reserve(static_cast<size_t>(*length));  // within the body limit
  }
  size_t on_body_impl(std::string_view body, beast::error_code&) override {
    text_->body.append(body.data(), body.size());
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, std::string_view, beast::error_code&) override {}
  size_t on_chunk_body_impl(std::uint64_t, std::string_view body, beast::error_code&) override {
    text_->body.append(body.data(), body.size());
    return body.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  RequestText* text_;
};

bool NamesTag(std::string_view if_none_match, std::string_view etag) {
  return if_none_match == "*" || if_none_match.find(etag) != std::string_view::npos;
}

}  // namespace

struct HttpServer::Loop {
  // Declared before the loop itself: handlers the loop still holds when it is destroyed
  // end their sessions, which unregister here.
  std::mutex mutex;  // sessions: taken when a connection opens or closes, and by the sweep
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::atomic<size_t> open{0};
  asio::io_context io{1};  // run by one thread only
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  asio::steady_timer sweep{io};
  std::vector<std::shared_ptr<Session>> swept;  // the sweep's, kept for its capacity
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  using Clock = std::chrono::steady_clock;

  Session(tcp::socket socket, HttpServer& server, HttpServer::Loop& loop, std::string address)
      : socket_(std::move(socket)),
        server_(server),
        loop_(loop),
        address_(std::move(address)),
        buffer_(server.limits_.max_header + 1) {}

  void Start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      // Prepared answers are written at once when the socket has room; the loop waits only
      // for the rest.
      self->socket_.non_blocking(true, ec);
      self->Read();
    });
  }

  // Called from Drain: an idle connection closes now, a busy one after its answer. The
  // pending read is cancelled rather than the socket closed: a read that completed just
  // before is still handled and answered.
  void Close() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      if (!self->busy_) self->socket_.cancel(ec);
    });
  }

  void ForceClose() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->socket_.close(ec);
    });
  }

  // On the session's loop, from the sweep: the time allowed for the request (or for the
  // answer to be taken, or for lingering) is up.
  bool Late(Clock::time_point now) const { return now > deadline_; }
  void TimeOut() {
    deadline_ = Clock::time_point::max();
    beast::error_code ec;
    socket_.close(ec);
  }

  ~Session() { server_.Unregister(this, loop_, address_); }

 private:
  void Read() {
    if (server_.draining_) return Shutdown();
    text_.Clear();
    parser_.emplace(&text_);
    parser_->header_limit(static_cast<uint32_t>(server_.limits_.max_header));
    parser_->body_limit(server_.limits_.max_body);
    parser_->eager(true);
    message_bytes_ = 0;
    // One deadline for reading the whole request and writing its answer, checked by the
    // loop's sweep: no timer is armed per read or write.
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(server_.limits_.idle_timeout_s));
    Parse();
  }

  // Feeds the parser from the buffer; every byte of the head and of any trailer counts
  // against the head limit (with the body's), including bytes still waiting for the end
  // of their line.
  void Parse() {
    const size_t limit = server_.limits_.max_header + server_.limits_.max_body;
    for (int idle_puts = 0; idle_puts < 2;) {
      if (buffer_.size() == 0) return ReadMore();
      beast::error_code ec;
      size_t n = parser_->put(buffer_.data(), ec);
      buffer_.consume(n);
      message_bytes_ += n;
      if (ec == http::error::need_more) {
        if (message_bytes_ + buffer_.size() > limit) return BadRequest();
        return ReadMore();
      }
      if (ec == http::error::body_limit && server_.limits_.max_body > 0)
        return BadRequest(413, "request body too large\n");
      if (ec || message_bytes_ > limit) return BadRequest();
      if (parser_->is_done()) return OnRequest();
      idle_puts = n == 0 ? idle_puts + 1 : 0;
    }
    ReadMore();
  }

  void ReadMore() {
    size_t room = buffer_.max_size() - buffer_.size();
    if (room == 0) return BadRequest();
    socket_.async_read_some(buffer_.prepare(std::min<size_t>(room, 16384)),
                            beast::bind_front_handler(&Session::OnReadSome, shared_from_this()));
  }

  void OnReadSome(beast::error_code ec, size_t n) {
    // End of stream, time-out, reset or drain: nothing more to answer.
    if (ec) return Shutdown();
    buffer_.commit(n);
    Parse();
  }

  // A malformed or oversized request: answer once and close, since the rest of the
  // stream cannot be trusted.
  void BadRequest(int status = 400, const char* text = "bad request\n") {
    busy_ = true;
    keep_alive_ = false;
    linger_ = true;
    server_.metrics_.Request(Endpoint::kOther, status, 0);
    Send(TextResponse(status, text), 11);
  }

  void OnRequest() {
    busy_ = true;
    keep_alive_ = parser_->keep_alive() && !server_.draining_;
    int version = parser_->version;
    bool post = parser_->method == http::verb::post && server_.limits_.max_body > 0;
    if (parser_->method == http::verb::options && server_.OriginAllowed(text_.origin)) {
      server_.metrics_.Request(Endpoint::kOther, 204, 0);
      HttpResponse preflight;
      preflight.status = 204;
      server_.AddCorsFields(text_.origin, true, &preflight.headers);
      return Send(std::move(preflight), version);
    }
    if (parser_->method != http::verb::get && !post) {
      server_.metrics_.Request(Endpoint::kOther, 405, 0);
      return Send(TextResponse(405, "method not allowed\n"), version);
    }
    // With POST bodies allowed the parser takes a GET's body too: it is still refused.
    if (!post && !text_.body.empty()) {
      server_.metrics_.Request(Endpoint::kOther, 400, 0);
      return Send(TextResponse(400, "a GET carries no body\n"), version);
    }
    if (text_.target.size() > server_.limits_.max_target) {
      server_.metrics_.Request(Endpoint::kOther, 400, 0);
      return Send(TextResponse(400, "request target too long\n"), version);
    }
    for (size_t i = 0; i < server_.prepared_.size(); ++i) {
      const auto& p = server_.prepared_[i];
      if (post || text_.target != p.path) continue;
      // The answer this connection last sent stays while nothing new was prepared: no
      // lock and no reference count touched per request.
      uint64_t generation = p.generation->load(std::memory_order_acquire);
      if (!prepared_ || prepared_index_ != i || prepared_generation_ != generation) {
        prepared_ = p.source();
        prepared_index_ = i;
        prepared_generation_ = generation;
      }
      if (prepared_) return SendPrepared(p.endpoint, version);
    }
    HttpRequest in{text_.target, address_, text_.if_none_match};
    in.post = post;
    if (post) in.body = text_.body;
    in.content_type = text_.content_type;
    in.authorization = text_.authorization;
    in.origin = text_.origin;
    in.accept_encoding = text_.accept_encoding;
    // While the handler works (perhaps on the store's threads) the client waits on us:
    // no deadline until the answer is written.
    deadline_ = Clock::time_point::max();
    // Most answers come at once, on this thread: send them without another trip through
    // the loop. Answers from elsewhere (the store's threads) are posted to this loop.
    in_handler_ = true;
    try {
      server_.handler_(in, [self = shared_from_this(), version](HttpResponse res) {
        if (self->loop_.io.get_executor().running_in_this_thread() && self->in_handler_) {
          self->in_handler_ = false;
          return self->Send(std::move(res), version);
        }
        asio::post(self->socket_.get_executor(), [self, version, res = std::move(res)]() mutable {
          self->Send(std::move(res), version);
        });
      });
    } catch (const std::exception& e) {
      // The reply was never called: this request's answer is a fault, the server goes on.
      LogError(std::string("request failed: ") + e.what());
      if (in_handler_) {
        keep_alive_ = false;
        Send(TextResponse(500, "server error\n"), version);
      }
    }
    in_handler_ = false;
  }

  void SendPrepared(Endpoint endpoint, int version) {
    const PreparedAnswer* answer = prepared_.get();
    bool fresh = !text_.if_none_match.empty() && NamesTag(text_.if_none_match, answer->etag);
    server_.metrics_.Request(endpoint, fresh ? 304 : 200, 0);
    if (version != 11 || !keep_alive_ || server_.draining_ || !server_.origins_.empty()) {
      // Rare: HTTP/1.0, a closing connection or cross-origin fields, whose headers differ.
      HttpResponse r;
      r.status = fresh ? 304 : 200;
      r.content_type = answer->content_type;
      if (!fresh) r.body = answer->body;
      etag_ = answer->etag;
      return Send(std::move(r), version);
    }
    const std::string& bytes = fresh ? answer->not_modified : answer->ok;
    // Usually the socket has room for all of it: no trip through the loop.
    beast::error_code ec;
    size_t n = socket_.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      n = 0;
      ec = {};
    }
    if (ec) return OnWritePrepared(ec, 0);
    if (n == bytes.size()) return OnWritePrepared(ec, n);
    asio::async_write(socket_, asio::buffer(bytes.data() + n, bytes.size() - n),
                      beast::bind_front_handler(&Session::OnWritePrepared, shared_from_this()));
  }

  void OnWritePrepared(beast::error_code ec, size_t) {
    busy_ = false;
    if (ec) return Shutdown();
    Next();
  }

  // The next request of a keep-alive connection. One already in the buffer (pipelined)
  // is taken through the loop, so a long pipeline does not deepen the stack.
  void Next() {
    if (buffer_.size() == 0) return Read();
    asio::post(socket_.get_executor(),
               beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

  void Send(HttpResponse res, int version) {
    if (!lingering_)
      deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(server_.limits_.idle_timeout_s));
    body_ = res.body ? std::move(res.body) : std::make_shared<const std::string>();
    res_.emplace(static_cast<http::status>(res.status), version);
    res_->set(http::field::server, "tumbleton-server");
    if (res.status != 204) res_->set(http::field::content_type, res.content_type);
    if (!etag_.empty()) res_->set(http::field::etag, etag_);
    etag_.clear();
    if (res.status == 405)
      res_->set(http::field::allow, server_.limits_.max_body ? "GET, POST" : "GET");
    if (res.status != 204) server_.AddCorsFields(text_.origin, false, &res.headers);
    for (const auto& [name, value] : res.headers) res_->set(name, value);
    res_->body() = http::span_body<const char>::value_type(body_->data(), body_->size());
    res_->keep_alive(keep_alive_ && !server_.draining_);
    res_->prepare_payload();
    http::async_write(socket_, *res_,
                      beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, size_t) {
    busy_ = false;
    bool again = res_->keep_alive();
    res_.reset();
    body_.reset();
    if (!ec && linger_) return Linger();
    if (ec || !again) return Shutdown();
    Next();
  }

  // After refusing a request whose rest may still be arriving: stop sending, then read
  // and drop what comes for a moment, so that closing does not reset the connection
  // before the client has read the answer.
  void Linger() {
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (!lingering_) {
      lingering_ = true;
      deadline_ = Clock::now() + std::chrono::seconds(2);
    }
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(std::min<size_t>(buffer_.max_size(), 16384)),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              self->dropped_ += n;
                              if (ec || self->dropped_ > (64u << 20)) return self->Shutdown();
                              self->Linger();
                            });
  }

  void Shutdown() {
    deadline_ = Clock::time_point::max();
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    socket_.close(ec);
  }

  tcp::socket socket_;
  HttpServer& server_;
  HttpServer::Loop& loop_;
  std::string address_;
  Clock::time_point deadline_ = Clock::time_point::max();  // on the loop's thread only
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  size_t message_bytes_ = 0;
  RequestText text_;
  std::string etag_;  // sent with the next answer when set
  std::optional<http::response<http::span_body<const char>>> res_;
  std::shared_ptr<const std::string> body_;
  std::shared_ptr<const PreparedAnswer> prepared_;  // the last one sent, kept for the next
  size_t prepared_index_ = 0;
  uint64_t prepared_generation_ = 0;
  size_t dropped_ = 0;
  bool busy_ = false;
  bool in_handler_ = false;  // only read on the loop's thread
  bool keep_alive_ = true;
  bool linger_ = false;
  bool lingering_ = false;
};

HttpServer::HttpServer(unsigned threads, HttpLimits limits, Metrics& metrics, Handler handler)
    : limits_(limits), metrics_(metrics), handler_(std::move(handler)) {
  // Deadlines are checked a few times within the idle time, and at least four times a second.
  auto idle = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(limits_.idle_timeout_s));
  sweep_period_ = std::clamp<std::chrono::steady_clock::duration>(
      idle / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) loops_.push_back(std::make_unique<Loop>());
  acceptor_.emplace(loops_.front()->io);
  accept_timer_.emplace(loops_.front()->io);
}

HttpServer::~HttpServer() {
  acceptor_.reset();
  accept_timer_.reset();
  // Handlers still queued hold sessions; they end here, while what they unregister from
  // still exists.
  for (auto& loop : loops_) {
    loop->sweep.cancel();
    loop->guard.reset();
  }
  loops_.clear();
}

asio::io_context& HttpServer::Io() {
  return loops_.front()->io;
}

bool HttpServer::Listen(const std::string& address, uint16_t port, std::string* error) {
  beast::error_code ec;
  auto addr = asio::ip::make_address(address, ec);
  if (ec) {
    *error = "bad listen address '" + address + "'";
    return false;
  }
  tcp::endpoint ep(addr, port);
  acceptor_->open(ep.protocol(), ec);
  if (!ec) acceptor_->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_->bind(ep, ec);
  if (!ec) acceptor_->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  return true;
}

uint16_t HttpServer::Port() const {
  beast::error_code ec;
  return acceptor_->local_endpoint(ec).port();
}

void HttpServer::ServePrepared(std::string path, Endpoint endpoint, PreparedSource source,
                               const std::atomic<uint64_t>* generation) {
  prepared_.push_back({std::move(path), endpoint, std::move(source), generation});
}

bool HttpServer::OriginAllowed(std::string_view origin) const {
  if (origin.empty()) return false;
  for (const auto& o : origins_)
    if (o == origin) return true;
  return false;
}

// Every cross-origin decision is here. Only listed origins get an allow field; the answer
// varies by Origin once any origin is listed, so a cache never hands one origin's answer to
// another. The page reads ETag (for If-None-Match) and sends the bearer token, JSON bodies
// and conditional requests, which all need the preflight.
void HttpServer::AddCorsFields(std::string_view origin, bool preflight,
                               std::vector<std::pair<std::string, std::string>>* fields) const {
  if (origins_.empty()) return;
  fields->emplace_back("Vary", "Origin");
  if (!OriginAllowed(origin)) return;
  fields->emplace_back("Access-Control-Allow-Origin", std::string(origin));
  if (preflight) {
    fields->emplace_back("Access-Control-Allow-Methods", limits_.max_body ? "GET, POST" : "GET");
    fields->emplace_back("Access-Control-Allow-Headers",
                         "Authorization, Content-Type, If-None-Match");
    fields->emplace_back("Access-Control-Max-Age", "600");
  } else {
    fields->emplace_back("Access-Control-Expose-Headers", "ETag");
  }
}

bool IsOrigin(std::string_view text) {
  std::string_view rest;
  if (text.rfind("http://", 0) == 0) {
    rest = text.substr(7);
  } else if (text.rfind("https://", 0) == 0) {
    rest = text.substr(8);
  } else {
    return false;
  }
  // A bracketed IPv6 address keeps its colons; the port follows the bracket.
  size_t host_end = rest.size();
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close < 2) return false;
    for (char c : rest.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    host_end = close + 1;
  } else {
    host_end = std::min(rest.find(':'), rest.size());
    if (host_end == 0 || host_end > 253) return false;
    for (char c : rest.substr(0, host_end))
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  std::string_view after = rest.substr(host_end);
  if (after.empty()) return true;
  if (after[0] != ':') return false;
  std::string_view port = after.substr(1);
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  return std::stoul(std::string(port)) <= 65535;
}

void HttpServer::Start() {
  for (auto& loop : loops_) {
    Loop* l = loop.get();
    std::function<void()> sweep = [this, l] { Sweep(*l); };
    asio::post(l->io, sweep);
  }
  Accept();
}

void HttpServer::Run() {
  std::vector<std::thread> threads;
  for (size_t i = 1; i < loops_.size(); ++i)
    threads.emplace_back([this, i] { RunLoop(loops_[i]->io); });
  RunLoop(loops_.front()->io);
  for (auto& t : threads) t.join();
}

void HttpServer::Stop() {
  for (auto& loop : loops_) loop->io.stop();
}

std::vector<size_t> HttpServer::OpenPerLoop() const {
  std::vector<size_t> out;
  for (const auto& loop : loops_) out.push_back(loop->open.load());
  return out;
}

void HttpServer::Sweep(Loop& loop) {
  {
    std::lock_guard lock(loop.mutex);
    for (auto& [p, w] : loop.sessions)
      if (auto s = w.lock()) loop.swept.push_back(std::move(s));
  }
  auto now = std::chrono::steady_clock::now();
  for (auto& s : loop.swept)
    if (s->Late(now)) s->TimeOut();
  // Outside the lock: the last reference may be among these.
  loop.swept.clear();
  if (closing_) return;
  loop.sweep.expires_after(sweep_period_);
  loop.sweep.async_wait([this, &loop](const boost::system::error_code& ec) {
    if (!ec) Sweep(loop);
  });
}

std::vector<std::shared_ptr<Session>> HttpServer::Live(Loop& loop) {
  std::vector<std::shared_ptr<Session>> live;
  std::lock_guard lock(loop.mutex);
  live.reserve(loop.sessions.size());
  for (auto& [p, w] : loop.sessions)
    if (auto s = w.lock()) live.push_back(std::move(s));
  return live;
}

namespace {

// Over a limit: a short answer, written without waiting, then close.
void TurnAway(tcp::socket& socket) {
  static const char kBusy[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"
      "busy\n";
  beast::error_code ec;
  socket.non_blocking(true, ec);
  socket.write_some(asio::buffer(kBusy, sizeof kBusy - 1), ec);
  socket.close(ec);
}

}  // namespace

void HttpServer::Accept() {
  // The least busy loop takes the next connection; the search starts one further each
  // time so that equal loops take turns.
  size_t pick = next_loop_ % loops_.size();
  for (size_t k = 1; k < loops_.size(); ++k) {
    size_t i = (next_loop_ + k) % loops_.size();
    if (loops_[i]->open.load(std::memory_order_relaxed) <
        loops_[pick]->open.load(std::memory_order_relaxed))
      pick = i;
  }
  next_loop_ = pick + 1;
  Loop& loop = *loops_[pick];
  acceptor_->async_accept(loop.io, [this, &loop](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_->is_open()) return;
    if (ec) return OnAcceptError(ec);
    beast::error_code aec;
    auto ep = socket.remote_endpoint(aec);
    std::string address = aec ? std::string() : ep.address().to_string();
    if (draining_ || !Reserve(address)) {
      TurnAway(socket);
      metrics_.ConnectionRefused();
    } else {
      socket.set_option(tcp::no_delay(true), aec);
      auto s = std::make_shared<Session>(std::move(socket), *this, loop, address);
      {
        std::lock_guard lock(loop.mutex);
        loop.sessions[s.get()] = s;
      }
      loop.open.fetch_add(1, std::memory_order_relaxed);
      s->Start();
    }
    Accept();
  });
}

void HttpServer::OnAcceptError(const boost::system::error_code& ec) {
  // Out of descriptors (or memory) the listening socket stays readable: accepting again at
  // once would spin. Wait a little, and log at most once a second.
  auto now = std::chrono::steady_clock::now();
  if (now - accept_logged_ >= std::chrono::seconds(1)) {
    std::string more = accept_errors_unlogged_ ? " (" + std::to_string(accept_errors_unlogged_) +
                                                     " more in the last second)"
                                               : "";
    LogError("accept failed: " + ec.message() + more);
    accept_logged_ = now;
    accept_errors_unlogged_ = 0;
  } else {
    ++accept_errors_unlogged_;
  }
  accept_timer_->expires_after(std::chrono::milliseconds(50));
  accept_timer_->async_wait([this](const boost::system::error_code& wec) {
    if (wec || !acceptor_->is_open()) return;
    Accept();
  });
}

bool HttpServer::Reserve(const std::string& address) {
  std::lock_guard lock(address_mutex_);
  if (open_.load() >= limits_.max_connections) return false;
  auto [it, fresh] = per_address_.try_emplace(address, 0);
  if (it->second >= limits_.max_per_address) return false;
  ++it->second;
  metrics_.SetOpenConnections(static_cast<int64_t>(++open_));
  return true;
}

void HttpServer::Unregister(Session* s, Loop& loop, const std::string& address) {
  {
    std::lock_guard lock(loop.mutex);
    loop.sessions.erase(s);
  }
  loop.open.fetch_sub(1, std::memory_order_relaxed);
  std::lock_guard lock(address_mutex_);
  if (auto it = per_address_.find(address); it != per_address_.end() && --it->second == 0)
    per_address_.erase(it);
  metrics_.SetOpenConnections(static_cast<int64_t>(--open_));
}

void HttpServer::CloseAll() {
  closing_ = true;
  for (auto& loop : loops_) {
    for (auto& s : Live(*loop)) s->ForceClose();
    asio::post(loop->io, [l = loop.get()] { l->sweep.cancel(); });
  }
  // Each loop runs on a thread of its own again until every connection has gone.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<std::thread> threads;
  for (auto& loop : loops_) {
    threads.emplace_back([this, l = loop.get(), until] {
      l->io.restart();
      for (bool done = false; !done;) {
        try {
          while (open_.load() > 0 && std::chrono::steady_clock::now() < until)
            l->io.run_one_for(std::chrono::milliseconds(10));
          l->io.poll();
          done = true;
        } catch (const std::exception& e) {
          LogError(std::string("a connection failed and was closed: ") + e.what());
        }
      }
    });
  }
  for (auto& t : threads) t.join();
}

void HttpServer::Drain() {
  draining_ = true;
  asio::dispatch(Io(), [this] {
    beast::error_code ec;
    acceptor_->close(ec);
    accept_timer_->cancel();
  });
  for (auto& loop : loops_)
    for (auto& s : Live(*loop)) s->Close();
}

bool WritePortFile(const std::string& path, unsigned short port) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp);
    out << port << "\n";
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

void RunLoop(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      LogError(std::string("a connection failed and was closed: ") + e.what());
    } catch (...) {
      LogError("a connection failed and was closed");
    }
  }
}

}  // namespace tts
