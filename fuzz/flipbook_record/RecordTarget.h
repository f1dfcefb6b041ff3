// What the record target's consistency checks said, for the seed program's road checks.
#pragma once

namespace recordtarget {
struct CheckCounts {
  long objects = 0;   // objects decoded and checked
  long accepted = 0;  // objects the check found consistent
  long reports = 0;   // messages of the check
};
CheckCounts& Checks();
}  // namespace recordtarget
