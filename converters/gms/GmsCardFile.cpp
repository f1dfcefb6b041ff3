/*
 * Reads binary data-set files as a run of cards, each opened by a 32-bit little-endian number that
 * next() looks up in the caller's CardTable. The CardSpec found there says what payload follows;
 * the size cards among them set how wide later reals and flags are. A step card leaves the stream
 * before its cell data, so the caller must go on with read_statuses() when card.statuses is set,
 * then read_values(), then end_step(). Values that are no numbers are tallied on the way and told
 * at card 210 or in close(). CardRules hold what differs between the readers: admitted sizes,
 * messages and their channel.
 */
#include "converters/gms/GmsCardFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "converters/ModelPath.h"
#include "converters/ShownText.h"

namespace oxu::cards {

namespace {

// Builds a T from bytes stored lowest first; a big-endian host needs them reversed before the
// copy. Going through memcpy lets the bytes lie at any address, as the values inside a chunk do.
template <typename T>
T from_le(const unsigned char* bytes) {
  unsigned char ordered[sizeof(T)];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(ordered, bytes, sizeof(T));
  } else {
    for (std::size_t i = 0; i < sizeof(T); ++i) ordered[i] = bytes[sizeof(T) - 1 - i];
  }
  T value;
  std::memcpy(&value, ordered, sizeof(T));
  return value;
}

// Bytes a number of the size code takes; 0 for a code no reader knows.
int width_of(int size) {
  switch (size) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    // A size code is not always a width: code 6 takes four bytes, which decode() reads as a float
    // even where a flag is asked for.
    case 6: return 4;
    case 8: return 8;
    default: return 0;
  }
}

// The range test comes first, so that size_bit() is asked for 1 to 31 whatever number a size card
// held. A size must be in the reader's mask and also have a width: with a mask of 4 and 8, size 6
// is refused although width_of() knows it.
bool admitted(unsigned mask, int size) { return size > 0 && size < 32 && (mask & size_bit(size)) && width_of(size); }

// Expects a size that admitted() let through, which leaves 8 for the default branch. One- and
// three-byte numbers are unsigned, two- and four-byte integers signed: the three bytes 1, 2, 0
// give 1 + 2 * 256 = 513. `real` matters for size 4 alone, where it chooses float over integer.
double decode(const unsigned char* b, int size, bool real) {
  switch (size) {
    case 1: return b[0];
    case 2: return from_le<int16_t>(b);
    case 3: return b[0] | (b[1] << 8) | (b[2] << 16);
    case 4: return real ? static_cast<double>(from_le<float>(b)) : from_le<int32_t>(b);
    case 6: return from_le<float>(b);
    default: return from_le<double>(b);
  }
}

// Counted in numbers, not bytes: a full chunk of 8-byte reals takes 512 KiB.
constexpr int64_t kChunk = 1 << 16;

// Every card table of the system names a data set with card 190 and ends it with card 210.
constexpr int32_t kNameCard = 190;
constexpr int32_t kEndCard = 210;

}  // namespace

// The earlier file is closed before label_ and path_ change, since close() tells its odd values
// under the old path. When the open fails, reader_ stays null and next() answers End.
bool GmsCardFile::open(const char* path, std::string label) {
  close();
  label_ = std::move(label);
  path_ = path != nullptr ? path : "";
  fp_ = OpenModelPath(path, true);  // only a regular file, never waiting on a pipe
  if (fp_ == nullptr) return false;
  owned_ = true;
  reader_ = std::make_unique<bin::RecordReader>(fp_);
  return true;
}

// The stream remains the caller's: with owned_ false, close() drops the pointer without closing
// it. The label also stands in for the path in the messages about odd values.
bool GmsCardFile::attach(FILE* fp, std::string label) {
  close();
  label_ = std::move(label);
  path_ = label_;
  if (fp == nullptr) return false;
  fp_ = fp;
  owned_ = false;
  reader_ = std::make_unique<bin::RecordReader>(fp_);
  return true;
}

// Ends the account of one data set. The name and step count start afresh, so that the steps of a
// following data set in the same file are numbered from 1 again; file_steps_ runs on until
// close().
void GmsCardFile::tell_nonfinite() {
  values_odd_.tell(*rules_.reporter, values_odd_where_);
  set_name_.clear();
  set_steps_ = 0;
}

// Hands the tally to the caller and empties it, so that these values are not told a second time at
// the end card or in close().
NonFiniteValues GmsCardFile::take_nonfinite() {
  NonFiniteValues taken = values_odd_;
  values_odd_.clear();
  return taken;
}

// Tells what is still held, which covers a file that stops without card 210. The sizes are left as
// they are, so sizes given before open() or attach() still hold after it.
void GmsCardFile::close() {
  if (reader_) {
    tell_nonfinite();
    times_odd_.tell(*rules_.reporter, "the step times in [" + path_ + "]");
  }
  file_steps_ = 0;
  reader_.reset();
  if (fp_ && owned_) std::fclose(fp_);
  fp_ = nullptr;
  owned_ = false;
}

// For data whose sizes come from elsewhere than cards 110 and 120. Marking both as set lets real
// and step cards pass the sizes_missing test in next().
void GmsCardFile::set_sizes(int real, int flag) {
  real_size_ = real;
  flag_size_ = flag;
  real_set_ = flag_set_ = true;
}

// 0 stands for a size these rules do not admit; read_values() and read_statuses() test for it
// before they divide the bytes left by the width.
int GmsCardFile::real_bytes() const { return admitted(rules_.real_sizes, real_size_) ? width_of(real_size_) : 0; }
int GmsCardFile::flag_bytes() const { return admitted(rules_.flag_sizes, flag_size_) ? width_of(flag_size_) : 0; }

// Under name_file, a message that does not name the file itself gets " in <label>" put before its
// line end: "Invalid Data Value 2.500000\n" becomes "Invalid Data Value 2.500000 in <label>\n". A
// message without text says nothing.
void GmsCardFile::say(const Message& message, double value) const {
  if (message.text == nullptr) return;
  if (rules_.name_file && message.arg != Arg::Label) {
    char text[1024];
    if (message.arg == Arg::Value)
      std::snprintf(text, sizeof text, message.text, value);
    else
      std::snprintf(text, sizeof text, "%s", message.text);
    std::string said = text;
    const bool lineEnd = !said.empty() && said.back() == '\n';
    if (lineEnd) said.pop_back();
    rules_.reporter->error("%s in %s%s", said.c_str(), label_.c_str(), lineEnd ? "\n" : "");
    return;
  }
  switch (message.arg) {
    // Passed through "%s", so that a percent sign in a plain message is not taken for a
    // conversion.
    case Arg::None: rules_.reporter->error("%s", message.text); break;
    case Arg::Label: rules_.reporter->error(message.text, label_.c_str()); break;
    case Arg::Value: rules_.reporter->error(message.text, value); break;
  }
}

bool GmsCardFile::read_word(int32_t& value) {
  unsigned char b[4];
  if (!reader_ || !reader_->read(b, 4)) return false;
  value = from_le<int32_t>(b);
  return true;
}

// On failure `value` keeps what it had. An unsupported size is refused before a byte is read,
// which lets read_statuses() and read_values() call this just for its message.
bool GmsCardFile::number(int size, bool real, double& value) {
  if (!admitted(real ? rules_.real_sizes : rules_.flag_sizes, size)) {
    // The size goes before the label, so a rules text may use "%d" alone or "%d" and then "%s"; a
    // label the text does not ask for is ignored.
    if (rules_.unsupported_size) rules_.reporter->error(rules_.unsupported_size, size, label_.c_str());
    return false;
  }
  unsigned char b[8];
  if (!reader_ || !reader_->read(b, width_of(size))) return false;
  value = decode(b, size, real);
  return true;
}

// A count of zero or less succeeds without a reader, as for cards that have no framing words.
bool GmsCardFile::skip_words(int words, const char* message) {
  if (words <= 0 || (reader_ && reader_->skip(4 * static_cast<int64_t>(words)))) return true;
  if (message) rules_.reporter->error("%s", message);
  return false;
}

// The first match wins, and `cards` is searched before `more`: a reader's own header cards would
// hide shared ones of the same number.
const CardSpec* find_card(const CardTable& table, int32_t id) {
  for (std::span<const CardSpec> part : {table.cards, table.more})
    for (const CardSpec& s : part)
      if (s.id == id) return &s;
  return nullptr;
}

// Goes back to where it stood even when the word could not be read whole, so the following next()
// starts at the same card.
bool GmsCardFile::peek_card(int32_t& id) {
  if (!reader_) return false;
  const auto at = reader_->tell();
  const bool read = read_word(id);
  reader_->seek(at);
  return read;
}

// End means that no whole card number was left, Failed that a known card could not be taken in
// full.
Next GmsCardFile::next(const CardTable& table, Card& card) {
  card = Card{};
  step_ = nullptr;
  if (!read_word(card.id)) return Next::End;
  const CardSpec* found = find_card(table, card.id);
  if (found == nullptr) {
    if (table.unknown) rules_.reporter->error(table.unknown, card.id, label_.c_str());
    // Just the four bytes of the number are consumed. A caller that goes on, as
    // parseConcentration() does, tries the next four bytes as a card number; one that stops must
    // do so itself.
    return Next::Unknown;
  }
  const CardSpec& spec = *found;
  card.spec = &spec;
  const bool needsSizes = spec.data == CardData::Real || spec.data == CardData::Step;
  // Without the sizes the length of the payload is unknown and the reader would lose its place
  // among the cards. Both are asked for, even for a real card, which uses one of them.
  if (needsSizes && rules_.sizes_missing && !(real_set_ && flag_set_)) {
    rules_.reporter->error(rules_.sizes_missing, label_.c_str());
    return Next::Failed;
  }
  switch (spec.data) {
    case CardData::None:
      break;
    case CardData::Int:
    case CardData::RealSize:
    case CardData::FlagSize:
      if (!read_word(card.number)) {
        say(spec.short_read, 0.0);
        return Next::Failed;
      }
      if (spec.data == CardData::RealSize) real_size_ = card.number, real_set_ = true;
      if (spec.data == CardData::FlagSize) flag_size_ = card.number, flag_set_ = true;
      break;
    case CardData::Bytes: {
      std::string bytes(static_cast<std::size_t>(std::max(spec.bytes, 0)), '\0');
      if (!reader_->read(bytes.data(), spec.bytes)) {
        say(spec.short_read, 0.0);
        return Next::Failed;
      }
      // The text ends at the first zero byte, while the stream has moved past the whole field.
      card.text.assign(bytes.c_str());
      if (card.id == kNameCard) {
        // The name as messages show it: without the blanks that pad it to its field.
        set_name_ = card.text;
        // For a name of blanks alone, find_last_not_of() gives npos, and npos + 1 is 0: the whole
        // name is erased, and messages then leave the data set's name out.
        set_name_.erase(set_name_.find_last_not_of(' ') + 1);
      }
      break;
    }
    case CardData::Real: {
      // Keeps the last value read per card number, for the message of a failed read; before any
      // success that is 0.0.
      auto last = std::find_if(last_real_.begin(), last_real_.end(), [&](const auto& p) { return p.first == card.id; });
      if (last == last_real_.end()) last = last_real_.insert(last_real_.end(), {card.id, 0.0});
      if (!number(real_size_, true, card.value)) {
        say(spec.short_read, last->second);
        return Next::Failed;
      }
      last->second = card.value;
      break;
    }
    case CardData::Step: {
      // The flag lies before the time in the file, so the order of these two reads is fixed.
      double flag = 0.0;
      if (!number(flag_size_, false, flag)) {
        say(rules_.step_flag, 0.0);
        return Next::Failed;
      }
      if (!number(real_size_, true, card.value)) {
        say(rules_.step_time, 0.0);
        return Next::Failed;
      }
      // A time that is no number is read as 0, told once for the file.
      times_odd_.zero(std::span<double>(&card.value, 1), static_cast<uint64_t>(file_steps_++));
      // Any flag but 0 means that cell statuses lie between this card and the values; they must be
      // read first, or their bytes would be taken for values.
      card.statuses = flag != 0.0;
      step_ = &spec;
      ++set_steps_;
      // Positions of odd values count from the start of the step, across several read_values()
      // calls for it.
      step_values_ = 0;
      break;
    }
  }
  // Comes before the framing words are skipped, so that the odd values are told even when those
  // words are missing.
  if (card.id == kEndCard) tell_nonfinite();
  if (framed_ && !skip_words(spec.framing_words, spec.framing_message)) return Next::Failed;
  return Next::Card;
}

int64_t GmsCardFile::read_chunks(
    int64_t count, int width, const std::function<void(int64_t first, const unsigned char* bytes, int64_t n)>& take) {
  // Limits the work to the whole numbers the file still holds. With count 100000, width 4 and
  // 300000 bytes left, whole is 75000, taken in chunks of 65536 and 9464; the caller sees 75000
  // returned and reports the shortfall.
  const int64_t whole = std::min(count, bytes_left() / width);
  std::vector<unsigned char> chunk;
  int64_t done = 0;
  while (done < whole) {
    const int64_t n = std::min(whole - done, kChunk);
    chunk.resize(static_cast<std::size_t>(n * width));
    if (!reader_->read(chunk.data(), n * width)) break;
    take(done, chunk.data(), n);
    done += n;
  }
  return done;
}

// Writes 1 for a nonzero status and 0 otherwise. With `out` null the statuses are still read,
// which brings the stream to the values. After a failure the leading cells may already be filled.
bool GmsCardFile::read_statuses(int64_t count, unsigned char* out) {
  if (count <= 0) return true;
  const int width = flag_bytes();
  if (width == 0) {
    double unused;
    number(flag_size_, false, unused);  // says the size is not supported
    say(rules_.cell_status, 0.0);
    return false;
  }
  const int64_t done = read_chunks(count, width, [&](int64_t first, const unsigned char* bytes, int64_t n) {
    if (out)
      for (int64_t i = 0; i < n; ++i) out[first + i] = decode(bytes + i * width, flag_size_, false) != 0.0;
  });
  if (done == count) return true;
  say(rules_.cell_status, 0.0);
  return false;
}

// `got` grows chunk by chunk, so after a false return it tells how many leading values of `out`
// were read; those beyond it are untouched.
bool GmsCardFile::read_values(double* out, int64_t count, int64_t* got) {
  if (got) *got = 0;
  if (count <= 0) return true;
  const int width = real_bytes();
  if (width == 0) {
    double unused;
    number(real_size_, true, unused);  // says the size is not supported
    say(rules_.data_value, last_value_);
    return false;
  }
  const int64_t done = read_chunks(count, width, [&](int64_t first, const unsigned char* bytes, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[first + i] = decode(bytes + i * width, real_size_, true);
    // The place is noted when the tally goes from empty to not empty, so the message names the
    // step of the first odd value.
    const bool had = values_odd_.any();
    values_odd_.zero(std::span<double>(out + first, static_cast<std::size_t>(n)),
                     static_cast<uint64_t>(step_values_ + first));
    if (!had && values_odd_.any())
      values_odd_where_ = "time step " + std::to_string(set_steps_) +
                          (set_name_.empty() ? std::string() : " of data set \"" + shown_word(set_name_) + "\"") +
                          " in [" + path_ + "]";
    if (got) *got = first + n;
    last_value_ = out[first + n - 1];
  });
  step_values_ += done;
  if (done == count) return true;
  say(rules_.data_value, last_value_);
  return false;
}

// Skips the framing words that follow a step's values; next() has already skipped those after its
// time. step_ is cleared first, so a second call skips nothing.
bool GmsCardFile::end_step() {
  const CardSpec* step = step_;
  step_ = nullptr;
  return !framed_ || step == nullptr || skip_words(step->framing_words, step->framing_message);
}

// ---- the system's card readers ----

namespace {

// Three-byte numbers are missing here; kSmallFlags admits them, for flags alone.
constexpr unsigned kAnyNumber = size_bit(1) | size_bit(2) | size_bit(4) | size_bit(6) | size_bit(8);
constexpr unsigned kSmallFlags = size_bit(1) | size_bit(2) | size_bit(3) | size_bit(4);

#define GMS_TOP "GMStoOXU : read_binary - "
#define GMS_BODY "GMStoOXU : data_parse - "

// The columns are card number, payload kind, payload bytes (for Bytes cards), the message of a
// short read, and the framing words with their message, which count just when framed_ is set.
const CardSpec kDatasetTop[] = {
    {100, CardData::Int, 0, {GMS_TOP "Invalid Type in %s\n", Arg::Label}, 0, nullptr},
    {110, CardData::RealSize, 0, {GMS_TOP "Invalid Floating Type size in %s\n", Arg::Label}, 0, nullptr},
    {120, CardData::FlagSize, 0, {GMS_TOP "Invalid status flag size in %s\n", Arg::Label}, 2,
     GMS_TOP "Missing block bytes for block 120 \n"},
    {130, CardData::None, 0, {}, 2, GMS_TOP "Missing block bytes for block 130\n"},
    {140, CardData::None, 0, {}, 2, GMS_TOP "Missing block bytes for block 140\n"},
};

const CardSpec kDatasetBody[] = {
    {150, CardData::Int, 0, {GMS_BODY "Invalid Vector Type ID\n"}, 2, GMS_TOP "Missing block bytes for block 150\n"},
    {160, CardData::Int, 0, {GMS_BODY "Invalid Object ID\n"}, 2, GMS_TOP "Missing block bytes for block 160\n"},
    {170, CardData::Int, 0, {GMS_BODY "Invalid Number of data values\n"}, 2, GMS_TOP "Missing block bytes for block 170\n"},
    {180, CardData::Int, 0, {GMS_BODY "Invalid Number of cells\n"}, 2, GMS_TOP "Missing block bytes for block 180\n"},
    {190, CardData::Bytes, 40, {GMS_BODY "Invalid Object name\n"}, 2, GMS_TOP "Missing block bytes for block 190\n"},
    {195, CardData::Bytes, 40, {GMS_BODY "Invalid Reference Time\n"}, 2, GMS_TOP "Missing block bytes for block 195\n"},
    {197, CardData::Bytes, 36, {GMS_BODY "Invalid Reference Time\n"}, 2, GMS_TOP "Missing block bytes for block 195\n"},
    {200, CardData::Step, 0, {}, 2, GMS_TOP "Missing block bytes for block 200\n"},
    {210, CardData::None, 0, {}, 1, GMS_TOP "Missing block bytes for block 200\n"},
    {220, CardData::Real, 0, {GMS_BODY "Invalid ACTTS Value %f\n", Arg::Value}, 2, GMS_TOP "Missing block bytes for block 220\n"},
    {230, CardData::Real, 0, {GMS_BODY "Invalid MAPTS Value %f\n", Arg::Value}, 2, GMS_TOP "Missing block bytes for block 230\n"},
};

#undef GMS_TOP
#undef GMS_BODY

// The two concentration readers share their cards but the first three, whose messages differ.
const CardSpec kMt3dHeader[] = {
    {100, CardData::Int, 0, {"MT3D : Write_File - Invalid Type in %s\n", Arg::Label}, 0, nullptr},
    {110, CardData::RealSize, 0, {"MT3D : Write_File - Invalid Floating Type size in %s\n", Arg::Label}, 0, nullptr},
    {120, CardData::FlagSize, 0, {"MT3D : Write_File - Invalid status flag size in %s\n", Arg::Label}, 0, nullptr},
};

const CardSpec kConcentrationHeader[] = {
    {100, CardData::Int, 0, {"MT3D : Write_File - Invalid Type\n"}, 0, nullptr},
    {110, CardData::RealSize, 0, {"MT3D : Write_File - Invalid Floating Type\n"}, 0, nullptr},
    {120, CardData::FlagSize, 0, {"MT3D : Write_File - Invalid status flag size"}, 0, nullptr},
};

// Shared by mt3d_cards() and concentration_cards(). Card 195 takes 4 bytes here but 40 in
// kDatasetBody, so the two bodies cannot stand in for each other; cards 140, 150 and 197 are
// unknown to this one.
const CardSpec kConcentrationBody[] = {
    {130, CardData::None, 0, {}, 0, nullptr},
    {160, CardData::Int, 0, {"MT3D : Write - FileInvalid Object ID\n"}, 0, nullptr},
    {170, CardData::Int, 0, {"MT3D : Write File - Invalid Number of data values\n"}, 0, nullptr},
    {180, CardData::Int, 0, {"MT3D : Write File - FileInvalid Number of cells\n"}, 0, nullptr},
    {190, CardData::Bytes, 40, {"MT3D : Write File - FileInvalid Object name\n"}, 0, nullptr},
    {195, CardData::Bytes, 4, {"MT3D : Write File - Invalid Reference Time\n"}, 0, nullptr},
    {200, CardData::Step, 0, {}, 0, nullptr},
    {210, CardData::None, 0, {}, 0, nullptr},
    {220, CardData::Real, 0, {"MT3D : Write File - Invalid ACTTS Value %f\n", Arg::Value}, 0, nullptr},
    {230, CardData::Real, 0, {"MT3D : Write File - Invalid MAPTS Value %f\n", Arg::Value}, 0, nullptr},
};

}  // namespace

// There is no sizes_missing text, so next() lets real and step cards through before any size card
// and leaves the check to number().
const CardRules& dataset_rules() {
  static const CardRules rules{&Reporter::hooks(),
                               kAnyNumber,
                               kAnyNumber,
                               "read_double_value : size %d not supported\n",
                               nullptr,
                               {"GMStoOXU : data_parse - Invalid Reference Time\n"},
                               {"GMStoOXU : data_parse - Invalid Time Size Time\n"},
                               {"GMStoOXU : data_parse - Invalid Cell Status\n"},
                               {"GMStoOXU : data_parse - Invalid Data Value\n"}};
  return rules;
}

const CardTable& dataset_top_cards() {
  static const CardTable table{kDatasetTop, "GMStoOXU : read_binary - Invalid Card [%d] found in %s\n"};
  return table;
}

// With no text for unknown cards, next() returns Unknown silently and the caller decides what that
// means.
const CardTable& dataset_body_cards() {
  static const CardTable table{kDatasetBody, nullptr};
  return table;
}

namespace {

// The concentration readers take reals of 4 or 8 bytes and flags of the given sizes, and differ
// in their channel and in how they name the file.
CardRules concentration_rules_with(const Reporter& reporter, unsigned flags, const char* unsupported,
                                   const char* missing) {
  return {&reporter,
          size_bit(4) | size_bit(8),
          flags,
          unsupported,
          missing,
          {"MT3D : Write File - Invalid Reference Time\n"},
          {"MT3D : Write File - Invalid Time Size Time\n"},
          {"MT3D : Write File - Invalid Cell Status\n"},
          {"MT3D - Write FileInvalid Data Value %f\n", Arg::Value}};
}

}  // namespace

const CardRules& mt3d_rules() {
  static const CardRules rules = [] {
    CardRules r = concentration_rules_with(Reporter::hooks(), kSmallFlags,
                                           "MT3D : Write File - Unsupported value size %d in %s\n",
                                           "MT3D : Write File - Values before their sizes in %s\n");
    // Most of these messages carry no file name, so say() adds the label to them.
    r.name_file = true;
    r.data_value = {"MT3D : Write File - Invalid Data Value %f\n", Arg::Value};
    return r;
  }();
  return rules;
}

const CardTable& mt3d_cards() {
  static const CardTable table{kMt3dHeader, "MT3D : Write File - Invalid Card [%d] found in %s: reading stopped\n",
                               kConcentrationBody};
  return table;
}

// Reports on the console channel, unlike the other two rule sets, and admits flags of 1, 2 or 4
// bytes, without the 3 that mt3d_rules() takes.
const CardRules& concentration_rules() {
  static const CardRules rules =
      concentration_rules_with(Reporter::console(), size_bit(1) | size_bit(2) | size_bit(4),
                               "MT3D : Write File - Unsupported value size %d\n",
                               "MT3D : Write File - Values before their sizes\n");
  return rules;
}

const CardTable& concentration_cards() {
  static const CardTable table{kConcentrationHeader, "MT3D : Write File - Invalid Card [%d] found\n", kConcentrationBody};
  return table;
}

}  // namespace oxu::cards
