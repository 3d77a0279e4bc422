// The device's ten best runs. Slot i lives in the key-value store under "r{i+1}" as
// {"score":..,"stage_m":..,"stage_s":..}; the slots are kept in no order, a score of 0
// marks an empty one.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "frame/common.h"
#include "frame/manager.h"

class ztRecord {
 public:
  int iScore = 0;
  int iStageM = 0;
  int iStageS = 0;

  // Reads slot `index` (0-based); a missing key keeps the zeros.
  void Load_Record(int index);
  // Writes slot `index` (0-based).
  void Save_Record(int index) const;
};

class ztRecordManager : public ztIManager {
 public:
  // Makes the slots and loads them from the store.
  void Create() override;
  // Offers a finished run; it takes the weakest slot when it scores at least as much.
  void Add_Record(int iScore, int iStageM, int iStageS);
  // The used slots, best first (the slots themselves).
  std::vector<ztRecord*> Get_RecordList() const;

 private:
  ztRecord* _Get_MinRecord() const;
  void _Save_Record() const;

  std::array<std::unique_ptr<ztRecord>, Common::ZT_MAX_RECORD> _Record;
};
