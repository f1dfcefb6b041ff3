#include "project/builders/Mt3dConcentrations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "converters/HostHooks.h"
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
  }
  for (const auto& file : files_) {
    int32_t version = 0;
    if (!file->read_word(version)) {
      report_error("MT3D : Write_File - Invalid Version number in %s\n", file->label().c_str());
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
      case cards::Next::Failed:
        result.failed = true;
        return result;
      case cards::Next::Unknown:
        continue;
      case cards::Next::Card:
        break;
    }
    switch (card.spec->data) {
      case cards::CardData::RealSize:
        real_size_ = card.number, real_set_ = true;
        break;
      case cards::CardData::FlagSize:
        flag_size_ = card.number, flag_set_ = true;
        break;
      default:
        break;
    }
    if (card.id == 210) {
      file.close();
      result.ended = true;
      continue;
    }
    if (card.spec->data != cards::CardData::Step) continue;

    if (card.statuses && !file.read_statuses(cells, nullptr)) {
      result.failed = true;
      return result;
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
    // A value that is no number is written as the writer writes a value it does not hold: 0.
    long long odd = 0;
    for (double& v : row) {
      if (std::isfinite(v)) continue;
      v = 0.0;
      ++odd;
    }
    if (odd > 0)
      report_error("MT3D : Write_File - %lld concentrations of species %zu at time %g are not numbers; written as "
                   "0\n",
                   odd, s + 1, card.value);
    result.output = true;
    result.time = card.value;
    GMS_SetProgress(truncated(card.value));
  }
  return result;
}

}  // namespace oxu::mt3d
