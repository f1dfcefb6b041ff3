#include "converters/modflow/FlowPackageTerms.h"

#include <strings.h>

#include <algorithm>

#include "converters/InputDamage.h"
#include "converters/modflow/RecordWords.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"

namespace oxu {
namespace {

// The HDRY a MODFLOW-96 run takes from a blank field (its listings print 1e30).
constexpr double kBcfBlankHdry = 1e30;

bool SameWord(std::string_view a, const char* b) {
  const std::size_t n = std::char_traits<char>::length(b);
  return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// A value of item 1: its text as the run would read it, or none (blank, or a label).
struct Item {
  bool given = false;
  double value = 0.0;
};

// The values of item 1, and where the label they end at starts: the index of the value in whose
// field or word it stands (the count when there is none) and the text there.
struct Items {
  std::vector<Item> values;
  int label_at;
  std::string label;
};

// The values of item 1 in fields of ten columns: a blank field gives none; a field whose text is
// no number, or that holds text after its number, starts the label, and no later field is read.
Items ColumnItems(const std::string& line, int count) {
  Items items{std::vector<Item>(static_cast<std::size_t>(count)), count, std::string()};
  for (int i = 0; i < count; ++i) {
    const std::size_t from = static_cast<std::size_t>(i) * 10;
    if (from >= line.size()) break;
    const std::string field = line.substr(from, 10);
    const std::vector<std::string> words = SplitRecordWords(field.c_str());
    if (words.empty()) continue;
    double v = 0.0;
    const bool number = read_number_word(words[0].c_str(), v) == NumberWord::kWhole;
    if (number) items.values[static_cast<std::size_t>(i)] = Item{true, v};
    if (!number || words.size() > 1) {
      items.label_at = i;
      const std::size_t begin = field.find_first_not_of(" \t");
      items.label = field.substr(begin, field.find_last_not_of(" \t") + 1 - begin);
      break;
    }
  }
  return items;
}

// The values of item 1 as the words of its line: the first word that is no number starts the
// label.
Items WordItems(const std::vector<std::string>& words, int count) {
  Items items{std::vector<Item>(static_cast<std::size_t>(count)), count, std::string()};
  for (int i = 0; i < count && i < static_cast<int>(words.size()); ++i) {
    double v = 0.0;
    if (read_number_word(words[static_cast<std::size_t>(i)].c_str(), v) != NumberWord::kWhole) {
      items.label_at = i;
      items.label = words[static_cast<std::size_t>(i)];
      break;
    }
    items.values[static_cast<std::size_t>(i)] = Item{true, v};
  }
  return items;
}

// The names of item 1's values of BCF (ISS first) and BCF6 (from IBCFCB on).
constexpr const char* kBcfItems[] = {"ISS", "IBCFCB", "HDRY", "IWDFLG", "WETFCT", "IWETIT", "IHDWET"};
// How many of item 1's values the run reads as numbers whatever follows them: BCF's ISS and
// IBCFCB (its listings show text from HDRY on taken as a label), all six of BCF6.
int NeededItems(FlowPackage package) { return package == FlowPackage::kBcf ? 2 : 6; }

int WholeItem(const Item& item) { return item.given ? ValueInt(item.value) : 0; }

}  // namespace

bool FlowPackageOfType(std::string_view type, FlowPackage& package) {
  if (SameWord(type, "BCF")) package = FlowPackage::kBcf;
  else if (SameWord(type, "BCF6")) package = FlowPackage::kBcf6;
  else if (SameWord(type, "LPF")) package = FlowPackage::kLpf;
  else if (SameWord(type, "UPW")) package = FlowPackage::kUpw;
  else return false;
  return true;
}

const char* FlowPackageName(FlowPackage package) {
  switch (package) {
    case FlowPackage::kBcf: return "BCF";
    case FlowPackage::kBcf6: return "BCF6";
    case FlowPackage::kLpf: return "LPF";
    case FlowPackage::kUpw: return "UPW";
  }
  return "BCF";
}

FlowPackageTerms ReadFlowPackageTerms(FlowPackage package, int nlay, bool free_format,
                                      const std::function<bool(std::string&)>& next_line, InputDamage& damage) {
  FlowPackageTerms t;
  const int layers = std::max(nlay, 0);
  t.layer_types.assign(static_cast<std::size_t>(layers), 0);
  const bool bcf = package == FlowPackage::kBcf || package == FlowPackage::kBcf6;
  const bool columns = bcf && !free_format;
  std::string line;
  do {
    if (!next_line(line)) return t;
  } while (!line.empty() && line[0] == '#');
  t.item1 = true;

  // Item 1. BCF gives ISS before the six values BCF6 gives; LPF and UPW their budget unit, HDRY
  // and counts, then options.
  const int first = package == FlowPackage::kBcf ? 1 : 0;
  const int count = bcf ? first + 6 : 4;
  const std::vector<std::string> words = SplitRecordWords(line.c_str());
  const Items read = columns ? ColumnItems(line, count) : WordItems(words, count);
  const std::vector<Item>& items = read.values;
  if (package == FlowPackage::kBcf) t.iss = WholeItem(items[0]);
  t.budget_unit = WholeItem(items[static_cast<std::size_t>(first)]);
  const Item& dry = items[static_cast<std::size_t>(first) + 1];
  t.hdry = dry.given ? dry.value : package == FlowPackage::kBcf ? kBcfBlankHdry : 0.0;
  if (bcf) t.iwdflg = WholeItem(items[static_cast<std::size_t>(first) + 2]);
  if (!bcf)
    for (const std::string& w : words) t.thickstrt = t.thickstrt || SameWord(w, "THICKSTRT");
  if (bcf && read.label_at < NeededItems(package)) {
    const char* field = kBcfItems[read.label_at + 1 - first];
    t.note = std::string(FlowPackageName(package)) + " : [" + damage.file() + "] item 1: " + field + " is '" +
             shown_word(read.label) + "', no number; the values from there on are read as blank" +
             (package == FlowPackage::kBcf && !items[0].given ? " (ISS 0: not steady)" : "") +
             ", though the model's own run stops at this record\n";
  }

  // The layer types.
  const char* const name = FlowPackageName(package);
  const std::string item = bcf ? "LAYCON" : "LAYTYP";
  int done = 0;
  bool sound = true;
  auto take = [&](const std::string& word) {
    int code = 0;
    if (!word.empty() && read_integer_word(word.c_str(), code) != IntegerWord::kWhole) {
      code = WordInt(word, damage, std::string(name) + " : " + item + " of layer " + std::to_string(done + 1));
      sound = false;
    }
    // A BCF code is the averaging times 10 plus the layer type.
    t.layer_types[static_cast<std::size_t>(done++)] = bcf ? code % 10 : code;
  };
  while (done < layers && sound) {
    if (!next_line(line)) break;
    if (columns) {
      for (int i = 0; i < 40 && done < layers; ++i) {
        const std::size_t from = static_cast<std::size_t>(i) * 2;
        const std::vector<std::string> field =
            from < line.size() ? SplitRecordWords(line.substr(from, 2).c_str()) : std::vector<std::string>{};
        take(field.empty() ? std::string() : field[0]);
      }
    } else {
      for (const std::string& w : SplitRecordWords(line.c_str())) {
        if (done == layers || !sound) break;
        take(w);
      }
    }
  }
  if (done < layers || !sound) return t;
  t.complete = true;
  t.can_dry.resize(static_cast<std::size_t>(layers));
  for (int k = 0; k < layers; ++k) {
    const int type = t.layer_types[static_cast<std::size_t>(k)];
    // BCF: types 1 and 3 can go dry, 0 and 2 stay confined. LPF and UPW: a LAYTYP above 0, or
    // below 0 unless THICKSTRT makes it confined.
    t.can_dry[static_cast<std::size_t>(k)] = bcf ? (type == 1 || type == 3) : (type > 0 || (type < 0 && !t.thickstrt));
  }
  return t;
}

}  // namespace oxu
