// The converter classes of the other project kinds: GMS text projects, GMS projects whose
// arrays lie in an HDF5 file, MODFLOW-2000 name files and Visual MODFLOW projects. Each replaces
// the steps of ConverterFactory that its project kind reads differently.
#pragma once

#include "converters/ConverterFactory.h"

class GMS_Converter : public ConverterFactory {
 public:
  GMS_Converter() = default;
};

class GMS_HDF5_Converter : public ConverterFactory {
 public:
  GMS_HDF5_Converter() = default;
};

class MODFLOW2000_Converter : public ConverterFactory {
 public:
  MODFLOW2000_Converter() = default;
};

class Visual_MODFLOW_Converter : public ConverterFactory {
 public:
  Visual_MODFLOW_Converter() = default;
};
