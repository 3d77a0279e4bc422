#include "server/db.h"

#include <regex>

namespace tts {
namespace {

bool IsPostgresTarget(const std::string& target) {
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

}  // namespace

std::string RedactTarget(const std::string& target) {
  if (!IsPostgresTarget(target)) return target;
  static const std::regex kPassword(R"(^(postgres(?:ql)?://[^:/@]*):[^@]*@)");
  return std::regex_replace(target, kPassword, "$1:***@");
}

std::unique_ptr<Db> OpenDb(const std::string& target, const DbOptions& options,
                           std::function<void()> on_error, std::string* error) {
  if (IsPostgresTarget(target))
    return OpenPostgres(target, options.pool_size, std::move(on_error), error);
  return OpenSqlite(target, options.sqlite_full_sync, std::move(on_error), error);
}

}  // namespace tts
