/*
 * Maps kind names to factories in a plain list searched from the front, so kinds are listed in the
 * order they were first added.
 */
#include "engine/scene/registry.h"

namespace eng {

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

// Adding a kind again replaces its factory in place, so names stay unique and the later
// registration wins.
void ComponentRegistry::Add(std::string kind, Factory factory) {
  for (auto& [k, f] : factories_)
    if (k == kind) {
      f = std::move(factory);
      return;
    }
  factories_.emplace_back(std::move(kind), std::move(factory));
}

std::unique_ptr<Component> ComponentRegistry::Make(std::string_view kind) const {
  for (auto& [k, f] : factories_)
    if (k == kind) return f();
  return nullptr;
}

bool ComponentRegistry::Has(std::string_view kind) const {
  for (auto& [k, f] : factories_)
    if (k == kind) return true;
  return false;
}

std::vector<std::string> ComponentRegistry::Kinds() const {
  std::vector<std::string> out;
  for (auto& [k, f] : factories_) out.push_back(k);
  return out;
}

}  // namespace eng
