/*
 * Turns HTTP requests into store calls and answers. Handle picks the route from the path: health,
 * login and profile pictures need no token, while the graph paths need a bearer token that the
 * store turns into a Session. The session names the account that a route acts for and the
 * permissions it holds. Routes check their input before they write to the store. Refusals are
 * plain text with a status, and results other than the health answer are JSON or PNG.
 */
#include "server/social/social_routes.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "server/social/multipart.h"
#include "src/engine/util/text.h"

namespace tts::social {
namespace {

constexpr const char* kJson = "application/json";

HttpResponse Text(int status, const std::string& text) {
  return TextResponse(status, text + "\n");
}

HttpResponse Json(const nlohmann::json& j) {
  // Invalid UTF-8 in a string is replaced; by default dump would throw on it.
  return TextResponse(200, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJson);
}

// Query or form fields; "+" is a space in forms. A repeated name is malformed.
std::optional<std::map<std::string, std::string>> Fields(std::string_view text, bool form) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view part = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (part.empty()) continue;
    size_t eq = part.find('=');
    // Without '=', eq is npos and the whole part becomes a name with an empty value.
    std::string key(part.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1));
    // Done before decoding, so that a plus sign that was sent percent-encoded is not turned into a
    // space.
    if (form)
      for (std::string* s : {&key, &value})
        for (char& c : *s)
          if (c == '+') c = ' ';
    // Names are compared after decoding, so two spellings of one name count as a repeat.
    if (!out.emplace(eng::QueryDecode(key), eng::QueryDecode(value)).second) return std::nullopt;
  }
  return out;
}

// Splits "a,b.fields(c,d)" at the commas outside parentheses; nullopt when unbalanced.
std::optional<std::vector<std::string>> TopLevel(const std::string& s) {
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  // "id,friends.fields(id,name)" gives "id" and "friends.fields(id,name)": the second comma is met
  // at depth 1. A ')' before its '(' ends the scan at once, and empty text gives one empty item.
  for (char c : s) {
    if (c == '(') depth++;
    if (c == ')' && --depth < 0) return std::nullopt;
    if (c == ',' && depth == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (depth != 0) return std::nullopt;
  out.push_back(cur);
  return out;
}

// An absent or different scheme gives an empty token, which Handle answers with 401 just like
// "Bearer " with nothing after it.
std::string_view BearerToken(std::string_view auth) {
  constexpr std::string_view kBearer = "Bearer ";
  return auth.starts_with(kBearer) ? auth.substr(kBearer.size()) : std::string_view();
}

// A prefix test, so that parameters such as "; charset=UTF-8" may follow.
bool FormContent(std::string_view content_type) {
  return content_type.starts_with("application/x-www-form-urlencoded");
}

const std::set<std::string> kPermissions = {"public_profile", "publish_actions", "user_friends"};

}  // namespace

bool IsSocialId(std::string_view s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

HttpResponse Routes::Handle(const HttpRequest& r) {
  std::string_view target = r.target;
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  if (path == "/healthz") return Text(200, "ok");
  if (path == "/login") return Login(r, query);
  // Profile pictures are public: "/ID/picture".
  if (path.ends_with("/picture") && path.size() > 9) {
    if (r.post) return Text(405, "pictures are read with GET");
    // "/picture" has 8 characters and the leading '/' is one more: "/42/picture" is 11 long, so 11
    // - 9 = 2 characters from index 1 give "42".
    return Picture(path.substr(1, path.size() - 9), query);
  }
  // Unknown paths are sorted out before the token is looked at, so they get 404 and not 401.
  bool graph = path == "/me" || path == "/me/photos" || path.starts_with("/photos/") ||
               path == "/apprequests" || path == "/apprequests/candidates";
  if (!graph) return Text(404, "no such endpoint");
  std::string_view token = BearerToken(r.authorization);
  if (token.empty()) return Text(401, "an access token is required");
  std::optional<Session> s = store_.CheckToken(std::string(token));
  if (!s) return Text(401, "the access token is not valid");
  if (path == "/me/photos") {
    if (!r.post) return Text(405, "photos are posted");
    return PostPhoto(*s, r);
  }
  if (path == "/apprequests") {
    if (!r.post) return Text(405, "app requests are posted");
    return AppRequest(*s, r);
  }
  if (r.post) return Text(405, "this is read with GET");
  if (path == "/me") return Me(*s, query);
  if (path == "/apprequests/candidates") return Candidates(*s, query);
  // What is left after the tests above starts with "/photos/", 8 characters long; the rest is the
  // id.
  return Photo(*s, path.substr(8));
}

// GET tells who an account is, POST issues a token for it; both take the id in "account".
HttpResponse Routes::Login(const HttpRequest& r, std::string_view query) {
  if (!r.post) {
    auto f = Fields(query, false);
    if (!f) return Text(400, "a field is repeated");
    // A missing field becomes an empty string here, which IsSocialId refuses.
    const std::string& id = (*f)["account"];
    if (!IsSocialId(id)) return Text(400, "malformed account id");
    auto a = store_.FindAccount(id);
    if (!a) return Text(404, "no such account");
    return Json({{"id", a->id}, {"name", a->name}});
  }
  if (!FormContent(r.content_type)) return Text(415, "expected a form body");
  auto f = Fields(r.body, true);
  if (!f) return Text(400, "a field is repeated");
  const std::string& id = (*f)["account"];
  if (!IsSocialId(id)) return Text(400, "malformed account id");
  std::vector<std::string> permissions = eng::SplitCommas((*f)["permissions"]);
  // One unknown permission refuses the login, so a token is issued only with names from
  // kPermissions.
  for (const auto& p : permissions)
    if (!kPermissions.count(p)) return Text(400, "unknown permission " + p);
  if (!store_.FindAccount(id)) return Text(404, "no such account");
  auto token = store_.IssueToken(id, permissions);
  if (!token) return Text(500, "cannot issue a token");
  return Json({{"access_token", *token}, {"user_id", id}, {"permissions", permissions}});
}

HttpResponse Routes::Me(const Session& s, std::string_view query) {
  auto f = Fields(query, false);
  if (!f) return Text(400, "a field is repeated");
  auto fields = TopLevel(f->count("fields") ? (*f)["fields"] : "id,name");
  if (!fields) return Text(400, "malformed fields");
  auto me = store_.FindAccount(s.account);
  if (!me) return Text(404, "the account is gone");
  // The id is in the answer whether or not it was asked for.
  nlohmann::json out = {{"id", me->id}};
  for (const std::string& field : *fields) {
    if (field == "id") continue;
    if (field == "name") {
      out["name"] = me->name;
      continue;
    }
    if (field == "friends" || field.starts_with("friends.fields(")) {
      std::vector<std::string> sub = {"id", "name"};
      if (field != "friends") {
        if (field.back() != ')') return Text(400, "malformed fields");
        // "friends.fields(" is 15 characters and the closing ')' one more: in
        // "friends.fields(id,name)", 23 long, 23 - 16 = 7 characters from index 15 give "id,name".
        sub = eng::SplitCommas(field.substr(15, field.size() - 16));
        for (const auto& x : sub)
          if (x != "id" && x != "name") return Text(400, "unknown friend field " + x);
      }
      if (!s.Has("user_friends")) return Text(403, "the friend list needs user_friends");
      // As on the real networks, only friends who use the game are listed.
      nlohmann::json data = nlohmann::json::array();
      for (const Account& a : store_.Friends(s.account, true)) {
        nlohmann::json e = nlohmann::json::object();
        for (const auto& x : sub) e[x] = x == "id" ? a.id : a.name;
        data.push_back(e);
      }
      // Counts friends whether they play or not, unlike the list: with five friends of whom two
      // play, data has 2 entries and total_count is 5.
      int64_t total = static_cast<int64_t>(store_.Friends(s.account, std::nullopt).size());
      out["friends"] = {{"data", data}, {"summary", {{"total_count", total}}}};
      continue;
    }
    return Text(400, "unknown field " + field);
  }
  return Json(out);
}

HttpResponse Routes::PostPhoto(const Session& s, const HttpRequest& r) {
  if (!s.Has("publish_actions")) return Text(403, "posting a photo needs publish_actions");
  std::string error;
  auto parts = ParseMultipart(r.content_type, r.body, &error);
  if (!parts) return Text(400, error);
  // Points into parts, which lives to the end of the method. If there are several image parts the
  // last one counts, and a form without one is refused below.
  const FormPart* image = nullptr;
  std::string message;
  for (const FormPart& p : *parts) {
    if (p.name == "image" || p.name == "source") image = &p;
    if (p.name == "message") message = p.value;
  }
  if (!image) return Text(400, "no image part");
  if (image->value.size() > kMaxPhoto) return Text(413, "the photo is over 2 MiB");
  if (!IsPng(image->value)) return Text(415, "the image is not a PNG");
  auto id = store_.AddPhoto(s.account, message, image->value);
  if (!id) return Text(500, "cannot store the photo");
  std::string pid = std::to_string(*id);
  return Json({{"id", pid}, {"post_id", s.account + "_" + pid}});
}

HttpResponse Routes::Photo(const Session& s, std::string_view id) {
  // Ids may have 20 digits, but stoll throws beyond 9223372036854775807, which has 19. Eighteen
  // digits fit whatever they are.
  if (!IsSocialId(id) || id.size() > 18) return Text(400, "malformed photo id");
  auto p = store_.FindPhoto(std::stoll(std::string(id)));
  if (!p) return Text(404, "no such photo");
  if (p->account != s.account) return Text(403, "not your photo");
  return TextResponse(200, p->png, "image/png");
}

HttpResponse Routes::Candidates(const Session& s, std::string_view query) {
  auto f = Fields(query, false);
  if (!f) return Text(400, "a field is repeated");
  // Unset means friends of both kinds. A later filter overwrites an earlier one, so
  // "app_users,app_non_users" ends as false; "all" changes nothing, even after another filter.
  std::optional<bool> plays;
  for (const auto& filter : eng::SplitCommas((*f)["filters"])) {
    if (filter == "app_non_users")
      plays = false;
    else if (filter == "app_users")
      plays = true;
    else if (filter != "all")
      return Text(400, "unknown filter " + filter);
  }
  std::set<std::string> exclude;
  for (const auto& id : eng::SplitCommas((*f)["exclude"])) {
    if (!IsSocialId(id)) return Text(400, "malformed id " + id);
    exclude.insert(id);
  }
  nlohmann::json data = nlohmann::json::array();
  for (const Account& a : store_.Friends(s.account, plays))
    if (!exclude.count(a.id)) data.push_back({{"id", a.id}, {"name", a.name}});
  return Json({{"data", data}});
}

HttpResponse Routes::AppRequest(const Session& s, const HttpRequest& r) {
  if (!FormContent(r.content_type)) return Text(415, "expected a form body");
  auto f = Fields(r.body, true);
  if (!f) return Text(400, "a field is repeated");
  std::vector<std::string> to = eng::SplitCommas((*f)["to"]);
  if (to.empty()) return Text(400, "no recipients");
  // Recipients "5,3,5" become 5, 3: the set spots the repeat and the vector keeps the order. One
  // id that is malformed or not a friend refuses the request before anything is stored.
  std::set<std::string> seen;
  std::vector<std::string> unique;
  for (const auto& id : to) {
    if (!IsSocialId(id)) return Text(400, "malformed id " + id);
    if (!store_.AreFriends(s.account, id)) return Text(400, "not a friend: " + id);
    if (seen.insert(id).second) unique.push_back(id);
  }
  auto id = store_.AddAppRequest(s.account, unique, (*f)["message"], (*f)["title"], (*f)["data"]);
  if (!id) return Text(500, "cannot store the request");
  return Json({{"request", std::to_string(*id)}, {"to", unique}});
}

HttpResponse Routes::Picture(std::string_view id, std::string_view query) {
  if (!IsSocialId(id)) return Text(400, "malformed id");
  auto f = Fields(query, false);
  if (!f) return Text(400, "a field is repeated");
  if (f->count("type") && (*f)["type"] != "small") return Text(400, "only type=small is kept");
  // Two kinds of nothing: no value means there is no such account, an empty string means an
  // account without a picture, which gets the default one if there is one.
  auto png = store_.Picture(std::string(id));
  if (!png) return Text(404, "no such account");
  if (png->empty()) {
    if (default_picture_.empty()) return Text(404, "no picture");
    return TextResponse(200, default_picture_, "image/png");
  }
  return TextResponse(200, *png, "image/png");
}

}  // namespace tts::social
