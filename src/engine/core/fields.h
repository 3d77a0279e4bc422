// Public fields of components, described once and set from scene data (JSON values).
// A component lists its fields in Describe(); the scene loader, the Tiled loader and
// the tests all set values through the same description.
// Main thread only; the fields a visitor is handed live as long as their component.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

class Object;

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void Field(const char* name, int& value) = 0;
  virtual void Field(const char* name, float& value) = 0;
  virtual void Field(const char* name, bool& value) = 0;
  virtual void Field(const char* name, std::string& value) = 0;
  virtual void Field(const char* name, Vec2& value) = 0;
  virtual void Field(const char* name, Color& value) = 0;
  virtual void Field(const char* name, std::vector<std::string>& value) = 0;
  // Anything else: raw JSON handed to the component.
  virtual void Field(const char* name, nlohmann::json& value) = 0;
  // A value the component cannot take (set back to its default by the caller); visitors
  // that read data report it.
  virtual void Reject(const char* /*name*/, const std::string& /*why*/) {}
};

// Field names are CamelCase ("SortingLayer", "PixelsPerUnit"), as the components' own.
//
// Sets fields from a JSON object. Unknown names and wrong types are collected as errors
// ("field 'Speed': expected a number"; "unknown field 'sorting_layer' (did you mean
// 'SortingLayer'?)"), the rest is still applied.
class JsonFieldSetter : public FieldVisitor {
 public:
  explicit JsonFieldSetter(const nlohmann::json& values) : values_(values) {}
  void Field(const char* name, int& value) override;
  void Field(const char* name, float& value) override;
  void Field(const char* name, bool& value) override;
  void Field(const char* name, std::string& value) override;
  void Field(const char* name, Vec2& value) override;
  void Field(const char* name, Color& value) override;
  void Field(const char* name, std::vector<std::string>& value) override;
  void Field(const char* name, nlohmann::json& value) override;
  void Reject(const char* name, const std::string& why) override;

  // Call after Describe: names in the data that no field took.
  void CheckUnknown();
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  const nlohmann::json* Find(const char* name);
  const nlohmann::json& values_;
  std::vector<std::string> seen_;
  std::vector<std::string> errors_;
};

// Parses "#rrggbb", "#rrggbbaa" or [r,g,b(,a)] (0..1 floats). False when malformed.
bool ParseColor(const nlohmann::json& value, Color& out);

}  // namespace eng
