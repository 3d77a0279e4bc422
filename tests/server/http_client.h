// A tiny synchronous HTTP client for the server tests (Beast).
#pragma once

#include <cstdint>
#include <string>

namespace tt_test {

struct Reply {
  int status = 0;  // 0: no answer (connection refused or closed)
  std::string body;
};

// GET target on 127.0.0.1:port over a fresh connection.
Reply Get(uint16_t port, const std::string& target);
// Writes `bytes` as they are and returns everything the server sends until it closes.
std::string RawExchange(uint16_t port, const std::string& bytes);

// Percent-encodes a query value the way the game does.
std::string Enc(const std::string& value);

}  // namespace tt_test
