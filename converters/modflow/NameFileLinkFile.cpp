// The MT3D flow-transport link file of a MODFLOW name file: listed as a binary file, named on a
// MODFLOW-96 "LMT" line, or given by the LMT package that an "LMT6" line lists. The link file
// takes the place of the budget file when no cell-by-cell budget file can be opened.
#include <strings.h>

#include <cctype>
#include <string>

#include "converters/modflow/BinaryRecords.h"
#include "converters/ConverterFactory.h"
#include "converters/ModelPath.h"
#include "converters/ModelText.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/Reporter.h"
#include "converters/modflow/ResultFileKind.h"
#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"

namespace {

// True for the file types of the link package: "LMT", or "LMT" and a version number ("LMT6").
bool is_link_package_type(const char* type) {
  if (strncasecmp(type, "LMT", 3) != 0) return false;
  for (const char* c = type + 3; *c != '\0'; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  return true;
}

// What an LMT package gives of its output file: OUTPUT_FILE_NAME and OUTPUT_FILE_UNIT (keywords
// in any case; a keyword without a value keeps the default).
struct LinkPackage {
  bool keywords = false;  // some OUTPUT_FILE_ keyword was found: the file is such a package
  std::string name;       // empty: the default name
  int unit = 333;
};

// Reads the LMT package at `path`; only its first lines are looked at, so that a large binary
// file given on an LMT line is not read whole.
LinkPackage read_link_package(const char* path) {
  LinkPackage package;
  SkFileReader reader;
  if (!oxu::OpenModelReader(reader, path)) return package;
  for (int lines = 0; lines < 1000 && oxu::read_model_line(reader) >= 0; ++lines) {
    if (reader.WordsFound() == 0) continue;
    const std::string keyword = oxu::model_word(reader, 0);
    if (strncasecmp(keyword.c_str(), "OUTPUT_FILE_", 12) != 0) continue;
    package.keywords = true;
    if (reader.WordsFound() < 2) continue;
    const std::string value = oxu::model_word(reader, 1);
    if (strcasecmp(keyword.c_str(), "OUTPUT_FILE_NAME") == 0) {
      package.name = value;
    } else if (strcasecmp(keyword.c_str(), "OUTPUT_FILE_UNIT") == 0) {
      int unit = -1;
      if (oxu::read_integer_word(value.c_str(), unit) == oxu::IntegerWord::kWhole && oxu::UnitNumberAcceptable(unit))
        package.unit = unit;
    }
  }
  reader.Close();
  return package;
}

}  // namespace

void ConverterFactory::take_link_file(int unit, FILE* stream, const char* path, const std::string& why) {
  link_listed = true;
  if (stream == nullptr) {
    // Said once the name file is read: a link file is not needed where a budget file is read.
    unopened_links.emplace_back(path, oxu::CauseText(why, path));
    return;
  }
  if (link_unit != -1 && link_unit != unit && unit_stream(link_unit) != nullptr) {
    report_second_result_file("flow-transport link", link_unit, unit, false);
    std::fclose(stream);
    return;
  }
  if (set_unit_stream(unit, stream)) link_unit = unit;
}

bool ConverterFactory::read_link_line(const String& type, int unit, const String& name, const SkFile& path) {
  if (!is_link_package_type(type.c_str())) return false;
  const char* full = path.DiskPath();
  std::string why;
  FILE* stream = oxu::OpenModelFile(path, true, &why);
  // The file is the link file itself when it begins with the link tag; it is the LMT package
  // when it reads as one. A file that cannot be read is taken by its line: a MODFLOW-96 "LMT"
  // line, or any line naming a "*.ftl" file, gives the link file.
  const bool link_type = type.GetLength() == 3 || oxu::NamesLinkFile(name);
  LinkPackage package;
  if (stream != nullptr && !oxu::bin::IsLinkFile(stream)) package = read_link_package(full);
  const bool is_package =
      stream != nullptr ? !oxu::bin::IsLinkFile(stream) && (package.keywords || !link_type) : !link_type;
  if (!is_package) {
    take_link_file(unit, stream, full, why);
    return true;
  }
  set_unit_stream(unit, stream);
  package_link = PackageLinkFile();
  package_link.package = full;
  package_link.unit = package.unit;
  package_link.named = !package.name.empty();
  package_link.read = stream != nullptr;
  if (stream == nullptr)
    oxu::Reporter::console().error("Error opening [%s]%s, LMT package data not used.\n", full,
                                   oxu::CauseText(why, full).c_str());
  // Without a name the package writes the link file under the name file's title with ".FTL".
  std::string link = package.name;
  if (link.empty()) {
    link = oxu::BaseName(nam_file.DiskPath());
    link = link.substr(0, link.find_last_of('.')) + ".FTL";
  }
  package_link.file = oxu::ResolveModelPath(oxu::DiskFolder(nam_file), link.c_str());
  return true;
}

void ConverterFactory::finish_link_file() {
  if (package_link.file.GetFilePath().GetLength() > 0) {
    const std::string path = package_link.file.DiskPath();
    const bool listed = link_unit != -1 && unit_name(link_unit) == path;
    std::string why;
    FILE* stream = listed ? nullptr : oxu::OpenModelFile(package_link.file, true, &why);
    if (listed) {
      // The name file lists the package's link file as well: it is read once.
    } else if (stream == nullptr && !package_link.named && why.empty() &&
               oxu::UnusableCause(path.c_str()) == "it does not exist") {
      // A package that could not be read was said already.
      if (package_link.read)
        oxu::Reporter::console().status(
            "MODFLOW:: The LMT package [%s] names no flow-transport link file, and none is there under its "
            "default name [%s].\n",
            package_link.package.c_str(), path.c_str());
    } else {
      // The unit the package gives, or the first one above it that the name file leaves free.
      int unit = package_link.unit;
      auto taken = [&](int u) { return unit_paths.count(u) != 0 || unit_stream(u) != nullptr; };
      while (unit < oxu::kMaxUnitNumber && taken(unit)) ++unit;
      if (taken(unit)) {
        if (stream != nullptr) std::fclose(stream);
        oxu::Reporter::console().error(
            "MODFLOW:: The name file leaves no unit free for the flow-transport link file [%s]; it is not read.\n",
            path.c_str());
      } else {
        unit_paths[unit] = path;
        take_link_file(unit, stream, path.c_str(), why);
      }
    }
  }
  FILE* link = link_unit == -1 ? nullptr : unit_stream(link_unit);
  const bool budget_read = budget_unit != -1 && unit_stream(budget_unit) != nullptr;
  for (const auto& [path, cause] : unopened_links) {
    if (budget_read)
      oxu::Reporter::console().status(
          "MODFLOW:: The flow-transport link file [%s] cannot be opened%s; it is not needed: the budget file [%s] is "
          "read.\n",
          path.c_str(), cause.c_str(), unit_name(budget_unit).c_str());
    else
      oxu::Reporter::console().error("Error opening [%s]%s, flow-transport link data not used.\n", path.c_str(),
                                     cause.c_str());
  }
  unopened_links.clear();
  if (link == nullptr) return;
  if (budget_unit == -1) {
    budget_unit = link_unit;
    return;
  }
  oxu::Reporter::console().status(
      "MODFLOW:: [%s] is a flow-transport link file beside the budget file [%s]; the budget file is read.\n",
      unit_name(link_unit).c_str(), unit_name(budget_unit).c_str());
}
