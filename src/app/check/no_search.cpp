// The web build's level check: a browser keeps no saved states of the process (no page
// tracking) and cannot fork, so both searches decline and the check reports why.
#include "app/check/search.h"

namespace check {

bool Search_In_Process(Check_Sim&, int, const void*, std::vector<Beam_Result>&,
                       std::vector<uint8_t>&, json&, std::string& why) {
  why = "the web build keeps no saved states";
  return false;
}

int Search_Forked(Check_Sim&, const Level_Check_Options&, int, json& result,
                  std::vector<uint8_t>&) {
  result["error"] = "the web build cannot fork";
  return 2;
}

}  // namespace check
