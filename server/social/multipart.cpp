/*
 * Parses multipart/form-data bodies and recognises PNG images. ParseMultipart takes the boundary
 * from the content type, then walks the body with one offset that stands at the start of a part's
 * headers on each turn: find the blank line, find the next delimiter, read the headers, copy the
 * value, step over the delimiter. The first thing out of form ends the parse and drops the parts
 * already read.
 */
#include "server/social/multipart.h"

#include <cctype>
#include <cstdint>

namespace tts::social {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which bytes above 127 give where
  // char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of `key` among "; key=value" or "; key=\"value\"" parameters.
std::optional<std::string> Param(std::string_view header, std::string_view key) {
  size_t at = 0;
  // The search starts at the first ';', so the leading value, such as "form-data", is not taken
  // for a parameter. The key must be passed in lower case.
  while ((at = header.find(';', at)) != std::string_view::npos) {
    std::string_view rest = Trim(header.substr(at + 1));
    at++;
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos || Lower(Trim(rest.substr(0, eq))) != key) continue;
    std::string_view v = Trim(rest.substr(eq + 1));
    if (!v.empty() && v.front() == '"') {
      size_t end = v.find('"', 1);
      if (end == std::string_view::npos) return std::nullopt;
      // For "pic" in quotes the closing quote is at index 4, so 4 - 1 = 3 characters from index 1
      // are the value. An unclosed quote counts as no parameter.
      return std::string(v.substr(1, end - 1));
    }
    return std::string(v.substr(0, v.find(';')));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<FormPart>> ParseMultipart(std::string_view content_type,
                                                    std::string_view body, std::string* error) {
  if (!Lower(content_type).starts_with("multipart/form-data")) {
    *error = "expected a multipart/form-data body";
    return std::nullopt;
  }
  std::optional<std::string> boundary = Param(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) {
    *error = "malformed multipart body: no boundary";
    return std::nullopt;
  }
  const std::string delim = "--" + *boundary;
  if (!body.starts_with(delim + "\r\n")) {
    *error = "malformed multipart body: it does not start with its boundary";
    return std::nullopt;
  }
  std::vector<FormPart> parts;
  // Stands after the opening line: with the boundary "XY", delim is "--XY", 4 characters, and its
  // line break 2 more, so the first headers start at 6.
  size_t at = delim.size() + 2;
  // The line break before a delimiter belongs to the delimiter, so it does not end up in the
  // part's value.
  const std::string next = "\r\n" + delim;
  while (true) {
    size_t head_end = body.find("\r\n\r\n", at);
    size_t end = head_end == std::string_view::npos ? head_end : body.find(next, head_end + 4);
    if (end == std::string_view::npos) {
      *error = "malformed multipart body: a part does not end";
      return std::nullopt;
    }
    FormPart part;
    bool disposition = false;
    std::string_view head = body.substr(at, head_end - at);
    while (!head.empty()) {
      size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        *error = "malformed multipart body: a bad part header";
        return std::nullopt;
      }
      std::string name = Lower(Trim(line.substr(0, colon)));
      std::string_view value = Trim(line.substr(colon + 1));
      if (name == "content-disposition") {
        if (!Lower(value).starts_with("form-data")) {
          *error = "malformed multipart body: a part that is not form-data";
          return std::nullopt;
        }
        std::optional<std::string> n = Param(value, "name");
        if (!n || n->empty()) {
          *error = "malformed multipart body: a part without a name";
          return std::nullopt;
        }
        part.name = *n;
        if (auto f = Param(value, "filename")) {
          part.is_file = true;
          part.file_name = *f;
        }
        disposition = true;
      } else if (name == "content-type") {
        part.content_type = std::string(value);
      }
    }
    if (!disposition) {
      *error = "malformed multipart body: a part without Content-Disposition";
      return std::nullopt;
    }
    // The value lies between the 4-byte blank line and the delimiter: with head_end 50 and end 64
    // it is 64 - 50 - 4 = 10 bytes long, and it may be empty.
    part.value = std::string(body.substr(head_end + 4, end - head_end - 4));
    parts.push_back(std::move(part));
    at = end + next.size();
    // "--" right after the delimiter closes the body; a line break there means that another part
    // follows.
    if (body.substr(at, 2) == "--") {
      std::string_view tail = body.substr(at + 2);
      if (!tail.empty() && tail != "\r\n") {
        *error = "malformed multipart body: data after the last boundary";
        return std::nullopt;
      }
      return parts;
    }
    if (body.substr(at, 2) != "\r\n") {
      *error = "malformed multipart body: a bad boundary line";
      return std::nullopt;
    }
    at += 2;
  }
}

bool IsPng(std::string_view b) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // 33 bytes are the 8 of the signature and a whole IHDR chunk: 4 of length, 4 of type, 13 of
  // data, 4 of checksum. The length is therefore at 8, the type at 12, the width at 16 and the
  // height at 20. The checksum is not compared.
  if (b.size() < 33 || !b.starts_with(kSignature)) return false;
  auto be32 = [&](size_t i) {
    return (uint32_t(uint8_t(b[i])) << 24) | (uint32_t(uint8_t(b[i + 1])) << 16) |
           (uint32_t(uint8_t(b[i + 2])) << 8) | uint32_t(uint8_t(b[i + 3]));
  };
  return be32(8) == 13 && b.substr(12, 4) == "IHDR" && be32(16) > 0 && be32(20) > 0;
}

}  // namespace tts::social
