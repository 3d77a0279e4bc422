/*
 * Turns Tiled JSON text into a plain Map. LoadMapFile reads the file and hands the text to
 * ParseMap, which reads the map's sizes first, then properties, tilesets and layers; ParseLayer
 * calls itself for groups and ParseObject for objects. Numbers go through a Reader that holds the
 * file path and the caller's error list, so a bad value adds a line and parsing goes on with a
 * fallback. The result is false for an unreadable file, text that is not a JSON object, a map that
 * is too large or one without a tile size.
 */
#include "engine/tilemap/tiled.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "engine/core/file.h"

#include "engine/core/json_read.h"

namespace eng::tiled {
namespace {

using nlohmann::json;

// "maps/a.tmj" gives "maps" and "a.tmj" gives ".". Without the ".", appending "/" and a tileset
// name would make a path from the file system's root.
std::string Folder(const std::string& path) {
  auto p = std::filesystem::path(path).parent_path();
  return p.empty() ? std::string(".") : p.string();
}

bool ReadText(const std::string& path, std::string& out) {
  auto text = ReadFile(path);
  if (!text) return false;
  out = std::move(*text);
  return true;
}

// Bounds on what a map may state. Positions and sizes in pixels stay far inside float
// range (physics asserts on huge bodies); a layer holds at most kMaxCells tiles, and a
// map's pixel size must fit an int.
constexpr double kMaxPixels = 1e7;
constexpr int kMaxTiles = 1 << 20;        // columns or rows of a map or layer
constexpr int kMaxTileSide = 4096;        // pixels of one tile
// 2^24 is 16777216, so a layer of 4096x4096 just fits.
constexpr long long kMaxCells = 1 << 24;  // tiles in one layer
// Bounds the recursion of ParseLayer, so a deeply nested file cannot use up the stack through it.
constexpr int kMaxGroupDepth = 32;

// For text and flags. A missing key, a null or a value of the wrong kind gives the fallback
// without an error line, unlike the Reader methods below.
template <class T>
T Get(const json& j, const char* key, T fallback) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  try {
    return it->get<T>();
  } catch (const json::exception&) {
    return fallback;
  }
}

// Numbers: a value out of range (or of another kind) reads as the fallback and is
// reported with the place it was found.
struct Reader {
  // Both members are references: a Reader must not outlive the path and the error list it was made
  // with.
  const std::string& where;
  std::vector<std::string>& errors;

  void Bad(const std::string& at, const char* key, const std::string& expected) {
    errors.push_back(where + ": " + at + "'" + key + "': expected " + expected);
  }
  // A missing or null key is normal and gives the fallback silently; a value that is present but
  // unusable is reported as well. `at` names the tileset, layer or object in the error line.
  int Int(const json& j, const char* key, int fallback, int lo, int hi,
          const std::string& at = "") {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    int v = fallback;
    if (!JsonInt(*it, v, lo, hi)) {
      Bad(at, key, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
      return fallback;
    }
    return v;
  }
  double Number(const json& j, const char* key, double fallback, const std::string& at = "",
                double limit = kMaxPixels) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    double v = fallback;
    if (!JsonNumber(*it, v, limit)) {
      Bad(at, key, "a number of magnitude at most " + std::to_string(static_cast<long>(limit)));
      return fallback;
    }
    return v;
  }
};

// Entries that are not objects are skipped. The value stays raw JSON, null when absent, so whoever
// reads the property decides how to convert it.
std::vector<Property> ParseProperties(const json& j) {
  std::vector<Property> out;
  auto it = j.find("properties");
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& p : *it) {
    if (!p.is_object()) continue;
    out.push_back({Get<std::string>(p, "name", ""), Get<std::string>(p, "type", "string"),
                   p.contains("value") ? p["value"] : json()});
  }
  return out;
}

// Shared by embedded and external tilesets. It leaves first_gid alone, because that number belongs
// to the map's entry and not to the tileset file. The name is read first so that the error lines
// after it can carry it.
void ParseTilesetFields(const json& j, Tileset& ts, Reader& r) {
  ts.name = Get<std::string>(j, "name", ts.name);
  std::string at = "tileset '" + ts.name + "': ";
  ts.tile_width = r.Int(j, "tilewidth", 0, 0, kMaxTileSide, at);
  ts.tile_height = r.Int(j, "tileheight", 0, 0, kMaxTileSide, at);
  ts.columns = r.Int(j, "columns", 0, 0, kMaxTiles, at);
  ts.tile_count = r.Int(j, "tilecount", 0, 0, kMaxCells, at);
  ts.margin = r.Int(j, "margin", 0, 0, kMaxTileSide, at);
  ts.spacing = r.Int(j, "spacing", 0, 0, kMaxTileSide, at);
  ts.image = Get<std::string>(j, "image", "");
  ts.image_width = r.Int(j, "imagewidth", 0, 0, 1 << 16, at);
  ts.image_height = r.Int(j, "imageheight", 0, 0, 1 << 16, at);
}

// A non-object entry is reported and comes back as a default MapObject, which ParseLayer still
// adds to the layer.
MapObject ParseObject(const json& j, Reader& r) {
  MapObject o;
  if (!j.is_object()) {
    r.errors.push_back(r.where + ": an object entry that is not an object");
    return o;
  }
  o.id = r.Int(j, "id", 0, 0, INT_MAX);
  o.name = Get<std::string>(j, "name", "");
  // "class" wins when both keys are present; "type" is its fallback.
  o.type = Get<std::string>(j, "class", Get<std::string>(j, "type", ""));
  std::string at = "object '" + o.name + "' (id " + std::to_string(o.id) + "): ";
  o.x = r.Number(j, "x", 0, at);
  o.y = r.Number(j, "y", 0, at);
  o.width = r.Number(j, "width", 0, at);
  o.height = r.Number(j, "height", 0, at);
  if (o.width < 0 || o.height < 0) {
    r.errors.push_back(r.where + ": " + at + "a negative size, read as 0");
    o.width = std::max(o.width, 0.0);
    o.height = std::max(o.height, 0.0);
  }
  o.rotation = r.Number(j, "rotation", 0, at, 1e6);
  o.visible = Get<bool>(j, "visible", true);
  o.ellipse = Get<bool>(j, "ellipse", false);
  o.point = Get<bool>(j, "point", false);
  o.gid = static_cast<uint32_t>(r.Int(j, "gid", 0, 0, INT_MAX, at));
  const json* poly = nullptr;
  if (j.contains("polygon")) poly = &j["polygon"];
  // Both shapes store their points in `polygon`, and the `polyline` flag tells them apart. If an
  // object has both keys, the polyline replaces the polygon.
  if (j.contains("polyline")) {
    poly = &j["polyline"];
    o.polyline = true;
  }
  if (poly && poly->is_array())
    for (const auto& p : *poly)
      if (p.is_object()) o.polygon.emplace_back(r.Number(p, "x", 0, at), r.Number(p, "y", 0, at));
  o.properties = ParseProperties(j);
  return o;
}

// `depth` is 0 for the map's own layers and grows by one with each group. Errors do not drop the
// layer: the caller gets one back in all cases.
Layer ParseLayer(const json& j, const std::string& where, std::vector<std::string>& errors,
                 int depth) {
  Layer l;
  if (!j.is_object()) {
    errors.push_back(where + ": a layer entry that is not an object");
    l.kind = Layer::Kind::Image;  // draws and makes nothing
    return l;
  }
  Reader r{where, errors};
  std::string type = Get<std::string>(j, "type", "");
  l.name = Get<std::string>(j, "name", "");
  std::string at = "layer '" + l.name + "': ";
  l.type = Get<std::string>(j, "class", "");
  l.visible = Get<bool>(j, "visible", true);
  l.opacity = r.Number(j, "opacity", 1, at, 1);
  l.offset_x = r.Number(j, "offsetx", 0, at);
  l.offset_y = r.Number(j, "offsety", 0, at);
  l.properties = ParseProperties(j);
  if (type == "tilelayer") {
    l.kind = Layer::Kind::Tiles;
    l.width = r.Int(j, "width", 0, 0, kMaxTiles, at);
    l.height = r.Int(j, "height", 0, 0, kMaxTiles, at);
    // The cast comes before the multiplication because two sides of 2^20 make 2^40, which does not
    // fit an int.
    if (static_cast<long long>(l.width) * l.height > kMaxCells) {
      errors.push_back(where + ": " + at + std::to_string(l.width) + "x" +
                       std::to_string(l.height) + " tiles is over the limit of " +
                       std::to_string(kMaxCells) + " a layer; left empty");
      // With a size of 0x0, the count check below also empties whatever the data array delivers.
      l.width = l.height = 0;
    }
    auto data = j.find("data");
    if (data != j.end() && data->is_array()) {
      // Gids are 32-bit with flip bits on top; anything else is no tile.
      for (const auto& g : *data) {
        // Stops a data array longer than the limit from growing the vector further, whatever size
        // the layer states.
        if (l.data.size() >= static_cast<size_t>(kMaxCells)) break;
        // 2147483649 (0x80000001, gid 1 flipped horizontally) is kept whole, while -1, 1.5 and
        // 4294967296 become 0. A bad entry still takes its cell, so the tiles after it keep their
        // positions.
        l.data.push_back(
            g.is_number_unsigned() && g.get<uint64_t>() <= UINT32_MAX ? g.get<uint32_t>() : 0);
      }
    } else {
      errors.push_back(where + ": layer '" + l.name +
                       "': tile data must be a JSON array (set the layer format to CSV)");
    }
    // Keeps the rule that a tile layer's data holds exactly width * height entries, so row-major
    // indexing stays in range. A 10x10 layer with 90 values gets ten zeros at the end; one with
    // 110 loses the last ten. Missing data ends up as all zeros.
    if (l.data.size() != static_cast<size_t>(l.width) * l.height) {
      errors.push_back(where + ": layer '" + l.name + "': " + std::to_string(l.data.size()) +
                       " tiles for a " + std::to_string(l.width) + "x" + std::to_string(l.height) +
                       " layer");
      l.data.resize(static_cast<size_t>(l.width) * l.height, 0);
    }
  } else if (type == "objectgroup") {
    l.kind = Layer::Kind::Objects;
    if (j.contains("objects") && j["objects"].is_array())
      for (const auto& o : j["objects"]) l.objects.push_back(ParseObject(o, r));
  } else if (type == "group") {
    l.kind = Layer::Kind::Group;
    // Groups at depth 0 to 30 read their children; a group at depth 31 stays in the result but
    // without any.
    if (depth + 1 >= kMaxGroupDepth) {
      errors.push_back(where + ": " + at + "groups nested deeper than " +
                       std::to_string(kMaxGroupDepth) + " levels, left out");
    } else if (j.contains("layers") && j["layers"].is_array()) {
      for (const auto& c : j["layers"]) l.layers.push_back(ParseLayer(c, where, errors, depth + 1));
    }
  } else if (type == "imagelayer") {
    l.kind = Layer::Kind::Image;
  } else {
    // The layer is still returned, with the default kind Tiles, size 0x0 and no data.
    errors.push_back(where + ": layer '" + l.name + "': unknown layer type '" + type + "'");
  }
  return l;
}

}  // namespace

// Picks the highest first_gid that is not above the gid, so the order of `tilesets` does not
// matter. With tilesets starting at 1 and 101, gid 50 finds the first and gid 150 the second. Gid
// 0 finds none, since ParseMap gives no first_gid below 1. The pointer goes into `tilesets` and
// ends with a change to that vector.
const Tileset* Map::TilesetFor(uint32_t gid) const {
  gid &= kGidMask;
  const Tileset* best = nullptr;
  for (const auto& ts : tilesets)
    if (ts.first_gid <= gid && (!best || ts.first_gid > best->first_gid)) best = &ts;
  return best;
}

// The first match wins when names repeat. The pointer goes into `props`, so it lasts only as long
// as that vector is unchanged.
const Property* FindProperty(const std::vector<Property>& props, std::string_view name) {
  for (const auto& p : props)
    if (p.name == name) return &p;
  return nullptr;
}

bool ParseMap(const std::string& text, const std::string& path, Map& out,
              std::vector<std::string>& errors) {
  json j;
  std::string why;
  if (!ParseJson(text, j, &why) || !j.is_object()) {
    errors.push_back(path + ": not a JSON map" + (why.empty() ? "" : " (" + why + ")"));
    return false;
  }
  // Clears what an earlier parse left in `out`. This happens after the JSON check, so text that
  // does not parse leaves the caller's map as it was, while the later failures leave it partly
  // filled.
  out = Map{};
  out.path = path;
  Reader r{path, errors};
  out.width = r.Int(j, "width", 0, 0, kMaxTiles);
  out.height = r.Int(j, "height", 0, 0, kMaxTiles);
  out.tile_width = r.Int(j, "tilewidth", 0, 0, kMaxTileSide);
  out.tile_height = r.Int(j, "tileheight", 0, 0, kMaxTileSide);
  // Pixel sizes are ints: width * tilewidth must fit one.
  if (static_cast<long long>(out.width) * out.tile_width > kMaxPixels ||
      static_cast<long long>(out.height) * out.tile_height > kMaxPixels) {
    // 312500 columns of 32 pixels make exactly 10000000 and pass; one more column fails. The
    // products are taken as long long because 2^20 tiles of 4096 pixels make 2^32.
    errors.push_back(path + ": map of " + std::to_string(out.width) + "x" +
                     std::to_string(out.height) + " tiles is larger than " +
                     std::to_string(static_cast<long>(kMaxPixels)) + " pixels a side");
    return false;
  }
  out.infinite = Get<bool>(j, "infinite", false);
  // This alone does not fail the parse, so a caller that must refuse such maps has to look at
  // `infinite`.
  if (out.infinite) errors.push_back(path + ": infinite maps are not supported");
  // Missing and rejected tile sizes both read as 0, so both end here.
  if (out.tile_width <= 0 || out.tile_height <= 0) {
    errors.push_back(path + ": map has no tile size");
    return false;
  }
  out.properties = ParseProperties(j);
  if (j.contains("tilesets") && j["tilesets"].is_array()) {
    for (const auto& t : j["tilesets"]) {
      Tileset ts;
      if (!t.is_object()) {
        errors.push_back(path + ": a tileset entry that is not an object");
        continue;
      }
      // Read from the map's entry for external tilesets too, because maps sharing one tileset file
      // can place it at different gids. The lowest value is 1, as gid 0 means no tile.
      ts.first_gid = static_cast<uint32_t>(r.Int(t, "firstgid", 1, 1, kGidMask, "tileset: "));
      std::string source = Get<std::string>(t, "source", "");
      if (!source.empty()) {
        std::string file = Folder(path) + "/" + source;
        std::string tsj;
        json tj;
        if (!ReadText(file, tsj) || !ParseJson(tsj, tj) || !tj.is_object()) {
          errors.push_back(path + ": tileset '" + source + "' is missing or unreadable");
          continue;
        }
        ParseTilesetFields(tj, ts, r);
        // An external tileset's image is relative to the tileset file.
        auto rel = std::filesystem::path(source).parent_path();
        // Source "tiles/a.tsj" with image "img/a.png" becomes "tiles/img/a.png", relative to the
        // map's folder like an embedded tileset's image. An absolute image path stays as it is.
        if (!ts.image.empty() && !rel.empty()) ts.image = (rel / ts.image).string();
      } else {
        ParseTilesetFields(t, ts, r);
      }
      // Absent or rejected numbers read as 0 and are caught here as well, so a tileset that
      // reaches the map has at least one column and a tile width above 0.
      if (ts.columns <= 0 || ts.tile_width <= 0) {
        errors.push_back(path + ": tileset '" + ts.name + "' is not a single-image tileset");
        continue;
      }
      out.tilesets.push_back(ts);
    }
  }
  if (j.contains("layers") && j["layers"].is_array())
    for (const auto& l : j["layers"]) out.layers.push_back(ParseLayer(l, path, errors, 0));
  return true;
}

bool LoadMapFile(const std::string& path, Map& out, std::vector<std::string>& errors) {
  std::string text;
  // `out` is not touched when the file cannot be read.
  if (!ReadText(path, text)) {
    errors.push_back(path + ": cannot read the map file");
    return false;
  }
  return ParseMap(text, path, out, errors);
}

}  // namespace eng::tiled
