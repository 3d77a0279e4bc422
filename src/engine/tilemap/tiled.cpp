#include "engine/tilemap/tiled.h"

#include <filesystem>

#include "engine/core/file.h"

namespace eng::tiled {
namespace {

using nlohmann::json;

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

void ParseTilesetFields(const json& j, Tileset& ts) {
  ts.name = Get<std::string>(j, "name", ts.name);
  ts.tile_width = Get<int>(j, "tilewidth", 0);
  ts.tile_height = Get<int>(j, "tileheight", 0);
  ts.columns = Get<int>(j, "columns", 0);
  ts.tile_count = Get<int>(j, "tilecount", 0);
  ts.margin = Get<int>(j, "margin", 0);
  ts.spacing = Get<int>(j, "spacing", 0);
  ts.image = Get<std::string>(j, "image", "");
  ts.image_width = Get<int>(j, "imagewidth", 0);
  ts.image_height = Get<int>(j, "imageheight", 0);
}

MapObject ParseObject(const json& j) {
  MapObject o;
  o.id = Get<int>(j, "id", 0);
  o.name = Get<std::string>(j, "name", "");
  o.type = Get<std::string>(j, "class", Get<std::string>(j, "type", ""));
  o.x = Get<double>(j, "x", 0);
  o.y = Get<double>(j, "y", 0);
  o.width = Get<double>(j, "width", 0);
  o.height = Get<double>(j, "height", 0);
  o.rotation = Get<double>(j, "rotation", 0);
  o.visible = Get<bool>(j, "visible", true);
  o.ellipse = Get<bool>(j, "ellipse", false);
  o.point = Get<bool>(j, "point", false);
  o.gid = Get<uint32_t>(j, "gid", 0);
  const json* poly = nullptr;
  if (j.contains("polygon")) poly = &j["polygon"];
  if (j.contains("polyline")) {
    poly = &j["polyline"];
    o.polyline = true;
  }
  if (poly && poly->is_array())
    for (const auto& p : *poly)
      o.polygon.emplace_back(Get<double>(p, "x", 0), Get<double>(p, "y", 0));
  o.properties = ParseProperties(j);
  return o;
}

Layer ParseLayer(const json& j, const std::string& where, std::vector<std::string>& errors) {
  Layer l;
  std::string type = Get<std::string>(j, "type", "");
  l.name = Get<std::string>(j, "name", "");
  l.type = Get<std::string>(j, "class", "");
  l.visible = Get<bool>(j, "visible", true);
  l.opacity = Get<double>(j, "opacity", 1);
  l.offset_x = Get<double>(j, "offsetx", 0);
  l.offset_y = Get<double>(j, "offsety", 0);
  l.properties = ParseProperties(j);
  if (type == "tilelayer") {
    l.kind = Layer::Kind::Tiles;
    l.width = Get<int>(j, "width", 0);
    l.height = Get<int>(j, "height", 0);
    auto data = j.find("data");
    if (data != j.end() && data->is_array()) {
      for (const auto& g : *data) l.data.push_back(g.is_number_unsigned() ? g.get<uint32_t>() : 0);
    } else {
      errors.push_back(where + ": layer '" + l.name +
                       "': tile data must be a JSON array (set the layer format to CSV)");
    }
    if (l.data.size() != static_cast<size_t>(l.width) * l.height) {
      errors.push_back(where + ": layer '" + l.name + "': " + std::to_string(l.data.size()) +
                       " tiles for a " + std::to_string(l.width) + "x" + std::to_string(l.height) +
                       " layer");
      l.data.resize(static_cast<size_t>(l.width) * l.height, 0);
    }
  } else if (type == "objectgroup") {
    l.kind = Layer::Kind::Objects;
    if (j.contains("objects") && j["objects"].is_array())
      for (const auto& o : j["objects"]) l.objects.push_back(ParseObject(o));
  } else if (type == "group") {
    l.kind = Layer::Kind::Group;
    if (j.contains("layers") && j["layers"].is_array())
      for (const auto& c : j["layers"]) l.layers.push_back(ParseLayer(c, where, errors));
  } else if (type == "imagelayer") {
    l.kind = Layer::Kind::Image;
  } else {
    errors.push_back(where + ": layer '" + l.name + "': unknown layer type '" + type + "'");
  }
  return l;
}

}  // namespace

const Tileset* Map::TilesetFor(uint32_t gid) const {
  gid &= kGidMask;
  const Tileset* best = nullptr;
  for (const auto& ts : tilesets)
    if (ts.first_gid <= gid && (!best || ts.first_gid > best->first_gid)) best = &ts;
  return best;
}

const Property* FindProperty(const std::vector<Property>& props, std::string_view name) {
  for (const auto& p : props)
    if (p.name == name) return &p;
  return nullptr;
}

bool ParseMap(const std::string& text, const std::string& path, Map& out,
              std::vector<std::string>& errors) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    errors.push_back(path + ": not a JSON map");
    return false;
  }
  out = Map{};
  out.path = path;
  out.width = Get<int>(j, "width", 0);
  out.height = Get<int>(j, "height", 0);
  out.tile_width = Get<int>(j, "tilewidth", 0);
  out.tile_height = Get<int>(j, "tileheight", 0);
  out.infinite = Get<bool>(j, "infinite", false);
  if (out.infinite) errors.push_back(path + ": infinite maps are not supported");
  if (out.tile_width <= 0 || out.tile_height <= 0) {
    errors.push_back(path + ": map has no tile size");
    return false;
  }
  out.properties = ParseProperties(j);
  if (j.contains("tilesets") && j["tilesets"].is_array()) {
    for (const auto& t : j["tilesets"]) {
      Tileset ts;
      ts.first_gid = Get<uint32_t>(t, "firstgid", 1);
      std::string source = Get<std::string>(t, "source", "");
      if (!source.empty()) {
        std::string file = Folder(path) + "/" + source;
        std::string tsj;
        json tj;
        if (!ReadText(file, tsj) || (tj = json::parse(tsj, nullptr, false)).is_discarded()) {
          errors.push_back(path + ": tileset '" + source + "' is missing or unreadable");
          continue;
        }
        ParseTilesetFields(tj, ts);
        // An external tileset's image is relative to the tileset file.
        auto rel = std::filesystem::path(source).parent_path();
        if (!ts.image.empty() && !rel.empty()) ts.image = (rel / ts.image).string();
      } else {
        ParseTilesetFields(t, ts);
      }
      if (ts.columns <= 0 || ts.tile_width <= 0) {
        errors.push_back(path + ": tileset '" + ts.name + "' is not a single-image tileset");
        continue;
      }
      out.tilesets.push_back(ts);
    }
  }
  if (j.contains("layers") && j["layers"].is_array())
    for (const auto& l : j["layers"]) out.layers.push_back(ParseLayer(l, path, errors));
  return true;
}

bool LoadMapFile(const std::string& path, Map& out, std::vector<std::string>& errors) {
  std::string text;
  if (!ReadText(path, text)) {
    errors.push_back(path + ": cannot read the map file");
    return false;
  }
  return ParseMap(text, path, out, errors);
}

}  // namespace eng::tiled
