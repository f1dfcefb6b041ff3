// The two index files of a GMS MODFLOW model: the superfile (".mfs": name file, grid placement,
// axis directions, reference time, units, materials) and the GMS name file (".mfn": the
// discretisation, basic package, flow package, head and budget files). One reader of each serves the model
// converters and the project conversion library; what differs between them (messages, the
// channel they go to, which keywords are read and how) is given by the caller.
#pragma once

#include <string>
#include <vector>

#include "converters/AutomationDate.h"
#include "foundation/SkFile.h"
#include "foundation/String.h"
#include "converters/Reporter.h"

namespace oxu::gms {

// What a superfile sets. The caller seeds it with its own values: a keyword that does not occur
// leaves its value as it was.
struct SuperfileValues {
  SkFile name_file;
  int dir_x = 1, dir_y = -1, dir_z = 1;
  double origin_x = 0.0, origin_y = 0.0, origin_z = 0.0;
  double rot_z = 0.0;
  AutomationDate ref_time;
  String length_units, time_units;
  std::vector<int> material_ids;
};

// How "IJK" lines are read: every word may be "-x", "-y" or "-z"; or only word 1, and only
// "-y" counts.
enum class IjkRule { kEveryWord, kWordOneY };
// How a "DMAT" line sets the default material: not read, appended, or put in element 0 (the list
// gets one element first when empty). A "DMAT" line without a value is passed over.
enum class DefaultMaterial { kIgnored, kAppend, kFirst };

struct SuperfileRules {
  const Reporter* report = &Reporter::console();
  const char* missing = nullptr;      // the file does not exist (null: not tested)
  const char* open_failed = nullptr;  // the file cannot be opened (null: silent)
  // "%s" is the current line. Both "ORIG" and "ROTZ" use the translation message.
  const char* translation_error = "MODFLOW : Write_File - Error reading translation coordinates! \n%s\n";
  // null: "REFTIME" lines are not read.
  const char* reftime_error = "MODFLOW : Write_File - Error reading Reference Time! \n%s\n";
  IjkRule ijk = IjkRule::kEveryWord;
  bool units = true;                           // "UNITS" lines
  DefaultMaterial dmat = DefaultMaterial::kAppend;
  bool material_block = true;                  // "MAT" ... "MPSC" blocks
};

enum class ReadResult {
  kMissing,     // the file does not exist (reported when the rules name a message)
  kOpenFailed,  // it cannot be opened
  kStopped,     // a value could not be read (reported); values before it stay set
  kDone,
};

ReadResult ReadSuperfile(const SkFile& superfile, const SuperfileRules& rules, SuperfileValues& values);

// What a GMS name file sets; files it does not list keep their values.
struct NameFileEntries {
  SkFile dis_file;
  SkFile bas6_file;
  SkFile heads_file;   // "DATA(BINARY)" with extension "hed"
  SkFile budget_file;  // "DATA(BINARY)" with extension "ccf"
  SkFile flow_file;    // the flow package: "BCF6", "LPF", "UPW" or "BCF"
  std::string flow_type;
};

struct NameFileRules {
  const Reporter* report = &Reporter::console();
  const char* missing = "MODFLOW : (*.mfn) does not exist.\n";
  // The message for a missing name file ends with the file's path (or says the superfile names
  // none).
  bool name_missing = false;
  // The name file is there but cannot be read (a folder, a pipe): told with its path and why.
  const char* open_failed = "MODFLOW : Error opening (*.mfn) file.\n";
  bool binary_files = true;  // read "DATA(BINARY)" lines
  // The folder the binary files are named relative to; empty: the name file's own folder.
  String binary_folder;
};

// False when the name file does not exist or cannot be read (reported). A DIS, BAS6, head or
// budget file listed again is told; the last one listed is taken.
bool ReadNameFile(const SkFile& name_file, const NameFileRules& rules, NameFileEntries& entries);

}  // namespace oxu::gms
