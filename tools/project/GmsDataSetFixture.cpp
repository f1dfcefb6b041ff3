/*
 * Builds GMS data-set files in memory, as binary cards or as ASCII text, from the same DataSet
 * values. BinaryFile chains calls on a CardWriter: each put adds bytes to the open record, and
 * end() moves that record to the output, with its byte counts when framed. Forgetting end() would
 * merge two records, which shows only in the framed form. Corpus runs the two sample data sets
 * through both writers.
 */
#include "tools/project/GmsDataSetFixture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace gmsfix {

// Copies the value's bytes as they lie in memory, which is why the build demands a little-endian
// machine. They land in the open record, not yet in the output.
CardWriter& CardWriter::raw(const void* p, std::size_t n) {
  static_assert(std::endian::native == std::endian::little, "fixtures are written on little-endian machines");
  record_.append(static_cast<const char*>(p), n);
  return *this;
}

CardWriter& CardWriter::real(double v) {
  if (form_.real_size == 8) return raw(&v, 8);
  const float f = static_cast<float>(v);
  return raw(&f, 4);
}

// A flag size other than 1 or 2 falls through to four bytes.
CardWriter& CardWriter::flag(int v) {
  if (form_.flag_size == 1) {
    const uint8_t b = static_cast<uint8_t>(v);
    return raw(&b, 1);
  }
  if (form_.flag_size == 2) {
    const int16_t s = static_cast<int16_t>(v);
    return raw(&s, 2);
  }
  return i32(v);
}

// Short text is padded with zero bytes and long text is cut; a text that fills the width has no
// terminator. "Head" in 40 bytes is followed by 36 zeros.
CardWriter& CardWriter::text(const std::string& s, std::size_t width) {
  std::string field(width, '\0');
  std::memcpy(field.data(), s.data(), std::min(s.size(), width));
  return raw(field.data(), width);
}

// The count covers the payload only: a lone card of 4 bytes takes 12 in a framed file.
CardWriter& CardWriter::end() {
  const int32_t n = static_cast<int32_t>(record_.size());
  if (form_.framed) out_.append(reinterpret_cast<const char*>(&n), 4);
  out_ += record_;
  if (form_.framed) out_.append(reinterpret_cast<const char*>(&n), 4);
  record_.clear();
  return *this;
}

std::string CardWriter::str() {
  if (!record_.empty()) end();
  return out_;
}

std::string BinaryFile(const std::vector<DataSet>& sets, int objectType, BinaryForm form) {
  CardWriter w(form);
  w.i32(3000).i32(100).i32(objectType).i32(110).i32(form.real_size).i32(120).i32(form.flag_size).end();
  for (const DataSet& d : sets) {
    w.i32(d.components == 3 ? 140 : 130).end();
    w.i32(150).i32(d.vector_type).end();
    w.i32(160).i32(d.object_id).end();
    w.i32(170).i32(d.values).end();
    w.i32(180).i32(d.cells).end();
    w.i32(190).text(d.name, 40).end();
    if (d.actts) w.i32(220).real(1.0).end();
    for (const Step& s : d.steps) {
      // The step's card is one record, and its statuses and values together form the next. With
      // 1-byte flags and 4-byte reals, the first step of "Head" takes 4 + 1 + 4 = 9 bytes, then 2
      // + 12 = 14.
      w.i32(200).flag(s.statuses.empty() ? 0 : 1).real(s.time).end();
      for (int st : s.statuses) w.flag(st);
      for (double v : s.values) w.real(v);
      w.end();
    }
    w.i32(210).end();
  }
  return w.str();
}

std::string AsciiFile(const std::vector<DataSet>& sets, int objectType) {
  static const char* const kWords[] = {"none", "tin", "bhole", "mesh2d", "grid2d", "scat2d", "mesh3d", "grid3d", "scat3d"};
  std::string t = "DATASET\nOBJTYPE ";
  t += objectType >= 1 && objectType <= 8 ? kWords[objectType] : "none";
  t += "\n";
  char buf[64];
  for (const DataSet& d : sets) {
    t += d.components == 3 ? "BEGVEC\n" : "BEGSCL\n";
    t += "VECTYPE " + std::to_string(d.vector_type) + "\nOBJID " + std::to_string(d.object_id) + "\nND " +
         std::to_string(d.values) + "\nNC " + std::to_string(d.cells) + "\nNAME \"" + d.name + "\"\n";
    if (d.actts) t += "ACTTS\n";
    for (const Step& s : d.steps) {
      std::snprintf(buf, sizeof buf, "TS %d %.9g\n", s.statuses.empty() ? 0 : 1, s.time);
      t += buf;
      for (int st : s.statuses) t += std::to_string(st) + "\n";
      // One line per value, its components side by side: 1 to 6 with three components gives "1 2
      // 3" and "4 5 6". The inner bound ends a short last line early. The component count must be
      // at least 1 for the loop to advance.
      for (std::size_t i = 0; i < s.values.size(); i += static_cast<std::size_t>(d.components)) {
        for (int c = 0; c < d.components && i + static_cast<std::size_t>(c) < s.values.size(); ++c) {
          std::snprintf(buf, sizeof buf, c ? " %.9g" : "%.9g", s.values[i + static_cast<std::size_t>(c)]);
          t += buf;
        }
        t += "\n";
      }
    }
    t += "ENDDS\n";
  }
  return t;
}

DataSet SampleScalar() {
  DataSet d;
  d.object_id = 2;
  d.values = 3;
  d.cells = 2;
  d.name = "Head";
  d.actts = true;
  d.steps = {{0.0, {1, 0}, {0.1, 2.5, -3.0}}, {10.0, {}, {4.0, 5.0, 6.0}}};
  return d;
}

DataSet SampleVector() {
  DataSet d;
  d.components = 3;
  d.object_id = 5;
  d.values = 2;
  d.cells = 1;
  d.name = "Velocity";
  d.steps = {{1.0, {}, {1, 2, 3, 4, 5, 6}}};
  return d;
}

std::vector<std::string> Corpus() {
  const DataSet scalar = SampleScalar();
  const DataSet vector = SampleVector();
  DataSet oneStep = scalar;
  oneStep.steps.resize(1);  // an ASCII data set holds one step
  std::vector<std::string> out;
  // Two framings, two real sizes and three flag sizes give 12 binary seeds; the two texts below
  // make 14.
  for (bool framed : {false, true})
    for (int real : {4, 8})
      for (int flag : {1, 2, 4}) out.push_back(BinaryFile({scalar, vector}, 7, {framed, real, flag}));
  out.push_back(AsciiFile({oneStep, vector}, 7));
  out.push_back(AsciiFile({scalar}, 1));
  return out;
}

}  // namespace gmsfix
