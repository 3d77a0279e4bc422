// Checked reads of JSON data from files and answers from outside: parsing that never
// throws and bounds the nesting, and number reads that refuse what does not fit (a
// 1e300 into a float, 3e9 into an int, NaN anywhere) instead of converting it.
#pragma once

#include <nlohmann/json.hpp>

#include <climits>
#include <string>
#include <string_view>

namespace eng {

// Deepest nesting of lists and objects a data file may have. Loaders walk documents
// recursively (and error lines dump parts of them), so deeper input is refused whole.
constexpr int kMaxJsonDepth = 128;

// Parses `text`. False, with `error` set ("not valid JSON: ...", "nested deeper than 128
// levels"), when it is not one JSON value within the nesting bound.
bool ParseJson(std::string_view text, nlohmann::json& out, std::string* error = nullptr);

// A whole number (an integer, or a float without a fraction) in [lo, hi].
bool JsonInt(const nlohmann::json& v, int& out, int lo = INT_MIN, int hi = INT_MAX);
bool JsonInt64(const nlohmann::json& v, long long& out, long long lo, long long hi);
// A finite number with |v| <= limit (the default fits a float with room for products).
bool JsonNumber(const nlohmann::json& v, double& out, double limit = 1e30);
bool JsonFloat(const nlohmann::json& v, float& out, double limit = 1e30);

// The same for an optional member of an object: true when it is missing (out unchanged)
// or holds a fitting value; false when it holds anything else.
bool JsonIntField(const nlohmann::json& obj, const char* key, int& out, int lo = INT_MIN,
                  int hi = INT_MAX);
bool JsonFloatField(const nlohmann::json& obj, const char* key, float& out, double limit = 1e30);
bool JsonBoolField(const nlohmann::json& obj, const char* key, bool& out);
bool JsonStringField(const nlohmann::json& obj, const char* key, std::string& out);

}  // namespace eng
