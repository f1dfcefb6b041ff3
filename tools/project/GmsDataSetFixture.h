// Fixture generator of GMS data-set files for tests, the fuzz target's seeds and benchmarks:
// binary files, plain or framed (each record wrapped in its byte count), with reals of 4 or 8
// bytes and status flags of 1, 2 or 4 bytes, and ASCII texts of the same data sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gmsfix {

struct Step {
  double time = 0.0;
  std::vector<int> statuses;   // empty: the step stores none
  std::vector<double> values;  // value count x component count, value by value
};

struct DataSet {
  int components = 1;  // 1 scalar (BEGSCL, card 130), 3 vector (BEGVEC, card 140)
  int object_id = 0;
  int vector_type = 0;
  int values = 0;  // ND
  int cells = 0;   // NC
  std::string name;
  bool actts = false;
  std::vector<Step> steps;
};

struct BinaryForm {
  bool framed = false;
  int real_size = 4;
  int flag_size = 1;
};

// Little-endian words, reals and flags gathered into records; in a framed file each record is
// written between two copies of its byte count.
class CardWriter {
 public:
  explicit CardWriter(BinaryForm form) : form_(form) {}
  CardWriter& i32(int32_t v) { return raw(&v, 4); }
  CardWriter& real(double v);
  CardWriter& flag(int v);
  CardWriter& text(const std::string& s, std::size_t width);
  CardWriter& end();  // ends the record
  std::string str();

 private:
  CardWriter& raw(const void* p, std::size_t n);
  BinaryForm form_;
  std::string out_;
  std::string record_;
};

// A whole binary file: the version record with cards 100, 110 and 120, then each data set with
// cards 130 or 140, 150, 160, 170, 180, 190, 220 when `actts`, one 200 per step, and 210.
std::string BinaryFile(const std::vector<DataSet>& sets, int objectType, BinaryForm form);
// The same data sets as an ASCII file (object type word from the code, "grid3d" for 7).
std::string AsciiFile(const std::vector<DataSet>& sets, int objectType);

// Two small data sets: "Head", scalar, object id 2, three values and two cells, with ACTTS
// and two steps (0.0 with statuses 1 0 and values 0.1 2.5 -3; 10.0 without statuses, values
// 4 5 6); "Velocity", vector, object id 5, two values and one cell, one step at 1.0 without
// statuses (values 1 to 6).
DataSet SampleScalar();
DataSet SampleVector();

// Small files of every form, for seed corpora.
std::vector<std::string> Corpus();

}  // namespace gmsfix
