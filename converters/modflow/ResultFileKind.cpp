#include "converters/modflow/ResultFileKind.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "converters/modflow/BinaryRecords.h"

namespace oxu {
namespace {

int32_t IntAt(const unsigned char* b) {
  return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

bool Printable(const unsigned char* text) {
  for (int i = 0; i < 16; ++i)
    if (text[i] < 32 || text[i] >= 127) return false;
  return true;
}

// The kind of the first record in the bytes read: a head record (two step numbers, two times,
// "HEAD" or "DRAWDOWN", three sizes) or a budget record (two step numbers, a label, three
// sizes), with or without record markers, in single or double precision.
// With `grid` (NCOL, NROW, NLAY), a budget record must be of that grid.
ResultKind KindOfFirstRecord(const unsigned char* b, std::size_t n, const int32_t* grid = nullptr) {
  auto steps = [&](std::size_t at) { return at + 8 <= n && IntAt(b + at) >= 1 && IntAt(b + at + 4) >= 1; };
  auto sizes = [&](std::size_t at, bool layers_any_sign) {
    if (at + 12 > n) return false;
    const int32_t ncol = IntAt(b + at), nrow = IntAt(b + at + 4), third = IntAt(b + at + 8);
    if (grid != nullptr && layers_any_sign)
      return ncol == grid[0] && nrow == grid[1] && (third == grid[2] || third == -grid[2]);
    return ncol >= 1 && nrow >= 1 && (layers_any_sign ? third != 0 : third >= 1);
  };
  for (const int marker : {0, 4}) {
    for (const int real : {4, 8}) {
      // Head: KSTP KPER PERTIM TOTIM TEXT NCOL NROW ILAY.
      const std::size_t text = marker + 8 + 2 * real;
      if ((marker == 0 || IntAt(b) == 8 + 2 * real + 28) && steps(marker) && text + 16 <= n &&
          Printable(b + text) && sizes(text + 16, false)) {
        const std::string label = bin::TrimLabel(std::string(reinterpret_cast<const char*>(b + text), 16));
        if (label == "HEAD") return ResultKind::Head;
        if (label == "DRAWDOWN") return ResultKind::Drawdown;
      }
    }
    // Budget: KSTP KPER TEXT NCOL NROW NLAY (NLAY negative in the compact form).
    const std::size_t text = marker + 8;
    if ((marker == 0 || IntAt(b) == 36) && steps(marker) && text + 16 <= n && Printable(b + text) &&
        sizes(text + 16, true) && !bin::TrimLabel(std::string(reinterpret_cast<const char*>(b + text), 16)).empty())
      return ResultKind::Budget;
  }
  return ResultKind::Other;
}

// Reads up to `size` bytes from the start of the stream and puts it back at its start.
std::size_t FirstBytes(FILE* stream, unsigned char* bytes, std::size_t size) {
  std::fseek(stream, 0, SEEK_SET);
  const std::size_t n = std::fread(bytes, 1, size, stream);
  std::clearerr(stream);
  std::fseek(stream, 0, SEEK_SET);
  return n;
}

String ExtensionOf(const String& name) {
  const int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Mid(dot + 1, name.GetLength());
}

}  // namespace

bool NamesLinkFile(const String& name) { return strcasecmp(ExtensionOf(name).c_str(), "ftl") == 0; }

ResultFileGuess ClassifyResultFile(const String& name, FILE* stream) {
  const String extension = ExtensionOf(name);
  const char* e = extension.c_str();
  for (const char* known : {"hds", "hed"})
    if (std::strcmp(e, known) == 0) return {ResultKind::Head, 2};
  for (const char* known : {"cbb", "bud"})
    if (std::strcmp(e, known) == 0) return {ResultKind::Budget, 2};
  for (const char* known : {"hds", "hed", "ufh"})
    if (strcasecmp(e, known) == 0) return {ResultKind::Head, 1};
  for (const char* known : {"cbb", "bud", "cbc"})
    if (strcasecmp(e, known) == 0) return {ResultKind::Budget, 1};
  if (NamesLinkFile(name)) return {ResultKind::Link, 1};
  if (stream == nullptr) return {};
  std::fseek(stream, 0, SEEK_SET);
  if (bin::IsLinkFile(stream)) return {ResultKind::Link, 0};
  unsigned char first[64] = {};
  const std::size_t n = FirstBytes(stream, first, sizeof first);
  return {KindOfFirstRecord(first, n), 0};
}

bool IsBudgetOfGrid(FILE* stream, int ncol, int nrow, int nlay) {
  if (stream == nullptr || nlay < 1) return false;
  unsigned char first[64] = {};
  const std::size_t n = FirstBytes(stream, first, sizeof first);
  const int32_t grid[3] = {ncol, nrow, nlay};
  return KindOfFirstRecord(first, n, grid) == ResultKind::Budget;
}

}  // namespace oxu
