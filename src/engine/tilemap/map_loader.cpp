/*
 * Builds scene objects from a parsed Tiled map and draws its tile layers. LoadMapInto parses on
 * the spot and TileMapGroup::Load takes its parse from the prefetch; both go through
 * LoadParsedMapInto to BuildMapObjects, where one Builder walks the layers depth first. Problems
 * found while building are collected in the result and the walk goes on; TileMapGroup::Load is
 * what logs them. Each TileLayer shares ownership of the parsed map, so tile sizes and tilesets
 * stay valid for drawing after the result is gone. A group queues its file in Created, waits
 * through AskLoad, then builds and calls the scene's FinishLoad.
 */
#include "engine/tilemap/map_loader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/paths.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/scene/registry.h"

namespace eng {
namespace {

using nlohmann::json;

// Component kinds and field names of the physics and render modules that maps use.
constexpr const char* kBoxCollider = "BoxCollider2D";
constexpr const char* kCircleCollider = "CircleCollider2D";
constexpr const char* kPolygonCollider = "PolygonCollider2D";
constexpr const char* kBody = "Rigidbody2D";
constexpr const char* kSpriteRenderer = "SpriteRenderer";

// The component kinds a class names, comma separated; spaces around each are trimmed,
// empty names dropped.
std::vector<std::string> SplitKinds(const std::string& type) {
  std::vector<std::string> kinds;
  // The <= lets an empty tail end the loop normally. "ztA, ztB" gives [0,3) and then [4,8), where
  // the leading space is skipped; at becomes 9 and the loop stops.
  for (size_t at = 0; at <= type.size();) {
    size_t end = std::min(type.find(',', at), type.size());
    size_t first = type.find_first_not_of(' ', at);
    // A blank piece finds its first non-space at or past the comma, or not at all, and is dropped
    // here.
    if (first != std::string::npos && first < end) {
      size_t last = type.find_last_not_of(' ', end - 1);
      kinds.push_back(type.substr(first, last + 1 - first));
    }
    at = end + 1;
  }
  return kinds;
}

// State of one build. `map` and `shared` are the same map: the reference is for reading, the
// pointer is handed to the tile layers. `result` belongs to the caller and must outlive the
// builder.
struct Builder {
  const tiled::Map& map;
  std::shared_ptr<const tiled::Map> shared;
  MapLoadResult& result;
  float height_units;
  // Runs on across nested groups, so layer_index numbers the tile layers in depth-first order.
  int tile_layers = 0;

  // Map pixels, y down from the top, to units with y up from the vertical centre. In a map 800
  // pixels high (10 units), pixel (160, 0) becomes (2, 5) and (160, 800) becomes (2, -5).
  Vec2 ToUnits(double px, double py) const {
    return {static_cast<float>(px / kMapPixelsPerUnit),
            static_cast<float>(height_units / 2 - py / kMapPixelsPerUnit)};
  }

  void Error(const tiled::MapObject* o, const std::string& what) {
    std::string line = map.path + ": ";
    if (o) line += "object '" + o->name + "' (id " + std::to_string(o->id) + "): ";
    result.errors.push_back(line + what);
  }

  // Only an unknown kind gives null. Bad field values are reported, but the component is still
  // added with whatever Describe managed to set.
  Component* AddKind(Object* obj, const tiled::MapObject& o, const std::string& kind,
                     const json& fields) {
    auto c = ComponentRegistry::Global().Make(kind);
    if (!c) {
      Error(&o, "unknown component '" + kind + "'");
      return nullptr;
    }
    JsonFieldSetter setter(fields);
    c->Describe(setter);
    setter.CheckUnknown();
    for (const auto& e : setter.Errors()) Error(&o, "component '" + kind + "': " + e);
    return obj->AddComponent(std::move(c));
  }

  static json PropertyValue(const tiled::Property& p) {
    if (p.type == "color" && p.value.is_string()) {
      // Tiled writes #aarrggbb; fields read #rrggbbaa.
      std::string s = p.value.get<std::string>();
      // "#80ff0000" becomes "#ff000080". A string of another length, such as "#ff0000", has no
      // alpha to move and passes through as it is.
      if (s.size() == 9) return "#" + s.substr(3) + s.substr(1, 2);
    }
    return p.value;
  }

  // Makes one object, placed at the shape's centre, then adds its body, its collider and the kinds
  // it names, in that order. Because the object sits at the centre, box and circle colliders need
  // no offset of their own.
  void BuildObject(const tiled::MapObject& o, Object* parent) {
    Scene* scene = parent->GetScene();
    Object* obj = scene->NewObject(o.name, parent);
    obj->SetActive(o.visible);
    double w = o.width, h = o.height;
    // Rectangles and ellipses hang from their top-left corner, tiles from bottom-left;
    // both rotate about that corner (clockwise in Tiled).
    double cx = w / 2, cy = o.gid ? -h / 2 : h / 2;
    // Polygon points are relative to the object's own position, so that position stays the origin
    // and nothing is shifted.
    if (o.point || !o.polygon.empty()) cx = cy = 0;
    float rot = static_cast<float>(-o.rotation);
    Vec2 corner = ToUnits(o.x, o.y);
    // The offset is turned with the object because the corner is the pivot. A 160x80 rectangle has
    // offset (1, -0.5); at a Tiled rotation of 90, rot is -90 and the offset becomes (-0.5, -1).
    Vec2 centre_offset = Rotate(
        {static_cast<float>(cx / kMapPixelsPerUnit), static_cast<float>(-cy / kMapPixelsPerUnit)},
        rot);
    obj->SetLocalPosition(corner + centre_offset);
    obj->SetLocalRotation(rot);

    // Collect component fields from "Kind.Field" properties.
    std::vector<std::string> kinds = SplitKinds(o.type);
    json fields = json::object();
    // The default comes from the shape; a "collider" property read below replaces it. A rectangle
    // with no area gets none.
    std::string collider = o.point || o.polyline ? "none"
                           : o.ellipse           ? "circle"
                           : !o.polygon.empty()  ? "polygon"
                           : (w > 0 && h > 0)    ? "box"
                                                 : "none";
    // A tile object has a size too, but gets a collider only when the property asks for one.
    if (o.gid) collider = "none";
    bool trigger = false;
    std::string body, sprite;
    for (const auto& p : o.properties) {
      auto dot = p.name.find('.');
      if (dot != std::string::npos) {
        std::string kind = p.name.substr(0, dot);
        // The name splits at its first dot. Naming a field is enough to add its kind, even when
        // the class does not list it.
        fields[kind][p.name.substr(dot + 1)] = PropertyValue(p);
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
      } else if (p.name == "collider" && p.value.is_string()) {
        collider = p.value.get<std::string>();
      } else if (p.name == "trigger" && p.value.is_boolean()) {
        trigger = p.value.get<bool>();
      } else if (p.name == "body" && p.value.is_string()) {
        body = p.value.get<std::string>();
      } else if (p.name == "sprite" && p.value.is_string()) {
        sprite = p.value.get<std::string>();
      } else if (p.name == "active" && p.value.is_boolean()) {
        obj->SetActive(p.value.get<bool>());
      } else if (p.name == "template" && p.value.is_boolean()) {
        obj->SetTemplate(p.value.get<bool>());
      } else if (p.name == "z" && p.value.is_number()) {
        obj->SetZ(p.value.get<float>());
      } else {
        Error(&o, "unknown property '" + p.name + "'");
      }
    }
    // Set after the loop, so the plain "sprite" property wins over "SpriteRenderer.Sprite"
    // whatever their order in the map.
    if (!sprite.empty()) fields[kSpriteRenderer]["Sprite"] = sprite;
    if (!sprite.empty() && std::find(kinds.begin(), kinds.end(), kSpriteRenderer) == kinds.end())
      kinds.push_back(kSpriteRenderer);
    if (!body.empty()) {
      if (body != "static" && body != "kinematic" && body != "dynamic")
        Error(&o, "body must be static, kinematic or dynamic, not '" + body + "'");
      else
        AddKind(obj, o, kBody, json{{"BodyType", body}});
    }
    float wu = static_cast<float>(w / kMapPixelsPerUnit);
    float hu = static_cast<float>(h / kMapPixelsPerUnit);
    if (collider == "box") {
      AddKind(obj, o, kBoxCollider, json{{"Size", {wu, hu}}, {"IsTrigger", trigger}});
    } else if (collider == "circle") {
      // The circle fits the shorter side: a 160x80 ellipse is 2 by 1 units and gets radius 0.5.
      AddKind(obj, o, kCircleCollider,
              json{{"Radius", std::min(wu, hu) / 2}, {"IsTrigger", trigger}});
    } else if (collider == "polygon") {
      if (o.polygon.size() < 3 || o.polygon.size() > 8) {
        Error(&o,
              "a polygon collider needs 3 to 8 points, not " + std::to_string(o.polygon.size()));
      } else {
        json pts = json::array();
        // Points stay relative to the object, so y is only negated; the map height used by ToUnits
        // plays no part.
        for (auto [px, py] : o.polygon)
          pts.push_back({px / kMapPixelsPerUnit, -py / kMapPixelsPerUnit});
        AddKind(obj, o, kPolygonCollider, json{{"Points", pts}, {"IsTrigger", trigger}});
      }
    } else if (collider != "none") {
      Error(&o, "collider must be box, circle, polygon or none, not '" + collider + "'");
    }
    static const json kNoFields = json::object();
    for (const auto& k : kinds) {
      auto it = fields.find(k);
      AddKind(obj, o, k, it != fields.end() ? *it : kNoFields);
    }
  }

  // Components named by a layer's class, with their "Kind.Field" properties.
  void AddLayerKinds(const tiled::Layer& l, Object* obj) {
    tiled::MapObject as_object;  // names the layer in error lines
    as_object.name = l.name;
    std::vector<std::string> kinds = SplitKinds(l.type);
    json fields = json::object();
    for (const auto& p : l.properties) {
      auto dot = p.name.find('.');
      // A layer takes component fields only; the plain properties of objects, such as "body", are
      // errors here.
      if (dot == std::string::npos) {
        Error(&as_object, "unknown layer property '" + p.name + "'");
        continue;
      }
      std::string kind = p.name.substr(0, dot);
      fields[kind][p.name.substr(dot + 1)] = PropertyValue(p);
      if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    static const json kNoFields = json::object();
    for (const auto& k : kinds) {
      auto it = fields.find(k);
      AddKind(obj, as_object, k, it != fields.end() ? *it : kNoFields);
    }
  }

  // Adds the layer's own components before its content. Children are parented to the layer's
  // object, so nested offsets add up.
  void BuildLayer(const tiled::Layer& l, Object* parent) {
    Scene* scene = parent->GetScene();
    Object* obj = scene->NewObject(l.name, parent);
    obj->SetActive(l.visible);
    obj->SetLocalPosition({static_cast<float>(l.offset_x / kMapPixelsPerUnit),
                           static_cast<float>(-l.offset_y / kMapPixelsPerUnit)});
    AddLayerKinds(l, obj);
    switch (l.kind) {
      case tiled::Layer::Kind::Tiles: {
        auto* t = obj->Add<TileLayer>();
        t->map = shared;
        t->layer_index = tile_layers++;
        t->tiles = l.data;
        t->width = l.width;
        t->height = l.height;
        t->opacity = static_cast<float>(l.opacity);
        // Reports the first such tile and leaves the loop, giving one error per layer instead of
        // one per cell.
        for (uint32_t gid : l.data)
          if ((gid & tiled::kGidMask) && !map.TilesetFor(gid)) {
            result.errors.push_back(map.path + ": layer '" + l.name + "': tile " +
                                    std::to_string(gid & tiled::kGidMask) + " has no tileset");
            break;
          }
        break;
      }
      case tiled::Layer::Kind::Objects:
        for (const auto& o : l.objects) BuildObject(o, obj);
        break;
      case tiled::Layer::Kind::Group:
        for (const auto& c : l.layers) BuildLayer(c, obj);
        break;
      // An image layer still gets its object and components, but no picture.
      case tiled::Layer::Kind::Image:
        break;
    }
  }
};

}  // namespace

// Row 0 is the top row and the result is the tile's bottom edge: with 80-pixel tiles in a map 800
// pixels high, tile (2, 0) is at (2, 4). The object's position and scale are not applied; without
// a map the result is zero.
Vec2 TileLayer::TileOrigin(int col, int row) const {
  float tw = map ? map->tile_width / kMapPixelsPerUnit : 0;
  float th = map ? map->tile_height / kMapPixelsPerUnit : 0;
  float h_units = map ? map->PixelHeight() / kMapPixelsPerUnit : 0;
  return {col * tw, h_units / 2 - (row + 1) * th};
}

namespace {

// A tileset image as a texture: through the resource loader when it lies under a
// "resources" folder (shared with sprites), else read from its file.
std::shared_ptr<Texture> TilesetTexture(const tiled::Map& map, const tiled::Tileset& ts) {
  namespace fs = std::filesystem;
  // The image path is relative to the map's folder. "content/maps/../resources/tiles/ground.png"
  // normalizes to "content/resources/tiles/ground.png", and the loader is asked for
  // "tiles/ground", without folder or extension. If the loader has no texture, the file is read
  // directly.
  std::string file = (fs::path(map.path).parent_path() / ts.image).lexically_normal().string();
  auto at = file.rfind("resources/");
  if (at != std::string::npos) {
    std::string rel = file.substr(at + 10);
    rel = rel.substr(0, rel.rfind('.'));
    if (auto t = ResourceLoader::Global().LoadTexture(rel)) return t;
  }
  auto bytes = ReadFile(file);
  if (!bytes) {
    LogError(map.path + ": tileset '" + ts.name + "': cannot read " + file);
    return nullptr;
  }
  return Texture::Decode(*bytes, file);
}

}  // namespace

void TileLayer::Draw(Renderer& renderer, const View& view) {
  last_drawn_ = 0;
  if (!map || width <= 0 || height <= 0) return;
  if (!textures_loaded_) {
    // Set before loading, so a missing image is logged once and not retried each frame. A failed
    // load still adds a null entry, which keeps textures_ in step with map->tilesets; the map must
    // therefore not be swapped after the first draw.
    textures_loaded_ = true;
    for (const auto& ts : map->tilesets) textures_.push_back(TilesetTexture(*map, ts));
  }
  const Object* o = GetObject();
  Vec2 origin = o->Position();
  Vec2 scale = o->LossyScale();
  float tw = map->tile_width / kMapPixelsPerUnit * scale.x;
  float th = map->tile_height / kMapPixelsPerUnit * scale.y;
  // The sizes divide below, so a zero or negative scale draws nothing.
  if (tw <= 0 || th <= 0) return;
  float top = origin.y + map->PixelHeight() / kMapPixelsPerUnit * scale.y / 2;
  float half_w = view.width * 0.5f / view.pixels_per_unit;
  float half_h = view.height * 0.5f / view.pixels_per_unit;
  // The columns and rows that reach into the view.
  int c0 = std::max(0, static_cast<int>(std::floor((view.center.x - half_w - origin.x) / tw)));
  // With a view 10 units wide centred at x 12, one-unit tiles and the origin at 0, columns 7 to 17
  // are wanted; a layer 15 wide stops at 14. A layer wholly outside the view ends with first above
  // last, so the loops do not run.
  int c1 =
      std::min(width - 1, static_cast<int>(std::floor((view.center.x + half_w - origin.x) / tw)));
  // Rows count down from the top, so the view's upper edge gives the first row.
  int r0 = std::max(0, static_cast<int>(std::floor((top - (view.center.y + half_h)) / th)));
  int r1 =
      std::min(height - 1, static_cast<int>(std::floor((top - (view.center.y - half_h)) / th)));
  Color tint = color_;
  tint.a *= opacity;
  for (int row = r0; row <= r1; row++) {
    for (int col = c0; col <= c1; col++) {
      uint32_t raw = tiles[static_cast<size_t>(row) * width + col];
      uint32_t gid = raw & tiled::kGidMask;
      if (!gid) continue;
      size_t index = 0;
      const tiled::Tileset* ts = nullptr;
      // The last tileset starting at or below the gid wins, which relies on ascending first_gid.
      // With starts 1 and 101, gid 105 is tile 4 of the second.
      for (size_t i = 0; i < map->tilesets.size(); i++)
        if (map->tilesets[i].first_gid <= gid) {
          ts = &map->tilesets[i];
          index = i;
        }
      if (!ts || ts->columns <= 0 || !textures_[index]) continue;
      // In 64 bits: a gid far past the tileset's image would overflow an int.
      int64_t id = gid - ts->first_gid;
      // With margin 1, spacing 2, 16-pixel tiles and 10 columns, id 23 is column 3, row 2, at
      // pixel (55, 37).
      int64_t sx = ts->margin + (id % ts->columns) * (ts->tile_width + ts->spacing);
      int64_t sy = ts->margin + (id / ts->columns) * (ts->tile_height + ts->spacing);
      // Leaves room for the tile's size as well, so the far edge of the source rectangle also fits
      // an int.
      if (sx > INT_MAX - ts->tile_width || sy > INT_MAX - ts->tile_height) continue;
      Quad q;
      q.texture = textures_[index].get();
      q.src = {static_cast<int>(sx), static_cast<int>(sy), ts->tile_width, ts->tile_height};
      q.position = {origin.x + (col + 0.5f) * tw, top - (row + 0.5f) * th};
      bool fh = raw & tiled::kFlipH, fv = raw & tiled::kFlipV;
      if (raw & tiled::kFlipD) {
        // A diagonal flip is a quarter turn clockwise followed by a horizontal mirror.
        q.rotation = -90;
        // The flips act along the tile's own axes, before the turn, so they trade places. With the
        // diagonal and horizontal bits set both end up false, leaving a plain clockwise quarter
        // turn.
        std::swap(fh, fv);
        fv = !fv;
      }
      // A negative size mirrors the quad on that axis.
      q.size = {tw * (fh ? -1.0f : 1.0f), th * (fv ? -1.0f : 1.0f)};
      q.color = tint;
      renderer.DrawQuad(view, q);
      last_drawn_++;
    }
  }
}

// `map` must not be null. ok means the objects were built; errors may still hold problems met on
// the way.
MapLoadResult BuildMapObjects(std::shared_ptr<const tiled::Map> map, Object* root) {
  MapLoadResult result;
  result.map = map;
  Builder b{*map, map, result, map->PixelHeight() / kMapPixelsPerUnit};
  for (const auto& l : map->layers) b.BuildLayer(l, root);
  result.ok = true;
  return result;
}

// When parsing failed, nothing is built and the result's map stays null, which is how
// TileMapGroup::Load recognises failure.
MapLoadResult LoadParsedMapInto(ParsedMap parsed, Object* root) {
  if (!parsed.ok) {
    MapLoadResult result;
    result.errors = std::move(parsed.errors);
    return result;
  }
  auto built = BuildMapObjects(std::move(parsed.map), root);
  // Only parsed.map was moved away above, so the parse errors are still here; they go in front of
  // the build errors.
  built.errors.insert(built.errors.begin(), parsed.errors.begin(), parsed.errors.end());
  return built;
}

MapLoadResult LoadMapInto(const std::string& path, Object* root) {
  return LoadParsedMapInto(ParseMapFile(ContentPath(path)), root);
}

// Does not look at failed_, which holds back only AskLoad: a direct call or a bounds query after a
// failure tries again.
bool TileMapGroup::Load() {
  if (loaded_) return true;
  if (Selected < 0 || Selected >= static_cast<int>(Maps.size())) {
    LogError(GetObject()->Name() + ": TileMapGroup has no map " + std::to_string(Selected));
    failed_ = true;
    return false;
  }
  auto result =
      LoadParsedMapInto(MapPrefetch::Global().Take(ContentPath(Maps[Selected])), GetObject());
  for (const auto& e : result.errors) LogError(e);
  if (!result.map) {
    failed_ = true;
    return false;
  }
  float w = result.map->PixelWidth() / kMapPixelsPerUnit;
  float h = result.map->PixelHeight() / kMapPixelsPerUnit;
  // A map of 4000x800 pixels is 50 by 10 units: centre (25, 0), extent (25, 5), right edge at 50.
  center_ = {w / 2, 0};
  extent_ = {w / 2, h / 2};
  // Must be set before FinishLoad: a new behaviour that asks for the bounds from its Created then
  // gets them instead of starting a second build.
  loaded_ = true;
  // The new objects' behaviours hear Created now, as a scene's do when it loads.
  if (Scene* scene = GetScene()) scene->FinishLoad();
  return true;
}

Vec2 TileMapGroup::BoundsCenter() {
  if (!loaded_) Load();
  return center_;
}

Vec2 TileMapGroup::BoundsExtent() {
  if (!loaded_) Load();
  return extent_;
}

void TileMapGroup::AskLoad() {
  Scene* scene = GetScene();
  if (loaded_ || failed_ || asked_ || !scene) return;
  // Keeps repeated activations from queueing more than one callback.
  asked_ = true;
  scene->AfterStarts(this, [this] {
    // Cleared first, so a group that is not live at this point can ask again at its next
    // activation.
    asked_ = false;
    if (IsLive() && !loaded_) Load();
  });
}

// The file is queued even when the group is not live, so a later activation can find it parsed. A
// bounds query may already have loaded the map, and then nothing is left to do.
void TileMapGroup::Created() {
  if (loaded_) return;
  if (Selected >= 0 && Selected < static_cast<int>(Maps.size()))
    MapPrefetch::Global().Queue(ContentPath(Maps[Selected]));
  if (IsLive()) AskLoad();
}

// Asks rather than loads, so a group switched on and off again before the callback runs builds
// nothing.
void TileMapGroup::ActiveChanged(bool active) {
  if (active) AskLoad();
}

// AddKind looks kinds up in ComponentRegistry::Global(), so that is the registry to pass if maps
// are to name these kinds.
void RegisterTilemapComponents(ComponentRegistry& r) {
  r.Add<TileMapGroup>();
  r.Add<TileLayer>();
}

}  // namespace eng
