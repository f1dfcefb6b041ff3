// Seeds of the fuzz targets that read GMS MODFLOW models: a small model of 2 layers and 2 rows
// written by the fixture writer of GMS models.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/project/ModflowModelFixture.h"

namespace fuzzbundle {

// Writes the model into the folder; the path of its superfile, or "" when it was not written.
inline std::string WriteSmallModflowModel(const std::string& folder, int columns,
                                          std::vector<std::pair<double, int>> periods,
                                          oxu::fixtures::ModflowArrays arrays = oxu::fixtures::ModflowArrays::kInternal) {
  oxu::fixtures::ModflowModel model;
  model.folder = folder;
  model.nlay = 2;
  model.nrow = 2;
  model.ncol = columns;
  model.periods = std::move(periods);
  model.arrays = arrays;
  return oxu::fixtures::WriteModflowModel(model);
}

}  // namespace fuzzbundle
