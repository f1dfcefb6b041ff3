#include "project/builders/Mt3dConcentrations.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "converters/HostHooks.h"
#include "converters/mt3d/TransportInactive.h"
#include "project/builders/BuilderSupport.h"

namespace oxu::mt3d {

int truncated(double t) {
  if (std::isnan(t)) return 0;
  if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (t <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(t);
}

bool Concentrations::open(const SkFile& speciesFile, int species) {
  files_.clear();
  damage_.clear();
  paths_.clear();
  steps_.clear();
  stopped_.clear();
  const String folder = speciesFile.GetDirectoryName();
  const std::string title = speciesFile.GetFileTitle().c_str();
  for (int n = 1; n <= species; ++n) {
    const std::string name = title + "00" + std::to_string(n) + ".con";
    const SkFile file(folder, String(name.c_str()));
    auto reader = std::make_unique<cards::GmsCardFile>(cards::mt3d_rules());
    if (!reader->open(file.DiskPath(), file.GetFileName().c_str())) {
      report_error("MT3D : Write_File - Error opening %s for input: %s\n", file.DiskPath(),
                   builders::read_failure(file).c_str());
      return false;
    }
    files_.push_back(std::move(reader));
    damage_.push_back(std::make_unique<InputDamage>(file.DiskPath()));
    paths_.emplace_back(file.DiskPath());
    steps_.push_back(0);
    stopped_.push_back(false);
  }
  for (const auto& file : files_) {
    int32_t version = 0;
    if (!file->read_word(version)) {
      report_error("MT3D : Write_File - Invalid Version number in %s: %s\n", file->label().c_str(),
                   file->bytes_left() == 0 ? "the file is empty" : "the file ends inside it");
      return false;
    }
  }
  return true;
}

Pass Concentrations::pass(long long cells, std::vector<std::vector<double>>& conc) {
  Pass result;
  if (files_.empty()) {
    // Nothing to read can bring an end later either.
    result.ended = true;
    return result;
  }
  if (conc.size() < files_.size()) conc.resize(files_.size());
  bool lost = false;  // a species file of another grid was met: this time is not converted
  for (std::size_t s = 0; s < files_.size(); ++s) {
    cards::GmsCardFile& file = *files_[s];
    if (!file.is_open()) {
      result.ended = true;
      continue;
    }
    if (real_set_ && flag_set_) file.set_sizes(real_size_, flag_size_);
    cards::Card card;
    switch (file.next(cards::mt3d_cards(), card)) {
      case cards::Next::End:
        file.close();
        result.ended = true;
        continue;
      case cards::Next::Failed: result.failed = true; return result;
      case cards::Next::Unknown:
        // Said by the reader; what follows cannot be told apart from values.
        stopped_[s] = true;
        file.close();
        result.ended = true;
        continue;
      case cards::Next::Card: break;
    }
    switch (card.spec->data) {
      case cards::CardData::RealSize: real_size_ = card.number, real_set_ = true; break;
      case cards::CardData::FlagSize: flag_size_ = card.number, flag_set_ = true; break;
      default: break;
    }
    if (card.id == 210) {
      file.close();
      result.ended = true;
      continue;
    }
    if (card.spec->data != cards::CardData::Step) continue;

    // A cell the data set marks inactive has no concentration.
    std::vector<unsigned char> active;
    if (card.statuses) {
      // A file too short for them fails the read as it is, without room made for them.
      const bool room = file.bytes_left() >= cells;
      if (room) active.assign(static_cast<std::size_t>(cells), 1);
      if (!file.read_statuses(cells, room ? active.data() : nullptr)) {
        result.failed = true;
        return result;
      }
    }
    // The row is sized to the values the file can still hold, so that a short file costs no
    // more memory than its own bytes.
    std::vector<double>& row = conc[s];
    if (static_cast<long long>(row.size()) != cells) {
      const long long width = std::max(file.real_bytes(), 1);
      row.assign(static_cast<std::size_t>(std::min(cells, file.bytes_left() / width)), 0.0);
    }
    if (!file.read_values(row.data(), cells)) {
      result.failed = true;
      return result;
    }
    for (std::size_t c = 0; c < active.size(); ++c)
      if (active[c] == 0) row[c] = oxu::kInactiveConcentration;
    ++steps_[s];
    // The values of a file of another grid run on past this grid's cells into numbers that are
    // no card.
    int32_t following = 0;
    if (file.peek_card(following) && cards::find_card(cards::mt3d_cards(), following) == nullptr) {
      report_error(
          "MT3D : Write File - Invalid Card [%d] found in %s after the values of time %f: the file is of "
          "another grid; reading stopped, that time not converted\n",
          following, file.label().c_str(), card.value);
      // The species after it are read on: their values of this time are sound, and the time
      // is left out all the same.
      stopped_[s] = true;
      file.close();
      lost = true;
      result.ended = true;
      continue;
    }
    // A value that is no number was read as 0 (the card file's rule), told here for the step.
    const long long odd = static_cast<long long>(file.take_nonfinite().count());
    if (odd > 0) {
      char said[256];
      std::snprintf(said, sizeof said, "%lld concentrations of species %zu at time %g", odd, s + 1, card.value);
      damage_[s]->add("not numbers", "MT3D : Write_File - " + std::string(said) + " in " + damage_[s]->named() +
                                         " are not numbers; written as 0");
    }
    result.output = true;
    result.time = card.value;
    GMS_SetProgress(truncated(card.value));
  }
  if (lost) result.output = false;
  return result;
}

std::vector<std::string> Concentrations::without_output_time() const {
  std::vector<std::string> none;
  for (std::size_t s = 0; s < paths_.size(); ++s)
    if (steps_[s] == 0 && !stopped_[s]) none.push_back(paths_[s]);
  return none;
}

}  // namespace oxu::mt3d
