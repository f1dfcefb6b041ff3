#include "converters/mt3d/PorosityReader.h"

#include "converters/ConverterFactory.h"
#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"

#include <string>

namespace oxu {

namespace {

bool next_line(SkFileReader& reader) { return oxu::read_model_line(reader) >= 0; }

// The current line is an array's control line: passes over the array (its `count` values when
// it is listed) and leaves the next array's control line current. False at the end of the file.
bool pass_array(SkFileReader& reader, long long count) {
  if (reader.GetWord(0) == "0") return next_line(reader);
  if (!next_line(reader)) return false;
  long long passed = 0;
  while (passed < count) {
    passed += reader.WordsFound();
    if (!next_line(reader)) return false;
  }
  return true;
}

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

}  // namespace

bool ReadPorosity(const SkFile& source, int nrow, int ncol, int nlay, double* values, const Reporter& reporter) {
  if (values == nullptr || !GridSizeAcceptable(nlay, nrow, ncol)) return false;
  SkFileReader reader;
  std::string read = source.DiskPath();  // the file the arrays are read from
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
    if (btn.GetLength() == 0 || !OpenModelReader(reader, transport.DiskPath())) {
      reporter.error("MODFLOW::read_POR error opening .mts file\n");
      return false;
    }
    read = transport.DiskPath();
    for (int l = 0; l < 7; ++l) next_line(reader);
    const long long plane = static_cast<long long>(nrow) * ncol;
    const long long counts[3] = {ncol, nrow, plane};
    for (int a = 0; a < nlay + 3; ++a) {
      if (!pass_array(reader, a < 3 ? counts[a] : plane)) {
        reporter.error("MODFLOW::read_POR basic transport file ends before its porosity arrays\n");
        reader.Close();
        return false;
      }
    }
  } else {
    if (OpenModelReader(reader, source.DiskPath())) {
      while (next_line(reader) && reader.GetWord(0) != "POROSITY") {
      }
    }
    if (!reader.isOpened() || reader.isEOF() || !next_line(reader)) {
      reporter.error("MODFLOW::read_POR no porosity values found in .ptk file\n");
      reader.Close();
      return false;
    }
  }
  // Words where numbers stand read as their number prefix and are told.
  InputDamage damage(read, reporter);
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
