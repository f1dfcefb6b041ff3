// Converter: the driver of a model conversion. A host builds the converter object for its kind
// of project and hands it, with the project file and the options, to create_converter.
#pragma once

#include "converters/ConverterFactory.h"

class Converter {
 public:
  Converter() = default;
  Converter& operator=(const Converter&) { return *this; }

  // Stores the options in the factory and runs its parsePROJECT and write_to_OXU. `flags` is
  // null or points at the eleven output flags; a project file that does not exist stops
  // everything with a message.
  void create_converter(ConverterFactory& factory, SkFile& project, int nporosities, double* porosities,
                        bool compress, int* flags, bool crop, double xmin, double xmax, double ymin, double ymax);
};
