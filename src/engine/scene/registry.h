// Name-to-factory registry of component kinds, used by the scene and map loaders.
// Main thread only; a factory is kept for the process, what it makes is the caller's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace eng {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  // The registry the loaders use; modules add their kinds at start-up.
  static ComponentRegistry& Global();

  void Add(std::string kind, Factory factory);
  template <class T>
  void Add() {
    Add(T::kKind, [] { return std::make_unique<T>(); });
  }
  // A new component with its defaults, or null for an unknown kind.
  std::unique_ptr<Component> Make(std::string_view kind) const;
  bool Has(std::string_view kind) const;
  std::vector<std::string> Kinds() const;

 private:
  std::vector<std::pair<std::string, Factory>> factories_;
};

}  // namespace eng
