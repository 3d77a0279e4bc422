/*
 * Runs the HTTP client against a server on the local machine and checks what callers see: status,
 * text, error wording and the frame in which a request becomes done. Most tests start a request
 * and then run frames, through FramesUntil when timing is free or one by one when the exact frame
 * matters. Coroutine tests take the same path through co_await, including tasks dropped in
 * mid-transfer. Others cover the offline and waiting modes, POST bodies, multipart building and
 * the response size limit. Where a test has both, the server is declared before the engine, so the
 * engine and its transfers go away first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/net/http.h"
#include "support/local_http_server.h"

namespace {

using namespace std::chrono_literals;

// Runs real frames until `done` holds; false if it still does not after `limit` of wall
// time (a guard against a hang, not a speed check).
bool FramesUntil(eng::Engine& engine, const std::function<bool()>& done,
                 std::chrono::seconds limit = 20s) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the first frame, so one that already holds runs no frame at
  // all.
  while (!done()) {
    // The limit is looked at between frames; it can't interrupt a Frame call that blocks.
    if (std::chrono::steady_clock::now() > end) return false;
    // Each pass adds 1/60 s of engine time but sleeps for about 1 ms, so engine time and wall time
    // differ here. The sleep keeps the loop from spinning while the server answers.
    engine.Frame(1.0 / 60);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Answers with the target it was asked for; "/slow..." waits 10 s, "/status/N" answers N.
tt::HttpReply Echo(const tt::HttpRequestSeen& r) {
  // The three values are status, body and delay. Tests that want a timeout use 0.3 s or less with
  // this path, so the late answer can't arrive first.
  if (r.target.starts_with("/slow")) return {200, "late", 10s};
  if (r.target.starts_with("/status/")) {
    // Skips the eight characters of "/status/", so "/status/404" gives 404. What follows must
    // start with a number, or stoi throws.
    int status = std::stoi(r.target.substr(8));
    return {status, "body of " + std::to_string(status)};
  }
  return {200, r.target};
}

TEST(Http, FiftyRequestsInFlightAllComplete) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    return tt::HttpReply{200, r.target, 100ms};  // all are open at the same time
  });
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  // The handles are kept because dropping one gives up its request, as the offline test shows with
  // b.
  std::vector<std::shared_ptr<eng::HttpRequest>> requests;
  for (int i = 0; i < 50; i++)
    requests.push_back(http.Get(server.BaseUrl() + "item?i=" + std::to_string(i)));
  // Requests count as in flight from Get on, before any frame has run.
  EXPECT_EQ(http.InFlight(), 50u);
  ASSERT_TRUE(FramesUntil(engine, [&] { return http.InFlight() == 0; }));
  for (int i = 0; i < 50; i++) {
    const auto& r = *requests[i];
    EXPECT_TRUE(r.Done());
    EXPECT_FALSE(r.HasError()) << r.Error();
    EXPECT_EQ(r.Status(), 200);
    // The number in the query ties an answer to its own request, so answers swapped between
    // transfers would show. The base URL ends in a slash, hence "/item" here for "item" above.
    EXPECT_EQ(r.Text(), "/item?i=" + std::to_string(i));
  }
  EXPECT_EQ(server.RequestCount(), 50u);
}

// One request and what it must end with. The same error_start decides two checks: whether there is
// an error at all, and how its text begins.
struct ErrorCase {
  const char* name;
  std::string path;  // on the local server; empty: a port that refuses connections
  double timeout_seconds;
  std::string error_start;  // the error text starts with this ("" : no error)
  // 0 when no HTTP answer came, as with a refused connection or a timeout.
  long status;
  std::string text;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class HttpOutcome : public testing::TestWithParam<ErrorCase> {};

TEST_P(HttpOutcome, ErrorTextSaysWhy) {
  const ErrorCase& c = GetParam();
  tt::LocalHttpServer server(Echo);
  tt::RefusingPort refusing;
  eng::Engine engine;
  std::string url = c.path.empty() ? refusing.BaseUrl() + "x" : server.BaseUrl() + c.path;
  // A full URL replaces the one just built, so a path meant for the local server must not begin
  // with "http".
  if (c.path.starts_with("http")) url = c.path;
  auto r = eng::HttpClient::Of(engine).Get(url, c.timeout_seconds);
  ASSERT_TRUE(FramesUntil(engine, [&] { return r->Done(); }));
  // This is the check that counts for the good cases: with an empty error_start, the prefix test
  // below holds for any text.
  EXPECT_EQ(r->HasError(), !c.error_start.empty()) << r->Error();
  EXPECT_TRUE(r->Error().starts_with(c.error_start)) << r->Error();
  EXPECT_EQ(r->Status(), c.status);
  EXPECT_EQ(r->Text(), c.text);
  // A finished request leaves the in-flight count even though r still holds it.
  EXPECT_EQ(eng::HttpClient::Of(engine).InFlight(), 0u);
}

// An HTTP error status keeps its status and body beside the error text, while a failed transfer
// has status 0 and no text. 204 is a success with an empty body, but a 302 with nowhere to go is
// an error. Port 99999 is above the highest port, 65535, so that URL fails as malformed.
INSTANTIATE_TEST_SUITE_P(
    Http, HttpOutcome,
    testing::Values(
        ErrorCase{"ok", "hello?a=1", 15, "", 200, "/hello?a=1"},
        ErrorCase{"no_content_is_fine", "status/204", 15, "", 204, ""},
        ErrorCase{"refused", "", 15, "connection refused (curl 7: ", 0, ""},
        ErrorCase{"timed_out", "slow", 0.3, "timed out after 0.3 s", 0, ""},
        ErrorCase{"status_500", "status/500", 15, "HTTP status 500", 500, "body of 500"},
        ErrorCase{"status_404", "status/404", 15, "HTTP status 404", 404, "body of 404"},
        ErrorCase{"redirect_without_location", "status/302", 15, "HTTP status 302", 302,
                  "body of 302"},
        ErrorCase{"bad_url", "http://127.0.0.1:99999/", 15,
                  "URL using bad/illegal format or missing URL (curl 3", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above compares only the beginnings of errors; here the whole text must match, so
// nothing may follow the seconds or the status. The two requests share a client, and one timing
// out must not disturb the other.
TEST(Http, ErrorTextsAreExact) {
  tt::LocalHttpServer server(Echo);
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  auto slow = http.Get(server.BaseUrl() + "slow", 0.25);
  auto fail = http.Get(server.BaseUrl() + "status/500");
  ASSERT_TRUE(FramesUntil(engine, [&] { return slow->Done() && fail->Done(); }));
  EXPECT_EQ(slow->Error(), "timed out after 0.25 s");
  EXPECT_EQ(fail->Error(), "HTTP status 500");
}

// The server sees the target byte for byte: no re-escaping, no case change of escapes,
// no removal of dot segments.
TEST(Http, UrlIsSentAsGiven) {
  tt::LocalHttpServer server(Echo);
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  // Between them the targets hold escaped JSON, dot segments, a lower-case escape (%2f), a plus
  // and a tilde, an empty parameter between two ampersands, and escaped slashes inside a path.
  const std::vector<std::string> targets = {
      "/json/save?j=%7B%22k%22%3A1%2C%22n%22%3A%22a%20b%22%7D",
      "/a/./b/../c?x=a+b%2fc~&y=%E4%B8%AD",
      "/friend/show?j=%5B%5D&&empty=",
      "/path%2Fwith%2Fescapes/picture?type=small",
  };
  std::vector<std::shared_ptr<eng::HttpRequest>> requests;
  // The leading slash is cut because the base URL already ends in one; otherwise the server would
  // see two.
  for (const auto& t : targets) requests.push_back(http.Get(server.BaseUrl() + t.substr(1)));
  ASSERT_TRUE(FramesUntil(engine, [&] { return http.InFlight() == 0; }));
  for (size_t i = 0; i < targets.size(); i++) {
    EXPECT_FALSE(requests[i]->HasError()) << requests[i]->Error();
    EXPECT_EQ(requests[i]->Text(), targets[i]);
  }
  // The requests run side by side and may arrive in any order, so both lists are sorted before
  // they are compared.
  auto seen = server.Targets();
  std::sort(seen.begin(), seen.end());
  auto want = targets;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);
}

// Carries no behaviour; it exists so that a task can have an owner whose removal ends it.
struct Owner : eng::ComponentOf<Owner, eng::Behaviour> {
  static constexpr const char* kKind = "HttpOwner";
};

// Named coroutine functions: a lambda coroutine would lose its captures.
eng::Task FetchTwice(std::string base, std::vector<std::string>* got) {
  // base is a by-value parameter, so it lives in the coroutine's own frame. The string passed in
  // by the test is a temporary that is gone when the second request is built.
  auto first = co_await eng::HttpGet(base + "first");
  got->push_back(first->HasError() ? "error " + first->Error() : first->Text());
  auto second = co_await eng::HttpGet(base + "status/500");
  got->push_back(second->HasError() ? "error " + second->Error() : second->Text());
}

TEST(Http, TaskAwaitsAcrossFrames) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    auto reply = Echo(r);
    // Replaces whatever delay Echo chose, so both of the task's requests take at least 200 ms.
    reply.delay = 200ms;  // several frames pass before the answer
    return reply;
  });
  eng::Engine engine;
  auto* owner = engine.GetScene().NewObject("o")->Add<Owner>();
  std::vector<std::string> got;
  engine.StartTask(FetchTwice(server.BaseUrl(), &got), owner);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(engine.Tasks().Count(), 1u);
  engine.Frame(1.0 / 60);  // the loop goes on while the request waits
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(eng::HttpClient::Of(engine).InFlight(), 1u);
  uint64_t start = engine.FrameCount();
  ASSERT_TRUE(FramesUntil(engine, [&] { return engine.Tasks().Count() == 0; }));
  // A loose lower bound: two answers of 200 ms each leave room for many frames of about 1 ms. It
  // fails if a frame blocks until the answer is there.
  EXPECT_GT(engine.FrameCount() - start, 2u);
  // A status of 500 still resumes the task, which finds the error in the request it gets back.
  EXPECT_EQ(got, (std::vector<std::string>{"/first", "error HTTP status 500"}));
}

// Writes to got only after the wait, so an unchanged string proves that the task was not resumed.
eng::Task FetchInto(std::string url, std::string* got) {
  auto r = co_await eng::HttpGet(url);
  *got = r->HasError() ? r->Error() : r->Text();
}

// A task that goes away mid-transfer (its owner destroyed, the scheduler cleared, or the
// whole engine gone) takes its transfer with it; the sanitizers see no stray handle.
struct DropCase {
  const char* name;
  // Takes the owning pointer by reference so that a case can destroy the engine itself, not just
  // something inside it.
  std::function<void(std::unique_ptr<eng::Engine>&, eng::Object*)> drop;
};

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class HttpTaskDropped : public testing::TestWithParam<DropCase> {};

TEST_P(HttpTaskDropped, LeavesNoTransfer) {
  tt::LocalHttpServer server(Echo);
  auto engine = std::make_unique<eng::Engine>();
  eng::Object* o = engine->GetScene().NewObject("o");
  std::string got = "untouched";
  engine->StartTask(FetchInto(server.BaseUrl() + "slow", &got), o->Add<Owner>());
  auto& http = eng::HttpClient::Of(*engine);
  // Waits until the server has seen the request, so the drop hits a transfer that is really under
  // way and not one still connecting.
  ASSERT_TRUE(FramesUntil(*engine, [&] { return server.RequestCount() == 1; }));
  EXPECT_EQ(http.InFlight(), 1u);
  GetParam().drop(engine, o);
  // http refers to a client that belongs to the engine. After the engine_destroyed case that
  // reference dangles, so it may be used only in here.
  if (engine) {
    EXPECT_EQ(engine->Tasks().Count(), 0u);
    EXPECT_EQ(http.InFlight(), 0u);
    // One more frame gives a leftover callback the chance to resume the task before got is
    // checked.
    engine->Frame(1.0 / 60);
  }
  EXPECT_EQ(got, "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Http, HttpTaskDropped,
    testing::Values(DropCase{"owner_destroyed",
                             [](std::unique_ptr<eng::Engine>& e, eng::Object* o) {
                               // Destroy is followed by a frame before the counts are checked,
                               // while Clear in the next case has to empty them at once.
                               e->GetScene().Destroy(o);
                               e->Frame(1.0 / 60);
                             }},
                    DropCase{"tasks_cleared", [](std::unique_ptr<eng::Engine>& e,
                                                 eng::Object*) { e->Tasks().Clear(); }},
                    DropCase{"engine_destroyed",
                             [](std::unique_ptr<eng::Engine>& e, eng::Object*) { e.reset(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Http, RequestHeldPastItsEngineIsCancelled) {
  tt::LocalHttpServer server(Echo);
  std::shared_ptr<eng::HttpRequest> r;
  {
    // The engine ends with this inner scope while r still holds the request. The request must then
    // read as done, with an error, or its holder would wait for an answer that can't come.
    eng::Engine engine;
    r = eng::HttpClient::Of(engine).Get(server.BaseUrl() + "slow");
    ASSERT_TRUE(FramesUntil(engine, [&] { return server.RequestCount() == 1; }));
  }
  EXPECT_TRUE(r->Done());
  EXPECT_EQ(r->Error(), "cancelled: the HTTP client closed");
  r.reset();  // no client to call back
}

TEST(Http, OneClientPerEngine) {
  auto first = std::make_unique<eng::Engine>();
  // Of makes the client on first use and gives back the same one afterwards; Service finds that
  // same object.
  eng::HttpClient* a = &eng::HttpClient::Of(*first);
  EXPECT_EQ(&eng::HttpClient::Of(*first), a);
  EXPECT_EQ(first->Service<eng::HttpClient>(), a);
  first->Frame(1.0 / 60);  // polls with nothing in flight
  first.reset();
  // A new engine, possibly at the same address, gets its own client.
  eng::Engine second;
  // Not compared with a: that pointer dangles since the reset, and the new client could land at
  // the same address.
  eng::HttpClient& b = eng::HttpClient::Of(second);
  EXPECT_EQ(second.Service<eng::HttpClient>(), &b);
  second.Frame(1.0 / 60);
}

// Offline, nothing reaches the server and every request fails in the next frame, never
// earlier and never later, so a run that depends on the outcome plays the same each time.
TEST(Http, OfflineFailsInTheNextFrameAndSendsNothing) {
  tt::LocalHttpServer server(Echo);
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  http.SetOffline("a test");
  // The server is up and the URL is good, so a request sent in spite of the offline setting would
  // be counted below.
  auto a = http.Get(server.BaseUrl() + "a");
  auto b = http.Get(server.BaseUrl() + "b");
  // Get hands back an unfinished request, as it does online, so callers need no separate path for
  // a failure inside the call.
  EXPECT_FALSE(a->Done());
  EXPECT_EQ(http.InFlight(), 2u);
  b.reset();  // a request dropped before its frame is simply gone
  engine.Frame(1.0 / 60);
  EXPECT_TRUE(a->Done());
  EXPECT_EQ(a->Error(), "offline: a test");
  EXPECT_EQ(a->Status(), 0);
  EXPECT_EQ(http.InFlight(), 0u);
  // Gives a stray connection time to reach the server before its requests are counted.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.RequestCount(), 0u);
}

struct WaitCase {
  const char* name;
  std::string path;  // on the local server; empty: a port that refuses connections
  double timeout_seconds;
  std::string error;  // "" : none
  std::string text;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class HttpWaits : public testing::TestWithParam<WaitCase> {};

// Both paths begin with "/late", so each answer takes 300 ms; the digits only keep the two URLs
// apart.
eng::Task FetchLateTwice(std::string base, std::vector<std::string>* got) {
  for (const char* path : {"late?1", "late?2"}) {
    auto r = co_await eng::HttpGet(base + path);
    got->push_back(r->Text());
  }
}

// A client that waits for answers has every request sent before a frame Done in that
// frame, whatever the outcome and however late the server gives it.
TEST_P(HttpWaits, EveryAnswerIsInTheNextFrame) {
  const WaitCase& c = GetParam();
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    if (r.target.starts_with("/late")) return tt::HttpReply{200, "late", 300ms};
    if (r.target.starts_with("/slow")) return tt::HttpReply{200, "never", 10s};
    if (r.target.starts_with("/gone")) return tt::HttpReply{404, "not here"};
    return tt::HttpReply{200, r.target};
  });
  tt::RefusingPort refusing;
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  // In this mode Frame blocks until the open requests have ended. In the timed_out case the first
  // frame lasts about 0.4 s: b is answered after 0.3 s, then a reaches its own timeout.
  http.SetWaitForAnswers(true);
  std::string url = c.path.empty() ? refusing.BaseUrl() + "x" : server.BaseUrl() + c.path;
  auto a = http.Get(url, c.timeout_seconds);
  // b is slow in every case, so a frame that returned as soon as a was done would fail here.
  auto b = http.Get(server.BaseUrl() + "late?b", 15);
  EXPECT_FALSE(a->Done());
  engine.Frame(1.0 / 60);
  for (const auto& r : {a, b}) ASSERT_TRUE(r->Done()) << r->Url();
  EXPECT_EQ(a->Error(), c.error);
  EXPECT_EQ(a->Text(), c.text);
  EXPECT_EQ(b->Text(), "late");
  EXPECT_EQ(http.InFlight(), 0u);
  // A task's second request goes out when the frame resumes it, after that frame's poll:
  // the next frame's poll has its answer.
  std::vector<std::string> got;
  // StartTask runs the coroutine up to its first co_await, so late?1 is already sent when the next
  // frame polls.
  engine.StartTask(FetchLateTwice(server.BaseUrl(), &got), nullptr);
  engine.Frame(1.0 / 60);
  EXPECT_EQ(got, (std::vector<std::string>{"late"}));
  engine.Frame(1.0 / 60);
  EXPECT_EQ(got, (std::vector<std::string>{"late", "late"}));
}

INSTANTIATE_TEST_SUITE_P(
    Http, HttpWaits,
    testing::Values(WaitCase{"ok", "hello", 15, "", "/hello"},
                    WaitCase{"late", "late", 15, "", "late"},
                    WaitCase{"status", "gone", 15, "HTTP status 404", "not here"},
                    WaitCase{"timed_out", "slow", 0.4, "timed out after 0.4 s", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Compared by prefix, unlike the cases above, because curl's own wording follows the opening.
TEST(Http, RefusedWhileWaitingIsInTheNextFrame) {
  tt::RefusingPort refusing;
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  http.SetWaitForAnswers(true);
  auto r = http.Get(refusing.BaseUrl() + "x");
  engine.Frame(1.0 / 60);
  ASSERT_TRUE(r->Done());
  EXPECT_TRUE(r->Error().starts_with("connection refused (curl 7: ")) << r->Error();
}

// A POST carries its body byte for byte (NUL and high bytes included), its content type
// and extra headers; GETs can carry headers too.
TEST(Http, PostSendsBodyAndHeaders) {
  // Declared before the server, whose handler writes to it through a reference, so it outlives the
  // server.
  std::vector<tt::HttpRequestSeen> seen;
  tt::LocalHttpServer server([&seen](const tt::HttpRequestSeen& r) {
    seen.push_back(r);
    return tt::HttpReply{200, r.method + " " + std::to_string(r.body.size())};
  });
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  // The length is given because the text holds a NUL: a, NUL, b, 0xff, CR, LF and c make 7 bytes.
  // Without it the string would end after the a.
  std::string body("a\0b\xff\r\nc", 7);
  auto post = http.Post(server.BaseUrl() + "me/photos", body, "application/octet-stream");
  eng::HttpSend get;
  get.url = server.BaseUrl() + "me?fields=name";
  // A header is one whole "Name: value" line. The test server keeps names in lower case, hence the
  // spelling in the lookups below.
  get.headers = {"Authorization: Bearer abc"};
  auto got = http.Send(get);
  ASSERT_TRUE(FramesUntil(engine, [&] { return post->Done() && got->Done(); }));
  EXPECT_FALSE(post->HasError()) << post->Error();
  EXPECT_EQ(post->Text(), "POST 7");
  EXPECT_EQ(got->Text(), "GET 0");
  ASSERT_EQ(seen.size(), 2u);
  // Either request may arrive first, so they are told apart by method and not by position.
  auto& p = seen[0].method == "POST" ? seen[0] : seen[1];
  auto& g = seen[0].method == "POST" ? seen[1] : seen[0];
  EXPECT_EQ(p.body, body);
  EXPECT_EQ(p.headers["content-type"], "application/octet-stream");
  // libcurl can add "Expect: 100-continue" by itself and then hold the body back until the server
  // agrees; no such header may arrive.
  EXPECT_EQ(p.headers.count("expect"), 0u);
  EXPECT_EQ(g.headers["authorization"], "Bearer abc");
}

// A large body (the test server takes up to 1 MiB) goes out while frames keep running, and answers
// come back.
TEST(Http, LargePostDoesNotHoldTheLoop) {
  tt::LocalHttpServer server([](const tt::HttpRequestSeen& r) {
    return tt::HttpReply{200, std::to_string(r.body.size()), 100ms};
  });
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  // 1,000,000 bytes stay below the 1,048,576 that the test server takes.
  std::string body(1000 * 1000, 'x');
  auto start = std::chrono::steady_clock::now();
  auto r = http.Post(server.BaseUrl() + "big", body, "application/octet-stream");
  engine.Frame(1.0 / 60);
  // The answer is held back for 100 ms, so a Post or Frame that waited for it would overrun the 90
  // ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 90ms);  // not waiting for the answer
  ASSERT_TRUE(FramesUntil(engine, [&] { return r->Done(); }));
  EXPECT_FALSE(r->HasError()) << r->Error();
  EXPECT_EQ(r->Text(), std::to_string(body.size()));
}

TEST(Http, PostOfflineFailsInTheNextFrame) {
  tt::LocalHttpServer server(Echo);
  eng::Engine engine;
  auto& http = eng::HttpClient::Of(engine);
  http.SetOffline("a test");
  auto r = http.Post(server.BaseUrl() + "p", "body", "text/plain");
  EXPECT_FALSE(r->Done());
  engine.Frame(1.0 / 60);
  EXPECT_EQ(r->Error(), "offline: a test");
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Splits a multipart body at its boundary into (head, content) pairs.
std::vector<std::pair<std::string, std::string>> SplitMultipart(const eng::MultipartBody& m) {
  // Skips the nine characters of "boundary=" and takes all the rest, so the boundary must be the
  // last thing in the content type.
  std::string boundary = m.content_type.substr(m.content_type.find("boundary=") + 9);
  std::string sep = "--" + boundary;
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = m.body.find(sep);
  EXPECT_EQ(at, 0u);
  // At the top of each round, at is the position of a separator's first dash.
  while (at != std::string::npos) {
    size_t start = at + sep.size();
    // A separator followed by two dashes and a line break closes the body, and nothing may come
    // after it.
    if (m.body.compare(start, 4, "--\r\n") == 0) {
      EXPECT_EQ(start + 4, m.body.size());
      break;
    }
    size_t head_end = m.body.find("\r\n\r\n", start);
    // The line break before a separator belongs to the separator, not to the value. Searching for
    // both together keeps a line break that ends the value itself, as in the "----tumbleton" case.
    size_t next = m.body.find("\r\n" + sep, head_end);
    out.emplace_back(m.body.substr(start + 2, head_end - start - 2),
                     m.body.substr(head_end + 4, next - head_end - 4));
    // Steps over that line break, back to the first dash of the next separator.
    at = next == std::string::npos ? next : next + 2;
  }
  return out;
}

struct MultipartCase {
  const char* name;
  std::vector<eng::MultipartField> fields;
  // Has one entry per field; lines within an entry are joined by CRLF, without the blank line that
  // ends the head.
  std::vector<std::string> heads;  // each part's head lines as sent
};

void PrintTo(const MultipartCase& c, std::ostream* os) {
  *os << c.name;
}

class HttpMultipart : public testing::TestWithParam<MultipartCase> {};

TEST_P(HttpMultipart, PartsComeBackWhole) {
  const MultipartCase& c = GetParam();
  eng::MultipartBody m = eng::BuildMultipart(c.fields);
  ASSERT_TRUE(m.content_type.starts_with("multipart/form-data; boundary=")) << m.content_type;
  auto parts = SplitMultipart(m);
  // Stops the test on a mismatch, because the loop indexes fields and heads by part number.
  ASSERT_EQ(parts.size(), c.fields.size());
  for (size_t i = 0; i < parts.size(); i++) {
    EXPECT_EQ(parts[i].first, c.heads[i]);
    EXPECT_EQ(parts[i].second, c.fields[i].value);
  }
}

// The length is passed because of the NULs: 8 signature bytes, 4 length bytes and the 4 letters
// make 16. It also holds line breaks, so a builder that treats values as text would damage it.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// In names a quote becomes %22, CR %0D and LF %0A; left raw, they would end the quoted name or the
// header line. A file part without a type is sent as application/octet-stream, and a plain field
// has no type line.
INSTANTIATE_TEST_SUITE_P(
    Http, HttpMultipart,
    testing::Values(
        MultipartCase{"photo_and_message",
                      {{"image", kPng, true, "photo.png", "image/png"},
                       {"message", "Tumbleton.  Hi!", false, "", ""}},
                      {"Content-Disposition: form-data; name=\"image\"; filename=\"photo.png\"\r\n"
                       "Content-Type: image/png",
                       "Content-Disposition: form-data; name=\"message\""}},
        MultipartCase{"value_holds_a_boundary_like_text",
                      {{"a", "----tumbleton\r\n--\r\n", false, "", ""},
                       {"b", std::string(70, '-'), false, "", ""}},
                      {"Content-Disposition: form-data; name=\"a\"",
                       "Content-Disposition: form-data; name=\"b\""}},
        MultipartCase{"quotes_and_line_breaks_in_names",
                      {{"x\"y\r\nz", "v", true, "a\"b.png", ""}},
                      {"Content-Disposition: form-data; name=\"x%22y%0D%0Az\"; "
                       "filename=\"a%22b.png\"\r\nContent-Type: application/octet-stream"}},
        MultipartCase{"empty_value",
                      {{"message", "", false, "", ""}},
                      {"Content-Disposition: form-data; name=\"message\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The boundary is chosen so no value holds it, even one made to contain the first choice.
TEST(Http, MultipartBoundaryAvoidsEveryValue) {
  std::vector<eng::MultipartField> fields{{"a", "x", false, "", ""}};
  // 30 is the length of "multipart/form-data; boundary=", so the rest is the boundary.
  std::string first = eng::BuildMultipart(fields).content_type.substr(30);
  // The value now looks like a separator made from the first boundary. Using that boundary again
  // would end the part early and lose the value.
  fields[0].value = "--" + first;
  eng::MultipartBody m = eng::BuildMultipart(fields);
  std::string second = m.content_type.substr(30);
  EXPECT_EQ(fields[0].value.find(second), std::string::npos) << second;
  ASSERT_EQ(SplitMultipart(m).size(), 1u);
  EXPECT_EQ(SplitMultipart(m)[0].second, fields[0].value);
}

TEST(Http, AwaitWithoutEngineFailsAtOnce) {
  // HttpGet takes no engine and relies on the current one, so this needs every engine of earlier
  // tests to be gone.
  ASSERT_EQ(eng::Engine::Current(), nullptr);
  auto await = eng::HttpGet("http://127.0.0.1:1/");
  // Being ready means that co_await would not suspend; with no engine, there are no frames to
  // resume it.
  EXPECT_TRUE(await.await_ready());
  EXPECT_EQ(await.request->Error(), "no engine to run the request");
}

}  // namespace

namespace {

// Whatever a server sends, at most 1 MiB is kept: a larger body is an error, with no text.
TEST(Http, ResponsesOverOneMebibyteAreRefused) {
  // The sizes sit on both sides of the limit: exactly 1,048,576 bytes pass and one more is
  // refused. The last is far over, so it also covers a body that keeps coming after the limit.
  struct Case {
    size_t bytes;
    bool refused;
  } cases[] = {{eng::kMaxResponseBytes, false},
               {eng::kMaxResponseBytes + 1, true},
               {8 * eng::kMaxResponseBytes, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    tt::LocalHttpServer server([&](const tt::HttpRequestSeen&) {
      return tt::HttpReply{200, std::string(c.bytes, 'x')};
    });
    eng::Engine engine;
    auto r = eng::HttpClient::Of(engine).Get(server.BaseUrl() + "big");
    ASSERT_TRUE(FramesUntil(engine, [&] { return r->Done(); }));
    EXPECT_EQ(r->HasError(), c.refused) << r->Error();
    if (c.refused) {
      EXPECT_EQ(r->Error(), "response over 1024 KiB refused");
      // The part received before the limit is dropped, so a caller can't mistake a cut body for a
      // whole one.
      EXPECT_EQ(r->Text(), "");
    } else {
      EXPECT_EQ(r->Text().size(), c.bytes);
    }
  }
}

}  // namespace
