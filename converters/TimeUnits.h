// The length of a model time unit in days, for the step dates of the converted files. Both unit
// vocabularies of the readers are known: the short words of GMS and Visual MODFLOW projects
// ("yr", "d", "h", "min", "s") and the ITMUNI names of MODFLOW-2000 discretisation files
// ("years", "days", "hours", "minutes", "seconds"); words are compared exactly.
#pragma once

namespace oxu {

// False, with `days` set to 1.0, for a word of neither vocabulary.
bool ModelTimeUnitDays(const char* unit, double& days);
// The time unit word of a MODFLOW ITMUNI code ("undefined", "seconds", "minutes", "hours", "days",
// "years" for 0 to 5), or null for another code.
const char* ItmuniUnit(int itmuni);

}  // namespace oxu
