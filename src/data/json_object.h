// vqJsonObject: the game's one document type. Every stored text and every document
// exchanged with the game server or the social network is read into it, built with it
// and written back from it.
//
// The reader is forgiving: it cuts containers by bracket counting and keeps string
// contents exactly as written (escape sequences are neither decoded nor produced). The
// writer is compact (no spaces) and escapes nothing, so a string read and written back is
// unchanged.
//
// Ownership. Values live in std::shared_ptr (vqJsonPtr); a container holds shared_ptrs
// to its entries, so adding a value shares it rather than copying it, and Delete by value
// compares identity (the pointer). Inserting a value that is, or contains, the container
// it goes into is refused with the warning "Refused to put a JSON value inside itself",
// so no cycle can keep a tree alive past its last owner; the check walks the inserted
// value's entries. Destroying a value frees its subtree without recursion, so a tree built
// deeper than the stack allows still goes away cleanly.
//
// Choices where the format leaves room:
// - An integer token outside 32 bits becomes a FLOAT holding the nearest float, with the
//   warning "integer out of range, read as float:<text>"; a float token beyond the float
//   range becomes an infinity (or zero when it is too small), without a warning.
// - A text of a single double quote reads as an empty STRING.
// - Delete by position or by value on an OBJECT also removes that entry's key, so keys
//   and entries stay paired.
// - Numbers are read and written without regard to the locale: a full stop is the
//   decimal point, and a number is [sign] digits [. digits] [e [sign] digits]. Negative
//   zero writes as "0".
// - The reader follows at most kMaxReadDepth levels of nesting (the outermost value is at
//   depth 0); a deeper value reads as NULL, with the warning "JSON nesting deeper than
//   512 levels read as null" once per read. A value's text is scanned once for every
//   level above it, so unbounded nesting would let a hostile text exhaust the stack or
//   take minutes.
//
// Names: `NULL` and `INFINITY` are macros of the C library, so the type NULL is
// Type::NULL_ and the infinity token is INFINITY_.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class vqJsonObject;
using vqJsonPtr = std::shared_ptr<vqJsonObject>;

class vqJsonObject {
 public:
  enum class Type : int32_t {
    NULL_ = 0,
    STRING = 1,
    INTEGER = 2,
    FLOAT = 3,
    OBJECT = 4,
    ARRAY = 5,
    BOOL = 6,
  };

  // Deepest nesting that is written out.
  static constexpr int MAX_DEPTH = 100;
  // Deepest nesting that is read (see the note above).
  static constexpr int kMaxReadDepth = 512;
  // Tokens for the non-finite floats, double quotes included.
  static constexpr std::string_view INFINITY_ = "\"INFINITY\"";
  static constexpr std::string_view NEGINFINITY = "\"NEGINFINITY\"";
  static constexpr std::string_view NaN = "\"NaN\"";
  static constexpr std::string_view WHITESPACE = " \r\n\t";

  Type type = Type::NULL_;
  int32_t n = 0;
  bool b = false;
  float f = 0;
  std::optional<std::string> str;
  std::optional<std::vector<std::string>> _keys;

  vqJsonObject() = default;
  explicit vqJsonObject(Type t);
  explicit vqJsonObject(bool value);
  explicit vqJsonObject(float value);
  explicit vqJsonObject(int32_t value);
  // Reads the text. maxDepth -2 (or below): no limit; -1: containers keep no entries;
  // otherwise entries are read with maxDepth - 1. strict: the text must start with [ or {.
  vqJsonObject(std::string_view text, int maxDepth, bool strict);
  // OBJECT with one STRING entry per pair, in key order.
  explicit vqJsonObject(const std::map<std::string, std::string>& pairs);
  // ARRAY holding these values (shared, not copied).
  explicit vqJsonObject(std::vector<vqJsonPtr> values);
  ~vqJsonObject();

  vqJsonObject(const vqJsonObject&) = delete;
  vqJsonObject& operator=(const vqJsonObject&) = delete;

  // Each Create returns a new value.
  static vqJsonPtr Create();
  static vqJsonPtr Create(Type t);
  static vqJsonPtr Create(bool value);
  static vqJsonPtr Create(float value);
  static vqJsonPtr Create(int32_t value);
  // A STRING holding the text unchanged (not read as JSON).
  static vqJsonPtr Create(std::string text);
  static vqJsonPtr Create(const char* text);
  // The value read from the text, as the constructor above.
  static vqJsonPtr Create(std::string_view text, int maxDepth, bool strict);

  // A fresh NULL, empty OBJECT or empty ARRAY on every call.
  static vqJsonPtr nullJO();
  static vqJsonPtr obj();
  static vqJsonPtr arr();

  bool isContainer() const { return type == Type::OBJECT || type == Type::ARRAY; }
  // Number of entries; -1 when the value has no entry list.
  int Count() const;
  bool IsNull() const { return type == Type::NULL_; }
  bool IsString() const { return type == Type::STRING; }
  bool IsInteger() const { return type == Type::INTEGER; }
  bool IsFloat() const { return type == Type::FLOAT; }
  bool IsObject() const { return type == Type::OBJECT; }
  bool IsArray() const { return type == Type::ARRAY; }
  bool IsBool() const { return type == Type::BOOL; }

  // Appends an entry; a value that is not an ARRAY becomes one (entries kept, keys
  // dropped). A null value is ignored. The string forms make a STRING (not read).
  void Add(vqJsonPtr value);
  void Add(bool value);
  void Add(float value);
  void Add(int32_t value);
  void Add(std::string value);
  void Add(const char* value);

  // Appends a named entry, even when the name is already there. A value that is not an
  // OBJECT becomes one: an ARRAY's entries get the keys "0", "1", ...; anything else
  // starts empty. A null value is ignored.
  void Add_Field(std::string_view name, vqJsonPtr value);
  void Add_Field(std::string_view name, bool value);
  void Add_Field(std::string_view name, float value);
  void Add_Field(std::string_view name, int32_t value);
  void Add_Field(std::string_view name, std::string value);
  void Add_Field(std::string_view name, const char* value);

  // Removes the first entry of that name, then Add_Field: the field moves to the end.
  // With a null value the field is only removed.
  void Set_Field(std::string_view name, vqJsonPtr value);
  void Set_Field(std::string_view name, bool value);
  void Set_Field(std::string_view name, float value);
  void Set_Field(std::string_view name, int32_t value);
  void Set_Field(std::string_view name, std::string value);
  void Set_Field(std::string_view name, const char* value);

  // Removes the first entry of that name (key and value), if any.
  void RemoveField(std::string_view name);
  // Removes the entry at index (and its key in an OBJECT); nothing when out of range.
  void Delete(int index);
  // Removes the first entry that is this very value (and its key in an OBJECT).
  void Delete(const vqJsonPtr& value);
  // Becomes NULL; lists are emptied but kept; n, f, b reset; str becomes "".
  void Clear();
  // Appends the other object's keys and entries and takes over its type, str, n, f, b.
  // Both must be OBJECTs; otherwise a warning and nothing changes.
  void Absorb(const vqJsonPtr& other);
  // A new STRING holding ToString() of this value.
  vqJsonPtr Copy() const;

  // Field reads: the matching field of the first entry of that name, or the default when
  // this is not an OBJECT or has no such entry.
  bool Get_Bool(std::string_view name, bool bDefault) const;
  float Get_Float(std::string_view name, float fDefault) const;
  int32_t Get_Integer(std::string_view name, int32_t iDefault) const;
  // The entry's str, which is absent for an entry that is not a STRING.
  std::optional<std::string> Get_String(std::string_view key,
                                        std::optional<std::string> stDefault) const;
  // The entry itself, or null.
  vqJsonPtr Get_Object(std::string_view key) const;

  // True when this is an OBJECT with an entry of exactly that name.
  bool HasField(std::string_view name) const;
  // True when every name is among the keys (true for none); false without a key list.
  bool HasFields(const std::vector<std::string>& names) const;

  // Compact JSON text; values nested deeper than MAX_DEPTH are left out, with the log
  // line "reached max depth!" for each.
  std::string ToString() const;
  // For an OBJECT: key -> text of each STRING, INTEGER, FLOAT and BOOL entry (others are
  // left out with a warning; a repeated key keeps its first entry). Otherwise none.
  std::optional<std::map<std::string, std::string>> ToDictionary() const;

  // Indexers. By key: reading is Get_Object, writing is Set_Field. By position: reading
  // gives the entry or null when out of range; writing replaces it and does nothing out
  // of range. The references are for immediate use: they point into this value.
  class FieldRef {
   public:
    FieldRef(vqJsonObject& owner, std::string_view key) : owner_(owner), key_(key) {}
    operator vqJsonPtr() const { return owner_.Get_Object(key_); }
    vqJsonPtr operator->() const { return owner_.Get_Object(key_); }
    explicit operator bool() const { return owner_.Get_Object(key_) != nullptr; }
    FieldRef& operator=(vqJsonPtr value);
    FieldRef& operator=(const FieldRef& other) { return *this = static_cast<vqJsonPtr>(other); }

   private:
    vqJsonObject& owner_;
    std::string key_;
  };
  class EntryRef {
   public:
    EntryRef(vqJsonObject& owner, int index) : owner_(owner), index_(index) {}
    operator vqJsonPtr() const { return owner_.EntryAt(index_); }
    vqJsonPtr operator->() const { return owner_.EntryAt(index_); }
    explicit operator bool() const { return owner_.EntryAt(index_) != nullptr; }
    EntryRef& operator=(vqJsonPtr value);
    EntryRef& operator=(const EntryRef& other) { return *this = static_cast<vqJsonPtr>(other); }

   private:
    vqJsonObject& owner_;
    int index_;
  };
  FieldRef operator[](std::string_view key) { return FieldRef(*this, key); }
  vqJsonPtr operator[](std::string_view key) const { return Get_Object(key); }
  EntryRef operator[](int index) { return EntryRef(*this, index); }
  vqJsonPtr operator[](int index) const { return EntryAt(index); }

 private:
  struct ReadState;

  std::optional<std::vector<vqJsonPtr>> _list;

  void _Parse(std::string_view text, int maxDepth, bool strict, int depth, ReadState& state);
  void _ParseContainer(std::string_view text, int maxDepth, int depth, ReadState& state);
  void _ParseNumber(std::string_view text);
  void _Stringify(int iDepth, std::string& buffer) const;
  static bool _Check_Integer(std::string_view text);

  vqJsonPtr EntryAt(int index) const;
  void SetEntryAt(int index, vqJsonPtr value);
  int FindKey(std::string_view name) const;
  void RemoveEntry(size_t index);
  // True (with a warning) when inserting value into this value would make a cycle.
  bool WouldCycle(const vqJsonPtr& value) const;
};
