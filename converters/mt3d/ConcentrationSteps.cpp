// The MT3D species file and concentration readers of ConverterFactory: the species names,
// reference time and time unit of a project, and the transport steps of its concentration files
// (one per species), read one step of every species per call, in file order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converters/NonFiniteValues.h"
#include "converters/modflow/BinaryRecords.h"
#include "converters/ConverterFactory.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/Reporter.h"
#include "converters/mt3d/SpeciesFile.h"

namespace oxu {

// The reading state of the concentration files: a reader in the form found for each file and
// the file it was found for.
class ConcentrationStreams {
 public:
  struct Stream {
    FILE* fp = nullptr;
    std::unique_ptr<bin::RecordReader> reader;
  };
  std::vector<Stream> streams;
  std::vector<float> values;
  // Steps of each species' file whose time is no number, skipped; told once the steps end.
  std::vector<NonFiniteTimes> times;
  // Values of the step being read that are no numbers, by species.
  std::vector<NonFiniteValues> odd;
};

}  // namespace oxu

void ConverterFactory::parseMTS() {
  std::printf("GMS_HDF5_Converter parseMTS\n");
  if (!mts_file.FileExists()) {
    std::printf("Project contains no MT3D data.\n");
    out_mt3d = false;
    return;
  }
  oxu::SpeciesFileRules rules;
  rules.units_word = 1;
  rules.reftime_error = "MT3D : parseMTS - Error reading Reference Time, reference time not used! \n%s\n";
  rules.short_reftime_fails = false;
  oxu::SpeciesFile species;
  if (oxu::ReadSpeciesFile(mts_file, rules, species, oxu::Reporter::console()) !=
      oxu::SpeciesFileResult::Read) {
    out_mt3d = false;
    return;
  }
  for (const std::string& name : species.names) {
    ++species_count;
    species_names.push_back(name.c_str());
  }
  if (species.has_ref_time) mt3d_ref_time = species.ref_time;
  if (species.has_units) mt3d_time_units = species.units.c_str();
  species_names.push_back("End of species list\n");
}

bool ConverterFactory::concentration_table_fits(const SkArray<double>& conc, const char* reader) {
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    oxu::Reporter::console().error("MT3D : %s - No grid to read concentrations for\n", reader);
    return false;
  }
  const long long cells = static_cast<long long>(nrow) * ncol * nlay;
  if (conc.data == nullptr || conc.ni < cells || conc.nj < species_count || conc.nk < 1 || conc.nv != 1) {
    oxu::Reporter::console().error("MT3D : %s - The concentration table does not hold %lld cells of %d species\n",
                                   reader, cells, species_count);
    return false;
  }
  return true;
}

int ConverterFactory::parseConcentration(SkArray<double>& conc, float& time) {
  if (species_count <= 0) return 0;
  if (!concentration_table_fits(conc, "parseConcentration")) {
    concentration_failed = true;
    return 0;
  }
  const int plane = nrow * ncol;
  // ": [path]" of species s's file for messages, when it is known.
  auto species_file = [&](int s) {
    const auto k = static_cast<std::size_t>(s);
    return k < conc_paths.size() && !conc_paths[k].empty() ? ": [" + conc_paths[k] + "]" : std::string();
  };
  // The same with the byte of the file where the damage was met.
  auto species_file_at = [&](int s, int64_t byte) { return species_file(s) + " at byte " + std::to_string(byte); };
  if (conc_streams == nullptr) conc_streams = std::make_shared<oxu::ConcentrationStreams>();
  oxu::ConcentrationStreams& state = *conc_streams;
  if (static_cast<int>(state.streams.size()) < species_count) state.streams.resize(species_count);
  if (static_cast<int>(state.times.size()) < species_count) state.times.resize(species_count);
  state.values.resize(static_cast<std::size_t>(plane));
  // No step follows: the steps skipped for their time are told, once for each file.
  auto no_step = [&] {
    for (int s = 0; s < species_count; ++s) {
      const auto k = static_cast<std::size_t>(s);
      const std::string file = k < conc_paths.size() && !conc_paths[k].empty()
                                   ? "Concentration file [" + conc_paths[k] + "]"
                                   : "Concentration file of species " + std::to_string(s + 1);
      state.times[k].tell(oxu::Reporter::console(), file);
    }
    return 0;
  };

  // A step of which a species' record has a time that is no number is skipped for every species,
  // so that the species stay in step; the next step is read in its place.
  for (bool placed = false; !placed;) {
    placed = true;
    state.odd.assign(static_cast<std::size_t>(species_count), oxu::NonFiniteValues());
    for (int s = 0; s < species_count; ++s) {
      FILE* f = s < conc_files.size ? conc_files.data[s] : nullptr;
      if (f == nullptr) return no_step();  // a file that ended or never opened has no more steps
      oxu::ConcentrationStreams::Stream& stream = state.streams[static_cast<std::size_t>(s)];
      if (stream.fp != f || stream.reader == nullptr) {
        // The form from the first bytes: a record marker of a single- or double-precision header
        // (44 or 48 bytes), or none; without markers the header's text, after a time of four or
        // of eight bytes, tells the precision.
        stream.fp = f;
        unsigned char first[40] = {};
        const long at = std::ftell(f);
        const std::size_t peeked = std::fread(first, 1, sizeof first, f);
        std::clearerr(f);
        std::fseek(f, at < 0 ? 0 : at, SEEK_SET);
        const int32_t length =
            static_cast<int32_t>(first[0] | first[1] << 8 | first[2] << 16 | static_cast<uint32_t>(first[3]) << 24);
        auto text_at = [&](std::size_t from) {
          if (from + 16 > peeked) return false;
          for (std::size_t k = from; k < from + 16; ++k)
            if (first[k] < 32 || first[k] >= 127) return false;
          return true;
        };
        oxu::bin::Layout layout;
        if (peeked >= 4 && (length == 44 || length == 48)) layout = oxu::bin::Layout{true, length == 48};
        else if (!text_at(16) && text_at(20)) layout = oxu::bin::Layout{false, true};
        stream.reader = std::make_unique<oxu::bin::RecordReader>(f, layout);
      }
      oxu::bin::RecordReader& r = *stream.reader;
      oxu::NonFiniteValues& odd = state.odd[static_cast<std::size_t>(s)];  // values read as 0
      for (;;) {
        int32_t ntrans = 0, kstp = 0, kper = 0, ncol_read = 0, nrow_read = 0, ilay = 0;
        double total = 0.0;
        std::string text;
        const int64_t record_at = r.tell().offset;
        const bool at_start = record_at == 0;
        if (!r.read_int(ntrans)) {
          if (r.at_end() && at_start)
            oxu::Reporter::console().error(
                "MT3D : parseConcentration - The concentration file of species %d is empty%s\n", s + 1,
                species_file(s).c_str());
          if (r.at_end()) {
            // A clean end: the file is closed and forgotten.
            std::fclose(f);
            conc_files.data[s] = nullptr;
            stream = {};
          } else {
            oxu::Reporter::console().error("MT3D : parseConcentration - Invalid Transport Step%s\n",
                                           species_file_at(s, record_at).c_str());
            concentration_failed = true;
          }
          return no_step();
        }
        const char* problem = nullptr;
        if (!r.read_int(kstp)) {
          problem = "MT3D : parseConcentration - Invalid Timestep Index";
        } else if (!r.read_int(kper)) {
          problem = "MT3D : parseConcentration - Invalid Time Period Index";
        } else if (!r.read_real(total)) {
          problem = "MT3D : parseConcentration - Invalid Time";
        } else if ((time = static_cast<float>(total), !r.read_label(text))) {
          problem = "MT3D : parseConcentration - Invalid Text";
        } else if (!r.read_int(ncol_read)) {
          problem = "MT3D : parseConcentration - Invalid NCOL";
        } else if (!r.read_int(nrow_read)) {
          problem = "MT3D : parseConcentration - Invalid NROWx";
        } else if (!r.read_int(ilay)) {
          problem = "MT3D : parseConcentration - Invalid ILAY";
        }
        if (problem != nullptr) {
          // A field longer than what is left of the file (16 bytes at most): the file is cut there.
          oxu::Reporter::console().error("%s%s%s\n", problem,
                                         r.left() < 16 ? ": the file is cut short inside the record header" : "",
                                         species_file_at(s, record_at).c_str());
          concentration_failed = true;
          return no_step();
        }
        if (ncol_read != ncol || nrow_read != nrow || ilay < 1 || ilay > nlay) {
          oxu::Reporter::console().error(
              "MT3D : parseConcentration - Record of %d columns, %d rows, layer %d does not fit the grid of "
              "%d columns, %d rows, %d layers%s\n",
              ncol_read, nrow_read, ilay, ncol, nrow, nlay, species_file_at(s, record_at).c_str());
          concentration_failed = true;
          return no_step();
        }
        const int64_t values_at = r.tell().offset;
        if (!r.read_reals(state.values.data(), plane)) {
          oxu::Reporter::console().error("MT3D : parseConcentration - Invalid concentration value%s\n",
                                         species_file_at(s, values_at).c_str());
          concentration_failed = true;
          return no_step();
        }
        // The time as the step keeps it, in single precision (a double beyond its range is none).
        if (!state.times[static_cast<std::size_t>(s)].sound({static_cast<float>(total)}, kper, kstp, ntrans))
          placed = false;
        double* out = conc.data + static_cast<std::size_t>(s) * conc.ni + static_cast<std::size_t>(ilay - 1) * plane;
        // A value that is no number is written as the writers write a value they do not hold: 0.
        odd.zero(std::span<float>(state.values.data(), static_cast<std::size_t>(plane)));
        std::copy(state.values.begin(), state.values.begin() + plane, out);
        if (ilay == nlay) break;
      }
    }
  }
  // Values that are no numbers, of the step converted.
  for (int s = 0; s < species_count; ++s) {
    const oxu::NonFiniteValues& odd = state.odd[static_cast<std::size_t>(s)];
    if (odd.any())
      oxu::Reporter::console().error(
          "MT3D : parseConcentration - %llu concentrations of species %d at time %g are not numbers; written "
          "as 0\n",
          static_cast<unsigned long long>(odd.count()), s + 1, static_cast<double>(time));
  }
  return 1;
}

FILE* ConverterFactory::open_concentration_file(const SkFile& file) {
  std::string why;
  FILE* stream = oxu::OpenModelFile(file, true, &why);
  if (stream == nullptr) {
    oxu::Reporter::console().error("MT3D : Write_File - Error opening %s for input%s\n", file.DiskPath(),
                                   oxu::ReasonText(why).c_str());
    out_mt3d = false;
  }
  return stream;
}

void ConverterFactory::find_concentration_files() {
  open_concentration_files();
  if (species_count > 0 || !out_mt3d) return;
  // MT3DMS names its files itself when its name file gives them no names: MT3D001.UCN for species
  // 1 and so on, beside the model.
  const String folder = oxu::DiskFolder(project_file);
  for (int n = 1; n <= 999; ++n) {
    String name;
    name.Format("MT3D%03d.UCN", n);
    const SkFile file = oxu::ResolveModelPath(folder, name.c_str());
    if (!file.FileExists()) break;
    std::string why;
    FILE* stream = oxu::OpenModelFile(file, true, &why);
    if (stream == nullptr) {
      oxu::Reporter::console().error("MT3D : Write_File - Error opening %s for input%s\n", file.DiskPath(),
                                     oxu::ReasonText(why).c_str());
      break;
    }
    conc_files.resize(species_count + 1, nullptr);
    conc_files.data[species_count] = stream;
    conc_paths.resize(static_cast<std::size_t>(species_count) + 1);
    conc_paths.back() = file.DiskPath();
    ++species_count;
  }
  if (species_count > 0) return;
  const std::string title = project_file.GetFileTitle().c_str();
  oxu::Reporter::console().error(
      "MT3D : Write_File - Concentration data not found: no file [%s1.ucn], [%s.001.ucn], [%s001.ucn] or "
      "[MT3D001.UCN] in [%s]\n",
      title.c_str(), title.c_str(), title.c_str(), folder.c_str());
  out_mt3d = false;
}
