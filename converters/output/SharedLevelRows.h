// SharedLevelRows: the node lines of a converted model's mesh, made once for each level of
// nodes that two sheets share, for the writers of the step and side files.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converters/output/NodeMesh.h"
#include "converters/formats/TextOut.h"

namespace oxu {

// The node lines of the two sheets that lie on one level (a layer's bottom sheet and the next
// layer's top sheet) are the same, node for node: the first of the two node rows keeps the lines
// of its level row, and the second copies them instead of working them out again. Rows made side
// by side meet through each slot's state; a row that finds no lines kept for it makes its own.
class SharedLevelRows {
 public:
  explicit SharedLevelRows(const NodeMesh& mesh)
      : mesh_(mesh), slots_(std::make_unique<Slot[]>(static_cast<std::size_t>(mesh.nrow() + 1))) {}

  // Forgets every kept line, before the rows of another file (the memory stays for reuse).
  void reset() {
    for (int r = 0; r <= mesh_.nrow(); ++r) slots_[static_cast<std::size_t>(r)].state.store(kFree);
  }

  // Writes the lines of the active nodes of node row i to part. lines(out, level, r, pick) writes
  // the lines of one level row: for each column c in turn it asks pick(c) whether the node's line
  // is wanted, and writes the wanted lines in column order, each ending in "\n" (at once, or a
  // run at a time).
  template <class Lines>
  void write(long long i, formats::TextOut& part, Lines lines) {
    const NodeMesh::NodeRow row = mesh_.node_row(i);
    const int level = row.layer + row.sheet, ncol = mesh_.ncol();
    const int* on = mesh_.row_numbers(row.layer, row.r);
    Slot& slot = slots_[static_cast<std::size_t>(row.r)];
    if (row.sheet == 0 && row.layer > 0) {
      int expected = state(level, kReady);
      if (slot.state.compare_exchange_strong(expected, state(level, kReading), std::memory_order_acq_rel)) {
        copy(slot, on, part);
        slot.state.store(kFree, std::memory_order_release);
        return;
      }
    } else if (row.sheet == 1 && row.layer + 1 < mesh_.nlay()) {
      int now = slot.state.load(std::memory_order_acquire);
      // A slot kept for an earlier level that nobody took is taken over.
      if ((now == kFree || now % 4 == kReady) &&
          slot.state.compare_exchange_strong(now, state(level, kWriting), std::memory_order_acq_rel)) {
        const int* next = mesh_.row_numbers(row.layer + 1, row.r);
        slot.text.clear();
        slot.at.resize(static_cast<std::size_t>(ncol) + 2);
        // The lines wanted before each column's, then where those lines begin in the text.
        std::size_t wanted = 0;
        lines(slot.text, level, row.r, [&](int c) {
          slot.at[static_cast<std::size_t>(c)] = wanted;
          const bool want = on[c] >= 0 || next[c] >= 0;
          wanted += want;
          return want;
        });
        slot.at[static_cast<std::size_t>(ncol) + 1] = wanted;
        line_starts(slot, wanted);
        copy(slot, on, part);
        slot.state.store(state(level, kReady), std::memory_order_release);
        return;
      }
    }
    lines(part, level, row.r, [on](int c) { return on[c] >= 0; });
  }

 private:
  enum Phase { kFree = 0, kWriting = 1, kReady = 2, kReading = 3 };
  static int state(int level, Phase phase) { return level * 4 + phase; }
  struct Slot {
    std::atomic<int> state{kFree};
    formats::TextOut text{formats::TextOut::InMemory{}};
    std::vector<std::size_t> at;  // where the line of each column begins, and the end
  };
  // Turns the line numbers in slot.at into where those lines begin in the slot's text.
  static void line_starts(Slot& slot, std::size_t lines) {
    const std::string_view text = slot.text.kept();
    thread_local std::vector<std::size_t> starts;  // where each line begins
    starts.resize(lines + 1);
    std::size_t found = 0;
    starts[found++] = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the line ends among them from the bits of a comparison.
    const __m128i newline = _mm_set1_epi8('\n');
    for (; i + 16 <= text.size() && found <= lines; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))); m != 0 && found <= lines;
           m &= m - 1)
        starts[found++] = i + static_cast<std::size_t>(__builtin_ctz(m)) + 1;
    }
#endif
    for (; i < text.size() && found <= lines; ++i)
      if (text[i] == '\n') starts[found++] = i + 1;
    for (std::size_t& line : slot.at) line = starts[std::min(line, found - 1)];
  }
  // The kept lines of the active nodes, run by run.
  void copy(const Slot& slot, const int* on, formats::TextOut& part) const {
    const std::string_view text = slot.text.kept();
    const int ncol = mesh_.ncol();
    for (int c = 0; c <= ncol;) {
      if (on[c] < 0) {
        ++c;
        continue;
      }
      int e = c + 1;
      while (e <= ncol && on[e] >= 0) ++e;
      const std::size_t from = slot.at[static_cast<std::size_t>(c)];
      part.bytes(text.substr(from, slot.at[static_cast<std::size_t>(e)] - from));
      c = e;
    }
  }

  const NodeMesh& mesh_;
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace oxu
