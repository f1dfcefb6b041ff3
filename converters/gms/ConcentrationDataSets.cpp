// The concentration reader of GMS_HDF5_Converter: the MT3DMS concentrations of a GMS HDF5
// project lie in one GMS binary data-set file per species (conc_files, each opened by the
// project reader just after its version word). Each call reads the next time step of every
// species, so that the species stay in step; the header cards of a file are read on the way to
// its first step, and the sizes they give hold for the rest of that file.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converters/Reporter.h"
#include "converters/gms/GmsCardFile.h"
#include "converters/ProjectConverters.h"
#include "converters/mt3d/TransportInactive.h"

namespace oxu {

// The card reader of each concentration file and the stream it reads.
class ConcentrationDataSets {
 public:
  struct Entry {
    FILE* fp = nullptr;
    std::unique_ptr<cards::GmsCardFile> cards;
  };
  std::vector<Entry> entries;
};

}  // namespace oxu

int GMS_HDF5_Converter::parseConcentration(SkArray<double>& conc, float& time) {
  using oxu::cards::Card;
  using oxu::cards::Next;
  if (species_count <= 0) return 0;
  if (!concentration_table_fits(conc, "parseConcentration")) {
    concentration_failed = true;
    return 0;
  }
  const long long cells = static_cast<long long>(nrow) * ncol * nlay;
  if (conc_data_sets_ == nullptr) conc_data_sets_ = std::make_shared<oxu::ConcentrationDataSets>();
  std::vector<oxu::ConcentrationDataSets::Entry>& entries = conc_data_sets_->entries;
  if (static_cast<int>(entries.size()) < species_count) entries.resize(static_cast<std::size_t>(species_count));

  // A species' file for messages: its path, else its number.
  const auto source_of = [this](int s) {
    const std::size_t k = static_cast<std::size_t>(s);
    return k < conc_paths.size() && !conc_paths[k].empty() ? conc_paths[k] : "species " + std::to_string(s + 1);
  };
  for (int s = 0; s < species_count; ++s) {
    oxu::ConcentrationDataSets::Entry& entry = entries[static_cast<std::size_t>(s)];
    FILE* f = s < conc_files.size ? conc_files.data[s] : nullptr;
    if (f == nullptr) {
      // A file that ended (or never opened) has no further steps.
      entry = {};
      return 0;
    }
    if (entry.fp != f || entry.cards == nullptr) {
      entry.fp = f;
      entry.cards = std::make_unique<oxu::cards::GmsCardFile>(oxu::cards::concentration_rules());
      // Values that are no numbers are read as 0 and told naming the file.
      entry.cards->attach(f, source_of(s));
    }
    oxu::cards::GmsCardFile& file = *entry.cards;
    auto end_of_data = [&] {
      entry = {};
      std::fclose(f);
      conc_files.data[s] = nullptr;
      return 0;
    };
    for (;;) {
      Card card;
      const Next next = file.next(oxu::cards::concentration_cards(), card);
      if (next == Next::End) return end_of_data();
      // A damaged file (said): the data end here, short of their end.
      auto damaged = [&] {
        concentration_failed = true;
        return 0;
      };
      if (next == Next::Failed) return damaged();
      if (next == Next::Unknown) continue;
      if (card.id == 210) return end_of_data();
      if (card.id != 200) continue;
      // A cell the data set marks inactive has no concentration.
      std::vector<unsigned char> active;
      if (card.statuses) {
        active.assign(static_cast<std::size_t>(cells), 1);
        if (!file.read_statuses(cells, active.data())) return damaged();
      }
      time = static_cast<float>(card.value);
      if (!std::isfinite(time)) {
        // A time past the range the steps keep times in reads as 0, as a time that is no number
        // does, so that no step is named by an infinity.
        oxu::Reporter::console().error(
            "Concentration file [%s]: the step time %g lies past the range of a step time; read as 0\n",
            source_of(s).c_str(), card.value);
        time = 0.0f;
      }
      double* values = conc.data + static_cast<std::size_t>(s) * conc.ni;
      if (!file.read_values(values, cells)) return damaged();
      for (std::size_t c = 0; c < active.size(); ++c)
        if (active[c] == 0) values[c] = oxu::kInactiveConcentration;
      break;
    }
  }
  return 1;
}
