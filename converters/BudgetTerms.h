// The budget terms the converters keep, each in a slot of the budget tables: the labels that
// name them in cell-by-cell budget records.
#pragma once

#include <initializer_list>
#include <string>

namespace oxu::budget {

constexpr int kSlots = 12;
inline const char* const kSlotNames[kSlots] = {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "STORAGE",
                                               "CONSTANT HEAD",   "WELLS",           "DRAINS",          "RECHARGE",
                                               "ET",              "RIVER LEAKAGE",   "HEAD DEP BOUNDS", ""};

// The first of `slots` whose label is `label`, or -1.
inline int LabelSlot(const std::string& label, std::initializer_list<int> slots) {
  for (int s : slots)
    if (label == kSlotNames[s]) return s;
  return -1;
}

}  // namespace oxu::budget
