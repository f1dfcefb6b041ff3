#include "converters/mt3d/PorosityReader.h"

#include "converters/ConverterFactory.h"
#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/mt3d/TransportInactive.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"

#include <cstdio>
#include <string>

namespace oxu {

namespace {

bool next_line(SkFileReader& reader) { return oxu::read_model_line(reader) >= 0; }

// Reads the porosity arrays of all layers, the current line being the first control line. An
// array that ends with the file is reported; the cells it did not reach keep their values.
void read_arrays(SkFileReader& reader, int nrow, int ncol, int nlay, double* values, const Reporter& reporter,
                 InputDamage& damage) {
  const long long plane = static_cast<long long>(nrow) * ncol;
  bool more = true;  // the current line is a line of the file
  auto ended = [&](int k) {
    reporter.error("MODFLOW::read_POR porosity array of layer %d ends with the file\n", k + 1);
  };
  for (int k = 0; k < nlay; ++k) {
    if (!more) return ended(k);
    double* layer = values + plane * k;
    if (reader.GetWord(0) == "0") {
      double value = 0.0;
      if (read_number(reader, 1, value, damage))
        for (long long n = 0; n < plane; ++n) layer[n] = value;
      more = next_line(reader);
      continue;
    }
    more = next_line(reader);
    for (int r = 0; r < nrow; ++r) {
      for (int c = 0; c < ncol;) {
        if (!more) return ended(k);
        const int found = reader.WordsFound() < 10 ? reader.WordsFound() : 10;
        for (int w = 0; w < found; ++w) {
          // Values past the row's end fall into the next cells of the layer, never past it.
          const long long at = static_cast<long long>(r) * ncol + c + w;
          double value = 0.0;
          if (at < plane && read_number(reader, w, value, damage)) layer[at] = value;
        }
        c += found;
        more = next_line(reader);
      }
    }
  }
}

// PRSITY of every layer from the basic transport package `transport`, its arrays read as MT3D
// reads them (opened on the unit an MT3D name file in `folder` gives it, if any).
bool ReadTransportPorosity(const SkFile& transport, const String& folder, int nrow, int ncol, int nlay,
                           double* values, const Reporter& reporter) {
  int unit = -1;
  const SkFile listed = FindTransportPackage(folder, transport.GetFileTitle(), &unit);
  if (std::string(listed.DiskPath()) != transport.DiskPath()) unit = -1;
  std::string why;
  FILE* f = OpenModelFile(transport, false, &why);
  if (f == nullptr) {
    reporter.error("MODFLOW::read_POR error opening .mts file\n");
    return false;
  }
  // Words of the porosities that are no numbers are told and read as their leading number.
  InputDamage damage(transport.DiskPath(), reporter);
  TransportRecords records(f, unit, &damage, transport.DiskPath());
  const long long plane = static_cast<long long>(nrow) * ncol;
  int species = 1;
  // DELR, DELC, HTOP and DZ of every layer, then PRSITY of every layer.
  bool read = records.heading(nlay, nrow, ncol, species, why) && records.array(1, ncol, "DELR", nullptr, why) &&
              records.array(1, nrow, "DELC", nullptr, why) && records.array(nrow, ncol, "HTOP", nullptr, why);
  for (int k = 0; k < nlay && read; ++k) read = records.array(nrow, ncol, "DZ", nullptr, why);
  if (!read) {
    std::fclose(f);
    reporter.error("MODFLOW::read_POR basic transport file ends before its porosity arrays\n");
    return false;
  }
  for (int k = 0; k < nlay; ++k) {
    bool elsewhere = false;
    if (!records.array(nrow, ncol, "PRSITY", values + plane * k, why, &elsewhere)) {
      reporter.error("MODFLOW::read_POR porosity array of layer %d cannot be read from [%s]: %s\n", k + 1,
                     transport.DiskPath(), why.c_str());
      break;
    }
    if (elsewhere)
      reporter.error("MODFLOW::read_POR porosity array of layer %d of [%s] stands in a file of another unit, which "
                     "is not read\n",
                     k + 1, transport.DiskPath());
  }
  std::fclose(f);
  return true;
}

}  // namespace

bool ReadPorosity(const SkFile& source, int nrow, int ncol, int nlay, double* values, const Reporter& reporter) {
  if (values == nullptr || !GridSizeAcceptable(nlay, nrow, ncol)) return false;
  SkFileReader reader;
  if (source.GetFileExtension() == "mts") {
    if (!OpenModelReader(reader, source.DiskPath())) {
      reporter.error("MODFLOW::read_POR error opening .mts file\n");
      return false;
    }
    String btn;
    while (next_line(reader)) {
      if (reader.GetWord(0) == "BTN") {
        btn = reader.GetWord(1);
        break;
      }
    }
    reader.Close();
    const SkFile transport = ResolveModelPath(DiskFolder(source), btn.c_str());
    if (btn.GetLength() == 0 || !transport.FileExists()) {
      reporter.error("MODFLOW::read_POR error opening .mts file\n");
      return false;
    }
    return ReadTransportPorosity(transport, DiskFolder(source), nrow, ncol, nlay, values, reporter);
  }
  if (OpenModelReader(reader, source.DiskPath())) {
    while (next_line(reader) && reader.GetWord(0) != "POROSITY") {
    }
  }
  if (!reader.isOpened() || reader.isEOF() || !next_line(reader)) {
    reporter.error("MODFLOW::read_POR no porosity values found in .ptk file\n");
    reader.Close();
    return false;
  }
  // Words where numbers stand read as their number prefix and are told.
  InputDamage damage(source.DiskPath(), reporter);
  read_arrays(reader, nrow, ncol, nlay, values, reporter, damage);
  reader.Close();
  return true;
}

}  // namespace oxu

void ConverterFactory::parsePOR() {
  std::printf("Generic parsePOR\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
  if (!por_file.FileExists()) {
    // A project that names no porosity source takes the layer porosities; one it names that is
    // not there is damage.
    if (por_file.GetFilePath().GetLength() > 0)
      oxu::Reporter::console().error("POR file [%s] does not exist.\n", por_file.DiskPath());
    else
      std::printf("POR file does not exist.\n");
    return;
  }
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol)) return;
  por_values.set_size(nrow * ncol * nlay, 0.0);
  oxu::ReadPorosity(por_file, nrow, ncol, nlay, por_values.data, oxu::Reporter::console());
}
