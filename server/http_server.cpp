#include "server/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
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

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer& server) : stream_(std::move(socket)), server_(server) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) address_ = ep.address().to_string();
  }

  void Start() {
    asio::dispatch(stream_.get_executor(),
                   beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

  // Called from Drain: an idle connection closes now, a busy one after its answer. The
  // pending read is cancelled rather than the socket closed: a read that completed just
  // before is still handled and answered.
  void Close() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      if (!self->busy_) self->stream_.socket().cancel(ec);
    });
  }

  void ForceClose() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->stream_.socket().close(ec);
    });
  }

  ~Session() { server_.Unregister(this); }

 private:
  void Read() {
    if (server_.draining_) return Shutdown();
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(server_.limits_.max_header));
    parser_->body_limit(server_.limits_.max_body);
    stream_.expires_after(
        std::chrono::milliseconds(static_cast<int64_t>(server_.limits_.idle_timeout_s * 1000)));
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, size_t) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::eof || ec == asio::error::bad_descriptor) {
      return Shutdown();
    }
    busy_ = true;
    if (ec) {
      // A malformed or oversized request head: answer once and close, since the rest of
      // the stream cannot be trusted.
      keep_alive_ = false;
      if (ec == http::error::body_limit && server_.limits_.max_body > 0) {
        server_.metrics_.Request(Endpoint::kOther, 413, 0);
        return Send(TextResponse(413, "request body too large\n"), 11);
      }
      server_.metrics_.Request(Endpoint::kOther, 400, 0);
      return Send(TextResponse(400, "bad request\n"), 11);
    }
    const auto& req = parser_->get();
    keep_alive_ = req.keep_alive() && !server_.draining_;
    int version = req.version();
    bool post = req.method() == http::verb::post && server_.limits_.max_body > 0;
    if (req.method() != http::verb::get && !post) {
      server_.metrics_.Request(Endpoint::kOther, 405, 0);
      return Send(TextResponse(405, "method not allowed\n"), version);
    }
    if (req.target().size() > server_.limits_.max_target) {
      server_.metrics_.Request(Endpoint::kOther, 400, 0);
      return Send(TextResponse(400, "request target too long\n"), version);
    }
    HttpRequest in{std::string_view(req.target().data(), req.target().size()), address_};
    if (post) {
      in.post = true;
      in.body = req.body();
    }
    if (auto it = req.find(http::field::content_type); it != req.end())
      in.content_type = it->value();
    if (auto it = req.find(http::field::authorization); it != req.end())
      in.authorization = it->value();
    // Most answers come at once, on this thread: send them without another trip through
    // the strand. Answers from elsewhere (the store's writer thread) are posted.
    auto here = std::this_thread::get_id();
    in_handler_ = true;
    server_.handler_(in, [self = shared_from_this(), version, here](HttpResponse res) {
      if (std::this_thread::get_id() == here && self->in_handler_) {
        self->in_handler_ = false;
        return self->Send(std::move(res), version);
      }
      asio::post(self->stream_.get_executor(), [self, version, res = std::move(res)]() mutable {
        self->Send(std::move(res), version);
      });
    });
    in_handler_ = false;
  }

  void Send(HttpResponse res, int version) {
    body_ = res.body ? std::move(res.body) : std::make_shared<const std::string>();
    res_.emplace(static_cast<http::status>(res.status), version);
    res_->set(http::field::server, "tumbleton-server");
    res_->set(http::field::content_type, res.content_type);
    if (res.status == 405)
      res_->set(http::field::allow, server_.limits_.max_body ? "GET, POST" : "GET");
    res_->body() = http::span_body<const char>::value_type(body_->data(), body_->size());
    res_->keep_alive(keep_alive_ && !server_.draining_);
    res_->prepare_payload();
    http::async_write(stream_, *res_,
                      beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, size_t) {
    busy_ = false;
    bool again = res_->keep_alive();
    res_.reset();
    body_.reset();
    if (ec || !again) return Shutdown();
    Read();
  }

  void Shutdown() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  HttpServer& server_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::span_body<const char>>> res_;
  std::shared_ptr<const std::string> body_;
  bool busy_ = false;
  bool in_handler_ = false;  // only read on the thread that runs the handler
  bool keep_alive_ = true;
};

HttpServer::HttpServer(asio::io_context& io, HttpLimits limits, Metrics& metrics, Handler handler)
    : io_(io),
      limits_(limits),
      metrics_(metrics),
      handler_(std::move(handler)),
      acceptor_(asio::make_strand(io)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::Listen(const std::string& address, uint16_t port, std::string* error) {
  beast::error_code ec;
  auto addr = asio::ip::make_address(address, ec);
  if (ec) {
    *error = "bad listen address '" + address + "'";
    return false;
  }
  tcp::endpoint ep(addr, port);
  acceptor_.open(ep.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(ep, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  return true;
}

uint16_t HttpServer::Port() const {
  beast::error_code ec;
  return acceptor_.local_endpoint(ec).port();
}

void HttpServer::Start() {
  Accept();
}

void HttpServer::Accept() {
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      if (open_.load() >= limits_.max_connections || draining_) {
        // Over the limit: a short answer, written without waiting, then close.
        static const char kBusy[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"
            "busy\n";
        beast::error_code wec;
        socket.non_blocking(true, wec);
        socket.write_some(asio::buffer(kBusy, sizeof kBusy - 1), wec);
        socket.close(wec);
        metrics_.ConnectionRefused();
      } else {
        socket.set_option(tcp::no_delay(true), ec);
        auto s = std::make_shared<Session>(std::move(socket), *this);
        Register(s);
        s->Start();
      }
    } else if (ec != asio::error::operation_aborted) {
      LogError("accept failed: " + ec.message());
    }
    Accept();
  });
}

void HttpServer::Register(const std::shared_ptr<Session>& s) {
  std::lock_guard lock(sessions_mutex_);
  weak_[s.get()] = s;
  metrics_.SetOpenConnections(static_cast<int64_t>(++open_));
}

void HttpServer::Unregister(Session* s) {
  std::lock_guard lock(sessions_mutex_);
  weak_.erase(s);
  metrics_.SetOpenConnections(static_cast<int64_t>(--open_));
}

void HttpServer::CloseAll() {
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(sessions_mutex_);
    for (auto& [p, w] : weak_)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  for (auto& s : live) s->ForceClose();
}

void HttpServer::Drain() {
  draining_ = true;
  asio::dispatch(acceptor_.get_executor(), [this] {
    beast::error_code ec;
    acceptor_.close(ec);
  });
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(sessions_mutex_);
    for (auto& [p, w] : weak_)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  for (auto& s : live) s->Close();
}

}  // namespace tts
