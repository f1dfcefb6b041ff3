// Fixture writer for binary model files: builds head, concentration, budget and flow-transport
// link records in memory, with or without Fortran record markers and in single or double
// precision, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oxu::fixtures {

class BinaryWriter {
 public:
  BinaryWriter(bool markers, bool doubles) : markers_(markers), doubles_(doubles) {}

  // Record boundaries: with markers the bytes between begin() and end() are framed by their
  // length; without markers both do nothing.
  void begin() {
    if (markers_) {
      start_ = bytes_.size();
      put_int(0);
    }
  }
  void end() {
    if (!markers_) return;
    const int32_t length = static_cast<int32_t>(bytes_.size() - start_ - 4);
    std::memcpy(bytes_.data() + start_, &length, 4);
    put_int(length);
  }
  void put_int(int32_t v) { put(&v, 4); }
  void put_float(float v) { put(&v, 4); }
  void put_real(double v) {
    if (doubles_) {
      put(&v, 8);
    } else {
      put_float(static_cast<float>(v));
    }
  }
  void put_label(const std::string& text, std::size_t width = 16) {
    std::string padded = text;
    padded.resize(width, ' ');
    put(padded.data(), width);
  }
  void put(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  // Offsets at which a record ends (a file cut there is complete).
  void mark_boundary() { boundaries_.push_back(bytes_.size()); }

  // One layer record of a head file; value v of the layer is base + v.
  void head_record(int kstp, int kper, double pertim, double totim, int ncol, int nrow, int ilay, float base) {
    begin();
    put_int(kstp);
    put_int(kper);
    put_real(pertim);
    put_real(totim);
    put_label("            HEAD");
    put_int(ncol);
    put_int(nrow);
    put_int(ilay);
    end();
    begin();
    for (int v = 0; v < ncol * nrow; ++v) put_real(base + static_cast<float>(v));
    end();
    mark_boundary();
  }

  // The header of a compact budget record (NLAY written negative) with its ITYPE.
  void budget_header(int kstp, int kper, const std::string& text, int ncol, int nrow, int nlay, int itype) {
    full_budget_header(kstp, kper, text, ncol, nrow, -nlay);
    begin();
    put_int(itype);
    put_real(1.0);
    put_real(1.0);
    put_real(1.0);
    end();
  }

  // The header of a full-form budget record (NLAY written positive); the cell values follow.
  void full_budget_header(int kstp, int kper, const std::string& text, int ncol, int nrow, int nlay) {
    begin();
    put_int(kstp);
    put_int(kper);
    put_label(text);
    put_int(ncol);
    put_int(nrow);
    put_int(nlay);
    end();
  }

  // The head of an MT3D flow-transport link file: the tag and `count` integers, the ninth nper.
  void link_header(const std::string& tag, int count, int nper) {
    begin();
    put_label(tag, 11);
    for (int i = 1; i <= count; ++i) put_int(i == 9 ? nper : 0);
    end();
  }
  // The header of one link record (its body follows in the record's own framing).
  void link_record(int kper, int kstp, int ncol, int nrow, int nlay, const std::string& label) {
    begin();
    put_int(kper);
    put_int(kstp);
    put_int(ncol);
    put_int(nrow);
    put_int(nlay);
    put_label(label);
    end();
  }
  // One layer record of a concentration file with its values.
  void conc_record(int ntrans, int kstp, int kper, float time, int ncol, int nrow, int ilay,
                   const std::vector<float>& values) {
    begin();
    put_int(ntrans);
    put_int(kstp);
    put_int(kper);
    put_real(time);
    put_label("   CONCENTRATION");
    put_int(ncol);
    put_int(nrow);
    put_int(ilay);
    end();
    begin();
    for (float v : values) put_real(v);
    end();
    mark_boundary();
  }

  const std::vector<unsigned char>& bytes() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
  const std::vector<std::size_t>& boundaries() const { return boundaries_; }

 private:
  bool markers_;
  bool doubles_;
  std::size_t start_ = 0;
  std::vector<unsigned char> bytes_;
  std::vector<std::size_t> boundaries_;
};

}  // namespace oxu::fixtures
