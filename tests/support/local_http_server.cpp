/*
 * Serves scripted HTTP replies from a few threads that share one io_context. The acceptor hands
 * each new socket to a Session, which loops through read, answer and write, and keeps itself alive
 * through the shared pointer held by its pending operation. Sessions meet only in Core, which
 * records the target and then calls the handler. RefusingPort is separate: it covers the case
 * where nobody answers at all.
 */
#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Boost 1.74 asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tt {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int kThreads = 4;

}  // namespace

namespace {

// What the connections share: the record of targets and the handler.
struct Core {
  mutable std::mutex seen_mutex;
  std::vector<std::string> targets;

  std::mutex handler_mutex;
  LocalHttpServer::Handler handler;

  HttpReply Answer(const HttpRequestSeen& request) {
    {
      std::lock_guard<std::mutex> lock(seen_mutex);
      targets.push_back(request.target);
    }
    // Held for the whole handler call, which is what serialises handlers. The other mutex is
    // already released, so a handler may call Targets() or RequestCount(), but calling SetHandler
    // from inside one would block on this lock.
    std::lock_guard<std::mutex> lock(handler_mutex);
    if (!handler) return HttpReply{200, "ok"};
    try {
      return handler(request);
    } catch (const std::exception& e) {
      return HttpReply{500, std::string("handler threw: ") + e.what()};
    }
  }
};

// One connection: read a request, answer it (after its delay), and again while the client
// keeps the connection alive. Only one operation is outstanding at a time, so the
// session needs no strand.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Core* server)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {}

  void Read() {
    // The request starts empty each round, but buffer_ is kept, since it may already hold the
    // first bytes of the client's next request.
    request_ = {};
    http::async_read(socket_, buffer_, request_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (!ec) self->Answer();
                     });
  }

 private:
  void Answer() {
    HttpRequestSeen seen{
        std::string(request_.method_string()), std::string(request_.target()), request_.body(), {}};
    for (const auto& field : request_) {
      std::string name(field.name_string());
      // The cast to unsigned char matters because tolower is undefined for negative values other
      // than EOF.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      seen.headers[name] = std::string(field.value());
    }
    HttpReply reply = server_->Answer(seen);
    response_ = {};
    response_.version(request_.version());
    response_.result(static_cast<unsigned>(reply.status));
    response_.set(http::field::content_type, reply.content_type);
    response_.keep_alive(request_.keep_alive());
    // These statuses carry no body on the wire.
    bool bodiless = reply.status < 200 || reply.status == 204 || reply.status == 304;
    if (!bodiless) response_.body() = std::move(reply.body);
    // Derives Content-Length from the body, so it has to come after the body is set.
    response_.prepare_payload();
    if (reply.delay.count() <= 0) return Write();
    // Waiting on a timer rather than sleeping frees the thread and leaves the handler lock open,
    // so other connections go on being served.
    timer_.expires_after(reply.delay);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Write();
    });
  }

  void Write() {
    // The write refers to response_ until it completes, hence a member and not a local. On an
    // error nothing new is started, the last reference goes and the socket closes.
    http::async_write(socket_, response_,
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return;
                        if (self->response_.keep_alive()) return self->Read();
                        beast::error_code ignored;
                        self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                      });
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  Core* server_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

}  // namespace

struct LocalHttpServer::Impl {
  Core core;  // first: outlives the sessions that the io_context frees
  asio::io_context io{kThreads};
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;
  uint16_t port = 0;

  void Accept();
};

void LocalHttpServer::Impl::Accept() {
  acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
    // Only a cancelled accept ends the loop; after any other error the next accept is still
    // queued.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<Session>(std::move(socket), &core)->Read();
    Accept();
  });
}

LocalHttpServer::LocalHttpServer(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->core.handler = std::move(handler);
  // Port 0 lets the system choose a free port, which is read back after the bind.
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->port = impl_->acceptor.local_endpoint().port();
  // The first accept must be queued before the threads start, because run() returns at once when
  // the io_context has no work.
  impl_->Accept();
  for (int i = 0; i < kThreads; i++) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

LocalHttpServer::~LocalHttpServer() {
  impl_->io.stop();
  // A handler call already running is waited for here, so it must be able to finish by itself.
  for (auto& t : impl_->threads) t.join();
  // Sessions still waiting go away with the io_context's pending handlers.
}

uint16_t LocalHttpServer::Port() const {
  return impl_->port;
}

std::string LocalHttpServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

std::vector<std::string> LocalHttpServer::Targets() const {
  std::lock_guard<std::mutex> lock(impl_->core.seen_mutex);
  return impl_->core.targets;
}

size_t LocalHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(impl_->core.seen_mutex);
  return impl_->core.targets.size();
}

void LocalHttpServer::SetHandler(Handler handler) {
  // Waits for a running handler call; once this returns, the old handler is not called again.
  std::lock_guard<std::mutex> lock(impl_->core.handler_mutex);
  impl_->core.handler = std::move(handler);
}

RefusingPort::RefusingPort() {
  // Without a listen call the system refuses connections to the bound port. Close-on-exec keeps
  // started programs from inheriting the socket and holding the port longer.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot reserve a local port");
  port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RefusingPort::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace tt
