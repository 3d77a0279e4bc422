/*
 * Chooses the store backend from the form of the target string, and builds the waiting calls and
 * the fallback versioned ranking on the virtual operations each backend supplies.
 */
#include "server/db.h"

#include <future>
#include <regex>

namespace tts {
namespace {

bool IsPostgresTarget(const std::string& target) {
  // Searching from position 0 backwards can match only at the front, so a file path that merely
  // contains a scheme stays a path.
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

}  // namespace

std::string RedactTarget(const std::string& target) {
  if (!IsPostgresTarget(target)) return target;
  // The user part is kept: u:pw@h becomes u:***@h, while a URL without a password does not match
  // and is returned unchanged.
  static const std::regex kPassword(R"(^(postgres(?:ql)?://[^:/@]*):[^@]*@)");
  return std::regex_replace(target, kPassword, "$1:***@");
}

namespace {

// Runs one asynchronous store call and waits for its answer.
template <class T, class Start>
T Wait(Start start) {
  std::promise<T> promise;
  auto future = promise.get_future();
  // The reference to the local promise stays valid because get() holds this frame until the
  // callback delivers; on the thread that must run the callback, it would wait forever.
  start([&promise](T v) { promise.set_value(std::move(v)); });
  return future.get();
}

}  // namespace

std::optional<int64_t> Db::CreateAccount(const std::string& device, const std::string& ver,
                                         int64_t platform) {
  // The extra `done` argument selects the virtual overload, so this does not call itself.
  return Wait<std::optional<int64_t>>(
      [&](AccountDone done) { CreateAccount(device, ver, platform, std::move(done)); });
}

std::optional<std::vector<FriendEntry>> Db::Friends(const std::vector<std::string>& ids) {
  return Wait<std::optional<std::vector<FriendEntry>>>(
      [&](FriendsDone done) { Friends(ids, std::move(done)); });
}

bool Db::StoreReport(const Report& report) {
  return Wait<bool>([&](OkDone done) { StoreReport(report, std::move(done)); });
}

std::optional<Db::VersionedRanking> Db::RankingAt() {
  // Read before the entries: if a run moves version 7 to 8 in between, the newer entries are
  // labelled 7 and a later version check still sees a change. The reverse order could label old
  // entries 8 and hide it.
  auto version = RankVersion();
  if (!version) return std::nullopt;
  auto entries = Ranking();
  if (!entries) return std::nullopt;
  return VersionedRanking{*version, std::move(*entries)};
}

std::unique_ptr<Db> OpenDb(const std::string& target, const DbOptions& options,
                           std::function<void()> on_error, std::string* error) {
  if (IsPostgresTarget(target)) return OpenPostgres(target, options, std::move(on_error), error);
  return OpenSqlite(target, options, std::move(on_error), error);
}

}  // namespace tts
