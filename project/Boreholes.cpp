// The borehole builder: GMS borehole and material files (text projects) or the borehole data
// sets of an HDF5 project, written as one pre-geology file.
#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/InputDamage.h"
#include "converters/ModelText.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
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

// A number as the shortest text that reads back as it.
std::string number_text(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// Most points, boreholes and names read from one HDF5 group.
constexpr std::uint64_t kMaxHdf5Points = 1u << 26;

// What a refusal of a whole-number word adds: ": no whole number" for a word that is there and
// spells something else (a fraction, text, text after its number); "" for a missing word, a
// number past int and a whole number.
const char* no_whole_number(const std::string& word, oxu::IntegerWord read) {
  const bool other = read == oxu::IntegerWord::kFraction || read == oxu::IntegerWord::kUnderflow ||
                     read == oxu::IntegerWord::kTrailing || read == oxu::IntegerWord::kNone;
  return other && !word.empty() ? ": no whole number" : "";
}

}  // namespace

bool BOREbuilder::Parse_Mat(SkFile file) {
  SkFileReader in;
  if (!in.Open(file.DiskPath())) {
    report_error("Bore : Parse_Mat - Error opening %s: %s\n", file.DiskPath(), oxu::builders::read_failure(file).c_str());
    return false;
  }
  int position = 0;
  oxu::InputDamage damage(file.DiskPath());
  // Every line the reader returns is looked at, the last one too when it has no line end.
  while (read_model_line(in) >= 0) {
    if (model_word(in, 0) != "MN") continue;
    Material m;
    // A material number is a whole number: any other word is refused as the file spells it.
    const std::string number = model_word(in, 1);
    const oxu::IntegerWord read = oxu::read_integer_word(number.c_str(), m.number);
    if (read != oxu::IntegerWord::kWhole) {
      report_error("Bore : Parse_Mat - Material number error [%s] in file [%s]%s.\n",
                   oxu::shown_word(number).c_str(), file.DiskPath(), no_whole_number(number, read));
      return false;
    }
    m.name = underscored(model_word(in, 2)).c_str();
    m.position = position++;
    for (const Material& earlier : materials)
      if (earlier.number == m.number) {
        damage.add("material again", "material number " + std::to_string(m.number) + " given again at line " +
                                         std::to_string(in.CurrentLineNumber()) + " of " + damage.named() + ": '" +
                                         m.name.c_str() + "' not converted");
        break;
      }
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
  // Arrays shorter than the points read 0 (the contact counts: the points left over stay in the
  // last borehole); each is said.
  const std::string group = "the borehole group of [" + std::string(owner.project_file.DiskPath()) + "]";
  auto short_array = [&](const char* name, std::size_t size) {
    if (size < x.size())
      report_error("Bore : Write_File - %zu values of [%s] for %zu points in %s: the rest read as 0\n", size, name,
                   x.size(), group.c_str());
  };
  // Coordinates that are no numbers are written as 0, told once per array.
  for (auto [values, name] : {std::pair{&x, "X Locations"}, std::pair{&y, "Y Locations"}, std::pair{&z, "Z Locations"}})
    if (const std::string told = oxu::builders::zero_nonfinite(*values, g, name); !told.empty())
      report_error("Bore : Write_File - %s\n", told.c_str());
  short_array("Y Locations", y.size());
  short_array("Z Locations", z.size());
  short_array("Material", material.size());
  long long counted = 0;
  for (int k : contacts) counted += k > 0 ? k : 0;
  if (!contacts.empty() && counted < static_cast<long long>(x.size()))
    report_error("Bore : Write_File - [Number of Contacts] counts %lld of the %zu points in %s: the rest added to the "
                 "last borehole\n",
                 counted, x.size(), group.c_str());
  if (counted > static_cast<long long>(x.size()))
    report_error("Bore : Write_File - [Number of Contacts] counts %lld points, %s holds %zu: the last boreholes are "
                 "short of their contacts\n",
                 counted, group.c_str(), x.size());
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
  std::size_t unnamed = 0;  // boreholes up to the last one without a name in "Name"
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
    if (b >= names.size()) unnamed = std::max(unnamed, b + 1);
    const std::string name = b < names.size() ? names[b] : "bore_" + std::to_string(b + 1);
    rows.push_back({x[i], at(y, i), at(z, i), position, name});
    --left;
    first = false;
  }
  if (unnamed > 0)
    report_error("Bore : Write_File - %zu names for %zu boreholes in %s: the rest named bore_<n>\n", names.size(),
                 unnamed, group.c_str());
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
    const oxu::project::Converts what = oxu::project::converts(oxu::project::Builder::Bore, f);
    if (what == oxu::project::Converts::Materials) materialFile = f;
    if (what == oxu::project::Converts::Boreholes) boreFile = f;
  }
  // A borehole or material file the project names that cannot be read is said, and a failure;
  // a project that names neither has nothing to convert.
  const SkFile& given = boreFile.GetFilePath().GetLength() > 0 ? boreFile : materialFile;
  const std::string why = given.GetFilePath().GetLength() > 0 ? oxu::builders::unreadable(given) : std::string();
  if (!why.empty()) {
    report_error("Bore : Write_file - Error opening %s: %s\n", given.DiskPath(), why.c_str());
    return false;
  }
  if (boreFile.GetFilePath().GetLength() == 0) {
    report_status("Project contains no BORE data, conversion complete.\n");
    return false;
  }
  if (materialFile.GetFilePath().GetLength() == 0) {
    report_error("Bore : Write_file - No material data for [%s]: the project names no material file (MAT)\n",
                 boreFile.DiskPath());
    return false;
  }
  const std::string folder = owner.output_folder("BORE");
  // Each conversion reads its own files: nothing of an earlier one is kept.
  materials.clear();
  bores.clear();
  // The material reader told why it stopped.
  if (!Parse_Mat(materialFile)) return false;
  SkFileReader in;
  if (!in.Open(boreFile.DiskPath())) {
    report_error("Bore : Write_file - Error opening %s: %s\n", boreFile.DiskPath(),
                 oxu::builders::read_failure(boreFile).c_str());
    return false;
  }
  oxu::InputDamage damage(boreFile.DiskPath());
  const std::string named = damage.named();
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
      report_error("Bore : Write_file - %s ends inside the borehole [%s]: it has no CONT line and is not converted.\n",
                   named.c_str(), bore.name.c_str());
      break;
    }
    const int contLine = in.CurrentLineNumber();
    // The count is a whole number, 0 or more: any other word is refused as the file spells it.
    const std::string spelled = model_word(in, 1);
    int count = 0;
    const oxu::IntegerWord read = oxu::read_integer_word(spelled.c_str(), count);
    if (read != oxu::IntegerWord::kWhole || count < 0) {
      report_error("Bore : Write_file - Error reading CONT [%s] at line %d of %s%s\n", oxu::shown_word(spelled).c_str(),
                   contLine, named.c_str(), no_whole_number(spelled, read));
      return false;
    }
    // Contacts are added as their lines arrive, so a count larger than the file holds allocates
    // nothing ahead.
    for (int c = 0; c < count; ++c) {
      BoreContact contact;
      n = read_model_line(in);
      if (n < 0 || !oxu::read_number(in, 0, contact.x, damage) || !oxu::read_number(in, 1, contact.y, damage) ||
          !oxu::read_number(in, 2, contact.z, damage)) {
        report_error("Bore : Write_file - Error reading Bore hole data [%s] [%s] [%s] [%s] of the borehole [%s] in %s.\n",
                     model_word(in, 0).c_str(), model_word(in, 1).c_str(), model_word(in, 2).c_str(),
                     model_word(in, 3).c_str(), bore.name.c_str(), named.c_str());
        return false;
      }
      if (!oxu::read_number(in, 3, contact.material, damage)) {
        report_error("Bore : Write_file - Error reading Bore hole material data [%s] at line %d of %s\n",
                     model_word(in, 3).c_str(), in.CurrentLineNumber(), named.c_str());
        return false;
      }
      bore.contacts.push_back(contact);
    }
    // Lines of numbers after the counted contacts, up to the next line that starts with a word,
    // are contacts the count leaves out.
    oxu::builders::SurplusRows surplus(damage, "contact lines");
    surplus.expect(count, "CONT " + std::to_string(count) + " at line " + std::to_string(contLine));
    n = read_model_line(in);
    while (n >= 0 && model_word(in, 0) != "BEGH") {
      surplus.take(model_word(in, 0));
      n = read_model_line(in);
    }
    surplus.tell();
    // Each contact below the top carries the material of the interval that ends at it.
    for (std::size_t c = bore.contacts.size(); c-- > 1;) bore.contacts[c].material = bore.contacts[c - 1].material;
    total += count;
    bores.push_back(std::move(bore));
  }
  in.Close();
  if (bores.empty()) {
    report_error("Bore : Write_file - No borehole in %s: nothing converted.\n", named.c_str());
    return false;
  }
  report_status("Writing BORE Output files : \n");
  SkFile output;
  output.SetFile((std::string("BOR_") + boreFile.GetFileTitle().c_str() + ".pgf").c_str());
  const std::string path = GMStoOXU::output_path(folder, output.GetFileName().c_str());
  oxu::formats::TextOut out;
  if (!out.open(path, false)) {
    report_error("Bore : Write_file - Error writing to output file [%s]: %s\n", path.c_str(), out.reason().c_str());
    return false;
  }
  // The "Elevation" line names the first material of each number, in the material file's order;
  // a contact's material column is the place of its material's name on that line.
  std::vector<std::string> names;
  std::vector<int> numbers;
  for (const Material& m : materials) {
    bool listed = false;
    for (int k : numbers) listed = listed || k == m.number;
    if (listed) continue;
    numbers.push_back(m.number);
    names.emplace_back(m.name.c_str());
  }
  // A contact whose material is not listed is written with -1, so the count line matches the rows.
  std::vector<oxu::formats::PgfRow> rows;
  for (const Bore& bore : bores) {
    for (const BoreContact& c : bore.contacts) {
      // Truncated toward zero; a value outside the range of int matches no material.
      const bool inRange = c.material > -2147483649.0 && c.material < 2147483648.0;
      const int number = inRange ? static_cast<int>(c.material) : 0;
      int position = -1;
      for (std::size_t k = 0; inRange && position < 0 && k < numbers.size(); ++k)
        if (numbers[k] == number) position = static_cast<int>(k);
      if (position < 0)
        damage.add("unlisted material", "material " + number_text(c.material) + " of the borehole [" +
                                            bore.name.c_str() + "] in " + named + " is not in [" +
                                            materialFile.DiskPath() + "]: written as -1");
      rows.push_back({c.x, c.y, c.z, position, bore.name.c_str()});
    }
  }
  oxu::formats::write_pre_geology(out, oxu::formats::PgfDialect::Text, names, static_cast<int>(total), rows);
  if (!oxu::builders::close_output(out, "Bore")) return false;
  report_status("   %s", output.GetFileName().c_str());
  return true;
}
