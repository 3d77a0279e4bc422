// Serving the web page: tumbleton-site through real HTTP on loopback (paths kept inside the
// folder, content types, validators, gzip, isolation fields), and the cross-origin answers
// of tumbleton-server and tumbleton-social for listed origins only.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "server/http_client.h"
#include "server/http_server.h"
#include "server/server_process.h"
#include "server/site/site_files.h"
#include "support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

// Status stays 0 when no usable HTTP/1.1 reply came back, so a test can tell silence from any real
// answer.
struct Raw {
  int status = 0;
  std::map<std::string, std::string> fields;  // lower-case names
  std::string body;
  bool Has(const std::string& name) const { return fields.count(name) > 0; }
  // An absent field and an empty one both read as "". Use Has where the difference matters.
  std::string Field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? "" : it->second;
  }
};

// One request over a fresh connection, with the given extra header lines.
Raw Request(uint16_t port, const std::string& method, const std::string& target,
            const std::vector<std::string>& headers = {}) {
  // The target goes in exactly as given, so "/../secret" reaches the server without a client
  // library tidying it first. "Connection: close" asks the server to end the connection after this
  // one answer. The body is later taken as everything after the blank line, with no look at
  // Content-Length.
  std::string text =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& h : headers) text += h + "\r\n";
  std::string out = tt_test::RawExchange(port, text + "\r\n");
  Raw r;
  size_t end = out.find("\r\n\r\n");
  // A reply without the HTTP/1.1 prefix or the blank line that ends the header gives back the
  // empty Raw, with status 0.
  if (out.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return r;
  // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
  r.status = std::stoi(out.substr(9, 3));
  size_t line = out.find("\r\n") + 2;
  // `end` is where the last field's own CRLF begins. For that field `next` equals `end`, `line`
  // becomes end + 2 and the loop stops before the body.
  while (line < end) {
    size_t next = out.find("\r\n", line);
    std::string l = out.substr(line, next - line);
    size_t colon = l.find(':');
    std::string name = l.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = l.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // A field sent twice keeps its last value.
    r.fields[name] = value;
    line = next + 2;
  }
  r.body = out.substr(end + 4);
  return r;
}

// Unpacks a whole gzip stream in memory. Input that is damaged or cut short gives "", so a
// comparison with the expected bytes fails instead of passing on a part.
std::string Gunzip(const std::string& in) {
  z_stream z{};
  // 15 is zlib's largest window. Adding 16 makes inflate expect a gzip header and trailer instead
  // of the zlib ones.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "";
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  // inflate returns Z_OK while it makes progress. The end of the stream, bad data, or input that
  // runs out early (Z_BUF_ERROR) each end the loop.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the room left in the buffer, so the difference is what this round produced. The
    // last round usually fills just part of it.
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "";
}

// Replaces a file that is already there. The stream is a temporary, so it is flushed and closed
// before Write returns and a running server can read the full content.
void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(WebOrigin, OnlyPlainOriginsAreAccepted) {
  // An accepted origin is a scheme, a lower-case host and an optional port, with nothing after it.
  // Even a single trailing slash is refused. 99999 fails because ports end at 65535, and the row
  // with CR LF matters because an allowed origin is sent back inside a header field.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:8480", true},
      {"https://example.test", true},
      {"http://localhost", true},
      {"http://[::1]:8480", true},
      {"*", false},
      {"null", false},
      {"http://127.0.0.1:8480/", false},
      {"http://127.0.0.1:8480/page", false},
      {"ftp://127.0.0.1", false},
      {"http://", false},
      {"http://:8480", false},
      {"http://host:", false},
      {"http://host:99999", false},
      {"http://host:80x", false},
      {"http://Host", false},
      {"http://a b", false},
      {"http://[::1", false},
      {"http://user@host", false},
      {"127.0.0.1:8480", false},
      {"http://host\r\nX: y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tts::IsOrigin(c.text), c.ok) << c.text;
}

TEST(WebSite, TargetsResolveInsideTheFolderOnly) {
  // Escapes count as what they decode to: "/%2e%2e/secret" is "/../secret" and gets the same 400.
  // Empty segments collapse, so "//sub//a.js" becomes "sub/a.js", and a trailing slash adds
  // index.html. A dot-file answers 404, as if it did not exist, while a malformed target answers
  // 400.
  struct Case {
    const char* target;
    const char* path;  // nullptr: refused with `status`
    int status;
  } cases[] = {
      {"/", "index.html", 200},
      {"/index.html?server=http://x/", "index.html", 200},
      {"/tumbleton.wasm", "tumbleton.wasm", 200},
      {"/sub/", "sub/index.html", 200},
      {"//sub//a.js", "sub/a.js", 200},
      {"/a%20b.png", "a b.png", 200},
      {"/..", nullptr, 400},
      {"/../secret", nullptr, 400},
      {"/sub/../../secret", nullptr, 400},
      {"/%2e%2e/secret", nullptr, 400},
      {"/sub%2f..%2f..%2fsecret", nullptr, 400},
      {"/./index.html", nullptr, 400},
      {"/.git/config", nullptr, 404},
      {"/a%00.html", nullptr, 400},
      {"/a\\..\\b", nullptr, 400},
      {"/bad%2", nullptr, 400},
      {"/bad%zz", nullptr, 400},
      {"secret", nullptr, 400},
      {"http://127.0.0.1/secret", nullptr, 400},
      {"", nullptr, 400},
  };
  for (const auto& c : cases) {
    int status = 0;
    auto path = tts::site::TargetPath(c.target, &status);
    // For an accepted target just the path is compared. The 200 in those rows is there for the
    // reader.
    if (c.path) {
      ASSERT_TRUE(path) << c.target;
      EXPECT_EQ(*path, c.path) << c.target;
    } else {
      EXPECT_FALSE(path) << c.target << " -> " << path.value_or("");
      EXPECT_EQ(status, c.status) << c.target;
    }
  }
}

TEST(WebSite, GzipFollowsAcceptEncoding) {
  // A weight of zero in any spelling means refused, while 0.001 still means accepted. Names match
  // whole, so "x-gzip" is not gzip, and in "*;q=0, gzip" the named coding wins over the wildcard.
  struct Case {
    const char* field;
    bool gzip;
  } cases[] = {
      {"gzip, deflate, br, zstd", true},
      {"gzip", true},
      {"br;q=1.0, gzip;q=0.8", true},
      {"*", true},
      {"", false},
      {"identity", false},
      {"gzip;q=0", false},
      {"gzip;q=0.000", false},
      {"gzip;q=0.001", true},
      {"deflate, br", false},
      {"x-gzip", false},
      {"*;q=0, gzip", true},
  };
  for (const auto& c : cases) EXPECT_EQ(tts::site::AcceptsGzip(c.field), c.gzip) << c.field;
}

// Runs a real site server over a small folder made for each test. The folder `site` is the root,
// and the file `secret` lies beside it, outside what may be served.
class SiteServer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(dir_.Path()) / "site";
    Write(root_ / "index.html", "<!doctype html><title>t</title>" + std::string(2000, ' '));
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string wasm = "\0asm\1\0\0\0";
    // Half random, half repeated: compresses, but not to nothing.
    for (int i = 0; i < 100000; ++i) wasm.push_back(static_cast<char>(i % 2 ? rng() : 'a'));
    wasm_ = wasm;
    Write(root_ / "tumbleton.wasm", wasm_);
    Write(root_ / "tumbleton.js", "var Module = {};" + std::string(3000, ';'));
    Write(root_ / "tumbleton.data", std::string(5000, 'd'));
    // The PNG signature is followed by 3000 equal bytes that would shrink well. If the icon is
    // sent unpacked, that is due to its type and not to its content.
    Write(root_ / "icon.png", std::string("\x89PNG\r\n\x1a\n") + std::string(3000, 'p'));
    Write(root_ / "sub/index.html", "sub");
    Write(root_ / ".hidden", "hidden");
    Write(fs::path(dir_.Path()) / "secret", "secret");
    // Both `up` and `leak.txt` sit inside the root but lead out of it, to be refused after the
    // links are resolved. `alias.js` is a link that stays inside and must still be served.
    fs::create_directory_symlink(dir_.Path(), root_ / "up");
    fs::create_symlink(fs::path(dir_.Path()) / "secret", root_ / "leak.txt");
    fs::create_symlink(root_ / "tumbleton.js", root_ / "alias.js");
    server_ = std::make_unique<tt_test::ServerProcess>(
        fs::path(dir_.Path()), std::vector<std::string>{"--root", root_.string()});
    // A fatal failure in SetUp makes gtest skip the test body, so no test talks to a server that
    // did not start.
    ASSERT_TRUE(server_->Started()) << server_->Log();
  }
  uint16_t Port() const { return server_->Port(); }
  // Members are destroyed in reverse order, so server_ goes before the folder it serves from. Keep
  // dir_ declared ahead of it.
  tt::TempDir dir_;
  fs::path root_;
  std::string wasm_;
  std::unique_ptr<tt_test::ServerProcess> server_;
};

TEST_F(SiteServer, ServesFilesWithTypesAndIsolationFields) {
  // "/sub/" serves its index but "/sub" is a 404, so a folder needs its slash. Targets that climb
  // out by name get 400, and links that lead out get 403.
  struct Case {
    const char* target;
    int status;
    const char* type;  // "" when not checked
    const char* body;  // nullptr: not checked
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", nullptr},
      {"/index.html?server=http%3A%2F%2F127.0.0.1%3A8470%2F", 200, "text/html; charset=utf-8",
       nullptr},
      {"/tumbleton.wasm", 200, "application/wasm", nullptr},
      {"/tumbleton.js", 200, "text/javascript; charset=utf-8", nullptr},
      {"/tumbleton.data", 200, "application/octet-stream", nullptr},
      {"/icon.png", 200, "image/png", nullptr},
      {"/sub/", 200, "text/html; charset=utf-8", "sub"},
      {"/alias.js", 200, "text/javascript; charset=utf-8", nullptr},
      {"/missing.js", 404, "", nullptr},
      {"/sub", 404, "", nullptr},
      {"/.hidden", 404, "", nullptr},
      {"/../secret", 400, "", nullptr},
      {"/%2e%2e/secret", 400, "", nullptr},
      {"/up/secret", 403, "", nullptr},
      {"/leak.txt", 403, "", nullptr},
  };
  for (const auto& c : cases) {
    Raw r = Request(Port(), "GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    if (*c.type) {
      EXPECT_EQ(r.Field("content-type"), c.type) << c.target;
    }
    if (c.body) {
      EXPECT_EQ(r.body, c.body) << c.target;
    }
    // The word is both the content of the outside file and part of several targets, so this also
    // fails if an error page repeats the target.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
    // Checked on error answers too. Browsers isolate a page, and so allow it SharedArrayBuffer,
    // when it comes with both of these fields.
    EXPECT_EQ(r.Field("cross-origin-opener-policy"), "same-origin") << c.target;
    EXPECT_EQ(r.Field("cross-origin-embedder-policy"), "require-corp") << c.target;
    if (c.status == 200) {
      EXPECT_EQ(r.Field("cache-control"), "no-cache") << c.target;
    }
  }
  EXPECT_EQ(Request(Port(), "GET", "/tumbleton.wasm").body, wasm_);
  EXPECT_EQ(Request(Port(), "POST", "/index.html").status, 405);
}

TEST_F(SiteServer, GzipsCompressibleFilesForClientsThatAcceptIt) {
  Raw plain = Request(Port(), "GET", "/tumbleton.wasm");
  Raw zipped = Request(Port(), "GET", "/tumbleton.wasm", {"Accept-Encoding: gzip, br"});
  ASSERT_EQ(zipped.status, 200);
  EXPECT_FALSE(plain.Has("content-encoding"));
  EXPECT_EQ(zipped.Field("content-encoding"), "gzip");
  // Vary tells caches that the answer depends on this request field, so a zipped copy is not
  // handed to a client that did not ask for one.
  EXPECT_EQ(zipped.Field("vary"), "Accept-Encoding");
  EXPECT_LT(zipped.body.size(), wasm_.size());
  EXPECT_EQ(Gunzip(zipped.body), wasm_);
  // Two encodings, two validators.
  EXPECT_NE(plain.Field("etag"), zipped.Field("etag"));
  // Already compressed formats go as they are.
  EXPECT_FALSE(
      Request(Port(), "GET", "/icon.png", {"Accept-Encoding: gzip"}).Has("content-encoding"));
}

TEST_F(SiteServer, AnswersNotModifiedAndNoticesAChangedFile) {
  Raw first = Request(Port(), "GET", "/tumbleton.js");
  // The validator is treated as opaque text: it is sent back exactly as it came, quotes included.
  std::string tag = first.Field("etag");
  ASSERT_FALSE(tag.empty());
  Raw again = Request(Port(), "GET", "/tumbleton.js", {"If-None-Match: " + tag});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  // A rebuild writes the file again: new bytes, new validator.
  Write(root_ / "tumbleton.js", "var Module = {rebuilt: true};");
  // The same server process is still running, so an answer kept from the first request would show
  // up here. The file went from 3016 bytes to 29.
  Raw changed = Request(Port(), "GET", "/tumbleton.js", {"If-None-Match: " + tag});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "var Module = {rebuilt: true};");
  EXPECT_NE(changed.Field("etag"), tag);
}

TEST(SiteServerFlags, RefusesAMissingFolder) {
  tt::TempDir dir;
  // Nothing creates this path, so the server has to refuse at start with exit code 2 and not run
  // with an empty site.
  auto r = tt_test::RunServer(dir.Path(), {"--root", dir.File("nothing")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("not a readable folder"), std::string::npos) << r.output;
  r = tt_test::RunServer(dir.Path(), {});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("--root"), std::string::npos) << r.output;
}

// The game server and the social stand-in share the cross-origin code; both are run.
struct Service {
  // Used as the suffix of the test's name, so it may hold just letters, digits and underscores.
  const char* name;
  const char* exe;
  const char* path;  // an answer every client may read
};
// The game server is listed twice to cover two of its routes. The social path need not exist: the
// tests ask for some HTTP answer and look at its fields, so an error status serves as well.
const Service kServices[] = {
    {"game", TT_GAME_SERVER_EXE, "/server.txt"},
    {"game_prepared", TT_GAME_SERVER_EXE, "/rank.txt"},
    {"social", TT_SOCIAL_EXE, "/nothing-here"},
};

class CrossOrigin : public ::testing::TestWithParam<Service> {
 protected:
  // Each call takes a new database file, db-1.sqlite and then db-2.sqlite, so servers started in
  // one test share no data. ASSERT cannot be used in a function that returns a value, which is why
  // callers assert Started() again.
  std::unique_ptr<tt_test::ServerProcess> Start(std::vector<std::string> flags) {
    flags.insert(flags.end(), {"--db", dir_.File("db-" + std::to_string(++n_) + ".sqlite")});
    auto s = std::make_unique<tt_test::ServerProcess>(fs::path(dir_.Path()), flags,
                                                      std::vector<std::string>{}, GetParam().exe);
    EXPECT_TRUE(s->Started()) << s->Log();
    return s;
  }
  tt::TempDir dir_;
  int n_ = 0;
};

TEST_P(CrossOrigin, ListedOriginsOnly) {
  auto server =
      Start({"--allow-origin", "http://127.0.0.1:8480", "--allow-origin=http://localhost:8480"});
  ASSERT_TRUE(server->Started());
  const std::string path = GetParam().path;
  // Origins are compared as whole text: another port or a trailing slash makes a different one. A
  // preflight from an unlisted origin gets the 405 of an unsupported method, while a GET is
  // answered as usual but without the allow field.
  struct Case {
    const char* method;
    const char* origin;  // "" sends none
    int status;          // 0: whatever the route answers
    bool allowed;
  } cases[] = {
      {"OPTIONS", "http://127.0.0.1:8480", 204, true},
      {"OPTIONS", "http://localhost:8480", 204, true},
      {"OPTIONS", "http://127.0.0.1:8481", 405, false},
      {"OPTIONS", "http://evil.test", 405, false},
      {"OPTIONS", "null", 405, false},
      {"OPTIONS", "", 405, false},
      {"GET", "http://127.0.0.1:8480", 0, true},
      {"GET", "http://localhost:8480", 0, true},
      {"GET", "http://127.0.0.1:8480/", 0, false},
      {"GET", "http://evil.test", 0, false},
      {"GET", "", 0, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> headers;
    if (*c.origin) headers.push_back(std::string("Origin: ") + c.origin);
    if (std::string(c.method) == "OPTIONS")
      headers.insert(headers.end(), {"Access-Control-Request-Method: GET",
                                     "Access-Control-Request-Headers: authorization"});
    Raw r = Request(server->Port(), c.method, path, headers);
    std::string what = std::string(c.method) + " from '" + c.origin + "'";
    // Status 0 from Request means no HTTP reply at all. In the table, 0 means that the route's own
    // status is not compared.
    ASSERT_NE(r.status, 0) << what;
    if (c.status) {
      EXPECT_EQ(r.status, c.status) << what;
    }
    // The allowed origin comes back word for word, not as "*". For the others Field gives "", the
    // same as an absent field.
    EXPECT_EQ(r.Field("access-control-allow-origin"), c.allowed ? c.origin : "") << what;
    // Expected on refused origins as well, because a cache could otherwise hand their answer to a
    // listed one.
    EXPECT_EQ(r.Field("vary"), "Origin") << what;
    if (c.allowed && c.status == 204) {
      EXPECT_NE(r.Field("access-control-allow-methods").find("GET"), std::string::npos);
      EXPECT_NE(r.Field("access-control-allow-headers").find("Authorization"), std::string::npos);
      EXPECT_TRUE(r.body.empty());
    }
    if (c.allowed && c.status == 0) {
      // Without this field a browser hides ETag from scripts of another origin.
      EXPECT_EQ(r.Field("access-control-expose-headers"), "ETag") << what;
    }
  }
}

TEST_P(CrossOrigin, NoOriginListedSendsNoCrossOriginField) {
  auto server = Start({});
  ASSERT_TRUE(server->Started());
  Raw get = Request(server->Port(), "GET", GetParam().path, {"Origin: http://127.0.0.1:8480"});
  Raw preflight = Request(server->Port(), "OPTIONS", GetParam().path,
                          {"Origin: http://127.0.0.1:8480", "Access-Control-Request-Method: GET"});
  EXPECT_EQ(preflight.status, 405);
  for (const Raw* r : {&get, &preflight}) {
    EXPECT_NE(r->status, 0);
    for (const auto& [name, value] : r->fields) {
      // rfind with position 0 returns 0 just when the name starts with the prefix, so any
      // access-control field fails here.
      EXPECT_NE(name.rfind("access-control-", 0), 0u) << name;
      // With no origin listed the answer does not depend on Origin, so caches need no hint.
      EXPECT_NE(name, "vary");
    }
  }
}

TEST_P(CrossOrigin, ABadOriginFlagIsRefused) {
  // A bad value stops the server at start with exit code 2 and a message that names the flag, so a
  // mistyped origin cannot go unnoticed.
  for (const char* bad : {"*", "http://127.0.0.1:8480/", "127.0.0.1:8480"}) {
    tt_test::ServerProcess s(fs::path(dir_.Path()),
                             {"--allow-origin", bad, "--db", dir_.File("x.db")}, {},
                             GetParam().exe);
    EXPECT_FALSE(s.Started()) << bad;
    EXPECT_EQ(s.Stop(), 2) << bad;
    EXPECT_NE(s.Log().find("--allow-origin"), std::string::npos) << s.Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Services, CrossOrigin, ::testing::ValuesIn(kServices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
