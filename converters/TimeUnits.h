// The length of a model time unit in days, for the step dates of the converted files. Both unit
// vocabularies of the readers are known: the short words of GMS and Visual MODFLOW projects
// ("yr", "d", "h", "min", "s") and the ITMUNI names of MODFLOW-2000 discretisation files
// ("years", "days", "hours", "minutes", "seconds"); words are compared exactly.
#pragma once

namespace oxu {

// False, with `days` set to 1.0, for a word of neither vocabulary.
bool ModelTimeUnitDays(const char* unit, double& days);

}  // namespace oxu
