/*
 * Turns the JSON text of one save request into a PlayLog, a SocialLink or a Rejection that names
 * the first check to fail. Parsing only checks that a play log carries a check value; comparing it
 * is a separate step, CheckValueMatches, which needs the prefix and hashes what CheckText builds.
 * Nothing is kept between calls.
 */
#include "server/play_log.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "src/engine/util/text.h"

namespace tts {
namespace {

constexpr size_t kMaxSocialId = 64;
constexpr size_t kMaxSocialName = 256;

// The game writes 32-bit integers; anything else is not one of its documents.
bool ReadInt(const nlohmann::json& doc, const char* key, int64_t lo, int64_t* out) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number_integer()) return false;
  int64_t v = 0;
  // The parser holds non-negative numbers as unsigned, so the upper bound is tested before the
  // cast: 18446744073709551615 would otherwise turn into -1 and pass where negative points are
  // allowed.
  if (it->is_number_unsigned()) {
    auto u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    v = static_cast<int64_t>(u);
  } else {
    v = it->get<int64_t>();
  }
  if (v < lo || v > std::numeric_limits<int32_t>::max()) return false;
  *out = v;
  return true;
}

bool ReadString(const nlohmann::json& doc, const char* key, std::string* out) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

}  // namespace

SaveDocument ParseSaveDocument(std::string_view json) {
  // With exceptions turned off, malformed text comes back as a discarded value instead of a throw.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded()) return Rejection{"malformed JSON"};
  if (!doc.is_object()) return Rejection{"not a JSON object"};
  std::string type;
  if (!ReadString(doc, "type", &type)) return Rejection{"missing type"};
  if (type == "log_play") {
    PlayLog log;
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    if (!ReadInt(doc, "uid", 1, &log.uid)) return Rejection{"bad uid"};
    if (!ReadInt(doc, "point", kMin, &log.point) || !ReadInt(doc, "score", 0, &log.score) ||
        !ReadInt(doc, "stage_m", 0, &log.stage_m) || !ReadInt(doc, "stage_s", 0, &log.stage_s))
      return Rejection{"bad fields"};
    if (!ReadString(doc, "m", &log.m)) return Rejection{"missing check value"};
    return log;
  }
  if (type == "save_fb") {
    SocialLink link;
    if (!ReadInt(doc, "uid", 1, &link.uid)) return Rejection{"bad uid"};
    if (!ReadString(doc, "fb", &link.fb) || link.fb.empty() || link.fb.size() > kMaxSocialId ||
        link.fb.find('\0') != std::string::npos)
      return Rejection{"bad social id"};
    // The name is optional: a missing or non-string one is stored empty, while a bad id rejects
    // the document.
    if (!ReadString(doc, "fb_name", &link.fb_name)) link.fb_name.clear();
    link.fb_name = CleanText(link.fb_name, kMaxSocialName);
    return link;
  }
  return Rejection{"unknown type"};
}

// No separator stands between point and score, nor between stage_m and stage_s: prefix "p", uid 7,
// point 12, score 345, stage 1 and 30 give "p7,12345,130".
std::string CheckText(std::string_view prefix, const PlayLog& log) {
  std::string text(prefix);
  text += std::to_string(log.uid);
  text += ',';
  text += std::to_string(log.point);
  text += std::to_string(log.score);
  text += ',';
  text += std::to_string(log.stage_m);
  text += std::to_string(log.stage_s);
  return text;
}

bool CheckValueMatches(std::string_view prefix, const PlayLog& log) {
  return eng::Md5Hex(CheckText(prefix, log)) == log.m;
}

std::string CleanText(std::string_view text, size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // A length of 0 marks a byte that cannot start a character, such as a stray continuation byte.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    bool ok = len > 0 && i + len <= text.size() && c != 0;
    for (size_t k = 1; ok && k < len; ++k)
      ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (ok && len > 1) {
      // Overlong forms, surrogates and values beyond U+10FFFF are not valid UTF-8.
      uint32_t cp = c & (0xFF >> (len + 1));
      // Each continuation byte adds six bits: E2 82 AC gives 0x20AC, while C0 80 gives 0, below
      // the two-byte minimum of 0x80, and is refused.
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
      static constexpr uint32_t kMinCp[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMinCp[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    std::string_view piece = ok ? text.substr(i, len) : std::string_view("?");
    if (out.size() + piece.size() > max_bytes) break;
    out += piece;
    // A bad sequence costs one byte, so decoding resumes right after it: C3 41 becomes "?A".
    i += ok ? len : 1;
  }
  return out;
}

}  // namespace tts
