/*
 * Checks the JSON value type behind vqJsonObject from four sides: reading text, looking up fields,
 * building values by hand and writing them back. Most tests walk a table of cases and compare the
 * text that ToString() gives, so one string covers type, order, keys and nesting together.
 * Warnings are part of the expected result: an eng::LogCapture is opened before the call under
 * test, and its counts show that bad input is reported once and good input silently. The last
 * groups cover ownership, since values are shared pointers: cycles must be refused, and very deep
 * trees must be read, written and freed within bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "data/json_object.h"
#include "engine/core/log.h"

namespace {

using J = vqJsonObject;
using Type = vqJsonObject::Type;
using eng::LogLevel;

constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN is unequal even to itself, so a case that expects it has to be compared through std::isnan
// and not with EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The ordinary way to read in these tests: a depth of -2 sets no limit of the caller's own, and
// false accepts any value at the top, such as 42. The reader's own bound of 512 levels still
// applies.
vqJsonPtr Read(std::string_view text) {
  return J::Create(text, -2, false);
}

// The built-in settings document, as the game carries it.
const std::string kServerData =
    R"({"ads":1,"ads_type":0,"max_heart":4,"num_c":35,"min_a":4,"max_a":6,"sh_p":3,)"
    R"("sh_s":100,"skin":[0,100,200,300],"stage":[{"num_s":4,"b_point":20,"p_cont":5},)"
    R"({"num_s":5,"b_point":30,"p_cont":10},{"num_s":5,"b_point":40,"p_cont":15},)"
    R"({"num_s":5,"b_point":50,"p_cont":20}]})";

// One text and the full state it must read into. A count of -1 means the value has no entry list
// at all, while 0 means an empty one. In the same way an unset str differs from an empty string.
struct ReadCase {
  const char* name;
  std::string text;
  Type type;
  int32_t n;
  float f;
  bool b;
  std::optional<std::string> str;
  int count;
  std::string written;
  std::string warning;  // the one warning expected, or none
};

// The table pins how lenient the reader is. It takes off the first and last character of a quoted
// text without checking the last, so "abc without its closing quote gives ab. Entries are cut at a
// comma or at the closing bracket, so [1,2 without its bracket keeps 1 and loses 2. Doubled commas
// add no entry: [1,,2,] has two.
TEST(JsonRead, CasesAndTheirWrittenText) {
  const ReadCase cases[] = {
      {"empty", "", Type::NULL_, 0, 0, false, {}, -1, "null", ""},
      {"blank", " \r\n\t ", Type::NULL_, 0, 0, false, {}, -1, "null", ""},
      {"a word", "abc", Type::NULL_, 0, 0, false, {}, -1, "null", "improper JSON formatting:abc"},
      {"true in any case", "TRUE", Type::BOOL, 0, 0, true, {}, -1, "true", ""},
      {"false in any case", " fAlSe\n", Type::BOOL, 0, 0, false, {}, -1, "false", ""},
      {"null in any case", "Null", Type::NULL_, 0, 0, false, {}, -1, "null", ""},
      {"integer also sets f", "42", Type::INTEGER, 42, 42, false, {}, -1, "42", ""},
      {"negative integer", "-3", Type::INTEGER, -3, -3, false, {}, -1, "-3", ""},
      {"smallest integer",
       "-2147483648",
       Type::INTEGER,
       std::numeric_limits<int32_t>::min(),
       -2147483648.0f,
       false,
       {},
       -1,
       "-2147483648",
       ""},
      {"float leaves n at 0", "4.5", Type::FLOAT, 0, 4.5f, false, {}, -1, "4.5", ""},
      {"whole float writes as integer", "4.0", Type::FLOAT, 0, 4, false, {}, -1, "4", ""},
      {"exponent makes a float", "1e5", Type::FLOAT, 0, 100000, false, {}, -1, "100000", ""},
      {"double minus",
       "--5",
       Type::NULL_,
       0,
       0,
       false,
       {},
       -1,
       "null",
       "improper JSON formatting:--5"},
      {"infinity token", "\"INFINITY\"", Type::FLOAT, 0, kInf, false, {}, -1, "\"INFINITY\"", ""},
      {"negative infinity token",
       "\"NEGINFINITY\"",
       Type::FLOAT,
       0,
       -kInf,
       false,
       {},
       -1,
       "\"NEGINFINITY\"",
       ""},
      {"not-a-number token", "\"NaN\"", Type::FLOAT, 0, kNaN, false, {}, -1, "\"NaN\"", ""},
      {"tokens are case-sensitive", "\"Infinity\"", Type::STRING, 0, 0, false, "Infinity", -1,
       "\"Infinity\"", ""},
      {"a lone double quote is an empty string", "\"", Type::STRING, 0, 0, false, "", -1, "\"\"",
       ""},
      {"unclosed string loses its last character", "\"abc", Type::STRING, 0, 0, false, "ab", -1,
       "\"ab\"", ""},
      {"escaped quote kept as written", R"("x\"y")", Type::STRING, 0, 0, false, R"(x\"y)", -1,
       R"("x\"y")", ""},
      {"doubled and trailing commas", "[1,,2,]", Type::ARRAY, 0, 0, false, {}, 2, "[1,2]", ""},
      {"blank array", "[ ]", Type::ARRAY, 0, 0, false, {}, 0, "[]", ""},
      {"empty object", "{}", Type::OBJECT, 0, 0, false, {}, 0, "{}", ""},
      {"spaces are dropped",
       R"({ "a" : [ 1 , { "b" : null } ] , })",
       Type::OBJECT,
       0,
       0,
       false,
       {},
       1,
       R"({"a":[1,{"b":null}]})",
       ""},
      {"duplicate keys kept",
       R"({"a":1,"a":2})",
       Type::OBJECT,
       0,
       0,
       false,
       {},
       2,
       R"({"a":1,"a":2})",
       ""},
      {"escaped quote inside an object",
       R"({"s":"x\"y"})",
       Type::OBJECT,
       0,
       0,
       false,
       {},
       1,
       R"({"s":"x\"y"})",
       ""},
      {"bad entry reads as null",
       "[1,x]",
       Type::ARRAY,
       0,
       0,
       false,
       {},
       2,
       "[1,null]",
       "improper JSON formatting:x"},
      {"unclosed array keeps what was cut", "[1,2", Type::ARRAY, 0, 0, false, {}, 1, "[1]", ""},
      {"integer beyond 32 bits becomes a float",
       "12345678901",
       Type::FLOAT,
       0,
       12345678901.0f,
       false,
       {},
       -1,
       "1.234568E+10",
       "integer out of range, read as float:12345678901"},
      {"float beyond range is infinite",
       "1e40",
       Type::FLOAT,
       0,
       kInf,
       false,
       {},
       -1,
       "\"INFINITY\"",
       ""},
      {"float below range is zero", "-1e-50", Type::FLOAT, 0, 0, false, {}, -1, "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, opened before the read, keeps the warning count from including
    // those of earlier cases.
    eng::LogCapture log;
    vqJsonPtr j = Read(c.text);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->type, c.type);
    EXPECT_EQ(j->n, c.n);
    if (std::isnan(c.f)) {
      EXPECT_TRUE(std::isnan(j->f));
    } else {
      // Exact comparison is intended: the literal in the table and the reader must round to the
      // same float, as with 12345678901. A negative zero from -1e-50 also passes, because it
      // equals 0.
      EXPECT_EQ(j->f, c.f);
    }
    EXPECT_EQ(j->b, c.b);
    EXPECT_EQ(j->str, c.str);
    EXPECT_EQ(j->Count(), c.count);
    EXPECT_EQ(j->ToString(), c.written);
    if (c.warning.empty()) {
      EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    } else {
      // Both checks are needed: the count shows that nothing else was reported, the text shows
      // that it was the right warning.
      EXPECT_EQ(log.Count(LogLevel::Warning), 1);
      EXPECT_TRUE(log.Has(LogLevel::Warning, c.warning));
    }
  }
}

// The depth counts the levels allowed below the outermost container. With 0, [[1],2] keeps the
// outer entries but empties the inner array, giving [[],2]; with 1 it is read whole; with -1 even
// the outermost container stays empty. The values -2 and -5 cut nothing. Strict reading skips
// leading blanks, so " [1]" passes, and turns a bare 42 into null.
TEST(JsonRead, DepthLimitAndStrict) {
  struct Case {
    std::string text;
    int maxDepth;
    bool strict;
    std::string written;
  } cases[] = {
      {"[[1],2]", 0, false, "[[],2]"},   {"[[1],2]", 1, false, "[[1],2]"},
      {"[1,2]", -1, false, "[]"},        {R"({"a":{"b":1}})", 0, false, R"({"a":{}})"},
      {"[[[1]]]", -5, false, "[[[1]]]"}, {" [1]", -2, true, "[1]"},
      {"42", -2, true, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.maxDepth));
    eng::LogCapture log;
    EXPECT_EQ(J::Create(c.text, c.maxDepth, c.strict)->ToString(), c.written);
    // A written null marks the strict refusal, the one case here that warns. Cutting at the depth
    // limit must stay silent.
    EXPECT_EQ(log.Count(LogLevel::Warning), c.written == "null" ? 1 : 0);
    if (c.written == "null") {
      EXPECT_TRUE(log.Has(LogLevel::Warning,
                          "Improper (strict) JSON formatting.  First character must be [ or {"));
    }
  }
}

// An entry without a key of its own takes over the last one seen, which keeps keys and entries
// equal in number. Here 1 gets a, the last quoted text before its colon; 2 has none and repeats a;
// the text "b" becomes both an entry and the current key; 4 repeats b, because the c inside the
// braces belongs to the nested object.
TEST(JsonRead, KeysAreTheLastQuotedTextBeforeTheColon) {
  vqJsonPtr j = Read(R"({"x""a":1,2,"b",{"c":3}:4})");
  ASSERT_EQ(j->Count(), 4);
  EXPECT_EQ(*j->_keys, (std::vector<std::string>{"a", "a", "b", "b"}));
  EXPECT_EQ(j->ToString(), R"({"a":1,"a":2,"b":"b","b":4})");
}

// The default of 7 tells two outcomes apart: 7 means that no such field was found, 0 means that
// the field exists but is not an integer. A wrong type therefore does not bring back the default.
TEST(JsonFields, ReadsFallBackToTheDefault) {
  struct Case {
    const char* doc;
    const char* name;
    int32_t expected;
  } cases[] = {
      {R"({"a":1,"a":2})", "a", 1},  // the first of a repeated key
      {"[1,2]", "a", 7},             // not an object
      {R"({"a":1})", "b", 7},        // missing
      {R"({"A":1})", "a", 7},        // names are case-sensitive
      {R"({"a":4.0})", "a", 0},      // a FLOAT entry has n = 0
      {R"({"a":"5"})", "a", 0},      // so has a STRING
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(Read(c.doc)->Get_Integer(c.name, 7), c.expected);
  }

  vqJsonPtr j = Read(R"({"i":3,"s":"x\"y","t":true,"f":2.5})");
  // The field is found, so its unset text is returned and not the default "d".
  EXPECT_EQ(j->Get_String("i", "d"), std::nullopt);
  // The backslash is still there: reading does not resolve escapes, and callers get the text as it
  // was written.
  EXPECT_EQ(j->Get_String("s", "d"), R"(x\"y)");
  EXPECT_EQ(j->Get_String("missing", "d"), "d");
  EXPECT_EQ(j->Get_Float("i", -1), 3);  // parsed integers carry f
  EXPECT_EQ(j->Get_Float("f", -1), 2.5f);
  EXPECT_TRUE(j->Get_Bool("t", false));
  EXPECT_TRUE(j->Get_Bool("missing", true));
  // The same rule for booleans: i exists, so its b of false wins over the default of true.
  EXPECT_FALSE(j->Get_Bool("i", true));

  vqJsonPtr built = J::obj();
  built->Add_Field("i", 3);
  EXPECT_EQ(built->Get_Float("i", -1), 0);  // built integers do not
  EXPECT_EQ(built->Get_Object("i")->n, 3);
  // A missing field gives a null pointer, so a caller must test the result before using it.
  EXPECT_EQ(built->Get_Object("nothing"), nullptr);

  EXPECT_TRUE(j->HasField("s"));
  EXPECT_FALSE(j->HasField("S"));
  EXPECT_TRUE(j->HasFields({"i", "t"}));
  // An empty list of names is satisfied by any object, but the array further down fails even that,
  // as the type counts before the names.
  EXPECT_TRUE(j->HasFields({}));
  EXPECT_FALSE(j->HasFields({"i", "x"}));
  EXPECT_FALSE(Read("[1]")->HasFields({}));
}

TEST(JsonWrite, GeneralFloatFormReadsBack) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {5.0f, "5"},
      {1e-5f, "1E-05"},
      {12345678.0f, "1.234568E+07"},
      {1234567.0f, "1234567"},
      {0.0001f, "0.0001"},
      {0.1f, "0.1"},
      {-2.5f, "-2.5"},
      {1.5e-7f, "1.5E-07"},
      {3.4028235e38f, "3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
      {-0.0f, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(J::Create(c.value)->ToString(), c.text);
    vqJsonPtr back = Read(c.text);
    // Compares text and not value, because rounding may already have lost digits: 12345678 comes
    // back as 12345680, yet both are written alike.
    EXPECT_EQ(back->ToString(), c.text);
    // Whole values are left out because they may come back as another type: 5.0 is written as 5,
    // which reads as an integer.
    if (c.value != std::trunc(c.value)) {
      EXPECT_TRUE(back->IsFloat());
      EXPECT_FLOAT_EQ(back->f, c.value);
    }
  }
}

TEST(JsonWrite, NestingBeyondMaxDepthIsLeftOut) {
  // The outermost array is at depth 0; the value at depth 101 is dropped.
  vqJsonPtr root = J::arr();
  vqJsonPtr at = root;
  for (int depth = 1; depth <= 101; depth++) {
    vqJsonPtr inner = J::arr();
    at->Add(inner);
    at = inner;
  }
  eng::LogCapture log;
  // The 101 arrays at depths 0 to 100 are written: 100 opening brackets, the array at depth 100 as
  // an empty pair, then 100 closing ones.
  std::string expected = std::string(100, '[') + "[]" + std::string(100, ']');
  EXPECT_EQ(root->ToString(), expected);
  EXPECT_EQ(log.Count(LogLevel::Info, "reached max depth!"), 1);
  // The single line is the message counted above, so the cut is reported once and nothing else is
  // logged.
  EXPECT_EQ(log.Lines().size(), 1u);
}

// The case holds a function and not a finished value, so that building happens inside the loop,
// under its trace and its log capture.
struct BuildCase {
  const char* name;
  std::function<vqJsonPtr()> build;
  std::string written;
};

// Each case ends in written text, which shows order and duplicates that a lookup by name would
// hide. Two rules recur: adding to a value of the wrong type converts it first, and setting a
// field removes the first match and then appends.
TEST(JsonBuild, OperationsAndTheirWrittenText) {
  const BuildCase cases[] = {
      {"Add_Field on an array numbers the keys",
       [] {
         // The array becomes an object, and its entries take their positions as keys, so 1 and 2
         // are kept under "0" and "1".
         vqJsonPtr j = Read("[1,2]");
         j->Add_Field("k", 1);
         return j;
       },
       R"({"0":1,"1":2,"k":1})"},
      {"Add_Field on a string starts empty",
       [] {
         vqJsonPtr j = J::Create("s");
         j->Add_Field("k", true);
         return j;
       },
       R"({"k":true})"},
      {"Add_Field twice makes a duplicate",
       [] {
         vqJsonPtr j = J::obj();
         j->Add_Field("a", 1);
         j->Add_Field("a", "x");
         return j;
       },
       R"({"a":1,"a":"x"})"},
      {"Set_Field moves the field to the end",
       [] {
         vqJsonPtr j = Read(R"({"a":1,"b":2})");
         j->Set_Field("a", 9);
         return j;
       },
       R"({"b":2,"a":9})"},
      {"Set_Field replaces only the first of a repeated key",
       [] {
         // The 1 is removed and 3 is appended, so the untouched 2 now comes first, and a later
         // read of a would find 2.
         vqJsonPtr j = Read(R"({"a":1,"a":2})");
         j->Set_Field("a", 3);
         return j;
       },
       R"({"a":2,"a":3})"},
      {"Set_Field with no value only removes",
       [] {
         vqJsonPtr j = Read(R"({"a":1,"b":2})");
         j->Set_Field("a", vqJsonPtr());
         return j;
       },
       R"({"b":2})"},
      {"writing by key is Set_Field",
       [] {
         // Writing a moves it behind b. The second write has an indexed entry on both sides and
         // must store the value found under b, so 2 ends up under both keys.
         vqJsonPtr j = Read(R"({"a":1,"b":2})");
         (*j)["a"] = J::Create(2.5f);
         (*j)["c"] = (*j)["b"];
         return j;
       },
       R"({"b":2,"a":2.5,"c":2})"},
      {"writing by position replaces in range only",
       [] {
         // Valid positions are 0 and 1. Writes to 2 and -1 are ignored: the array does not grow,
         // and negative positions do not count from the end.
         vqJsonPtr j = Read("[1,2]");
         (*j)[1] = J::Create("x");
         (*j)[2] = J::Create("y");
         (*j)[-1] = J::Create("z");
         return j;
       },
       R"([1,"x"])"},
      {"an emptied position is not written",
       [] {
         // The writer skips the key along with its empty entry; otherwise the text would hold a
         // key with no value.
         vqJsonPtr j = Read(R"({"a":1,"b":2})");
         (*j)[0] = nullptr;
         return j;
       },
       R"({"b":2})"},
      {"Add on an object drops the keys",
       [] {
         vqJsonPtr j = Read(R"({"a":1})");
         j->Add(2);
         return j;
       },
       "[1,2]"},
      {"Add on a scalar makes an array",
       [] {
         vqJsonPtr j = J::Create(5);
         j->Add(1.5f);
         return j;
       },
       "[1.5]"},
      {"string overloads do not read the text",
       [] {
         // Text passed to Add is stored as a string and never parsed, so "[1]" stays quoted. An
         // empty pointer leaves no trace in the output, unlike a JSON null.
         vqJsonPtr j = J::arr();
         j->Add("[1]");
         j->Add(std::string("true"));
         j->Add(vqJsonPtr());
         return j;
       },
       R"(["[1]","true"])"},
      {"RemoveField removes the first of a repeated key",
       [] {
         vqJsonPtr j = Read(R"({"a":1,"b":2,"a":3})");
         j->RemoveField("a");
         j->RemoveField("missing");
         return j;
       },
       R"({"b":2,"a":3})"},
      {"Delete by position on an object also drops the key",
       [] {
         // Keys and entries are paired by position, so both must go together; if only the entry
         // went, 2 would be written under a. Positions 5 and -1 are out of range and change
         // nothing.
         vqJsonPtr j = Read(R"({"a":1,"b":2})");
         j->Delete(0);
         j->Delete(5);
         j->Delete(-1);
         return j;
       },
       R"({"b":2})"},
      {"Delete by value on an object also drops the key",
       [] {
         // Deletion goes by identity, which works here because Get_Object returns the very entry
         // the object holds.
         vqJsonPtr j = Read(R"({"a":1,"b":2,"c":3})");
         j->Delete(j->Get_Object("b"));
         return j;
       },
       R"({"a":1,"c":3})"},
      {"Clear makes the value null",
       [] {
         vqJsonPtr j = Read("[1,2]");
         j->Clear();
         return j;
       },
       "null"},
      {"a cleared value is built again",
       [] {
         // The old key must be gone as well, or the new value would be paired with a.
         vqJsonPtr j = Read(R"({"a":1})");
         j->Clear();
         j->Add_Field("b", 2);
         return j;
       },
       R"({"b":2})"},
      {"Absorb appends the other's fields",
       [] {
         vqJsonPtr j = Read(R"({"a":1})");
         j->Absorb(Read(R"({"b":2,"a":3})"));
         return j;
       },
       R"({"a":1,"b":2,"a":3})"},
      {"Absorb of itself doubles the fields",
       [] {
         // Source and target are the same list here, so only the fields present at the start may
         // be copied: one field becomes two, and the loop must not chase its own additions.
         vqJsonPtr j = Read(R"({"a":1})");
         j->Absorb(j);
         return j;
       },
       R"({"a":1,"a":1})"},
      {"Absorb needs two objects",
       [] {
         vqJsonPtr j = Read("[1]");
         j->Absorb(Read(R"({"b":2})"));
         return j;
       },
       "[1]"},
      {"a map gives string fields in key order",
       [] {
         // The order comes from std::map, which sorts its keys. The values stay strings, so "2"
         // keeps its quotes.
         return std::make_shared<J>(std::map<std::string, std::string>{{"b", "2"}, {"a", "x"}});
       },
       R"({"a":"x","b":"2"})"},
      {"a list of values gives an array",
       [] {
         // nullJO() is a real entry and is written as null.
         return std::make_shared<J>(std::vector<vqJsonPtr>{J::Create(1), J::nullJO(), J::obj()});
       },
       "[1,null,{}]"},
      {"a made type with no text",
       [] {
         // A value made from its type alone must still write valid text: an empty string, 0 and
         // false.
         vqJsonPtr j = J::arr();
         j->Add(J::Create(Type::STRING));
         j->Add(J::Create(Type::INTEGER));
         j->Add(J::Create(Type::BOOL));
         return j;
       },
       R"(["",0,false])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eng::LogCapture log;  // Absorb's refusal warns
    EXPECT_EQ(c.build()->ToString(), c.written);
  }
}

// Separates having no entries from having no list. Scalars and a plain null count -1, but a
// cleared object counts 0 although it is null, because clearing empties its lists and does not
// drop them.
TEST(JsonBuild, CountClearAndCopy) {
  vqJsonPtr cleared = Read(R"({"a":1})");
  cleared->Clear();
  struct Case {
    const char* name;
    vqJsonPtr value;
    int count;
  } cases[] = {
      {"string", J::Create("x"), -1},
      {"integer", J::Create(5), -1},
      {"null", J::nullJO(), -1},
      {"empty array", J::arr(), 0},
      {"cleared object", cleared, 0},
      {"object", Read(R"({"a":1,"b":[]})"), 2},
      {"read array", Read("[[1,2],3]"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value->Count(), c.count);
  }
  EXPECT_TRUE(cleared->IsNull());
  // Clearing sets the text to an empty string and does not unset it.
  EXPECT_EQ(cleared->str, "");
  EXPECT_EQ(cleared->_keys->size(), 0u);

  vqJsonPtr doc = Read(R"({"a":[1,2]})");
  // Copy does not clone the tree: it gives a string value whose text is the written document.
  // Writing that adds outer quotes and leaves the inner ones as they are.
  vqJsonPtr copy = doc->Copy();
  EXPECT_TRUE(copy->IsString());
  EXPECT_EQ(copy->str, R"({"a":[1,2]})");
  EXPECT_EQ(copy->ToString(), R"("{"a":[1,2]}")");
}

// Containers hold pointers to their entries, so a change made through one holder shows in all of
// them, and deletion needs the same pointer and not merely an equal value.
TEST(JsonBuild, EntriesAreSharedAndDeletedByIdentity) {
  vqJsonPtr a = J::Create(1);
  vqJsonPtr twin = J::Create(1);
  vqJsonPtr list = J::arr();
  list->Add(a);
  list->Add(twin);
  a->n = 5;  // shared, not copied
  EXPECT_EQ(list->ToString(), "[5,1]");

  list->Delete(J::Create(1));  // equal but not the same: stays
  EXPECT_EQ(list->Count(), 2);
  list->Delete(twin);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(static_cast<vqJsonPtr>((*list)[0]), a);
  list->Delete(vqJsonPtr());
  J::Create(3)->Delete(a);  // no entry list: nothing happens
  EXPECT_EQ(list->Count(), 1);

  // Reading past either end, or indexing a value with no entry list, gives a null pointer. The
  // casts ask for the pointer itself so that it can be compared.
  EXPECT_EQ(static_cast<vqJsonPtr>((*list)[1]), nullptr);
  EXPECT_EQ(static_cast<vqJsonPtr>((*list)[-1]), nullptr);
  EXPECT_EQ(static_cast<vqJsonPtr>((*J::Create(2))[0]), nullptr);
  EXPECT_EQ((*list)[0]->n, 5);
}

// Each call must make a new value. With one shared empty object, the field added to first would
// show up in every later obj().
TEST(JsonBuild, FreshValuesEachTime) {
  vqJsonPtr first = J::obj();
  first->Add_Field("a", 1);
  EXPECT_NE(J::obj(), first);
  EXPECT_EQ(J::obj()->ToString(), "{}");
  EXPECT_EQ(J::arr()->ToString(), "[]");
  EXPECT_TRUE(J::nullJO()->IsNull());
  EXPECT_NE(J::nullJO(), J::nullJO());
}

// Values own their entries through shared pointers, so a cycle would keep itself alive for ever
// and send a walk over the tree round in circles. Every way of inserting must therefore refuse
// both the container itself and anything that reaches it.
TEST(JsonBuild, InsertingAContainerIntoItselfIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const vqJsonPtr& container, const vqJsonPtr& value)> insert;
  } cases[] = {
      {"Add", [](auto& c, auto& v) { c->Add(v); }},
      {"Add_Field", [](auto& c, auto& v) { c->Add_Field("k", v); }},
      {"Set_Field", [](auto& c, auto& v) { c->Set_Field("x", v); }},
      {"write by key", [](auto& c, auto& v) { (*c)["x"] = v; }},
      {"write by position", [](auto& c, auto& v) { (*c)[0] = v; }},
      {"Absorb", [](auto& c, auto& v) { c->Absorb(v); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Weak pointers watch the objects without owning them, and they are declared outside the block
    // so that they can be asked after all owners have gone.
    std::weak_ptr<J> outerAlive, innerAlive;
    {
      vqJsonPtr outer = Read(R"({"x":1})");
      vqJsonPtr middle = J::obj();
      vqJsonPtr holder = J::obj();
      holder->Add_Field("o", outer);  // holder contains outer
      middle->Add_Field("h", holder);
      outerAlive = outer;
      innerAlive = middle;
      const std::string before = outer->ToString();
      eng::LogCapture log;
      // Absorb is left out here because absorbing itself copies fields and nests nothing, so it is
      // allowed.
      if (std::string(c.name) != "Absorb") c.insert(outer, outer);
      // The chain is middle, holder, outer, so the check has to look further than the direct
      // entries. For Absorb it is the field h that would bring outer in.
      c.insert(outer, middle);  // middle reaches outer: a cycle
      EXPECT_EQ(outer->ToString(), before);
      EXPECT_EQ(log.Count(LogLevel::Warning, "Refused to put a JSON value inside itself"),
                std::string(c.name) == "Absorb" ? 1 : 2);
    }
    // Had a refused insert left a pointer behind, the cycle would still own both objects here.
    EXPECT_TRUE(outerAlive.expired());
    EXPECT_TRUE(innerAlive.expired());
  }
  // Sharing one value in two places is no cycle.
  vqJsonPtr shared = J::arr();
  vqJsonPtr twice = J::arr();
  twice->Add(shared);
  twice->Add(shared);
  EXPECT_EQ(twice->ToString(), "[[],[]]");
}

// Freeing nested shared pointers by plain destructors takes a few stack frames per level, so
// 200,000 levels could exhaust the stack. The tree has to be taken apart in a loop.
TEST(JsonBuild, AVeryDeepTreeIsFreedWithoutRecursion) {
  std::weak_ptr<J> leafAlive;
  {
    vqJsonPtr root = J::arr();
    vqJsonPtr at = root;
    for (int i = 0; i < 200000; i++) {
      vqJsonPtr inner = J::arr();
      at->Add(inner);
      at = inner;
    }
    leafAlive = at;
    // After this the chain below root is the leaf's only owner, so its end depends on root alone.
    at.reset();
    eng::LogCapture log;
    // Arrays at depths 0 to 100 are written, 101 pairs of brackets, which makes 202 characters.
    EXPECT_EQ(root->ToString().size(), 202u);  // cut at depth 101
  }
  EXPECT_TRUE(leafAlive.expired());
}

TEST(JsonRead, NestingIsFollowedTo512Levels) {
  // 100,000 levels: would exhaust the stack or take minutes if followed.
  const int deep = 100000;
  std::string text = std::string(deep, '[') + std::string(deep, ']');
  eng::LogCapture log;
  vqJsonPtr j = Read(text);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log.Has(LogLevel::Warning, "JSON nesting deeper than 512 levels read as null"));
  vqJsonPtr at = j;
  // Starts at depth 0 and takes kMaxReadDepth steps, so it stops on the deepest array that is
  // still read. That array keeps one entry, whose content was not followed.
  for (int depth = 0; depth < J::kMaxReadDepth; depth++) {
    ASSERT_TRUE(at->IsArray()) << depth;
    ASSERT_EQ(at->Count(), 1) << depth;
    at = (*at)[0];
  }
  ASSERT_TRUE(at->IsArray());
  ASSERT_EQ(at->Count(), 1);
  EXPECT_TRUE(static_cast<vqJsonPtr>((*at)[0])->IsNull());  // the value at depth 513

  // Many values past the bound still give one warning.
  log.Clear();
  // With 513 brackets the innermost array is at depth 512, which puts each of its 1,000 objects
  // one level too deep. The comma after the last object adds no entry.
  text = std::string(513, '[');
  for (int i = 0; i < 1000; i++) text += "{\"a\":1},";
  text += std::string(513, ']');
  at = Read(text);
  for (int depth = 0; depth < J::kMaxReadDepth; depth++) at = (*at)[0];
  ASSERT_EQ(at->Count(), 1000);
  EXPECT_TRUE(static_cast<vqJsonPtr>((*at)[999])->IsNull());
  // The log was cleared before this read, so the warning is given once for a document and not once
  // for a value.
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
}

// Flattens an object into plain strings. The first of a repeated key wins, so s stays x, and a
// boolean becomes True with a capital, unlike the true of ToString(). Nested objects and nulls do
// not fit and are left out, each with a warning that names its key.
TEST(JsonText, ToDictionary) {
  eng::LogCapture log;
  vqJsonPtr j = Read(R"({"s":"x","i":3,"f":2.5,"b":true,"o":{},"n":null,"s":"y"})");
  auto map = j->ToDictionary();
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (std::map<std::string, std::string>{
                      {"s", "x"}, {"i", "3"}, {"f", "2.5"}, {"b", "True"}}));
  EXPECT_TRUE(log.Has(LogLevel::Warning, "Omitting object: o in dictionary conversion"));
  EXPECT_TRUE(log.Has(LogLevel::Warning, "Omitting object: n in dictionary conversion"));
  log.Clear();
  // A value that is not an object gives an empty result, so callers must test it before use.
  EXPECT_FALSE(Read("[1]")->ToDictionary());
  EXPECT_TRUE(
      log.Has(LogLevel::Warning, "Tried to turn non-Object vqJsonObject into a dictionary"));
}

// Builds the settings by hand and expects the very text of kServerData. Fields are written in the
// order they were added, so these calls must follow the order of the document.
TEST(JsonText, SettingsDocumentBuiltFieldByField) {
  vqJsonPtr doc = J::obj();
  doc->Add_Field("ads", 1);
  doc->Add_Field("ads_type", 0);
  doc->Add_Field("max_heart", 4);
  doc->Add_Field("num_c", 35);
  doc->Add_Field("min_a", 4);
  doc->Add_Field("max_a", 6);
  doc->Add_Field("sh_p", 3);
  doc->Add_Field("sh_s", 100);
  vqJsonPtr skin = J::arr();
  for (int price : {0, 100, 200, 300}) skin->Add(price);
  doc->Add_Field("skin", skin);
  // Each row holds num_s, b_point and p_cont, in that order; the reading half below checks against
  // the same rows.
  const int stages[4][3] = {{4, 20, 5}, {5, 30, 10}, {5, 40, 15}, {5, 50, 20}};
  vqJsonPtr stageList = J::arr();
  for (const auto& s : stages) {
    vqJsonPtr stage = J::obj();
    stage->Add_Field("num_s", s[0]);
    stage->Add_Field("b_point", s[1]);
    stage->Add_Field("p_cont", s[2]);
    stageList->Add(stage);
  }
  doc->Add_Field("stage", stageList);
  EXPECT_EQ(doc->ToString(), kServerData);

  vqJsonPtr back = Read(kServerData);
  EXPECT_EQ(back->ToString(), kServerData);
  const std::pair<const char*, int> fields[] = {{"ads", 1},    {"ads_type", 0}, {"max_heart", 4},
                                                {"num_c", 35}, {"min_a", 4},    {"max_a", 6},
                                                {"sh_p", 3},   {"sh_s", 100}};
  // No field in the document holds -1, so a missing key cannot pass for a real value.
  for (const auto& [key, value] : fields) EXPECT_EQ(back->Get_Integer(key, -1), value) << key;
  EXPECT_FALSE(back->HasField("fb_msg"));
  vqJsonPtr skinBack = back->Get_Object("skin");
  ASSERT_EQ(skinBack->Count(), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ((*skinBack)[i]->n, i * 100);
  vqJsonPtr stageBack = back->Get_Object("stage");
  ASSERT_EQ(stageBack->Count(), 4);
  for (int i = 0; i < 4; i++) {
    vqJsonPtr s = (*stageBack)[i];
    // Comparing the whole key list fixes the order too, and shows that a stage has no further
    // fields.
    EXPECT_EQ(*s->_keys, (std::vector<std::string>{"num_s", "b_point", "p_cont"}));
    EXPECT_EQ(s->Get_Integer("num_s", -1), stages[i][0]);
    EXPECT_EQ(s->Get_Integer("b_point", -1), stages[i][1]);
    EXPECT_EQ(s->Get_Integer("p_cont", -1), stages[i][2]);
    EXPECT_FALSE(s->HasField("b_score"));
  }
}

}  // namespace
