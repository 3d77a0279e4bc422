/*
 * Talks to a server on the loopback address over a fresh blocking connection per call, either as a
 * parsed GET or as raw bytes. Failures come back as values, not exceptions: Get reports status 0,
 * and RawExchange returns whatever it had read by then, possibly nothing.
 */
#include "server/http_client.h"

#include <sys/socket.h>

#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "src/engine/util/text.h"

namespace tt_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

Reply Get(uint16_t port, const std::string& target) {
  Reply reply;
  try {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(60));
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    req.keep_alive(false);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Beast stops at 8 MB for a response by default; a larger answer would throw and look like no
    // answer.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    reply.status = static_cast<int>(parser.get().result_int());
    reply.body = parser.get().body();
  } catch (const std::exception&) {
    reply.status = 0;
  }
  return reply;
}

std::string RawExchange(uint16_t port, const std::string& bytes) {
  std::string out;
  try {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // Never hang a test on a server that keeps the connection open.
    timeval tv{30, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Written beside the reading: the server may answer (and stop reading) long before a
    // large request is through.
    std::thread writer([&] {
      beast::error_code ec;
      asio::write(socket, asio::buffer(bytes), ec);
    });
    char buf[4096];
    beast::error_code ec;
    for (;;) {
      size_t n = socket.read_some(asio::buffer(buf), ec);
      // A normal close arrives as an error code too, so it ends the loop just as a broken
      // connection does.
      if (ec) break;
      out.append(buf, n);
    }
    // Must come before the join: a writer still blocked on a server that stopped reading fails
    // once the socket is shut down, where the join alone could wait forever.
    socket.shutdown(tcp::socket::shutdown_both, ec);
    writer.join();
  } catch (const std::exception&) {
  }
  return out;
}

std::string Enc(const std::string& value) {
  return eng::QueryEncode(value);
}

}  // namespace tt_test
