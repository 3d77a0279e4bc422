/*
 * Parses JSON text and reads typed values out of it, reporting a misfit by returning false.
 * ParseJson measures the nesting before it lets the parser run, and turns the parser's exceptions
 * into an error text. JsonInt narrows what JsonInt64 accepts and JsonFloat what JsonNumber
 * accepts. The readers for optional members find their value through Member and then apply the
 * same checks.
 */
#include "engine/core/json_read.h"

#include <cmath>

namespace eng {
namespace {

// Depth of the deepest list or object, outside strings; stops early past `max`.
int NestingDepth(std::string_view text, int max) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so \" does not end the string.
      if (c == '\\')
        i++;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Returns at the first level past max: with 128, at the 129th open bracket.
      if (++depth > deepest && (deepest = depth) > max) return deepest;
    } else if (c == ']' || c == '}') {
      // Brackets are not matched here; surplus closers take depth below zero, and the parser
      // refuses such text.
      depth--;
    }
  }
  return deepest;
}

// Null for a missing key and also when obj is no object, so the optional readers treat both as
// absent and return true.
const nlohmann::json* Member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

bool ParseJson(std::string_view text, nlohmann::json& out, std::string* error) {
  if (NestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
    if (error) *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  try {
    // Assigned only once the parse has succeeded; a throw leaves out unchanged.
    out = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // Parse errors and numbers out of range (1e999) alike.
    if (error) *error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  return true;
}

bool JsonInt64(const nlohmann::json& v, long long& out, long long lo, long long hi) {
  if (v.is_number_integer()) {
    // The parser stores non-negative integers as unsigned, which may exceed a long long, so they
    // are compared before the cast.
    if (v.is_number_unsigned()) {
      auto u = v.get<unsigned long long>();
      // A negative hi is caught first: cast to unsigned, -1 would become the largest value and let
      // everything through.
      if (hi < 0 || u > static_cast<unsigned long long>(hi)) return false;
      out = static_cast<long long>(u);
      return out >= lo;
    }
    long long i = v.get<long long>();
    if (i < lo || i > hi) return false;
    out = i;
    return true;
  }
  if (v.is_number_float()) {
    // 3.0 passes and 3.5 does not. The 9.0e18 bound stays below 2^63, which matters because
    // LLONG_MAX rounds up to 2^63 as a double.
    double d = v.get<double>();
    // Compared as doubles before any cast: out-of-range casts are undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(lo) ||
        d > static_cast<double>(hi) || std::fabs(d) >= 9.0e18)
      return false;
    out = static_cast<long long>(d);
    return true;
  }
  return false;
}

// The bounds are ints, so whatever JsonInt64 accepts survives the narrowing.
bool JsonInt(const nlohmann::json& v, int& out, int lo, int hi) {
  long long i = 0;
  if (!JsonInt64(v, i, lo, hi)) return false;
  out = static_cast<int>(i);
  return true;
}

bool JsonNumber(const nlohmann::json& v, double& out, double limit) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  // NaN compares false with any limit, so it needs the isfinite test.
  if (!std::isfinite(d) || std::fabs(d) > limit) return false;
  out = d;
  return true;
}

// The default limit is far below the largest float (about 3.4e38); a caller's own limit must be
// too.
bool JsonFloat(const nlohmann::json& v, float& out, double limit) {
  double d = 0;
  if (!JsonNumber(v, d, limit)) return false;
  out = static_cast<float>(d);
  return true;
}

// A member that is null counts as present and is refused.
bool JsonIntField(const nlohmann::json& obj, const char* key, int& out, int lo, int hi) {
  const nlohmann::json* v = Member(obj, key);
  return !v || JsonInt(*v, out, lo, hi);
}

bool JsonFloatField(const nlohmann::json& obj, const char* key, float& out, double limit) {
  const nlohmann::json* v = Member(obj, key);
  return !v || JsonFloat(*v, out, limit);
}

bool JsonBoolField(const nlohmann::json& obj, const char* key, bool& out) {
  const nlohmann::json* v = Member(obj, key);
  if (!v) return true;
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

bool JsonStringField(const nlohmann::json& obj, const char* key, std::string& out) {
  const nlohmann::json* v = Member(obj, key);
  if (!v) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

}  // namespace eng
