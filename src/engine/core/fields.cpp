/*
 * Copies entries of a JSON object into typed fields and gathers error texts instead of stopping at
 * the first bad one. Each Field overload looks its name up through Find, which also notes the name
 * in seen_; an absent or unfitting entry leaves the field's value as it was. CheckUnknown then
 * compares the data's keys with seen_, so it has to run after the fields were visited. ParseColor
 * serves the colour overload and keeps no state.
 */
#include "engine/core/fields.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/core/json_read.h"

namespace eng {

const nlohmann::json* JsonFieldSetter::Find(const char* name) {
  // Only data with entries can name an unknown field: for none, nothing is kept.
  if (!values_.is_object() || values_.empty()) return nullptr;
  // Noted before the lookup, so a name absent from the data can still be offered as the meant one
  // in CheckUnknown.
  seen_.emplace_back(name);
  auto it = values_.find(name);
  // Points into values_, which is only a reference: the JSON must outlive the setter.
  return it == values_.end() ? nullptr : &*it;
}

// A boolean is taken as 1 or 0 and 2.0 as 2; JsonInt leaves value alone when it refuses.
void JsonFieldSetter::Field(const char* name, int& value) {
  if (auto* v = Find(name)) {
    // Whole numbers that fit only: 3e9 or 1.5 would not come back as written.
    if (v->is_boolean())
      value = v->get<bool>() ? 1 : 0;
    else if (!JsonInt(*v, value))
      errors_.push_back(std::string("field '") + name + "': " +
                        (v->is_number() ? "expected a whole number from -2147483648 to 2147483647"
                                        : "expected an integer"));
  }
}

void JsonFieldSetter::Field(const char* name, float& value) {
  if (auto* v = Find(name)) {
    // JsonFloat refuses non-numbers too; testing first only picks the fitting error text.
    if (!v->is_number())
      errors_.push_back(std::string("field '") + name + "': expected a number");
    else if (!JsonFloat(*v, value))
      errors_.push_back(std::string("field '") + name +
                        "': expected a number of magnitude at most 1e30");
  }
}

// Integers count as well, any but 0 being true; a float such as 1.0 is an error.
void JsonFieldSetter::Field(const char* name, bool& value) {
  if (auto* v = Find(name)) {
    if (v->is_boolean())
      value = v->get<bool>();
    else if (v->is_number_integer())
      value = v->get<long long>() != 0;
    else
      errors_.push_back(std::string("field '") + name + "': expected true or false");
  }
}

void JsonFieldSetter::Field(const char* name, std::string& value) {
  if (auto* v = Find(name)) {
    if (v->is_string())
      value = v->get<std::string>();
    else
      errors_.push_back(std::string("field '") + name + "': expected a text");
  }
}

void JsonFieldSetter::Field(const char* name, Vec2& value) {
  if (auto* v = Find(name)) {
    // Read into locals, so [1, "a"] fails on its second entry without changing half of value.
    float x = 0, y = 0;
    // The object form asks contains first, because operator[] on a const json must not be given a
    // missing key.
    if (v->is_array() && v->size() == 2 && JsonFloat((*v)[0], x) && JsonFloat((*v)[1], y))
      value = {x, y};
    else if (v->is_object() && v->contains("x") && v->contains("y") && JsonFloat((*v)["x"], x) &&
             JsonFloat((*v)["y"], y))
      value = {x, y};
    else
      errors_.push_back(std::string("field '") + name + "': expected [x, y]");
  }
}

void JsonFieldSetter::Field(const char* name, Color& value) {
  if (auto* v = Find(name)) {
    if (!ParseColor(*v, value))
      errors_.push_back(std::string("field '") + name + "': expected a colour like \"#ff8800\"");
  }
}

void JsonFieldSetter::Field(const char* name, std::vector<std::string>& value) {
  if (auto* v = Find(name)) {
    // Checked up front, since get would throw on an entry that is not a string. An empty list
    // passes and clears value.
    bool ok = v->is_array() && std::all_of(v->begin(), v->end(),
                                           [](const nlohmann::json& e) { return e.is_string(); });
    if (ok)
      value = v->get<std::vector<std::string>>();
    else
      errors_.push_back(std::string("field '") + name + "': expected a list of texts");
  }
}

// No type check: whatever the entry holds is copied, null included.
void JsonFieldSetter::Field(const char* name, nlohmann::json& value) {
  if (auto* v = Find(name)) value = *v;
}

void JsonFieldSetter::Reject(const char* name, const std::string& why) {
  errors_.push_back(std::string("field '") + name + "': " + why);
}

namespace {

// "sorting_layer", "sortingLayer" and "SortingLayer" all fold to "sortinglayer".
std::string Folded(const std::string& name) {
  std::string out;
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char c : name)
    if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void JsonFieldSetter::CheckUnknown() {
  if (!values_.is_object()) return;
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    // These two keys are not reported even when no field took them.
    if (it.key() == "type" || it.key() == "kind") continue;
    if (std::find(seen_.begin(), seen_.end(), it.key()) != seen_.end()) continue;
    std::string line = "unknown field '" + it.key() + "'";
    // Fields are CamelCase; data written in another case gets the name it meant.
    auto same = std::find_if(seen_.begin(), seen_.end(),
                             [&](const std::string& s) { return Folded(s) == Folded(it.key()); });
    if (same != seen_.end()) line += " (did you mean '" + *same + "'?)";
    errors_.push_back(line);
  }
}

// Writes out only on success, so a failed parse keeps the caller's colour.
bool ParseColor(const nlohmann::json& v, Color& out) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    char* end = nullptr;
    unsigned long n = std::strtoul(s.c_str() + 1, &end, 16);
    // A stop before the end means a character that is no hex digit, as in "#ff88zz".
    if (*end != '\0') return false;
    // Six digits get full alpha: 0xff8800 becomes 0xff8800ff, the layout FromRgba expects.
    if (s.size() == 7) n = (n << 8) | 0xff;
    out = Color::FromRgba(static_cast<uint32_t>(n));
    return true;
  }
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    // The last entry stays 1 for a list of three, making it opaque.
    float c[4] = {0, 0, 0, 1};
    // Components are bounded to a magnitude of 1e6 but not clamped to 0..1.
    for (size_t i = 0; i < v.size(); i++)
      if (!JsonFloat(v[i], c[i], 1e6)) return false;
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  return false;
}

}  // namespace eng
