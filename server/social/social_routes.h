// The social network's endpoints. Graph calls take an access token in the Authorization
// header ("Bearer TOKEN"); a missing or unknown token is 401, a missing permission 403.
// Bad input is a 4xx with a plain text, and nothing is stored.
//
//   GET  /login?account=ID                  the account the login dialog offers
//   POST /login                             account, permissions (form): a token
//   GET  /me?fields=name | friends.fields(name,id)
//   POST /me/photos                         multipart: image (PNG, 2 MiB at most), message
//   GET  /photos/ID                         a posted photo's PNG (its owner only)
//   GET  /apprequests/candidates?filters=app_non_users&exclude=ID,...
//   POST /apprequests                       to, message, title, data (form)
//   GET  /ID/picture?type=small             a profile picture (public)
//   GET  /healthz
#pragma once

#include <string>

#include "server/http_server.h"
#include "server/social/social_store.h"

namespace tts::social {

inline constexpr size_t kMaxPhoto = 2 * 1024 * 1024;

class Routes {
 public:
  // `default_picture`: answered for accounts without one ("" : 404).
  Routes(Store& store, std::string default_picture)
      : store_(store), default_picture_(std::move(default_picture)) {}
  HttpResponse Handle(const HttpRequest& request);

 private:
  HttpResponse Login(const HttpRequest& r, std::string_view query);
  HttpResponse Me(const Session& s, std::string_view query);
  HttpResponse PostPhoto(const Session& s, const HttpRequest& r);
  HttpResponse Photo(const Session& s, std::string_view id);
  HttpResponse Candidates(const Session& s, std::string_view query);
  HttpResponse AppRequest(const Session& s, const HttpRequest& r);
  HttpResponse Picture(std::string_view id, std::string_view query);

  Store& store_;
  std::string default_picture_;
};

// A social id: 1 to 20 ASCII digits.
bool IsSocialId(std::string_view s);

}  // namespace tts::social
