// InputDamage: what a text reader met in one input file that is not as it should be (a word
// that is no number, rows fewer or more than their count, a block cut short). The reader goes
// on with the values it has always taken (a word that is no number reads as 0, say); each kind
// of damage is told once through the error hook, by its first case in full and how many more
// cases followed, so a damaged file cannot flood the host with messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class SkFileReader;

namespace oxu {

class InputDamage {
 public:
  // `file` is the input's name as the caller spelled it; messages name it as "[file]".
  explicit InputDamage(std::string file);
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

  // Hands each kind's first message to the error hook, in the order the kinds were first met,
  // with " (and <k> more like it)" when it repeated; then forgets them.
  void tell();

  // True once any damage was added (told or not).
  bool any() const { return any_; }

 private:
  struct Kind {
    std::string kind, message;
    long long more = 0;
  };
  std::string file_;
  std::vector<Kind> kinds_;
  bool any_ = false;
};

// True when the text starts with a number as the readers take it ("12", "-1.5e3", "2.5abc");
// false for a word that holds no number at all ("two", "", "-").
bool starts_with_number(const char* text);

// Word i of the reader's current line as a number, read as WordToDouble (WordToInt) reads it.
// False when the line has no word i. A word that holds no number reads as 0 and is added to
// `damage` with the reader's line number.
bool read_number(SkFileReader& in, int i, double& value, InputDamage& damage);
bool read_number(SkFileReader& in, int i, int& value, InputDamage& damage);

}  // namespace oxu
