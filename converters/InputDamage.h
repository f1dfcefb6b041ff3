// InputDamage: what a text reader met in one input file that is not as it should be (a word
// that is no number, rows fewer or more than their count, a block cut short). The reader goes
// on with the value the word's number prefix gives (0 when it has none); each kind of damage is
// told once through the error hook, by its first case in full and how many more cases followed,
// so a damaged file cannot flood the host with messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class SkFileReader;

namespace oxu {

class Reporter;

class InputDamage {
 public:
  // `file` is the input's name as the caller spelled it; messages name it as "[file]". They go
  // to the error hook, or where `report` sends errors.
  explicit InputDamage(std::string file);
  InputDamage(std::string file, const Reporter& report);
  // Tells what is still untold.
  ~InputDamage();
  InputDamage(const InputDamage&) = delete;
  InputDamage& operator=(const InputDamage&) = delete;

  const std::string& file() const { return file_; }
  // "[file]", as the messages name the file.
  std::string named() const { return "[" + file_ + "]"; }

  // A case of damage of the given kind. The first case of a kind keeps `message` (the whole
  // line to tell, naming the file); later cases of the kind are only counted.
  void add(std::string_view kind, std::string message);
  // A word that should be a number and is not: "value '<word>' at line <n> of [file] read as 0".
  void not_a_number(std::string_view word, int line);
  // A word that is a number followed by other text ("2abc"): "value '<word>' at line <n> of
  // [file] read as <number>". Told as the same kind as not_a_number.
  void not_a_number(std::string_view word, int line, double readAs);

  // Hands each kind's first message to the error hook, in the order the kinds were first met,
  // with " (and <k> more like it)" when it repeated; then forgets them.
  void tell();

  // Forgets what is still untold: the file is read again by a reader that tells its own damage.
  void forget() { kinds_.clear(); }

  // True once any damage was added (told or not).
  bool any() const { return any_; }

 private:
  struct Kind {
    std::string kind, message;
    long long more = 0;
  };
  std::string file_;
  const Reporter* report_ = nullptr;
  std::vector<Kind> kinds_;
  bool any_ = false;
};

// A number as the messages show what a word was read as ("%g": "400", "0.5", "1e-04").
std::string shown_number(double number);

// True when the text starts with a finite number as the readers take it ("12", "-1.5e3",
// "2.5abc"); false for a word that holds none ("two", "", "-", "nan", "inf").
bool starts_with_number(const char* text);

// True when the whole word is a number as read_number reads it ("12", "1D+03"; not "2abc").
bool is_number(const char* word);

// Word i of the reader's current line as a number (read_number_word of foundation/CNumber.h):
// its number prefix, a D exponent read as E ("1D+03" is 1000), an int truncated toward zero.
// False when the line has no word i. A word that holds no finite number ("two", "nan", "inf")
// reads as 0, and one with text after its number ("2abc") as that number; both are added to
// `damage` with the reader's line number. An int is clamped to the int range (a count read
// through builders::read_count is told when it lies beyond).
bool read_number(SkFileReader& in, int i, double& value, InputDamage& damage);
bool read_number(SkFileReader& in, int i, int& value, InputDamage& damage);

}  // namespace oxu
