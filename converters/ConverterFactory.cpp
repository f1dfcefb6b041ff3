/*
 * Keeps the conversion's open streams by unit number and closes them at the end, gathers the
 * damage met in each model file, and finds the names that messages use. A stream is named by
 * finding its unit in unit_files and then that unit's path.
 */
#include "converters/ConverterFactory.h"

#include <set>
#include <utility>

#include "converters/InputDamage.h"
#include "converters/Reporter.h"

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
    oxu::Reporter::console().error("[%d] index out of bounds.\n", unit);
    return nullptr;
  }
  // A unit past the end of the table counts as never opened: with the first 100 slots, unit 250
  // gives null without a message, while unit -1 is reported.
  return unit < unit_files.size ? unit_files.data[unit] : nullptr;
}

oxu::InputDamage& ConverterFactory::damage_in(const std::string& file) {
  // The lookup adds a null entry for a file not met before, filled at once, so later calls with
  // the same name share one collector.
  auto& slot = input_damage[file];
  if (!slot) slot = std::make_unique<oxu::InputDamage>(file);
  return *slot;
}

void ConverterFactory::tell_input_damage() {
  for (auto& [file, damage] : input_damage) damage->tell();
}

std::string ConverterFactory::stream_name(FILE* file) {
  // A null stream, or one held only in conc_files, matches no unit and gets the general name.
  for (int u = 0; file != nullptr && u < unit_files.size; ++u)
    if (unit_files.data[u] == file) return unit_name(u);
  return "the array file";
}

std::string ConverterFactory::unit_name(int u) const {
  const auto known = unit_paths.find(u);
  if (known != unit_paths.end()) return known->second;
  // The result files some project readers open without a name file.
  for (const auto& [unit, path] : {std::pair<int, const SkFile*>{head_unit, &hed_file}, {budget_unit, &ccf_file}})
    if (u == unit && path->GetFilePath().GetLength() > 0) return path->DiskPath();
  // With no path known, unit 31 reads as "unit 31".
  return "unit " + std::to_string(u);
}
