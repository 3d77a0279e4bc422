#include "server/record_route.h"

#include <map>

#include "src/engine/util/text.h"

namespace tts {
namespace {

constexpr std::string_view kPath = "/json/record";

std::map<std::string, std::string> Params(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = part.find('=');
    if (part.empty() || eq == std::string_view::npos) continue;
    out.try_emplace(eng::QueryDecode(part.substr(0, eq)), eng::QueryDecode(part.substr(eq + 1)));
  }
  return out;
}

bool IsHex32(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

bool RecordRoute::Matches(std::string_view target) {
  return target.substr(0, target.find('?')) == kPath;
}

void RecordRoute::Handle(const HttpRequest& request, HttpServer::Reply reply) {
  if (!request.post) return reply(TextResponse(405, "method not allowed\n"));
  if (!limit_.Allow(request.address)) return reply(TextResponse(429, "too many requests\n"));
  auto q = request.target.find('?');
  auto params = Params(q == std::string_view::npos ? "" : request.target.substr(q + 1));
  const std::string& uid = params["uid"];
  if (uid.empty() || uid.size() > 18 || uid.find_first_not_of("0123456789") != std::string::npos)
    return reply(TextResponse(400, "bad uid\n"));
  if (!IsHex32(params["m"])) return reply(TextResponse(400, "bad check value\n"));
  if (request.body.empty()) return reply(TextResponse(400, "empty record\n"));
  if (request.body.size() > options_.max_record)
    return reply(TextResponse(413, "request body too large\n"));
  // The body is read where the connection keeps it, valid until the reply: a queued upload
  // costs no copy. What can queue is bounded by the connections, each with one request in
  // flight whose body the connection holds anyway.
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      adds_.Post([this, id = std::stoll(uid), digest = std::move(params["m"]), body = request.body,
                  reply = std::move(reply)] {
        switch (store_.Add(id, digest, std::string(body))) {
          case RecordStore::AddResult::kAdded:
          case RecordStore::AddResult::kDuplicate:
            return reply(TextResponse(200, "ok"));
          default:
            return reply(TextResponse(500, "server error\n"));
        }
      });
      return;
    }
  }
  // Only while the server closes its last connections, after the store thread ended.
  reply(TextResponse(503, "server busy\n"));
}

void RecordRoute::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  adds_.Stop();
}

}  // namespace tts
