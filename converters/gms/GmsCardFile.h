// GMS binary card files: the binary data-set files of GMS projects and the concentration files
// that follow their layout. After a version word, a file is a sequence of cards, each a
// little-endian 32-bit card number followed by its payload: header cards (object type, the
// sizes of reals and status flags, counts, names), time-step cards (a status flag, a time,
// optional cell statuses and the values) and end cards. Data-set files may wrap their records
// in byte counts ("framed" files), which the reader skips unchecked.
//
// The readers of these files differ in the cards they know, their payload widths, their
// messages and channel, and which value and flag sizes they accept; a CardTable and CardRules
// describe one reader, and GmsCardFile reads any of them. Every read is checked against the
// bytes left in the file, so a caller can bound its counts before it allocates.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "converters/NonFiniteValues.h"
#include "converters/modflow/BinaryRecords.h"
#include "converters/Reporter.h"

namespace oxu::cards {

// What a message's one argument is: none, the file's label (path or name), or the last value
// read for the card (a double).
enum class Arg { None, Label, Value };

struct Message {
  const char* text = nullptr;  // null: nothing is said
  Arg arg = Arg::None;
};

enum class CardData {
  None,      // no payload
  Int,       // a 32-bit integer
  Bytes,     // `bytes` bytes; the text up to the first zero byte is kept
  Real,      // one real of the file's real size
  RealSize,  // a 32-bit integer: the size of every real that follows
  FlagSize,  // a 32-bit integer: the size of every status flag that follows
  Step,      // a time step: status flag and time here; statuses and values through the file
};

struct CardSpec {
  int32_t id;
  CardData data;
  int bytes;                    // CardData::Bytes only
  Message short_read;           // the payload is cut short
  int framing_words;            // 32-bit words skipped after the payload in a framed file
                                // (a step: after its time, and again after its values)
  const char* framing_message;  // a framing word is missing
};

struct CardTable {
  std::span<const CardSpec> cards;
  // Said of a card number the table lacks, with the number ("%d") and the label ("%s"); null:
  // such a card is passed over in silence. Either way nothing after the number is read.
  const char* unknown;
  // Further cards, looked up after `cards` (shared by tables that differ in a few cards).
  std::span<const CardSpec> more = {};
};

// Size codes: 1 an unsigned byte, 2 a signed 16-bit integer, 3 an unsigned 24-bit integer,
// 4 a 32-bit float (a real) or a signed 32-bit integer (a flag), 6 a 32-bit float, 8 a 64-bit
// float. A bit n of a mask admits size n.
constexpr unsigned size_bit(int size) { return 1u << size; }

struct CardRules {
  const Reporter* reporter;
  unsigned real_sizes;
  unsigned flag_sizes;
  // A value or flag of a size the masks lack, with the size ("%d") and the label ("%s").
  const char* unsupported_size;
  // When set, a Real or Step card before both size cards is refused with this message (label
  // as "%s"); when null, the sizes start at 0, which no mask admits.
  const char* sizes_missing;
  Message step_flag;    // the status flag of a step is cut short
  Message step_time;    // its time is cut short
  Message cell_status;  // its cell statuses are cut short
  Message data_value;   // its values are cut short (Value: the last value read)
  // When set, a message that does not name the file (its argument is not the label) is said
  // with " in <label>" before its line end.
  bool name_file = false;
};

struct Card {
  int32_t id = 0;
  const CardSpec* spec = nullptr;
  int32_t number = 0;     // Int, RealSize, FlagSize
  double value = 0.0;     // Real; the time of a Step
  std::string text;       // Bytes
  bool statuses = false;  // Step: cell statuses follow
};

enum class Next {
  Card,     // a card of the table, payload read
  Unknown,  // a card number the table lacks (said, when the table says so)
  End,      // no further card number: the end of the file
  Failed,   // a payload or framing word cut short (said)
};

class GmsCardFile {
 public:
  explicit GmsCardFile(const CardRules& rules) : rules_(rules) {}
  ~GmsCardFile() { close(); }
  GmsCardFile(const GmsCardFile&) = delete;
  GmsCardFile& operator=(const GmsCardFile&) = delete;

  // Opens the file for binary reading; the label names it in messages (values and step times
  // that are no numbers are told naming the path). No message on failure.
  bool open(const char* path, std::string label);
  // Reads an open stream from its current position; the stream stays the caller's (close()
  // leaves it open).
  bool attach(FILE* fp, std::string label);
  // Tells what is still untold of values and step times that are no numbers.
  void close();
  bool is_open() const { return fp_ != nullptr; }
  const std::string& label() const { return label_; }

  // A plain little-endian 32-bit word (version words), without a message.
  bool read_word(int32_t& value);
  void set_framed(bool framed) { framed_ = framed; }
  bool framed() const { return framed_; }

  // The next card of the table.
  Next next(const CardTable& table, Card& card);
  // The card number that follows, read without moving on; false at the end of the file.
  bool peek_card(int32_t& id);

  // The cell statuses of the step just read: count flags, each 1 when not 0, into out (null:
  // skipped).
  bool read_statuses(int64_t count, unsigned char* out);
  // count reals of the step just read; `got` (when given) receives how many were read. Values
  // that are no numbers are read as 0 and told once for the data set (when its end card is read
  // or the file is closed), unless the caller takes them first (take_nonfinite).
  bool read_values(double* out, int64_t count, int64_t* got = nullptr);
  // The values read as 0 since the last take or tell, for a caller that tells them in words of
  // its own; they are then not told again.
  NonFiniteValues take_nonfinite();
  // The framing words after the step's values.
  bool end_step();

  int real_size() const { return real_size_; }
  int flag_size() const { return flag_size_; }
  void set_sizes(int real, int flag);
  // Bytes of the file after the current position.
  int64_t bytes_left() const { return reader_ ? reader_->left() : 0; }
  // Bytes a real and a flag take (0 for an unsupported size).
  int real_bytes() const;
  int flag_bytes() const;
  // True when count items of the given width can still follow (overflow-safe).
  bool can_hold(int64_t count, int64_t width) const { return reader_ && reader_->can_hold(count, width); }

 private:
  void say(const Message& message, double value) const;
  bool number(int size, bool real, double& value);
  bool skip_words(int words, const char* message);
  // Reads up to `count` elements of `width` bytes, as many as the record still holds, a chunk at
  // a time: `take` gets the index of a chunk's first element, its bytes and its element count.
  // The elements read.
  int64_t read_chunks(int64_t count, int width,
                      const std::function<void(int64_t first, const unsigned char* bytes, int64_t n)>& take);

  // Tells the values of the data set read as 0 (see read_values) and starts a new data set.
  void tell_nonfinite();

  const CardRules& rules_;
  FILE* fp_ = nullptr;
  bool owned_ = false;
  std::unique_ptr<bin::RecordReader> reader_;
  std::string label_;
  bool framed_ = false;
  int real_size_ = 0;
  int flag_size_ = 0;
  bool real_set_ = false;
  bool flag_set_ = false;
  const CardSpec* step_ = nullptr;  // the step card being read
  std::vector<std::pair<int32_t, double>> last_real_;  // last value read of each Real card
  double last_value_ = 0.0;                             // last data value read
  // Values and step times that are no numbers, read as 0.
  std::string path_;              // the file as those messages name it
  std::string set_name_;          // the name card of the data set being read
  int set_steps_ = 0;             // step cards of the data set being read
  int64_t step_values_ = 0;       // values of the current step read so far
  NonFiniteValues values_odd_;    // values of the data set being read
  std::string values_odd_where_;  // the step of the first of them
  int64_t file_steps_ = 0;        // step cards of the file
  NonFiniteValues times_odd_;     // step times of the file
};

// The card of the table with this number, or null.
const CardSpec* find_card(const CardTable& table, int32_t id);

// The card readers of the system's formats.
// GMS binary data-set files of a text project: the top level and the body of a data set.
const CardRules& dataset_rules();
const CardTable& dataset_top_cards();
const CardTable& dataset_body_cards();
// MT3D concentration files of a project converted by the project library (hooks).
const CardRules& mt3d_rules();
const CardTable& mt3d_cards();
// Concentration data sets of an HDF5 project read by the model converter classes (console).
const CardRules& concentration_rules();
const CardTable& concentration_cards();

}  // namespace oxu::cards
