// The concentration files of an MT3D solution as the MT3D builder reads them: one GMS binary card
// file per species ("<title>00<n>.con" beside the species file), read side by side, one card of
// every file per pass. The sizes of reals and status flags are one pair for all files: those of
// the size cards read last, from whichever file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "converters/gms/GmsCardFile.h"
#include "converters/InputDamage.h"
#include "foundation/SkFile.h"

namespace oxu::mt3d {

// A time or length truncated toward zero for the progress hooks, kept within int (NaN gives 0).
int truncated(double t);

struct Pass {
  bool failed = false;  // a file is damaged (said); reading stops
  bool output = false;  // a species read an output time
  bool ended = false;   // a file reached its end (or its end card, or a card it cannot hold: said)
  double time = 0.0;    // the time of the last output time read in the pass
};

class Concentrations {
 public:
  // Opens the files of species 1 to `species` and reads their version words; false after a
  // reported failure.
  bool open(const SkFile& speciesFile, int species);

  // One pass over the files. The values of a species' output time replace its row of `conc`
  // (one vector per species, `cells` values once it has read one; empty before).
  // A card number no concentration file holds ends the reading (said once): a file of another
  // grid is met so, right after the values of its first output time, which is then not taken
  // (the pass gives no output time).
  Pass pass(long long cells, std::vector<std::vector<double>>& conc);

  // The concentration files in which no output time was met, as their paths on disk (but those
  // whose reading a card they cannot hold stopped: said already).
  std::vector<std::string> without_output_time() const;

 private:
  std::vector<std::unique_ptr<cards::GmsCardFile>> files_;
  std::vector<std::unique_ptr<InputDamage>> damage_;  // one per file
  std::vector<std::string> paths_;
  std::vector<long long> steps_;  // output times met in each file
  std::vector<bool> stopped_;     // the reading of the file was stopped at a card it cannot hold
  int real_size_ = 0, flag_size_ = 0;
  bool real_set_ = false, flag_set_ = false;
};

}  // namespace oxu::mt3d
