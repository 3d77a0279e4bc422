// Tiled JSON maps (.tmj) and tilesets (.tsj or embedded), parsed into plain data.
// Coordinates stay in Tiled's pixels here (y down); map_loader.h turns them into scene
// units.
// Main thread only; it calls nothing back.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace eng::tiled {

// Flip bits Tiled stores in the top of a global tile id.
constexpr uint32_t kFlipH = 0x80000000u;
constexpr uint32_t kFlipV = 0x40000000u;
constexpr uint32_t kFlipD = 0x20000000u;
constexpr uint32_t kGidMask = 0x0fffffffu;

struct Tileset {
  std::string name;
  uint32_t first_gid = 1;
  int tile_width = 0, tile_height = 0;
  int columns = 0, tile_count = 0;
  int margin = 0, spacing = 0;
  std::string image;  // path relative to the map's folder
  int image_width = 0, image_height = 0;
};

struct Property {
  std::string name;
  std::string type;  // "string", "int", "float", "bool", "color", "file", "object"
  nlohmann::json value;
};

struct MapObject {
  int id = 0;
  std::string name, type;  // type: Tiled's class
  double x = 0, y = 0, width = 0, height = 0, rotation = 0;
  bool visible = true;
  bool ellipse = false, point = false;
  std::vector<std::pair<double, double>> polygon;  // relative to x, y
  bool polyline = false;
  uint32_t gid = 0;  // tile objects
  std::vector<Property> properties;
};

struct Layer {
  enum class Kind { Tiles, Objects, Group, Image } kind = Kind::Tiles;
  std::string name, type;
  bool visible = true;
  double opacity = 1, offset_x = 0, offset_y = 0;
  int width = 0, height = 0;   // tiles
  std::vector<uint32_t> data;  // gids with flip bits, row-major
  std::vector<MapObject> objects;
  std::vector<Layer> layers;  // group children
  std::vector<Property> properties;
};

struct Map {
  std::string path;  // file it came from (for error lines)
  int width = 0, height = 0, tile_width = 0, tile_height = 0;
  bool infinite = false;
  std::vector<Tileset> tilesets;
  std::vector<Layer> layers;
  std::vector<Property> properties;

  int PixelWidth() const { return width * tile_width; }
  int PixelHeight() const { return height * tile_height; }
  // The tileset that holds a gid (flip bits ignored), or null.
  const Tileset* TilesetFor(uint32_t gid) const;
};

// Parses a map; errors go to `errors` as "file: what" and parsing goes on where it can.
// External tilesets are read relative to the map file.
bool LoadMapFile(const std::string& path, Map& out, std::vector<std::string>& errors);
bool ParseMap(const std::string& text, const std::string& path, Map& out,
              std::vector<std::string>& errors);

const Property* FindProperty(const std::vector<Property>& props, std::string_view name);

}  // namespace eng::tiled
