// GMS data-set files: ASCII (plain or gzip) and binary (plain or framed), each holding one or
// more data sets of one kind of model object. No count a file gives sizes memory by itself:
// values and stored statuses are kept as they arrive (or in room the file's remaining bytes can
// fill), and a step without stored statuses shares those it inherits.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "converters/gms/GmsCardFile.h"
#include "converters/InputDamage.h"
#include "converters/ModelText.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
#include "foundation/RegularFile.h"
#include "foundation/SkFileReader.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/IniProfile.h"
#include "project/builders/BuilderSupport.h"

using oxu::GMSDataSet;
using oxu::TimeStep;
using oxu::cards::Card;
using oxu::cards::GmsCardFile;
using oxu::cards::Next;

namespace {

// Values and stored statuses are read in chunks of this many.
constexpr int64_t kChunk = 1 << 14;

// A data set's name as the messages show it: whole, with bytes that are no text escaped.
std::string shown_name(const char* name) { return oxu::shown_word(name, GMSDataSet::kNameMax); }

int object_type_code(const std::string& word) {
  static const char* const kWords[] = {"tin", "bhole", "mesh2d", "grid2d", "scat2d", "mesh3d", "grid3d", "scat3d"};
  for (int i = 0; i < 8; ++i)
    if (word == kWords[i]) return i + 1;
  return 0;
}

// The most text bytes the file can deliver: its size, or what deflate can expand it to when
// it is gzip-compressed.
int64_t text_capacity(const char* path) {
  const oxu::InputOpen input = oxu::OpenInput(path);
  if (!input.opened()) return 0;
  struct stat st;
  unsigned char magic[2] = {0, 0};
  const bool sized = ::fstat(input.fd, &st) == 0;
  if (::pread(input.fd, magic, 2, 0) != 2) magic[0] = 0;
  ::close(input.fd);
  if (!sized) return 0;
  const int64_t size = st.st_size;
  constexpr int64_t kDeflateRatio = 1032;
  if (magic[0] == 0x1f && magic[1] == 0x8b)
    return size > std::numeric_limits<int64_t>::max() / kDeflateRatio ? std::numeric_limits<int64_t>::max()
                                                                       : size * kDeflateRatio;
  return size;
}

}  // namespace

bool GMStoOXU::Add_Dataset(const char* name) {
  const char* given = name ? name : "";
  return add_dataset_file(SkFile(project_file.GetDirectoryName(), String(given)), given);
}

bool GMStoOXU::add_dataset_file(const SkFile& file, const char* given) {
  // Missing, not a regular file or unreadable: told with the reason, before the file's kind is
  // known.
  const oxu::InputOpen input = oxu::OpenInput(file.DiskPath());
  if (!input.opened()) {
    report_error("GMStoOXU : Add_Dataset - Error opening %s for input: %s\n", file.DiskPath(), input.cause().c_str());
    return false;
  }
  unsigned char b[4];
  int32_t first = 0;
  if (::pread(input.fd, b, 4, 0) == 4) first = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
  ::close(input.fd);
  if (first == 3000 || first == 28) {
    if (!read_binary(file.DiskPath())) {
      report_error("GMStoOXU : Add_Dataset - Error adding binary dataset %s\n", given);
      return false;
    }
  } else if (!read_ascii(file.DiskPath())) {
    report_error("GMStoOXU : Add_Dataset - Error adding ascii dataset %s\n", given);
    return false;
  }
  report_status("DATA file added! %s\n", given);
  return true;
}

void GMStoOXU::drop_dataset(const GMSDataSet* set) {
  if (set == nullptr) return;
  datasets.remove_if([set](const std::unique_ptr<GMSDataSet>& d) { return d.get() == set; });
}

// ---- ASCII ----

bool GMStoOXU::read_ascii(const char* path) {
  const SkFile file(path);
  const std::string shown = file.DiskPath();
  SkFileReader reader;
  if (!reader.Open(file.DiskPath())) {
    report_error("GMStoOXU : read_ascii - Error opening %s for input: %s\n", shown.c_str(), reader.OpenCause().c_str());
    return false;
  }
  // Words that are no numbers read as 0, and are told once the file is read.
  oxu::InputDamage damage(shown);
  const int64_t capacity = text_capacity(file.DiskPath());
  auto next = [&] { return oxu::read_model_line(reader); };
  auto word = [&](int i) { return std::string(reader.GetWord(i).c_str()); };
  // The data set being read when the file fails; it is dropped: only data sets read whole are
  // converted.
  const GMSDataSet* reading = nullptr;
  // A failure names the file and the line the reader stands on.
  auto fail = [&](const std::string& message) {
    const int line = std::max(reader.CurrentLineNumber(), 1);
    report_error("GMStoOXU : read_ascii - %s at line %d of %s\n", message.c_str(), line, damage.named().c_str());
    reader.Close();
    drop_dataset(reading);
    return false;
  };

  try {
    next();
    // The word found is shown as text: a file of other bytes puts none of them into the message.
    if (word(0) != "DATASET") return fail("Missing -DATASET- in data file " + oxu::shown_word(word(0)));
    next();
    if (word(0) != "OBJTYPE") return fail("Missing -OBJTYPE- in data file");
    const int objectType = object_type_code(word(1));
    double referenceTime = 0.0;
    next();
    if (word(0) == "REFTIME") {
      oxu::read_number(reader, 1, referenceTime, damage);
      next();
    }

    // A file whose first data set is begun by neither keyword holds scalars.
    int components = 1;
    double places[8] = {};
    oxu::CellStatuses previous;
    bool hasPrevious = false;
    for (int number = 1;; ++number) {
      if (!reader.isOpened() || reader.isEOF()) {
        reader.Close();
        return true;
      }
      if (word(0) == "BEGVEC") components = 3;
      if (word(0) == "BEGSCL") components = 1;
      GMSDataSet* set = new_dataset();
      reading = set;
      set->source = shown;
      // The counts as the file spells them, for a count refused below.
      std::string valuesSpelled, cellsSpelled;
      set->reference_time = referenceTime;
      set->object_type = objectType;

      while (word(0) != "TS") {
        if (next() < 0) {
          // Cut before its time step: the data set holds nothing to convert.
          report_error("GMStoOXU : read_ascii - %s ends inside data set %d [%s]: it holds no time step (TS) and is "
                       "not converted\n",
                       damage.named().c_str(), number, shown_name(set->name).c_str());
          datasets.pop_back();
          reader.Close();
          return true;
        }
        const std::string key = word(0);
        if (key == "ACTTS") set->has_activity = true;
        else if (key == "OBJID") oxu::read_number(reader, 1, set->object_id, damage);
        else if (key == "VECTYPE") oxu::read_number(reader, 1, set->vector_type, damage);
        else if (key == "ND" || key == "NC") {
          // A count is a whole number: one that is not (a fraction, hexadecimal, text, past what
          // an int holds) fails as a count past what the file holds does, named as spelled.
          int count = 0;
          if (oxu::read_integer_word(word(1).c_str(), count) != oxu::IntegerWord::kWhole)
            return fail(std::string(key == "ND" ? "Invalid Number of data values" : "Invalid Number of cells") + " [" +
                        key + " " + oxu::shown_word(word(1)) + "]");
          (key == "ND" ? set->num_values : set->num_cells) = count;
          (key == "ND" ? valuesSpelled : cellsSpelled) = " [" + key + " " + oxu::shown_word(word(1)) + "]";
        } else if (key == "NAME") set->set_name(word(1).c_str());
      }

      const bool statuses = word(1) == "1";
      double time = 0.0;
      oxu::read_number(reader, 2, time, damage);
      const int64_t values = set->num_values;
      const int64_t cells = set->num_cells;
      // Every value and stored status takes a line of its own; they are kept as the lines
      // arrive, so a count the file does not back costs no memory. Statuses the step does not
      // store cost none either.
      if (values < 0 || values > capacity) return fail("Invalid Number of data values" + valuesSpelled);
      if (cells < 0 || (statuses && cells > capacity)) return fail("Invalid Number of cells" + cellsSpelled);

      TimeStep* step = set->add_time_step(time);
      if (statuses) {
        std::vector<unsigned char> flags;
        for (int64_t i = 0; i < cells; ++i) {
          if (next() < 0) {
            step->status = oxu::CellStatuses::stored(std::move(flags));
            return fail("Invalid Number of Cell components");
          }
          int flag = 0;
          oxu::read_number(reader, 0, flag, damage);
          flags.push_back(flag != 0);
        }
        step->status = oxu::CellStatuses::stored(std::move(flags));
      }
      step->set_value_width(static_cast<std::size_t>(components));
      for (int64_t v = 0; v < values; ++v) {
        const int n = next();
        if (n < 0) {
          step->shrink_values();
          return fail("Invalid Number of Data components");
        }
        for (int w = 0; w < std::min(n, 8); ++w) oxu::read_number(reader, w, places[w], damage);
        step->num_components = n;
        step->append_components(places, static_cast<std::size_t>(components));
      }
      step->shrink_values();
      // Statuses a step does not store are set once its values stand.
      if (!statuses) step->status = oxu::CellStatuses::inherited(hasPrevious ? &previous : nullptr, set->num_cells);
      previous = step->status;
      hasPrevious = true;

      next();
      if (word(0) != "ENDDS") return fail("End of Data values not reached");
      reading = nullptr;
      next();
    }
  } catch (const std::bad_alloc&) {
    report_error("GMStoOXU : read_ascii - Not enough memory to read %s\n", shown.c_str());
    reader.Close();
    drop_dataset(reading);
    return false;
  }
}

// ---- binary ----

bool GMStoOXU::read_binary(const char* path) {
  const SkFile file(path);
  const std::string shown = file.DiskPath();
  GmsCardFile cards(oxu::cards::dataset_rules());
  if (!cards.open(file.DiskPath(), shown)) {
    report_error("GMStoOXU : read_binary - Error opening %s for input\n", shown.c_str());
    return false;
  }
  int32_t version = 0;
  if (!cards.read_word(version)) {
    report_error("GMStoOXU : read_binary - Invalid Version number in %s\n", shown.c_str());
    return false;
  }
  if (version != 3000) {
    // A framed file: the version record's byte count comes first.
    if (!cards.read_word(version)) {
      report_error("GMStoOXU : read_binary - Invalid Version number in %s\n", shown.c_str());
      return false;
    }
    if (version != 3000) {
      report_error("GMStoOXU : read_binary - Unsupported Version number %d in %s\n", version, shown.c_str());
      return false;
    }
    cards.set_framed(true);
  }

  const GMSDataSet* reading = nullptr;  // dropped when the file fails inside it
  try {
    int objectType = 0;
    Card card;
    for (;;) {
      const Next got = cards.next(oxu::cards::dataset_top_cards(), card);
      if (got == Next::End) return true;
      if (got == Next::Failed) return false;
      if (got == Next::Unknown) continue;
      if (card.id == 100) objectType = card.number;
      if (card.id != 130 && card.id != 140) continue;
      GMSDataSet* set = new_dataset();
      set->source = shown;
      set->num_components = card.id == 130 ? 1 : 3;
      set->object_type = objectType;
      reading = set;
      if (!data_parse(cards, *set)) {
        if (card.id == 130)
          report_error("GMStoOXU : read_binary - Error Parsing Data file : %s\n", shown.c_str());
        else
          report_error("GMStoOXU : read_binary - Error Parsing Data Set : %s\n", shown_name(set->name).c_str());
        drop_dataset(reading);
        return false;
      }
      reading = nullptr;
    }
  } catch (const std::bad_alloc&) {
    report_error("GMStoOXU : read_binary - Not enough memory to read %s\n", shown.c_str());
    drop_dataset(reading);
    return false;
  }
}

bool GMStoOXU::data_parse(GmsCardFile& file, GMSDataSet& set) {
  oxu::CellStatuses previous;
  bool hasPrevious = false;
  std::vector<double> chunk;
  Card card;
  for (;;) {
    const Next got = file.next(oxu::cards::dataset_body_cards(), card);
    if (got == Next::End || got == Next::Failed) return false;
    if (got == Next::Unknown) continue;
    switch (card.id) {
      case 150: set.vector_type = card.number; break;
      case 160: set.object_id = card.number; break;
      // A count refused is named as read, as the text files' counts are.
      case 170:
        if (card.number < 0) {
          report_error("GMStoOXU : data_parse - Invalid Number of data values [ND %d]\n", card.number);
          return false;
        }
        set.num_values = card.number;
        break;
      case 180:
        if (card.number < 0) {
          report_error("GMStoOXU : data_parse - Invalid Number of cells [NC %d]\n", card.number);
          return false;
        }
        set.num_cells = card.number;
        break;
      case 190: set.set_name(card.text.c_str()); break;
      case 210: return true;
      case 220: set.has_activity = true; break;
      case 200: {
        // Every value and stored status takes at least a byte of what is left; a file cut short
        // inside them is said as such below. Statuses the step does not store cost no memory.
        const int64_t values = set.num_values;
        const int64_t cells = set.num_cells;
        const int64_t components = set.num_components;
        const int64_t left = file.bytes_left();
        if (values > left) {
          report_error("GMStoOXU : data_parse - Invalid Number of data values [ND %d]\n", set.num_values);
          return false;
        }
        if (card.statuses && cells > left) {
          report_error("GMStoOXU : data_parse - Invalid Number of cells [NC %d]\n", set.num_cells);
          return false;
        }
        TimeStep* step = set.add_time_step(card.value);
        if (card.statuses) {
          // The flags in chunks, kept as they arrive.
          std::vector<unsigned char> flags;
          bool read = true;
          for (int64_t done = 0; read && done < cells;) {
            const int64_t n = std::min<int64_t>(cells - done, kChunk);
            flags.resize(static_cast<std::size_t>(done + n));
            read = file.read_statuses(n, flags.data() + done);
            done += n;
          }
          step->status = oxu::CellStatuses::stored(std::move(flags));
          if (!read) return false;
        }
        // The values side by side: room for all of them when the file still holds their bytes,
        // else growing with the chunks read.
        const int64_t total = values * components;
        step->set_value_width(static_cast<std::size_t>(components));
        if (file.can_hold(total, std::max(file.real_bytes(), 1)))
          step->reserve_values(static_cast<std::size_t>(values));
        for (int64_t done = 0; done < total;) {
          chunk.resize(static_cast<std::size_t>(std::min<int64_t>(total - done, kChunk)));
          int64_t got = 0;
          const bool ok = file.read_values(chunk.data(), static_cast<int64_t>(chunk.size()), &got);
          step->append_components(chunk.data(), static_cast<std::size_t>(got));
          done += got;
          if (!ok) {
            step->shrink_values();
            report_error("Dataset %s data value [%d][%d]\n", shown_name(set.name).c_str(),
                         static_cast<int>(done / components), static_cast<int>(done % components));
            return false;
          }
        }
        step->shrink_values();
        if (!card.statuses)
          step->status = oxu::CellStatuses::inherited(hasPrevious ? &previous : nullptr, set.num_cells);
        previous = step->status;
        hasPrevious = true;
        if (!file.end_step()) return false;
        break;
      }
      default: break;  // 195, 197, 230: read and dropped
    }
  }
}

// ---- settings ----

void GMStoOXU::lookup_units(const char* key, const char* def, char* buffer, std::size_t size) const {
  if (buffer == nullptr || size == 0) return;
  std::string value = def ? def : "";
  if (const auto found = oxu::ReadProfileString(settings_file.DiskPath(), "Units", key ? key : "")) value = *found;
  const std::size_t n = std::min({value.size(), size - 1, std::size_t{19}});
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
}
