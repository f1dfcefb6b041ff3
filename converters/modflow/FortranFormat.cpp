// Fortran input formats of array control records, and values read by field under them.
#include "converters/modflow/FortranFormat.h"

#include <cctype>
#include <cmath>
#include <string>

#include "converters/modflow/RecordWords.h"
#include "foundation/CNumber.h"

namespace oxu {

namespace {

// Limits that no format of a model file comes near: a format beyond them is refused rather than
// expanded without end.
constexpr int kMostSteps = 65536;
constexpr int kMostWidth = 4096;
constexpr int kMostCount = 100000000;
// Groups nest no deeper than this (compilers take far fewer); a deeper format is refused.
constexpr int kMostDepth = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The format's items, upper case, without blanks, between its outer parentheses: read in one
// pass with a stack of the groups open, so that no nesting runs the reader out of its stack.
class Parser {
 public:
  explicit Parser(std::string text) : s_(std::move(text)) {}

  std::string why;

  struct Step {
    int op, repeat, width, decimals;
  };

  // The items into `out`; `last_group` gets where the expansion of the last group of the top
  // level begins (0 without one).
  bool parse(std::vector<Step>& out, std::size_t& last_group) {
    struct Open {
      std::size_t start;  // its first step in `out`
      int repeat;
    };
    std::vector<Open> open;
    last_group = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ',') {
        ++i_;
        continue;
      }
      if (c == ':') {
        ++i_;
        out.push_back({kColon, 1, 0, 0});
        continue;
      }
      if (c == ')') {
        if (open.empty()) return fail("a ')' without its '('");
        ++i_;
        const Open group = open.back();
        open.pop_back();
        const std::size_t size = out.size() - group.start;
        if (static_cast<long long>(size) * group.repeat + static_cast<long long>(group.start) > kMostSteps)
          return fail("too many items");
        const std::vector<Step> body(out.begin() + static_cast<std::ptrdiff_t>(group.start), out.end());
        for (int k = 1; k < group.repeat; ++k) out.insert(out.end(), body.begin(), body.end());
        if (open.empty()) last_group = group.start;
        continue;
      }
      bool negative = false;
      if (c == '-' || c == '+') {
        negative = c == '-';
        ++i_;
      }
      const int n = number();
      if (n == -2) return fail("a count too large");
      if (i_ >= s_.size()) return fail("ends after a number");
      const char d = s_[i_++];
      if (d == 'P') {
        if (n < 0) return fail("'P' without its scale factor");
        out.push_back({kScale, 1, negative ? -n : n, 0});
        continue;
      }
      if (negative || n == 0) return fail("a repeat count of 0 or below");
      const int repeat = n < 0 ? 1 : n;
      switch (d) {
        case '(':
          if (open.size() >= static_cast<std::size_t>(kMostDepth))
            return fail("groups nested deeper than " + std::to_string(kMostDepth));
          open.push_back({out.size(), repeat});
          break;
        case '/': out.push_back({kRecord, repeat, 0, 0}); break;
        case 'X': out.push_back({kSkip, 1, repeat, 0}); break;
        case 'T': {
          if (n >= 0) return fail("a repeat count before 'T'");
          int op = kTab;
          if (i_ < s_.size() && (s_[i_] == 'L' || s_[i_] == 'R')) op = s_[i_++] == 'L' ? kBack : kSkip;
          const int m = number();
          if (m < 1 || m > kMostWidth) return fail("'T' without its column");
          out.push_back({op, 1, m, 0});
          break;
        }
        case 'B':
          if (n >= 0 || i_ >= s_.size() || (s_[i_] != 'N' && s_[i_] != 'Z')) return fail("'B' not 'BN' or 'BZ'");
          out.push_back({kBlanks, 1, 0, s_[i_++] == 'Z' ? 1 : 0});
          break;
        case 'S':
          if (n >= 0) return fail("a repeat count before 'S'");
          if (i_ < s_.size() && (s_[i_] == 'P' || s_[i_] == 'S')) ++i_;
          break;
        case 'I':
        case 'F':
        case 'D':
        case 'E':
        case 'G': {
          if (d == 'E' && i_ < s_.size() && (s_[i_] == 'S' || s_[i_] == 'N')) ++i_;
          const int w = number();
          if (w < 1 || w > kMostWidth) return fail(std::string("'") + d + "' without its width");
          int decimals = 0;
          if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            decimals = number();
            if (decimals < 0 || decimals > kMostWidth) return fail("a '.' without its digits");
          }
          if (d != 'I' && d != 'F' && i_ < s_.size() && s_[i_] == 'E') {
            ++i_;
            if (number() < 0) return fail("an exponent width missing");
          }
          out.push_back({d == 'I' ? kInteger : kReal, repeat, w, d == 'I' ? 0 : decimals});
          break;
        }
        default:
          if (std::isprint(static_cast<unsigned char>(d)) == 0) return fail("a character no format holds");
          return fail(std::string("'") + d + "' is no field of numbers");
      }
      if (out.size() > static_cast<std::size_t>(kMostSteps)) return fail("too many items");
    }
    if (!open.empty()) return fail("a '(' without its ')'");
    return true;
  }

  enum { kInteger, kReal, kSkip, kBack, kTab, kRecord, kScale, kBlanks, kColon };

 private:
  // The digits at the position: their value, -1 when there are none, -2 when too large.
  int number() {
    if (i_ >= s_.size() || !is_digit(s_[i_])) return -1;
    long long v = 0;
    while (i_ < s_.size() && is_digit(s_[i_])) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > kMostCount) return -2;
    }
    return static_cast<int>(v);
  }
  bool fail(std::string reason) {
    why = std::move(reason);
    return false;
  }

  std::string s_;
  std::size_t i_ = 0;
};

}  // namespace

FortranFormat::Kind FortranFormat::parse(std::string_view text, std::string& why) {
  steps_.clear();
  revert_ = 0;
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return Kind::kWords;
  text.remove_prefix(begin);
  // "*" (list-directed) and a text that is no format (a label in the format's columns).
  if (text.front() != '(') return Kind::kWords;
  // The format is the text up to its closing parenthesis.
  int depth = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    if (text[end] == '(') ++depth;
    if (text[end] == ')' && --depth == 0) break;
  }
  if (end == text.size()) {
    text_ = std::string(text);
    why = "has no closing parenthesis";
    return Kind::kBad;
  }
  text_ = std::string(text.substr(0, end + 1));
  std::string items;
  for (std::size_t i = 1; i < end; ++i) {
    const char c = text[i];
    if (c != ' ' && c != '\t') items += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (items == "FREE") return Kind::kWords;
  if (items == "BINARY") return Kind::kBinary;
  Parser parser(items);
  std::vector<Parser::Step> steps;
  std::size_t last_group = 0;
  if (!parser.parse(steps, last_group)) {
    why = parser.why;
    return Kind::kBad;
  }
  revert_ = last_group;
  auto holds_field = [&](std::size_t from) {
    for (std::size_t k = from; k < steps.size(); ++k)
      if (steps[k].op == Parser::kInteger || steps[k].op == Parser::kReal) return true;
    return false;
  };
  if (!holds_field(0) || !holds_field(revert_)) {
    why = "holds no field of numbers";
    return Kind::kBad;
  }
  for (const Parser::Step& s : steps) steps_.push_back(Step{static_cast<Op>(s.op), s.repeat, s.width, s.decimals});
  return Kind::kFields;
}

bool ReadFortranField(std::string_view field, bool integer, int decimals, int scale, bool blanks_zero, double& value) {
  // The field's characters that count: blanks dropped (or zeros once the field has begun).
  char text[kMostWidth + 2];
  std::size_t n = 0;
  for (const char c : field) {
    if (c == ' ' || c == '\t') {
      if (blanks_zero && n > 0) text[n++] = '0';
      continue;
    }
    text[n++] = c;
  }
  value = 0.0;
  if (n == 0) return true;
  std::size_t i = 0;
  std::string number;
  if (text[i] == '+' || text[i] == '-') number += text[i++];
  std::string digits;
  int point = -1;  // digits before the point, -1 without one
  for (; i < n && (is_digit(text[i]) || (text[i] == '.' && point < 0 && !integer)); ++i) {
    if (text[i] == '.') point = static_cast<int>(digits.size());
    else digits += text[i];
  }
  if (digits.empty()) return false;
  long exponent = 0;
  bool exponent_given = false;
  if (i < n) {
    if (integer) return false;
    const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (e == 'E' || e == 'D' || e == 'Q') ++i;
    else if (e != '+' && e != '-') return false;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == n) return false;
    for (; i < n && is_digit(text[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    if (i < n) return false;
    if (negative) exponent = -exponent;
    exponent_given = true;
  }
  // The digits as one whole number, the point and the scale factor in the exponent.
  if (!integer) {
    exponent -= point < 0 ? decimals : static_cast<long>(digits.size()) - point;
    if (!exponent_given) exponent -= scale;
  }
  number += digits;
  if (exponent != 0) number += "e" + std::to_string(exponent);
  char* end = nullptr;
  const double v = strtod_c(number.c_str(), &end);
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

FortranFormat::Read FortranFormat::read(FILE* file, double* out, int count, double multiplier, int& done,
                                        const std::function<void(const BadField&)>& bad) const {
  return read([file](std::string& line, bool& cut) { return ReadRecord(file, line, &cut); }, out, count, multiplier,
              done, bad);
}

FortranFormat::Read FortranFormat::read(const RecordSource& records, double* out, int count, double multiplier,
                                        int& done, const std::function<void(const BadField&)>& bad) const {
  done = 0;
  std::string line;
  long record = 0;
  bool cut = false;
  // The next record of the file: false at its end.
  auto next_record = [&]() {
    ++record;
    return records(line, cut);
  };
  auto finish = [&] { return cut ? Read::kLineCut : Read::kDone; };
  if (count <= 0) return Read::kDone;
  if (!next_record()) return Read::kEnd;
  std::size_t pos = 0;
  int scale = 0;
  bool blanks_zero = false;
  // As a Fortran READ: once the list is read, the format goes on to its next field of data, a
  // ':' or its end and stops there (a '/' before them still ends its record).
  for (std::size_t s = 0;; ++s) {
    if (s == steps_.size()) {
      if (done == count) return finish();
      // Out of fields with values still to read: a new record, the format again from its last
      // group.
      if (!next_record()) return Read::kEnd;
      pos = 0;
      s = revert_;
    }
    const Step& step = steps_[s];
    switch (step.op) {
      case Op::kInteger:
      case Op::kReal:
        for (int k = 0; k < step.repeat; ++k) {
          if (done == count) return finish();
          const std::string_view field = pos < line.size() ? std::string_view(line).substr(pos, step.width) : "";
          double v = 0.0;
          if (!ReadFortranField(field, step.op == Op::kInteger, step.decimals, scale, blanks_zero, v)) {
            if (bad) bad(BadField{done, record, static_cast<int>(pos + 1), std::string(field)});
            v = 0.0;
          }
          out[done++] = v * multiplier;
          pos += static_cast<std::size_t>(step.width);
        }
        break;
      case Op::kColon:
        if (done == count) return finish();
        break;
      case Op::kSkip: pos += static_cast<std::size_t>(step.width); break;
      case Op::kBack:
        pos = pos > static_cast<std::size_t>(step.width) ? pos - static_cast<std::size_t>(step.width) : 0;
        break;
      case Op::kTab: pos = static_cast<std::size_t>(step.width - 1); break;
      case Op::kRecord:
        for (int k = 0; k < step.repeat; ++k) {
          if (!next_record()) return done == count ? finish() : Read::kEnd;
          pos = 0;
        }
        break;
      case Op::kScale: scale = step.width; break;
      case Op::kBlanks: blanks_zero = step.decimals != 0; break;
    }
  }
}

bool ReadRecord(FILE* file, std::string& line, bool* cut) {
  line.clear();
  bool any = false;
  for (int c; file != nullptr && (c = std::getc(file)) != EOF;) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      break;
    }
    if (line.size() < static_cast<std::size_t>(kMaxLineLength)) {
      line += static_cast<char>(c);
    } else if (cut != nullptr) {
      *cut = true;
    }
  }
  return any;
}

}  // namespace oxu
