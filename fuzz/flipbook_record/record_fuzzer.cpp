// Fuzz target over GFA object records: decodes every record of the input, runs the consistency
// check over each decoded object (which must leave it as it is), and checks that writing a
// decoded object and decoding it again reaches a fixed point.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "flipbook/gfa_check.h"
#include "flipbook/gfa_record.h"
#include "flipbook/gfa_stream.h"
#include "fuzz/flipbook_record/RecordTarget.h"
#include "tools/gfa/gfa_fixture.h"

namespace {

class Memfd {
 public:
  Memfd() : fd_(memfd_create("gfa-fuzz", MFD_CLOEXEC)) {}
  ~Memfd() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string encode(GFAobj* obj) {
  Memfd m;
  GFAunixio* s = GFAunixio_create(m.fd());
  GFAserialize_obj(obj, s, 0, 0, 10);
  GFAunixio_destroy(s);
  std::string out;
  char buf[65536];
  off_t at = 0;
  ssize_t r;
  while ((r = ::pread(m.fd(), buf, sizeof buf, at)) > 0) {
    out.append(buf, size_t(r));
    at += r;
  }
  return out;
}

GFAobj* decode(const std::string& bytes) {
  Memfd m;
  if (::write(m.fd(), bytes.data(), bytes.size()) != ssize_t(bytes.size())) return nullptr;
  ::lseek(m.fd(), 0, SEEK_SET);
  GFAunixio* s = GFAunixio_create(m.fd());
  GFAobj* obj = GFAunserialize_obj(s, 0, 10);
  GFAunixio_destroy(s);
  return obj;
}

void count_report(const char*) { ++recordtarget::Checks().reports; }

}  // namespace

recordtarget::CheckCounts& recordtarget::Checks() {
  static CheckCounts counts;
  return counts;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Memfd m;
  if (size && ::write(m.fd(), data, size) != ssize_t(size)) return 0;
  ::lseek(m.fd(), 0, SEEK_SET);
  GFAunixio* s = GFAunixio_create(m.fd());
  for (int i = 0; i < 16; ++i) {
    GFAobj* obj = GFAunserialize_obj(s, i & 1 ? GFA_NORMALS | GFA_CELL_COLORS : 0, 10);
    if (!obj) break;
    ++recordtarget::Checks().objects;
    const std::string before = encode(obj);
    if (GFAcheck_obj(obj, 0, &count_report) == 1) ++recordtarget::Checks().accepted;
    std::string first = encode(obj);
    if (first != before) __builtin_trap();  // the check changes nothing
    GFAdestroy_obj(obj);
    GFAobj* again = decode(first);
    if (!again) __builtin_trap();  // a written record must read back
    std::string second = encode(again);
    GFAdestroy_obj(again);
    GFAobj* third = decode(second);
    std::string third_bytes = third ? encode(third) : std::string();
    GFAdestroy_obj(third);
    if (third_bytes != second) __builtin_trap();  // and reach a fixed point
  }
  GFAunixio_destroy(s);
  return 0;
}
