/*
 * Turns a JSON scene document into objects in a Scene, going depth first through entries, their
 * components and their children. An include entry reads another file and runs it through the same
 * LoadDocument under the same parent. Problems go through Error into the one shared result, and
 * loading carries on with the next key or entry where it can. The two public functions call
 * FinishLoad once, after the whole tree with its includes has been made.
 */
#include "engine/scene/loader.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/json_read.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Compared with the number of files open on the stack. LoadSceneFile puts its own file there,
// leaving room for 15 nested includes; LoadSceneText starts with an empty stack and gets 16.
constexpr int kMaxIncludeDepth = 16;
// Children are loaded recursively; deeper trees are cut with an error line.
constexpr int kMaxChildDepth = 48;

// Writes out only when both numbers were read, so a bad pair leaves the caller's value alone.
bool ReadVec2(const json& v, Vec2& out) {
  float x = 0, y = 0;
  if (!v.is_array() || v.size() != 2 || !JsonFloat(v[0], x) || !JsonFloat(v[1], y)) return false;
  out = {x, y};
  return true;
}

bool ReadFile(const fs::path& path, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  auto text = eng::ReadFile(path.string());
  if (!text) return false;
  out = std::move(*text);
  return true;
}

class Loader {
 public:
  Loader(Scene& scene, SceneLoadResult& result) : scene_(scene), result_(result) {}

  // Parses one document and makes its objects under `parent`. False when nothing could
  // be loaded from it (not JSON, not a scene document).
  bool LoadDocument(std::string_view text, const std::string& source, const fs::path& base_dir,
                    Object* parent, std::vector<Object*>* roots) {
    json doc;
    std::string why;
    if (!ParseJson(text, doc, &why)) {
      Error(source, why);
      return false;
    }
    if (!doc.is_object()) {
      Error(source, "expected an object with \"version\" and \"objects\"");
      return false;
    }
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<long long>() != 1) {
      Error(source, "'version': expected 1");
      return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "version" && it.key() != "objects")
        Error(source, "unknown key '" + it.key() + "'");
    auto objects = doc.find("objects");
    // A document without objects is valid and counts as read. A wrong type for the list below also
    // counts as read, but its error line makes Ok() false.
    if (objects == doc.end()) return true;
    if (!objects->is_array()) {
      Error(source, "'objects': expected a list of objects");
      return true;
    }
    Context ctx{source, base_dir};
    for (size_t i = 0; i < objects->size(); i++) LoadEntry((*objects)[i], ctx, parent, i, roots, 0);
    return true;
  }

  // The stack holds only the files being loaded at this moment, so including one file twice side
  // by side is allowed; only a cycle is refused.
  void Enter(const fs::path& file) { stack_.push_back(Key(file)); }
  void Leave() { stack_.pop_back(); }

 private:
  struct Context {
    std::string source;
    fs::path base_dir;
  };

  // Resolves the path so that different spellings, such as a/../b.json and b.json, compare equal
  // in the cycle check. When that fails, the path is used as given.
  static std::string Key(const fs::path& file) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(file, ec);
    return (ec ? file : p).string();
  }

  void Error(const std::string& source, const std::string& line) {
    std::string text = source + ": " + line;
    LogError(text);
    result_.errors.push_back(std::move(text));
  }

  static std::string Where(Object* parent, size_t index) {
    std::string at = "object #" + std::to_string(index + 1);
    if (parent) at += " under '" + parent->Path() + "'";
    return at;
  }

  // Makes one object and then its subtree. Children are passed a null roots, so only top-level
  // objects are listed, including those a top-level include brings in. An included document starts
  // again at depth 0, so the child limit counts within each document.
  void LoadEntry(const json& j, const Context& ctx, Object* parent, size_t index,
                 std::vector<Object*>* roots, int depth) {
    if (!j.is_object()) {
      Error(ctx.source, Where(parent, index) + ": expected an object");
      return;
    }
    if (j.contains("include")) {
      Include(j, ctx, parent, index, roots);
      return;
    }
    std::string name;
    std::string label;
    auto n = j.find("name");
    if (n != j.end() && n->is_string()) {
      name = n->get<std::string>();
    } else {
      // The object is still made, with an empty name; error lines then identify it by its position
      // instead of its path.
      Error(ctx.source, Where(parent, index) + ": 'name': expected a text");
      label = Where(parent, index);
    }
    Object* o = scene_.NewObject(name, parent);
    if (label.empty()) label = "object '" + o->Path() + "'";
    if (roots) roots->push_back(o);

    auto bad = [&](const std::string& key, const char* expected) {
      Error(ctx.source, label + ": '" + key + "': expected " + expected);
    };
    // Only remembered during the loop, because json visits keys in sorted order, not file order:
    // "children" and "components" come before "position" and "template". Handling them afterwards
    // means the object's own values are set first, then its components, then its children. The
    // pointers stay valid because j is not changed.
    const json* components = nullptr;
    const json* children = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const json& v = it.value();
      if (key == "name") continue;
      if (key == "active") {
        if (v.is_boolean())
          o->SetActive(v.get<bool>());
        else
          bad(key, "true or false");
      } else if (key == "template") {
        if (v.is_boolean())
          o->SetTemplate(v.get<bool>());
        else
          bad(key, "true or false");
      } else if (key == "position" || key == "scale") {
        Vec2 p;
        if (!ReadVec2(v, p))
          bad(key, "[x, y]");
        else if (key == "position")
          o->SetLocalPosition(p);
        else
          o->SetLocalScale(p);
      } else if (key == "rotation" || key == "z") {
        float f = 0;
        if (!JsonFloat(v, f))
          bad(key, v.is_number() ? "a number of magnitude at most 1e30" : "a number");
        else if (key == "rotation")
          o->SetLocalRotation(f);
        else
          o->SetZ(f);
      } else if (key == "components") {
        if (v.is_array())
          components = &v;
        else
          bad(key, "a list of components");
      } else if (key == "children") {
        if (v.is_array())
          children = &v;
        else
          bad(key, "a list of objects");
      } else {
        Error(ctx.source, label + ": unknown key '" + key + "'");
      }
    }
    // Components after the flags, so they attach to an object already (in)active.
    if (components)
      for (size_t i = 0; i < components->size(); i++)
        AddComponent((*components)[i], ctx, o, label, i);
    // Top-level objects have depth 0, so those at depth 47 are the last to be made, 48 levels in
    // all. An empty list at that depth is no error.
    if (children && depth + 1 >= kMaxChildDepth && !children->empty())
      Error(ctx.source, label + ": 'children': nested deeper than " +
                            std::to_string(kMaxChildDepth) + " levels, left out");
    else if (children)
      for (size_t i = 0; i < children->size(); i++)
        LoadEntry((*children)[i], ctx, o, i, nullptr, depth + 1);
  }

  void AddComponent(const json& j, const Context& ctx, Object* o, const std::string& label,
                    size_t index) {
    std::string at = label + ": component #" + std::to_string(index + 1);
    if (!j.is_object()) {
      Error(ctx.source, at + ": expected an object");
      return;
    }
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) {
      Error(ctx.source, at + ": 'type': expected a component kind");
      return;
    }
    std::string kind = type->get<std::string>();
    auto c = ComponentRegistry::Global().Make(kind);
    if (!c) {
      Error(ctx.source, label + ": unknown component kind '" + kind + "'");
      return;
    }
    // Describe hands the component's fields to the setter, which fills them from j. CheckUnknown
    // has to come after it, since only then are the known fields settled. Field errors are
    // reported, but the component is attached all the same.
    JsonFieldSetter setter(j);
    c->Describe(setter);
    setter.CheckUnknown();
    for (auto& e : setter.Errors()) Error(ctx.source, label + ": component '" + kind + "': " + e);
    o->AddComponent(std::move(c));
  }

  void Include(const json& j, const Context& ctx, Object* parent, size_t index,
               std::vector<Object*>* roots) {
    const json& file = j["include"];
    if (!file.is_string()) {
      Error(ctx.source, Where(parent, index) + ": 'include': expected a file name");
      return;
    }
    std::string name = file.get<std::string>();
    std::string at = "include '" + name + "'";
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "include") Error(ctx.source, at + ": unknown key '" + it.key() + "'");
    fs::path path = ctx.base_dir / name;
    // When A includes B and B includes A, A is still on the stack, so the second A is reported and
    // skipped.
    if (std::find(stack_.begin(), stack_.end(), Key(path)) != stack_.end()) {
      Error(ctx.source, at + ": includes itself");
      return;
    }
    if (stack_.size() >= kMaxIncludeDepth) {
      Error(ctx.source, at + ": includes nested too deep");
      return;
    }
    std::string text;
    if (!ReadFile(path, text)) {
      Error(ctx.source, at + ": cannot read " + path.string());
      return;
    }
    // The result of LoadDocument is not needed: a failure has already added its error line, and
    // result.read speaks for the outer document only.
    Enter(path);
    LoadDocument(text, path.string(), path.parent_path(), parent, roots);
    Leave();
  }

  Scene& scene_;
  SceneLoadResult& result_;
  std::vector<std::string> stack_;
};

}  // namespace

SceneLoadResult LoadSceneFile(const std::string& path, Scene& scene, Object* parent) {
  SceneLoadResult result;
  std::string text;
  // An unreadable file returns before FinishLoad, with read left false; a file that is read but
  // does not parse still reaches it.
  if (!ReadFile(path, text)) {
    std::string line = path + ": cannot read the scene file";
    LogError(line);
    result.errors.push_back(std::move(line));
    return result;
  }
  Loader loader(scene, result);
  // Entered first so that a file including itself is caught at the first level.
  loader.Enter(path);
  result.read =
      loader.LoadDocument(text, path, fs::path(path).parent_path(), parent, &result.roots);
  scene.FinishLoad();
  return result;
}

SceneLoadResult LoadSceneText(std::string_view text, Scene& scene, std::string_view source_name,
                              Object* parent, const std::string& base_dir) {
  SceneLoadResult result;
  Loader loader(scene, result);
  result.read = loader.LoadDocument(text, std::string(source_name), fs::path(base_dir), parent,
                                    &result.roots);
  scene.FinishLoad();
  return result;
}

}  // namespace eng
