// The first items of a MODFLOW flow package (BCF of MODFLOW-88/96, BCF6, LPF, UPW) as the model's
// own run reads them: item 1 (budget unit, HDRY, wetting or options) and the layer types. Every
// road that converts a MODFLOW model reads them here, so that each takes the same cells for dry.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oxu {

class InputDamage;

enum class FlowPackage {
  kBcf,   // MODFLOW-88/96: item 1 ISS IBCFCB HDRY IWDFLG WETFCT IWETIT IHDWET, then LAYCON
  kBcf6,  // item 1 IBCFCB HDRY IWDFLG WETFCT IWETIT IHDWET, then LAYCON
  kLpf,   // item 1 ILPFCB HDRY NPLPF [options], then LAYTYP
  kUpw,   // item 1 IUPWCB HDRY NPUPW IPHDRY [options], then LAYTYP
};

// The package a name-file type names ("BCF", "BCF6", "LPF", "UPW" in any case); false for any
// other type.
bool FlowPackageOfType(std::string_view type, FlowPackage& package);
// "BCF", "BCF6", "LPF" or "UPW", for messages.
const char* FlowPackageName(FlowPackage package);

struct FlowPackageTerms {
  bool item1 = false;     // item 1 was there (the values below are read from it)
  bool complete = false;  // item 1 and a layer type for every layer were read
  int iss = 0;            // BCF: 1 for a steady-state model
  int budget_unit = 0;
  double hdry = 0.0;      // the head of cells that went dry
  int iwdflg = 0;         // BCF, BCF6: wetting is active
  bool thickstrt = false; // LPF, UPW: a negative LAYTYP is a confined layer
  // Per layer: BCF the layer type (LAYCON without its averaging digit), LPF and UPW LAYTYP; 0
  // for a layer whose type was not read.
  std::vector<int> layer_types;
  // Per layer, 1 for a layer whose cells can go dry; filled only when `complete`.
  std::vector<char> can_dry;
  // A status line (ending in a line feed) when text stands where BCF's run reads a number of
  // item 1 (ISS or IBCFCB of BCF, any of the six values of BCF6): it is read as the label the
  // values end at, although the model's own run stops there. Empty otherwise.
  std::string note;
};

// Reads item 1 and the layer types from the lines `next_line` gives (each without its line end;
// false at the end of the file), leaving the lines after the layer types unread. Lines starting
// with "#" before item 1 are comments. Outside free format BCF and BCF6 read item 1 in fields of
// ten columns and the layer types in fields of two, 40 to a line; a blank field is 0 (HDRY of
// BCF: 1e30, as its run takes it), and text where a value should stand is a label that ends
// the values of the line. In free format, and in LPF and UPW always, item 1 is the words of its
// line (missing ones 0, text after the values a label) and the layer types words on as many
// lines as they take. A layer type that is no number is told to `damage` and read as 0; the
// terms are then not complete. Text in place of a number the run needs is left to the caller to
// tell (`note`), naming `damage`'s file.
FlowPackageTerms ReadFlowPackageTerms(FlowPackage package, int nlay, bool free_format,
                                      const std::function<bool(std::string&)>& next_line, InputDamage& damage);

}  // namespace oxu
