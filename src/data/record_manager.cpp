/*
 * Keeps the best runs in a fixed set of slots mirrored in the store. Create has to run first,
 * because a run offered while no slots exist is dropped. A new run overwrites the lowest slot in
 * place and the slots are written back; ordering happens only in the list handed out, so a slot's
 * index says nothing about its rank.
 */
#include "data/record_manager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/json_object.h"
#include "engine/store/store.h"

namespace {
// Formatted into a buffer: GCC 12 warns falsely (-Wrestrict) at -O3 on "r" + to_string.
std::string SlotKey(int index) {
  char key[16];
  std::snprintf(key, sizeof key, "r%d", index + 1);
  return key;
}
}  // namespace

void ztRecord::Load_Record(int index) {
  std::string text = eng::Store::Default().GetString(SlotKey(index));
  if (text.empty()) return;
  auto j = vqJsonObject::Create(text, -2, false);
  // Text that does not parse zeroes the fields, so the slot counts as empty.
  iScore = j ? j->Get_Integer("score", 0) : 0;
  iStageM = j ? j->Get_Integer("stage_m", 0) : 0;
  iStageS = j ? j->Get_Integer("stage_s", 0) : 0;
}

void ztRecord::Save_Record(int index) const {
  vqJsonObject j;
  j.Set_Field("score", iScore);
  j.Set_Field("stage_m", iStageM);
  j.Set_Field("stage_s", iStageS);
  eng::Store::Default().SetString(SlotKey(index), j.ToString());
}

void ztRecordManager::Create() {
  for (int i = 0; i < Common::ZT_MAX_RECORD; i++) {
    _Record[i] = std::make_unique<ztRecord>();
    _Record[i]->Load_Record(i);
  }
}

void ztRecordManager::Add_Record(int iScore, int iStageM, int iStageS) {
  if (iScore == 0) return;
  ztRecord* weakest = _Get_MinRecord();
  // With lowest score 30, a run of 29 is dropped and one of 30 replaces it. Empty slots hold 0, so
  // they are taken before any used one.
  if (weakest == nullptr || iScore < weakest->iScore) return;
  weakest->iScore = iScore;
  weakest->iStageM = iStageM;
  weakest->iStageS = iStageS;
  _Save_Record();
}

// The pointers stay owned by the manager: a later Add_Record can change what they show, and
// another Create destroys the records behind them.
std::vector<ztRecord*> ztRecordManager::Get_RecordList() const {
  std::vector<ztRecord*> list;
  for (const auto& r : _Record)
    if (r && r->iScore > 0) list.push_back(r.get());
  std::stable_sort(list.begin(), list.end(),
                   [](const ztRecord* a, const ztRecord* b) { return a->iScore > b->iScore; });
  return list;
}

ztRecord* ztRecordManager::_Get_MinRecord() const {
  ztRecord* weakest = nullptr;
  // Strictly lower only: on a tie the lowest slot wins, so empty slots fill in order.
  for (const auto& r : _Record)
    if (r && (weakest == nullptr || r->iScore < weakest->iScore)) weakest = r.get();
  return weakest;
}

void ztRecordManager::_Save_Record() const {
  for (int i = 0; i < Common::ZT_MAX_RECORD; i++)
    if (_Record[i]) _Record[i]->Save_Record(i);
}
