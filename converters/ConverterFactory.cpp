#include "converters/ConverterFactory.h"

#include <set>

ConverterFactory::ConverterFactory() : unit_files(100, nullptr) {}

ConverterFactory::~ConverterFactory() {
  // A stream listed twice is closed once.
  std::set<FILE*> closed;
  for (Sk1DArray<FILE*>* table : {&unit_files, &conc_files}) {
    for (int i = 0; i < table->size; ++i) {
      FILE* f = table->data[i];
      if (f != nullptr && closed.insert(f).second) std::fclose(f);
      table->data[i] = nullptr;
    }
  }
}

FILE* ConverterFactory::unit_stream(int unit) {
  if (unit < 0) {
    std::printf("[%d] index out of bounds.\n", unit);
    return nullptr;
  }
  return unit < unit_files.size ? unit_files.data[unit] : nullptr;
}
