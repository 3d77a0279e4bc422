// Scene files: JSON documents of objects with their components, made through the
// component registry.
//
//   {"version": 1, "objects": [
//     {"name": "Main", "active": true, "template": false, "position": [0, 0],
//      "rotation": 0, "scale": [1, 1], "z": 0,
//      "components": [{"type": "ztMain", "Mode": 1}],
//      "children": [ ... ]},
//     {"include": "panels/menu.json"}]}
//
// Every key but "name" is optional; components start with the defaults of their
// construction and take the fields the data gives. An object entry {"include": FILE}
// is replaced by the objects of FILE (a scene document of its own, relative to the
// including file), placed under the same parent.
//
// Malformed data never stops a load: each problem gives one error line naming the file,
// the object and the field ("scene.json: object 'Player': component 'ztPlayer': field
// 'Speed': expected a number"), and the rest still loads. Unknown component kinds are
// reported and skipped. Only a file that cannot be read or parsed loads nothing.
// Main thread only; it calls nothing back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene.h"

namespace eng {

struct SceneLoadResult {
  bool read = false;                // the document was read and parsed (objects made)
  std::vector<std::string> errors;  // one line per problem, also written to the error log
  std::vector<Object*> roots;       // the top-level objects made, in file order
  bool Ok() const { return read && errors.empty(); }
};

// Loads the file's objects into `scene` (under `parent` when given), then calls
// scene.FinishLoad() so the new behaviours get Created.
SceneLoadResult LoadSceneFile(const std::string& path, Scene& scene, Object* parent = nullptr);

// The same from a text; `source_name` names it in error lines, and includes are found
// relative to `base_dir` (the working directory when empty).
SceneLoadResult LoadSceneText(std::string_view text, Scene& scene, std::string_view source_name,
                              Object* parent = nullptr, const std::string& base_dir = {});

}  // namespace eng
