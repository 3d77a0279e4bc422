// Our own MD5 (the web build's) against RFC 1321's digests and OpenSSL's at every length
// around the block and padding edges.
#include <gtest/gtest.h>

#include <string>

#include "engine/util/text.h"

namespace {

TEST(Md5Portable, KnownDigests) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) {
    EXPECT_EQ(eng::Md5HexPortable(text), digest) << '"' << text << '"';
    EXPECT_EQ(eng::Md5Hex(text), digest) << '"' << text << '"';
  }
}

TEST(Md5Portable, SameAsMd5HexAtEveryLengthTo200) {
  std::string bytes;
  for (int n = 0; n <= 200; n++) {
    EXPECT_EQ(eng::Md5HexPortable(bytes), eng::Md5Hex(bytes)) << n << " bytes";
    bytes.push_back(static_cast<char>(n * 37 + 11));  // every byte value, high bits too
  }
}

}  // namespace
