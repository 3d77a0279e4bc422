/*
 * Maps each request path to an endpoint, checks the query parameters and turns the outcome into an
 * HTTP answer. Handle wraps the reply so that the request is timed and counted whichever way it
 * ends, then passes it on. Settings, ranking and metrics are answered at once; account creation,
 * saves, friends, reports and the health check hand the wrapped reply to the database, whose
 * callback sends it. Bad input is answered before the database is asked. A save that changes the
 * ranking also waits for the ranking to be rebuilt.
 */
#include "server/routes.h"

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "server/play_log.h"
#include "src/engine/util/text.h"

namespace tts {
namespace {

constexpr const char* kJson = "application/json";
constexpr size_t kMaxFriends = 1000;

// Query parameters; the first of a repeated name wins.
std::map<std::string, std::string> ParseQuery(std::string_view query) {
  // Splits before decoding, so a separator that only appears through decoding cannot cut a value.
  // "a=1&&b&a=2" gives a = "1" and b = "": empty parts are skipped, and a name without '=' has an
  // empty value.
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    std::string key = eng::QueryDecode(part.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : eng::QueryDecode(part.substr(eq + 1));
    out.try_emplace(std::move(key), std::move(value));
  }
  return out;
}

// Exactly 32 lower-case hex digits; upper case is refused, not folded.
bool IsDeviceKey(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

HttpResponse ServerFault() {
  return TextResponse(500, "server error\n");
}
// A refused save still has status 200, so the client must read the body to tell it from "ok", and
// the metrics count it under 200.
HttpResponse Rejected(const std::string& why) {
  return TextResponse(200, "rejected: " + why);
}

HttpResponse FriendsAnswer(const std::vector<FriendEntry>& found) {
  // Starting from array() makes an empty result "[]" rather than null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& f : found) {
    // "socre" is the field name the game reads.
    list.push_back(
        {{"fb", f.fb}, {"socre", f.score}, {"stage_s", f.stage_s}, {"stage_m", f.stage_m}});
  }
  nlohmann::ordered_json out = {{"friend", list}};
  // dump() throws on invalid UTF-8 by default; with `replace`, one bad stored string cannot spoil
  // the whole answer.
  return TextResponse(
      200, out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), kJson);
}

// Built once on first use and not changed after, so lookups need no lock. Paths match exactly:
// "/rank.txt/" is kOther.
const std::map<std::string_view, Endpoint>& Paths() {
  static const std::map<std::string_view, Endpoint> kPaths = {
      {"/server.txt", Endpoint::kSettings}, {"/character/create", Endpoint::kCreate},
      {"/json/save", Endpoint::kSave},      {"/rank.txt", Endpoint::kRank},
      {"/friend/show", Endpoint::kFriend},  {"/error", Endpoint::kError},
      {"/healthz", Endpoint::kHealth},      {"/metrics", Endpoint::kMetrics},
  };
  return kPaths;
}

}  // namespace

Routes::Routes(const Options& options, Db& db, SettingsDoc& settings, RankCache& rank,
               Metrics& metrics)
    : options_(options),
      db_(db),
      settings_(settings),
      rank_(rank),
      metrics_(metrics),
      create_limit_(options.create_rate),
      report_limit_(options.report_rate) {}

void Routes::Handle(const HttpRequest& request, HttpServer::Reply reply) {
  auto start = std::chrono::steady_clock::now();
  std::string_view target = request.target;
  auto q = target.find('?');
  std::string_view path = target.substr(0, q);
  // A view into the request's target. The handlers parse it into strings of their own before they
  // return, and their callbacks capture none of it.
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  auto it = Paths().find(path);
  Endpoint e = it == Paths().end() ? Endpoint::kOther : it->second;
  // `start` is captured, so the measured time includes the wait for the store, not just the work
  // on this thread.
  auto timed = [this, e, start, reply = std::move(reply)](HttpResponse res) {
    metrics_.Request(
        e, res.status,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    reply(std::move(res));
  };
  switch (e) {
    case Endpoint::kSave:
      return Save(query, std::move(timed));
    case Endpoint::kCreate:
      return Create(query, request.address, std::move(timed));
    case Endpoint::kFriend:
      return Friends(query, std::move(timed));
    case Endpoint::kError:
      return Report(query, request.address, std::move(timed));
    case Endpoint::kHealth:
      // Healthy means the database answers, not just this process.
      return db_.Check([timed = std::move(timed)](bool ok) {
        timed(ok ? TextResponse(200, "ok\n") : TextResponse(503, "database unavailable\n"));
      });
    // Unknown paths get 404 here; settings, rank and metrics are left for Route, which needs no
    // callback.
    default:
      timed(e == Endpoint::kOther ? TextResponse(404, "not found\n")
                                  : Route(e, query, request.address));
  }
}

HttpResponse Routes::Route(Endpoint e, std::string_view, const std::string&) {
  switch (e) {
    case Endpoint::kSettings: {
      HttpResponse r;
      // Text() gives a shared pointer, so this answer keeps one whole document even if the
      // settings are reloaded meanwhile.
      r.body = settings_.Text();
      return r;
    }
    case Endpoint::kRank: {
      HttpResponse r;
      r.content_type = kJson;
      r.body = rank_.Text();
      return r;
    }
    case Endpoint::kMetrics:
      return TextResponse(200, metrics_.Text(), "text/plain; version=0.0.4; charset=utf-8");
    default:
      return TextResponse(404, "not found\n");
  }
}

void Routes::Create(std::string_view query, const std::string& address, HttpServer::Reply reply) {
  auto params = ParseQuery(query);
  // A missing parameter reads as empty and fails the check below. The reference stays valid while
  // later lookups insert into the map, as std::map does not move its elements.
  const std::string& device = params["device"];
  if (!IsDeviceKey(device)) return reply(TextResponse(400, "bad device key\n"));
  if (!create_limit_.Allow(address)) return reply(TextResponse(429, "too many requests\n"));
  // Only informational; anything that is not a small number is kept as 0.
  int64_t platform = 0;
  const std::string& p = params["platform"];
  // Nine digits at most keeps stoll from overflowing and throwing: "12" gives 12, while "1e3" or a
  // ten-digit number leaves 0.
  if (!p.empty() && p.size() <= 9 && p.find_first_not_of("0123456789") == std::string::npos)
    platform = std::stoll(p);
  db_.CreateAccount(device, CleanText(params["ver"], 32), platform,
                    [reply = std::move(reply)](std::optional<int64_t> uid) {
                      if (!uid) return reply(ServerFault());
                      reply(TextResponse(200, nlohmann::json{{"uid", *uid}}.dump(), kJson));
                    });
}

// The document parses to a rejection, a play log or a social link. Only a play log carries a check
// value to compare; both kinds then share one completion callback.
void Routes::Save(std::string_view query, HttpServer::Reply reply) {
  auto params = ParseQuery(query);
  auto j = params.find("j");
  if (j == params.end()) return reply(Rejected("missing document"));
  SaveDocument doc = ParseSaveDocument(j->second);
  if (auto* r = std::get_if<Rejection>(&doc)) return reply(Rejected(r->reason));
  auto* log = std::get_if<PlayLog>(&doc);
  if (log && !CheckValueMatches(options_.check_prefix, *log))
    return reply(Rejected("bad check value"));
  // Copied to a flag because `log` points into `doc`, which may be gone when the callback runs.
  bool is_log = log != nullptr;
  auto done = [this, is_log, reply = std::move(reply)](std::optional<StoreOutcome> out) mutable {
    // No outcome at all is a store failure, answered with 500; an unknown uid is the client's
    // error and is answered as a rejection.
    if (!out) return reply(ServerFault());
    if (out->status == StoreStatus::kUnknownUid) return reply(Rejected("unknown uid"));
    if (is_log && out->status == StoreStatus::kStored) metrics_.RunStored();
    if (is_log && out->status == StoreStatus::kDuplicate) metrics_.RunDuplicate();
    // The answer waits for the new ranking, so a client that reads rank.txt next sees its
    // run. The run is stored either way; a retry after a fault counts as a duplicate.
    if (!out->rank_changed) return reply(TextResponse(200, "ok"));
    rank_.RebuildThen(
        [this, since = std::chrono::steady_clock::now(), reply = std::move(reply)](bool ok) {
          metrics_.Stage(
              StoreStage::kRank,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
          reply(ok ? TextResponse(200, "ok") : ServerFault());
        });
  };
  if (log) {
    db_.StorePlay(*log, std::move(done));
  } else {
    // A rejection has returned and a play log took the other branch, so the social link is what
    // remains.
    db_.LinkSocial(std::get<SocialLink>(doc), std::move(done));
  }
}

void Routes::Friends(std::string_view query, HttpServer::Reply reply) {
  auto params = ParseQuery(query);
  auto j = params.find("j");
  if (j == params.end()) return reply(TextResponse(400, "missing j\n"));
  // With exceptions turned off, a syntax error gives a discarded value, tested next.
  auto doc = nlohmann::json::parse(j->second, nullptr, false);
  if (doc.is_discarded() || !doc.is_array())
    return reply(TextResponse(400, "j is not a JSON array\n"));
  // Counts the raw array, before bad or repeated entries are dropped.
  if (doc.size() > kMaxFriends) return reply(TextResponse(400, "too many ids\n"));
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& item : doc) {
    // A malformed entry is skipped and the others are still looked up.
    if (!item.is_object()) continue;
    auto id = item.find("id");
    if (id == item.end() || !id->is_string()) continue;
    auto text = id->get<std::string>();
    if (text.empty() || text.size() > 64 || text.find('\0') != std::string::npos) continue;
    // insert() copies the text, so it can then be moved; `ids` keeps the order of first
    // appearance.
    if (seen.insert(text).second) ids.push_back(std::move(text));
  }
  // No usable id means an empty list, answered without asking the database.
  if (ids.empty()) return reply(FriendsAnswer({}));
  db_.Friends(ids, [reply = std::move(reply)](std::optional<std::vector<FriendEntry>> rows) {
    if (!rows) return reply(ServerFault());
    reply(FriendsAnswer(*rows));
  });
}

void Routes::Report(std::string_view query, const std::string& address, HttpServer::Reply reply) {
  auto params = ParseQuery(query);
  const std::string& type = params["type"];
  if (type != "1" && type != "2") return reply(TextResponse(400, "bad type\n"));
  if (!report_limit_.Allow(address)) return reply(TextResponse(429, "too many requests\n"));
  // Qualified because inside this class the plain name means the member function.
  tts::Report r;
  // The check above leaves just "1" or "2", so one character gives the number: '2' - '0' is 2.
  r.type = type[0] - '0';
  const std::string& uid = params["user_id"];
  // Any 18-digit number fits in int64_t, so stoll cannot overflow. Other input leaves user_id at
  // its default and the report is still stored.
  if (!uid.empty() && uid.size() <= 18 && uid.find_first_not_of("0123456789") == std::string::npos)
    r.user_id = std::stoll(uid);
  r.text = CleanText(params["error"], options_.max_report);
  r.ver = CleanText(params["ver"], 32);
  r.address = address;
  db_.StoreReport(r, [reply = std::move(reply)](bool ok) {
    reply(ok ? TextResponse(200, "ok") : ServerFault());
  });
}

}  // namespace tts
