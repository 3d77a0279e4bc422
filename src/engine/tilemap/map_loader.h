// Turns a Tiled map into scene objects under a map object.
//
// Units: 80 map pixels are one scene unit. The map object's origin is the map's left edge
// at its vertical centre, so a map reports its length as the x of its bounds' right edge.
//
// - Each tile layer becomes a child object carrying a TileLayer component.
// - Each object layer becomes a child object named like the layer ("coin_group"); each
//   map object becomes a child of it, named like the object, placed at its centre.
// - Group layers nest the same way.
// - A layer's class and "Kind.Field" properties add components to the layer's object as
//   for map objects (a circling group, a variant picker); its offset places the object.
// - An object's class names the component kinds to add, comma separated
//   ("ztHorizontal,ztTrigger"); a property "Kind.Field" sets that component's field.
//   Plain properties: "collider" (box, circle, polygon or none; default from the shape),
//   "trigger" (bool), "body" (static, kinematic or dynamic), "sprite" (a named sprite),
//   "active" (bool), "template" (bool), "z" (number).
// Every problem is reported as "file: object 'name' (id N): what"; the rest still loads.
// Main thread only (the prefetch parses on a worker of its own); it calls nothing back.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/renderable.h"
#include "engine/render/texture.h"
#include "engine/tilemap/prefetch.h"
#include "engine/tilemap/tiled.h"

namespace eng {

class ComponentRegistry;

constexpr float kMapPixelsPerUnit = 80.0f;

// The tile data of one layer, in map pixels, drawn from its tilesets' textures. Only the
// tiles inside the camera's view are drawn.
class TileLayer : public ComponentOf<TileLayer, Renderable> {
 public:
  static constexpr const char* kKind = "TileLayer";
  std::shared_ptr<const tiled::Map> map;  // tilesets and tile size
  int layer_index = 0;                    // into the flattened tile layers below
  std::vector<uint32_t> tiles;            // gids with flip bits, row-major
  int width = 0, height = 0;
  float opacity = 1;
  // Scene-local rectangle of tile (col, row): left, bottom, in units.
  Vec2 TileOrigin(int col, int row) const;

  void Draw(Renderer& renderer, const View& view) override;
  // Tiles drawn by the last Draw (tests, benchmarks).
  int LastDrawn() const { return last_drawn_; }

 private:
  // One texture per tileset of the map, loaded on first draw (null: missing).
  std::vector<std::shared_ptr<Texture>> textures_;
  bool textures_loaded_ = false;
  int last_drawn_ = 0;
};

// A group of maps with one selected (sections may offer variants). The selected map is
// built into child objects when the group is first live once a frame's activations have
// settled (at the end of the scene's StartPending, Scene::AfterStarts), so a group that
// is never played builds nothing; what it builds starts in that same StartPending.
// Created only queues the file on the map prefetch, so the build finds it parsed.
class TileMapGroup : public ComponentOf<TileMapGroup, Behaviour> {
 public:
  static constexpr const char* kKind = "TileMapGroup";
  std::vector<std::string> Maps;  // content-relative .tmj paths
  int Selected = 0;

  void Describe(FieldVisitor& f) override {
    f.Field("Maps", Maps);
    f.Field("Selected", Selected);
  }
  void Created() override;
  void ActiveChanged(bool active) override;

  // Bounds of the selected map in the map object's local units; asking loads the map
  // first (zero when it cannot be loaded).
  Vec2 BoundsCenter();
  Vec2 BoundsExtent();
  bool Loaded() const { return loaded_; }
  // Loads the selected map now (if not loaded); false when it failed.
  bool Load();

 private:
  void AskLoad();
  Vec2 center_, extent_;
  bool loaded_ = false;
  bool asked_ = false;   // a load waits for the end of StartPending
  bool failed_ = false;  // reported once; only Load tries again
};

struct MapLoadResult {
  bool ok = false;
  std::vector<std::string> errors;
  std::shared_ptr<const tiled::Map> map;
};

// Builds the objects of `map` under `root`; Created is not called here (the scene's
// FinishLoad does it, so the whole tree exists first).
MapLoadResult BuildMapObjects(std::shared_ptr<const tiled::Map> map, Object* root);
MapLoadResult LoadMapInto(const std::string& path, Object* root);
// The same with a map parsed before (`file` is the full path it came from).
MapLoadResult LoadParsedMapInto(ParsedMap parsed, Object* root);

// Registers TileLayer and TileMapGroup with the component registry.
void RegisterTilemapComponents(ComponentRegistry& registry);

}  // namespace eng
