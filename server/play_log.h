// The documents of the save endpoint: parsing, validation and the play-log check value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tts {

struct PlayLog {
  int64_t uid = 0;
  int64_t point = 0;
  int64_t score = 0;
  int64_t stage_m = 0;
  int64_t stage_s = 0;
  std::string m;  // the check value as sent
};

struct SocialLink {
  int64_t uid = 0;
  std::string fb;
  std::string fb_name;
};

// Why a document will never be stored; the text goes into the "rejected: ..." answer.
struct Rejection {
  std::string reason;
};

using SaveDocument = std::variant<PlayLog, SocialLink, Rejection>;

// Parses the JSON text of one save document.
SaveDocument ParseSaveDocument(std::string_view json);

// The check text: the prefix, then uid "," point score "," stage_m stage_s in decimal.
std::string CheckText(std::string_view prefix, const PlayLog& log);
// True when the document's "m" is the MD5 of its check text.
bool CheckValueMatches(std::string_view prefix, const PlayLog& log);

// Replaces bytes that are not valid UTF-8 (and NUL) by "?", then cuts to at most
// `max_bytes` without splitting a character.
std::string CleanText(std::string_view text, size_t max_bytes);

}  // namespace tts
