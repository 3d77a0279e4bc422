/*
 * Reads JSON text into a tree of shared values, edits that tree and writes it back as text.
 * Reading classifies one trimmed token at a time: a container's text is cut into tokens, and each
 * is read into a new value by the same routine, until only words, strings and numbers are left. An
 * OBJECT keeps its names in _keys and its values in _list, paired by index, so code that changes
 * one list has to change the other at the same position. Insertions into an existing value check
 * for cycles before changing anything. Writing recurses through the same two lists.
 */
#include "data/json_object.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "engine/core/log.h"
#include "engine/util/float_chars.h"

namespace {

bool IsWhitespace(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWhitespace(text[begin])) begin++;
  while (end > begin && IsWhitespace(text[end - 1])) end--;
  return text.substr(begin, end - begin);
}

// Only the letters of text are lowered, so word must be given in lower case: "TRUE" matches
// "true", but nothing with letters would match a word written "True".
bool EqualsNoCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Reads [sign] digits [. digits] [e [sign] digits] as a float, whatever the locale. A
// number beyond the float range becomes an infinity, one too small for it zero.
bool ReadFloat(std::string_view text, float& out) {
  const size_t len = text.size();
  size_t i = 0;
  const bool negative = len > 0 && text[0] == '-';
  if (len > 0 && (text[0] == '+' || text[0] == '-')) i++;
  const size_t intStart = i;
  while (i < len && IsDigit(text[i])) i++;
  const size_t intEnd = i;
  // An empty fraction range stands for no fraction. The digit test below needs digits on one side
  // of the point only, so ".5" and "5." pass it and "." does not.
  size_t fracStart = i, fracEnd = i;
  if (i < len && text[i] == '.') {
    fracStart = ++i;
    while (i < len && IsDigit(text[i])) i++;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) return false;
  bool expNegative = false;
  int64_t exponent = 0;
  if (i < len && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    if (i < len && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    const size_t expStart = i;
    while (i < len && IsDigit(text[i])) {
      // Further digits are skipped once the value has reached 1000000, so it stays at 9999999 or
      // less and a very long exponent cannot overflow. The loop still steps over those digits, so
      // the end-of-text check works.
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
      i++;
    }
    if (i == expStart) return false;
  }
  // The number must fill the whole text, so "12abc" is refused rather than read as 12.
  if (i != len) return false;

  // from_chars takes a leading "-" but not "+".
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + len;
  float value = 0;
  auto [ptr, ec] = eng::FloatFromChars(first, last, value);
  if (ec == std::errc() && ptr == last) {
    out = value;
    return true;
  }
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range: the magnitude is at least 1 (overflow) exactly when the decimal
  // exponent of its first significant digit is positive.
  int64_t magnitude = 0;
  // Leading zeros are skipped because they do not add to the size: "007" counts as one integer
  // digit.
  size_t j = intStart;
  while (j < intEnd && text[j] == '0') j++;
  if (j < intEnd) {
    // With a nonzero integer part the magnitude is its digit count plus the exponent: "123e40"
    // gives 3 + 40 = 43, above 0, so the result is an infinity.
    magnitude = static_cast<int64_t>(intEnd - j);
  } else {
    j = fracStart;
    while (j < fracEnd && text[j] == '0') j++;
    // Without an integer part, the zeros after the point count downwards: "0.001e-50" gives -2 -
    // 50 = -52, so the result is zero.
    magnitude = -static_cast<int64_t>(j - fracStart);
  }
  magnitude += expNegative ? -exponent : exponent;
  const float huge = std::numeric_limits<float>::infinity();
  out = magnitude > 0 ? (negative ? -huge : huge) : (negative ? -0.0f : 0.0f);
  return true;
}

// The general float form: up to 7 significant digits, exponent form outside 1e-4..1e7.
void AppendGeneralFloat(float value, std::string& out) {
  if (value == 0) {  // also negative zero, which would read back as the integer 0
    out += '0';
    return;
  }
  char buf[32];
  auto result = eng::FloatToCharsGeneral(buf, buf + sizeof buf, value, 7);
  // The exponent letter is written as a capital E; ReadFloat takes either case.
  for (char* c = buf; c != result.ptr; c++) out += (*c == 'e' ? 'E' : *c);
}

// The written text of a float, non-finite tokens in their double quotes.
void AppendFloat(float value, std::string& out) {
  // The tokens already carry their quotes, so nothing is added here. _Parse looks for exactly
  // these texts before it looks for strings, which brings the value back as a FLOAT.
  if (std::isnan(value)) {
    out += vqJsonObject::NaN;
  } else if (std::isinf(value)) {
    out += value > 0 ? vqJsonObject::INFINITY_ : vqJsonObject::NEGINFINITY;
  } else {
    AppendGeneralFloat(value, out);
  }
}

}  // namespace

// One instance is passed by reference through the whole recursion of a read, so a warning given in
// one branch also silences the others.
struct vqJsonObject::ReadState {
  bool warnedDepth = false;
};

// Containers get their lists here so that entries can be appended at once. Other types have no
// list, which Count reports as -1.
vqJsonObject::vqJsonObject(Type t) : type(t) {
  if (t == Type::OBJECT) _keys.emplace();
  if (t == Type::OBJECT || t == Type::ARRAY) _list.emplace();
}

vqJsonObject::vqJsonObject(bool value) : type(Type::BOOL), b(value) {}
vqJsonObject::vqJsonObject(float value) : type(Type::FLOAT), f(value) {}
// Sets n only and leaves f at 0, while an integer read from text fills both.
vqJsonObject::vqJsonObject(int32_t value) : type(Type::INTEGER), n(value) {}

vqJsonObject::vqJsonObject(std::string_view text, int maxDepth, bool strict) {
  ReadState state;
  _Parse(text, maxDepth, strict, 0, state);
}

vqJsonObject::vqJsonObject(const std::map<std::string, std::string>& pairs)
    : vqJsonObject(Type::OBJECT) {
  for (const auto& [key, value] : pairs) {
    _keys->push_back(key);
    // The text is stored as a STRING and not interpreted: "12" is later written in quotes, not as
    // a number.
    _list->push_back(Create(value));
  }
}

vqJsonObject::vqJsonObject(std::vector<vqJsonPtr> values) : type(Type::ARRAY) {
  _list.emplace(std::move(values));
}

vqJsonObject::~vqJsonObject() {
  if (!_list || _list->empty()) return;
  // Take the subtree apart level by level: each entry that dies here hands its own
  // entries over first, so freeing never recurses.
  std::vector<vqJsonPtr> pending = std::move(*_list);
  while (!pending.empty()) {
    vqJsonPtr entry = std::move(pending.back());
    pending.pop_back();
    // A count of 1 means that this local pointer is the last owner. An entry still held elsewhere
    // is left whole, since its other owner goes on using its children.
    if (entry && entry.use_count() == 1 && entry->_list) {
      for (auto& e : *entry->_list) pending.push_back(std::move(e));
      // With its list empty, the entry's own destructor returns at its first line when the pointer
      // goes out of scope.
      entry->_list->clear();
    }
  }
}

vqJsonPtr vqJsonObject::Create() {
  return std::make_shared<vqJsonObject>();
}
vqJsonPtr vqJsonObject::Create(Type t) {
  return std::make_shared<vqJsonObject>(t);
}
vqJsonPtr vqJsonObject::Create(bool value) {
  return std::make_shared<vqJsonObject>(value);
}
vqJsonPtr vqJsonObject::Create(float value) {
  return std::make_shared<vqJsonObject>(value);
}
vqJsonPtr vqJsonObject::Create(int32_t value) {
  return std::make_shared<vqJsonObject>(value);
}

vqJsonPtr vqJsonObject::Create(std::string text) {
  auto j = std::make_shared<vqJsonObject>();
  j->type = Type::STRING;
  j->str = std::move(text);
  return j;
}

// This overload is needed for string literals: without it they would convert to bool, a built-in
// conversion that C++ prefers to building a std::string. A null pointer gives a null value, which
// Add and Add_Field ignore and Set_Field treats as a removal.
vqJsonPtr vqJsonObject::Create(const char* text) {
  if (!text) return nullptr;
  return Create(std::string(text));
}

vqJsonPtr vqJsonObject::Create(std::string_view text, int maxDepth, bool strict) {
  return std::make_shared<vqJsonObject>(text, maxDepth, strict);
}

vqJsonPtr vqJsonObject::nullJO() {
  return Create();
}
vqJsonPtr vqJsonObject::obj() {
  return Create(Type::OBJECT);
}
vqJsonPtr vqJsonObject::arr() {
  return Create(Type::ARRAY);
}

// The list decides, not the type: a container after Clear is NULL but still gives 0.
int vqJsonObject::Count() const {
  return _list ? static_cast<int>(_list->size()) : -1;
}

// ---- Reading ----

void vqJsonObject::_Parse(std::string_view text, int maxDepth, bool strict, int depth,
                          ReadState& state) {
  // Returning early leaves the value as it was constructed, of type NULL_; the same holds for the
  // empty, strict and "null" returns below.
  if (depth > kMaxReadDepth) {
    if (!state.warnedDepth) {
      eng::LogWarning("JSON nesting deeper than 512 levels read as null");
      state.warnedDepth = true;
    }
    return;
  }
  text = Trim(text);
  if (text.empty()) return;
  if (strict && text[0] != '[' && text[0] != '{') {
    eng::LogWarning("Improper (strict) JSON formatting.  First character must be [ or {");
    return;
  }
  if (EqualsNoCase(text, "true") || EqualsNoCase(text, "false")) {
    type = Type::BOOL;
    // Only "true" and "false" get here, so a length of 4 means true.
    b = text.size() == 4;
    return;
  }
  if (EqualsNoCase(text, "null")) return;
  // This has to come before the switch, where the opening quote would make these tokens STRINGs.
  // The match is case-sensitive: "nan" in quotes stays a string.
  if (text == INFINITY_ || text == NEGINFINITY || text == NaN) {
    type = Type::FLOAT;
    f = text == NaN ? std::numeric_limits<float>::quiet_NaN()
                    : (text == INFINITY_ ? 1 : -1) * std::numeric_limits<float>::infinity();
    return;
  }
  switch (text[0]) {
    case '"':
      type = Type::STRING;
      // A lone double quote reads as the empty text.
      str = text.size() >= 2 ? std::string(text.substr(1, text.size() - 2)) : std::string();
      return;
    case '[':
      type = Type::ARRAY;
      // The list is created before parsing, so a container whose entries are not kept still counts
      // 0 and not -1.
      _list.emplace();
      _ParseContainer(text, maxDepth, depth, state);
      return;
    case '{':
      type = Type::OBJECT;
      _keys.emplace();
      _list.emplace();
      _ParseContainer(text, maxDepth, depth, state);
      return;
    default:
      _ParseNumber(text);
  }
}

// One pass over the text, where p is the current character, t the start of the current token and d
// the nesting below this container. In {"a":[1,2],"b":3} the colon moves t past the key, the comma
// inside the brackets is passed over at d = 1, the next comma cuts "[1,2]", and the final brace
// takes d to -1 and cuts "3". A nested container's text is scanned again when its own value is
// read.
void vqJsonObject::_ParseContainer(std::string_view text, int maxDepth, int depth,
                                   ReadState& state) {
  const bool isObject = type == Type::OBJECT;
  // Each level uses up one step until -1, where entries are dropped; -2 stays -2 and so never runs
  // out. With maxDepth 1, [[[5]]] reads as [[[]]].
  const int entryMaxDepth = maxDepth < -1 ? -2 : maxDepth - 1;
  const size_t len = text.size();
  size_t p = 0, t = 1;
  int d = 0;
  bool inQuote = false, afterColon = false;
  std::string_view key;
  while (true) {
    // A token is stored only at a comma or closing bracket, so the unfinished "[1,2" keeps just
    // the 1.
    if (++p >= len) break;
    const char c = text[p];
    if (IsWhitespace(c)) continue;
    if (c == '\\') {  // the escaped character is never structural
      ++p;
      continue;
    }
    if (c == '"') {
      if (inQuote) {
        inQuote = false;
        // Before the colon, t is at the opening quote, so this takes the name without its quotes.
        // The afterColon test keeps a string value from replacing the key.
        if (d == 0 && !afterColon && isObject) key = text.substr(t + 1, p - t - 1);
      } else {
        inQuote = true;
        if (d == 0 && isObject) t = p;
        continue;
      }
    } else if (inQuote) {
      // Brackets, commas and colons inside quotes are plain text and must not reach the structural
      // tests below.
      continue;
    }
    // Only a colon directly inside an object separates a name from its value. The value's token
    // starts after it.
    if (isObject && d == 0 && c == ':') {
      t = p + 1;
      afterColon = true;
    }
    if (c == '[' || c == '{') {
      d++;
    } else if (c == ']' || c == '}') {
      d--;
    }
    if ((c == ',' && d == 0) || d < 0) {
      std::string_view token = Trim(text.substr(t, p - t));
      // Empty tokens make no entry: [] stays empty and [1,,2] has two entries.
      if (!token.empty() && maxDepth != -1) {
        // Key and entry are added under the same condition, which keeps the two lists the same
        // length.
        if (isObject) _keys->emplace_back(key);
        auto entry = std::make_shared<vqJsonObject>();
        // Strictness applies to the outermost text only; otherwise plain numbers and strings could
        // not be entries.
        entry->_Parse(token, entryMaxDepth, false, depth + 1, state);
        _list->push_back(std::move(entry));
      }
      t = p + 1;
      afterColon = false;
    }
  }
}

// Tries a 32-bit integer first, then a float. "+5" becomes a FLOAT, because the integer check does
// not accept a plus sign.
void vqJsonObject::_ParseNumber(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (_Check_Integer(text)) {
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ptr == last && ec == std::errc()) {
      type = Type::INTEGER;
      n = value;
      // The float is filled as well, so Get_Float on a field read as 5 gives 5 and not 0.
      ReadFloat(text, f);
      return;
    }
    // For example, 3000000000 does not fit in 32 bits and is kept as a FLOAT.
    if (ptr == last && ec == std::errc::result_out_of_range && ReadFloat(text, f)) {
      type = Type::FLOAT;
      eng::LogWarning("integer out of range, read as float:" + std::string(text));
      return;
    }
  } else if (ReadFloat(text, f)) {
    type = Type::FLOAT;
    return;
  }
  f = 0;
  // The type is still NULL_ here, so a token such as abc or 1-2 reads as null.
  eng::LogWarning("improper JSON formatting:" + std::string(text));
}

// A quick screen, not a full check: digits and minus signs pass in any order, so "1-2" is
// accepted. from_chars in _ParseNumber then decides, by having to use up the whole token.
bool vqJsonObject::_Check_Integer(std::string_view text) {
  bool digitSeen = false;
  for (char c : text) {
    if (c == ',' || c == ']' || c == '\n' || c == '\r' || (c == ' ' && digitSeen)) return true;
    if (IsDigit(c)) {
      digitSeen = true;
    } else if (c != '-') {
      return false;
    }
  }
  return true;
}

// ---- Writing ----

std::string vqJsonObject::ToString() const {
  std::string buffer;
  _Stringify(0, buffer);
  return buffer;
}

void vqJsonObject::_Stringify(int iDepth, std::string& buffer) const {
  if (iDepth > MAX_DEPTH) {
    eng::LogInfo("reached max depth!");
    return;
  }
  switch (type) {
    case Type::NULL_:
      buffer += "null";
      return;
    case Type::BOOL:
      buffer += b ? "true" : "false";
      return;
    case Type::STRING:
      buffer += '"';
      // A STRING made from its type alone has no str and is written as an empty pair of quotes.
      if (str) buffer += *str;
      buffer += '"';
      return;
    case Type::INTEGER: {
      // The longest value, -2147483648, takes 11 characters.
      char buf[16];
      auto result = std::to_chars(buf, buf + sizeof buf, n);
      buffer.append(buf, result.ptr);
      return;
    }
    case Type::FLOAT:
      AppendFloat(f, buffer);
      return;
    case Type::OBJECT:
    case Type::ARRAY: {
      const bool isObject = type == Type::OBJECT;
      buffer += isObject ? '{' : '[';
      bool wrote = false;
      const size_t count = _list ? _list->size() : 0;
      for (size_t i = 0; i < count; i++) {
        const vqJsonPtr& entry = (*_list)[i];
        // SetEntryAt can store a null pointer; such a slot is left out together with its key.
        if (!entry) continue;
        if (isObject) {
          buffer += '"';
          if (_keys && i < _keys->size()) buffer += (*_keys)[i];
          buffer += "\":";
        }
        entry->_Stringify(iDepth + 1, buffer);
        buffer += ',';
        wrote = true;
      }
      // Drops the comma after the last entry. The flag is needed because a list holding only null
      // pointers writes nothing, and the pop would then remove the opening bracket.
      if (wrote) buffer.pop_back();
      buffer += isObject ? '}' : ']';
      return;
    }
  }
}

std::optional<std::map<std::string, std::string>> vqJsonObject::ToDictionary() const {
  if (type != Type::OBJECT || !_keys || !_list) {
    eng::LogWarning("Tried to turn non-Object vqJsonObject into a dictionary");
    return std::nullopt;
  }
  std::map<std::string, std::string> result;
  for (size_t i = 0; i < _list->size() && i < _keys->size(); i++) {
    const std::string& key = (*_keys)[i];
    const vqJsonObject* entry = (*_list)[i].get();
    std::string text;
    // A null slot is handled like a NULL entry and left out.
    switch (entry ? entry->type : Type::NULL_) {
      case Type::STRING:
        text = entry->str.value_or("");
        break;
      case Type::INTEGER:
        text = std::to_string(entry->n);
        break;
      case Type::FLOAT:
        // Non-finite numbers give their token words, without the quotes.
        AppendFloat(entry->f, text);
        if (!text.empty() && text.front() == '"') text = text.substr(1, text.size() - 2);
        break;
      case Type::BOOL:
        // Capitalised here, unlike in ToString; _Parse reads both forms.
        text = entry->b ? "True" : "False";
        break;
      default:
        eng::LogWarning("Omitting object: " + key + " in dictionary conversion");
        continue;
    }
    result.emplace(key, std::move(text));  // a repeated key keeps its first entry
  }
  return result;
}

// The result holds this value's text, not a second tree; getting a tree needs the Create that
// reads text.
vqJsonPtr vqJsonObject::Copy() const {
  return Create(ToString());
}

// ---- Building ----

bool vqJsonObject::WouldCycle(const vqJsonPtr& value) const {
  // The value must not be null, so callers test that first. The walk uses its own stack rather
  // than recursion, so a deep tree cannot exhaust the call stack.
  bool cycle = value.get() == this;
  if (!cycle && value->_list && !value->_list->empty()) {
    std::vector<const vqJsonObject*> stack{value.get()};
    std::unordered_set<const vqJsonObject*> seen{value.get()};
    while (!stack.empty() && !cycle) {
      const vqJsonObject* node = stack.back();
      stack.pop_back();
      for (const auto& e : *node->_list) {
        if (!e) continue;
        if (e.get() == this) {
          cycle = true;
          break;
        }
        // Only entries with children are stacked, which makes the list access above valid. The
        // seen set keeps a subtree shared by several parents from being walked more than once.
        if (e->_list && !e->_list->empty() && seen.insert(e.get()).second) stack.push_back(e.get());
      }
    }
  }
  if (cycle) eng::LogWarning("Refused to put a JSON value inside itself");
  return cycle;
}

void vqJsonObject::Add(vqJsonPtr value) {
  // The refusal comes before the conversion, so a rejected value leaves the type and keys
  // unchanged.
  if (!value || WouldCycle(value)) return;
  if (type != Type::ARRAY) {
    type = Type::ARRAY;
    if (!_list) _list.emplace();
    _keys.reset();
  }
  _list->push_back(std::move(value));
}

void vqJsonObject::Add(bool value) {
  Add(Create(value));
}
void vqJsonObject::Add(float value) {
  Add(Create(value));
}
void vqJsonObject::Add(int32_t value) {
  Add(Create(value));
}
void vqJsonObject::Add(std::string value) {
  Add(Create(std::move(value)));
}
void vqJsonObject::Add(const char* value) {
  Add(Create(value));
}

void vqJsonObject::Add_Field(std::string_view name, vqJsonPtr value) {
  if (!value || WouldCycle(value)) return;
  if (type != Type::OBJECT) {
    if (type == Type::ARRAY) {
      if (!_list) _list.emplace();
      _keys.emplace();
      // The existing entries need names to stay paired: [7,8] given a field x becomes
      // {"0":7,"1":8,"x":...}.
      for (size_t i = 0; i < _list->size(); i++) _keys->push_back(std::to_string(i));
    } else {
      _keys.emplace();
      _list.emplace();
    }
    type = Type::OBJECT;
  }
  _keys->emplace_back(name);
  _list->push_back(std::move(value));
}

void vqJsonObject::Add_Field(std::string_view name, bool value) {
  Add_Field(name, Create(value));
}
void vqJsonObject::Add_Field(std::string_view name, float value) {
  Add_Field(name, Create(value));
}
void vqJsonObject::Add_Field(std::string_view name, int32_t value) {
  Add_Field(name, Create(value));
}
void vqJsonObject::Add_Field(std::string_view name, std::string value) {
  Add_Field(name, Create(std::move(value)));
}
void vqJsonObject::Add_Field(std::string_view name, const char* value) {
  Add_Field(name, Create(value));
}

void vqJsonObject::Set_Field(std::string_view name, vqJsonPtr value) {
  // Checked before the removal, so a refused value does not cost the caller the old field;
  // Add_Field on its own would refuse too late.
  if (value && WouldCycle(value)) return;
  if (HasField(name)) RemoveField(name);
  Add_Field(name, std::move(value));
}

void vqJsonObject::Set_Field(std::string_view name, bool value) {
  Set_Field(name, Create(value));
}
void vqJsonObject::Set_Field(std::string_view name, float value) {
  Set_Field(name, Create(value));
}
void vqJsonObject::Set_Field(std::string_view name, int32_t value) {
  Set_Field(name, Create(value));
}
void vqJsonObject::Set_Field(std::string_view name, std::string value) {
  Set_Field(name, Create(std::move(value)));
}
void vqJsonObject::Set_Field(std::string_view name, const char* value) {
  Set_Field(name, Create(value));
}

// A linear search for an exact match. For a repeated name the first one wins, which decides what
// the field reads return and what RemoveField removes.
int vqJsonObject::FindKey(std::string_view name) const {
  if (!_keys) return -1;
  for (size_t i = 0; i < _keys->size(); i++)
    if ((*_keys)[i] == name) return static_cast<int>(i);
  return -1;
}

// Each list is tested separately because an ARRAY has no keys. Using the same index for both keeps
// the remaining pairs aligned.
void vqJsonObject::RemoveEntry(size_t index) {
  if (_list && index < _list->size()) _list->erase(_list->begin() + static_cast<ptrdiff_t>(index));
  if (_keys && index < _keys->size()) _keys->erase(_keys->begin() + static_cast<ptrdiff_t>(index));
}

void vqJsonObject::RemoveField(std::string_view name) {
  int index = FindKey(name);
  if (index >= 0) RemoveEntry(static_cast<size_t>(index));
}

void vqJsonObject::Delete(int index) {
  // Count is -1 without a list, so this also turns away values that hold no entries.
  if (index < 0 || index >= Count()) return;
  RemoveEntry(static_cast<size_t>(index));
}

void vqJsonObject::Delete(const vqJsonPtr& value) {
  if (!value || !_list) return;
  for (size_t i = 0; i < _list->size(); i++) {
    // Compares pointers, so an equal but separate value is not removed. A value added twice loses
    // only its first place.
    if ((*_list)[i] == value) {
      RemoveEntry(i);
      return;
    }
  }
}

void vqJsonObject::Clear() {
  type = Type::NULL_;
  if (_keys) _keys->clear();
  if (_list) _list->clear();
  n = 0;
  f = 0;
  b = false;
  // An empty str, not an absent one: Get_String on a cleared entry gives "" where a new NULL gives
  // none.
  str = std::string();
}

void vqJsonObject::Absorb(const vqJsonPtr& other) {
  if (!other || type != Type::OBJECT || other->type != Type::OBJECT || !_keys || !_list ||
      !other->_keys || !other->_list) {
    eng::LogWarning("Absorb needs two JSON objects");
    return;
  }
  // All entries are checked before the first insertion, so a refusal never leaves half of them
  // added. The entries themselves are then shared with the other object.
  for (const auto& e : *other->_list)
    if (e && WouldCycle(e)) return;
  // Copies first: other may be this value.
  std::vector<std::string> keys = *other->_keys;
  std::vector<vqJsonPtr> entries = *other->_list;
  _keys->insert(_keys->end(), keys.begin(), keys.end());
  _list->insert(_list->end(), entries.begin(), entries.end());
  type = other->type;
  str = other->str;
  n = other->n;
  f = other->f;
  b = other->b;
}

vqJsonPtr vqJsonObject::EntryAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return (*_list)[static_cast<size_t>(index)];
}

void vqJsonObject::SetEntryAt(int index, vqJsonPtr value) {
  if (index < 0 || index >= Count()) return;
  // Null is allowed through: it leaves an empty slot and does not shorten the list.
  if (value && WouldCycle(value)) return;
  (*_list)[static_cast<size_t>(index)] = std::move(value);
}

vqJsonObject::FieldRef& vqJsonObject::FieldRef::operator=(vqJsonPtr value) {
  // Goes through Set_Field, so assigning moves the field to the end and assigning null removes it.
  owner_.Set_Field(key_, std::move(value));
  return *this;
}

vqJsonObject::EntryRef& vqJsonObject::EntryRef::operator=(vqJsonPtr value) {
  // Replaces in place, so position and key stay as they were, even when null is assigned.
  owner_.SetEntryAt(index_, std::move(value));
  return *this;
}

// ---- Field reads ----

bool vqJsonObject::HasField(std::string_view name) const {
  return type == Type::OBJECT && FindKey(name) >= 0;
}

bool vqJsonObject::HasFields(const std::vector<std::string>& names) const {
  if (!_keys) return false;
  for (const auto& name : names)
    if (FindKey(name) < 0) return false;
  return true;
}

// The other field reads go through this one. The index is checked against _list as well, since
// _keys is public and could differ in length.
vqJsonPtr vqJsonObject::Get_Object(std::string_view key) const {
  if (type != Type::OBJECT) return nullptr;
  int index = FindKey(key);
  if (index < 0 || !_list || static_cast<size_t>(index) >= _list->size()) return nullptr;
  return (*_list)[static_cast<size_t>(index)];
}

bool vqJsonObject::Get_Bool(std::string_view name, bool bDefault) const {
  vqJsonPtr e = Get_Object(name);
  // The default covers only a missing entry. The entry's type is not looked at, so a field holding
  // the integer 1 gives false.
  return e ? e->b : bDefault;
}

float vqJsonObject::Get_Float(std::string_view name, float fDefault) const {
  vqJsonPtr e = Get_Object(name);
  return e ? e->f : fDefault;
}

int32_t vqJsonObject::Get_Integer(std::string_view name, int32_t iDefault) const {
  vqJsonPtr e = Get_Object(name);
  // A FLOAT entry such as 2.5 gives its n, which reading leaves at 0; nothing is rounded.
  return e ? e->n : iDefault;
}

std::optional<std::string> vqJsonObject::Get_String(std::string_view key,
                                                    std::optional<std::string> stDefault) const {
  vqJsonPtr e = Get_Object(key);
  // An entry that exists but is not a STRING normally gives no text, even when a default was
  // passed.
  return e ? e->str : stDefault;
}
