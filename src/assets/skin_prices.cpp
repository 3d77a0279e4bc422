/*
 * Looks up a skin's price in the loaded settings, falling back to the built-in document when that
 * list is unusable. The choice is made for the list as a whole: a bad entry in a usable list is
 * not replaced from the built-in one.
 */
#include "assets/skin_prices.h"

#include <set>
#include <string>

#include "data/json_object.h"
#include "data/setting.h"
#include "engine/core/log.h"
#include "frame/common.h"

namespace {

// Parsed once and kept in a static, which owns the list that the returned bare pointer refers to.
const vqJsonObject* Built_In_List() {
  static vqJsonPtr doc = vqJsonObject::Create(std::string_view(Common::ZT_SERVER_DATA), -2, false);
  return doc ? doc->Get_Object("skin").get() : nullptr;
}

bool Usable(const vqJsonObject* list) {
  return list && list->IsArray() && list->Count() >= Common::ZT_NUMSKIN;
}

// One warning per entry text and skin, however often the screens ask.
void Warn_Once(int iSkin, const std::string& text) {
  static std::set<std::string> said;
  std::string line =
      "skin " + std::to_string(iSkin) + " price " + text + " is not a price: not for sale";
  if (said.insert(line).second) eng::LogWarning(line);
}

}  // namespace

std::optional<int> ztSkin_Price(const ztSetting* setting, int iSkin) {
  if (iSkin < 0 || iSkin >= Common::ZT_NUMSKIN) return std::nullopt;
  const vqJsonObject* list = setting ? setting->SkinData.get() : nullptr;
  if (!Usable(list)) list = Built_In_List();
  if (!Usable(list)) return std::nullopt;
  vqJsonPtr e = (*list)[iSkin];
  // Zero passes as a price; -5 or a non-integer entry does not.
  if (!e || e->type != vqJsonObject::Type::INTEGER || e->n < 0) {
    Warn_Once(iSkin, e ? e->ToString() : "null");
    return std::nullopt;
  }
  return e->n;
}
