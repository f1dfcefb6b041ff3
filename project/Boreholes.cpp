// The borehole builder: GMS borehole and material files (text projects) or the borehole data
// sets of an HDF5 project, written as one pre-geology file.
#include <climits>
#include <string>
#include <vector>

#include "converters/Hdf5.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "converters/formats/SurfaceFiles.h"
#include "converters/formats/TextOut.h"
#include "project/builders/BuilderSupport.h"

namespace {

using oxu::model_word;
using oxu::read_model_line;

// Blanks and tabs of a name become "_".
std::string underscored(std::string s) {
  for (char& c : s)
    if (c == ' ' || c == '\t') c = '_';
  return s;
}

// Most points, boreholes and names read from one HDF5 group.
constexpr std::uint64_t kMaxHdf5Points = 1u << 26;

}  // namespace

bool BOREbuilder::Parse_Mat(SkFile file) {
  SkFileReader in;
  if (!in.Open(file.DiskPath())) {
    report_error("Bore : Parse_Mat - Error opening %s: %s\n", file.DiskPath(), oxu::builders::read_failure(file).c_str());
    return false;
  }
  int position = 0;
  // Every line the reader returns is looked at, the last one too when it has no line end.
  while (read_model_line(in) >= 0) {
    if (model_word(in, 0) != "MN") continue;
    Material m;
    if (!in.WordToInt(1, m.number)) {
      report_error("Bore : Parse_Mat - Material number error [%s] in file [%s].\n", model_word(in, 1).c_str(),
                   file.DiskPath());
      return false;
    }
    m.name = underscored(model_word(in, 2)).c_str();
    m.position = position++;
    materials.push_back(m);
  }
  return true;
}

bool BOREbuilder::Write_File() {
  if (converter == nullptr) return false;
  report_status("____________________________________________________________\n");
  report_status("Converting Bore data to PGF files.\n\n");
  return converter->hdf5_project ? write_hdf5() : write_text();
}

bool BOREbuilder::write_hdf5() {
  GMStoOXU& owner = *converter;
  if (owner.hdf5_group < 0) {
    report_status("The borehole group holds invalid borehole data.\n");
    return false;
  }
  const std::string folder = owner.output_folder("BORE");
  std::vector<double> x, y, z;
  std::vector<int> material, contacts;
  std::vector<std::string> names;
  std::string why;
  const oxu::h5::ArrayLimits limits{-1, kMaxHdf5Points};
  oxu::h5::StringLimits nameLimits;
  nameLimits.max_elements = kMaxHdf5Points;
  const oxu::h5::Id g = owner.hdf5_group;
  auto failed = [&](const char* name) {
    report_error("Bore : Write_File - Cannot read the data set [%s] of the borehole group: %s\n", name, why.c_str());
    return false;
  };
  if (!oxu::h5::ReadDoubles(g, "X Locations", x, limits, why)) return failed("X Locations");
  if (!oxu::h5::ReadDoubles(g, "Y Locations", y, limits, why)) return failed("Y Locations");
  if (!oxu::h5::ReadDoubles(g, "Z Locations", z, limits, why)) return failed("Z Locations");
  if (!oxu::h5::ReadInts(g, "Material", material, limits, why)) return failed("Material");
  if (!oxu::h5::ReadInts(g, "Number of Contacts", contacts, limits, why)) return failed("Number of Contacts");
  if (!oxu::h5::ReadStrings(g, "Name", names, nameLimits, why)) return failed("Name");
  report_status("Writing BORE Output files : \n");
  const std::string path = GMStoOXU::output_path(folder, "bor.pgf");
  oxu::formats::TextOut out;
  if (!out.open(path, false)) {
    report_error("Bore : Write_File - Unable to open output file [%s]\n", path.c_str());
    return false;
  }
  std::vector<std::string> tableNames;
  for (int i = 0; i < owner.material_names.size; ++i) tableNames.emplace_back(owner.material_names.data[i].c_str());

  // Points are grouped into boreholes by the contact counts; a borehole with no contacts takes
  // none, and points beyond the counts stay in the last borehole.
  auto at = [](const auto& v, std::size_t i) { return i < v.size() ? v[i] : typename std::decay_t<decltype(v)>::value_type{}; };
  std::vector<oxu::formats::PgfRow> rows;
  rows.reserve(x.size());
  std::size_t b = 0;
  long long left = contacts.empty() ? LLONG_MAX : contacts[0];
  bool first = true;
  for (std::size_t i = 0; i < x.size(); ++i) {
    while (left <= 0 && b + 1 < contacts.size()) {
      left = contacts[++b];
      first = true;
    }
    int id = at(material, i);
    if (!first && at(material, i - 1) != -1) id = at(material, i - 1);
    int position = -1;
    String found;
    owner.lookup_material(id, position, found);
    const std::string name = b < names.size() ? names[b] : "bore_" + std::to_string(b + 1);
    rows.push_back({x[i], at(y, i), at(z, i), position, name});
    --left;
    first = false;
  }
  oxu::formats::write_pre_geology(out, oxu::formats::PgfDialect::Hdf5, tableNames, static_cast<int>(rows.size()),
                                  rows);
  if (!oxu::builders::close_output(out, "Bore")) return false;
  report_status("   %s", "bor.pgf");
  return true;
}

bool BOREbuilder::write_text() {
  GMStoOXU& owner = *converter;
  SkFile materialFile, boreFile;
  for (const String& entry : files) {
    SkFile f;
    f.SetFile(entry.c_str());
    const std::string ext = f.GetFileExtension().c_str();
    if (ext == "mat") materialFile = f;
    if (ext == "bor") boreFile = f;
  }
  // A borehole or material file the project names that cannot be read is said, and a failure;
  // a project that names neither has nothing to convert.
  const SkFile& given = boreFile.GetFilePath().GetLength() > 0 ? boreFile : materialFile;
  const std::string why = given.GetFilePath().GetLength() > 0 ? oxu::builders::unreadable(given) : std::string();
  if (boreFile.GetFilePath().GetLength() == 0 || !why.empty()) {
    report_status("Project contains no BORE data, conversion complete.\n");
    if (!why.empty()) report_error("Bore : Write_file - Error opening %s: %s\n", given.DiskPath(), why.c_str());
    return false;
  }
  const std::string folder = owner.output_folder("BORE");
  if (!Parse_Mat(materialFile)) {
    report_error("Bore : Write_file - No material data, returning \n");
    return false;
  }
  SkFileReader in;
  if (!in.Open(boreFile.DiskPath())) {
    report_error("Bore : Write_file - Error opening %s: %s\n", boreFile.DiskPath(),
                 oxu::builders::read_failure(boreFile).c_str());
    return false;
  }
  long long total = 0;
  int n = read_model_line(in);
  while (n >= 0) {
    if (model_word(in, 0) != "BEGH") {
      n = read_model_line(in);
      continue;
    }
    Bore bore;
    n = read_model_line(in);
    bore.name = underscored(model_word(in, 1)).c_str();
    while (n >= 0 && model_word(in, 0) != "CONT") n = read_model_line(in);
    if (n < 0) {
      report_error("Bore : Write_file - The borehole [%s] has no CONT line before the end of the file.\n",
                   bore.name.c_str());
      break;
    }
    int count = 0;
    if (!in.WordToInt(1, count) || count < 0) {
      report_error("Bore : Write_file - Error reading CONT [%s] in bore file\n", model_word(in, 1).c_str());
      return false;
    }
    // Contacts are added as their lines arrive, so a count larger than the file holds allocates
    // nothing ahead.
    for (int c = 0; c < count; ++c) {
      BoreContact contact;
      n = read_model_line(in);
      if (n < 0 || !in.WordToDouble(0, contact.x) || !in.WordToDouble(1, contact.y) ||
          !in.WordToDouble(2, contact.z)) {
        report_error("Bore : Write_file - Error reading Bore hole data [%s] [%s] [%s] [%s].\n", model_word(in, 0).c_str(),
                     model_word(in, 1).c_str(), model_word(in, 2).c_str(), model_word(in, 3).c_str());
        return false;
      }
      if (!in.WordToDouble(3, contact.material)) {
        report_error("Bore : Write_file - Error reading Bore hole material data [%s]\n", model_word(in, 3).c_str());
        return false;
      }
      bore.contacts.push_back(contact);
    }
    // Each contact below the top carries the material of the interval that ends at it.
    for (std::size_t c = bore.contacts.size(); c-- > 1;) bore.contacts[c].material = bore.contacts[c - 1].material;
    total += count;
    bores.push_back(std::move(bore));
    n = read_model_line(in);
  }
  in.Close();
  report_status("Writing BORE Output files : \n");
  SkFile named;
  named.SetFile((std::string("BOR_") + boreFile.GetFileTitle().c_str() + ".pgf").c_str());
  const std::string path = GMStoOXU::output_path(folder, named.GetFileName().c_str());
  oxu::formats::TextOut out;
  if (!out.open(path, false)) {
    report_error("Bore : Write_file - Error writing to output file [%s]\n", path.c_str());
    return false;
  }
  std::vector<std::string> names;
  for (std::size_t k = 1; k <= materials.size(); ++k)
    for (const Material& m : materials)
      if (m.number == static_cast<int>(k)) {
        names.emplace_back(m.name.c_str());
        break;
      }
  // A contact whose material is not listed is written with -1, so the count line matches the rows.
  std::vector<oxu::formats::PgfRow> rows;
  for (const Bore& bore : bores) {
    for (const BoreContact& c : bore.contacts) {
      // Truncated toward zero; a value outside the range of int matches no material.
      const bool inRange = c.material > -2147483649.0 && c.material < 2147483648.0;
      const int number = inRange ? static_cast<int>(c.material) : 0;
      int position = -1;
      for (const Material& m : materials)
        if (inRange && m.number == number) {
          position = m.position;
          break;
        }
      rows.push_back({c.x, c.y, c.z, position, bore.name.c_str()});
    }
  }
  oxu::formats::write_pre_geology(out, oxu::formats::PgfDialect::Text, names, static_cast<int>(total), rows);
  if (!oxu::builders::close_output(out, "Bore")) return false;
  report_status("   %s", named.GetFileName().c_str());
  return true;
}
