// libFuzzer target for vqJsonObject.
//
// Every input is (1) read as the game reads texts, checked for a consistent tree,
// written and read again, and read with other depth limits and strictness; and (2)
// taken as a program of building operations whose document must read back to the same
// text it was written as.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/json_object.h"
#include "engine/core/log.h"

namespace {

int g_depthCuts = 0;  // "reached max depth!" lines since the last reset

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "json fuzz: %s\n  first:  %s\n  second: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

void CheckTree(const vqJsonObject& j, int depth) {
  if (depth > vqJsonObject::kMaxReadDepth && !j.IsNull())
    Fail("read deeper than the bound", j.ToString(), "");
  const int count = j.Count();
  if (j.IsObject()) {
    if (!j._keys || count < 0 || j._keys->size() != static_cast<size_t>(count))
      Fail("object keys and entries differ", j.ToString(), "");
  } else if (j.IsArray()) {
    if (j._keys || count < 0) Fail("array with keys or without entries", j.ToString(), "");
  } else if (j._keys || count >= 0) {
    Fail("read scalar with lists", j.ToString(), "");
  }
  for (int i = 0; i < count; i++) {
    vqJsonPtr e = j[i];
    if (!e) Fail("read entry missing", j.ToString(), "");
    CheckTree(*e, depth + 1);
  }
}

// Reads bytes of the input as a little program.
class Program {
 public:
  Program(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; i++) w = (w << 8) | Byte();
    return w;
  }
  // Text without double quotes or backslashes: the writer escapes nothing, so only such
  // texts come back as they went in.
  std::string Text() {
    size_t len = Byte() % 8;
    std::string s;
    for (size_t i = 0; i < len; i++) {
      char c = static_cast<char>(Byte());
      s += (c == '"' || c == '\\') ? 'q' : c;
    }
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

vqJsonPtr MakeScalar(Program& prog) {
  switch (prog.Byte() % 5) {
    case 0:
      return vqJsonObject::Create(static_cast<int32_t>(prog.Word()));
    case 1: {
      uint32_t bits = prog.Word();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return vqJsonObject::Create(f);
    }
    case 2:
      return vqJsonObject::Create((prog.Byte() & 1) != 0);
    case 3:
      return vqJsonObject::Create(prog.Text());
    default:
      return vqJsonObject::nullJO();
  }
}

void BuildAndRoundTrip(const uint8_t* data, size_t size) {
  Program prog(data, size);
  std::vector<vqJsonPtr> pool{vqJsonObject::obj()};
  auto pick = [&]() -> const vqJsonPtr& { return pool[prog.Byte() % pool.size()]; };
  // A value held by the pool only, i.e. in no container: inserting it keeps the documents
  // trees (no entry in two places), while an ancestor of the target still tries a cycle.
  auto pickFree = [&]() -> vqJsonPtr {
    const vqJsonPtr& v = pick();
    return v.use_count() == 1 ? v : nullptr;
  };
  auto addToPool = [&](vqJsonPtr v) {
    if (pool.size() < 64) pool.push_back(std::move(v));
  };
  int steps = 0;
  while (prog.More() && steps++ < 400) {
    uint8_t op = prog.Byte() % 16;
    // A raw pointer: holding a shared_ptr here would make the target look shared.
    vqJsonObject* target = pick().get();
    switch (op) {
      case 0:
        addToPool(MakeScalar(prog));
        break;
      case 1:
        addToPool(vqJsonObject::obj());
        break;
      case 2:
        addToPool(vqJsonObject::arr());
        break;
      case 3:
        if (auto v = pickFree()) target->Add(v);
        break;
      case 4:
        if (auto v = pickFree()) target->Add_Field(prog.Text(), v);
        break;
      case 5:
        if (auto v = pickFree()) target->Set_Field(prog.Text(), v);
        break;
      case 6:
        switch (prog.Byte() % 4) {
          case 0:
            target->Add(static_cast<int32_t>(prog.Word()));
            break;
          case 1:
            target->Add(prog.Text());
            break;
          case 2:
            target->Add_Field(prog.Text(), (prog.Byte() & 1) != 0);
            break;
          default:
            target->Set_Field(prog.Text(), static_cast<int32_t>(prog.Word()));
        }
        break;
      case 7:
        target->RemoveField(prog.Text());
        break;
      case 8:
        target->Delete(static_cast<int>(prog.Byte() % 8) - 1);
        break;
      case 9:
        target->Delete(pick());
        break;
      case 10:
        target->Clear();
        break;
      case 11: {
        // The absorbed object leaves the pool, so its entries stay in one place.
        size_t index = prog.Byte() % pool.size();
        if (pool[index].get() != target && pool[index].use_count() == 1) {
          target->Absorb(pool[index]);
          pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
        }
        break;
      }
      case 12: {
        std::string key = prog.Text();
        if (prog.Byte() & 1) {
          (*target)[key] = nullptr;
        } else if (auto v = pickFree()) {
          (*target)[key] = v;
        }
        break;
      }
      case 13: {
        int index = static_cast<int>(prog.Byte() % 8);
        if (prog.Byte() & 1) {
          (*target)[index] = nullptr;
        } else if (auto v = pickFree()) {
          (*target)[index] = v;
        }
        break;
      }
      case 14: {
        // Not pooled: a copy's text holds double quotes, which are never escaped.
        vqJsonPtr copy = target->Copy();
        if (!copy->IsString() || copy->str != target->ToString())
          Fail("copy differs", copy->ToString(), target->ToString());
        break;
      }
      default:
        (void)target->Get_Integer(prog.Text(), 0);
        (void)target->Get_String(prog.Text(), std::nullopt);
        (void)target->HasFields({prog.Text()});
        (void)target->ToDictionary();
    }
  }
  for (const auto& v : pool) {
    g_depthCuts = 0;
    std::string first = v->ToString();
    if (g_depthCuts > 0) continue;  // values past the written depth were left out
    std::string second = vqJsonObject::Create(first, -2, false)->ToString();
    if (first != second) Fail("built document did not read back", first, second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::SetLogToStderr(false);
  eng::AddLogObserver([](const eng::LogLine& line) {
    if (line.text == "reached max depth!") g_depthCuts++;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The input is read once, with the depth limit and strictness its first byte picks
  // (most often the game's own: no limit beyond the reader's, not strict).
  int maxDepth = size > 0 ? data[0] % 4 - 2 : -2;
  bool strict = size > 0 && (data[0] & 4) != 0;
  vqJsonPtr j = vqJsonObject::Create(text, maxDepth, strict);
  CheckTree(*j, 0);
  std::string written = j->ToString();
  vqJsonPtr again = vqJsonObject::Create(written, -2, false);
  CheckTree(*again, 0);
  (void)again->ToString();
  (void)j->ToDictionary();
  (void)j->Copy();
  (void)j->Get_Integer("a", 0);

  BuildAndRoundTrip(data, size);
  return 0;
}
