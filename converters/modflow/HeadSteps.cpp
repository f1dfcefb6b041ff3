// The binary head file reader of ConverterFactory: a first pass indexes every time step of the
// file once; each output step then reads its heads by seeking straight to that step's records,
// replacing dry cells and heads below their cell's bottom.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/modflow/HeadRules.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/modflow/ModflowResultFiles.h"

namespace {

void print_record(const oxu::bin::ArrayHeader& h) {
  std::printf("[%d %d][%lf %lf][%s][%d %d %d]\n", h.kstp, h.kper, h.pertim, h.totim, h.text.c_str(), h.ncol,
              h.nrow, h.ilay);
}

}  // namespace

void ConverterFactory::index_step_times() {
  step_order.clear();
  if (step_times.data == nullptr) return;
  const int n = step_times.count();
  step_order.reserve(static_cast<std::size_t>(n));
  for (int e = 0; e < n; ++e)
    if (!std::isnan(step_times.data[e])) step_order.emplace_back(step_times.data[e], e);
  // Entry e of the table is (i, j) = (e % ni, e / ni); period and step order is i * nj + j.
  const int ni = step_times.ni, nj = step_times.nj;
  auto order = [&](long e) { return (e % ni) * static_cast<long>(nj) + e / ni; };
  std::sort(step_order.begin(), step_order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return order(a.second) < order(b.second);
  });
}

bool ConverterFactory::find_step(int& i, int& j) {
  if (step_times.data == nullptr) return false;
  const int ni = step_times.ni;
  // Steps of one time (a period of no length, times alike in single precision) each take their
  // own records.
  if (current_period >= 0 && current_period < ni && current_step >= 0 && current_step < step_times.nj &&
      step_times(current_period, current_step, 0, 0) == current_time) {
    i = current_period;
    j = current_step;
    return true;
  }
  const auto at = std::lower_bound(step_order.begin(), step_order.end(), current_time,
                                   [](const auto& entry, double t) { return entry.first < t; });
  if (at != step_order.end() && at->first == current_time && at->second < step_times.count() &&
      step_times.data[at->second] == current_time) {
    i = static_cast<int>(at->second % ni);
    j = static_cast<int>(at->second / ni);
    return true;
  }
  // The table changed since it was sorted, or holds no such time: walk it.
  for (i = 0; i < nper && i < ni; ++i)
    for (j = 0; j < step_times.nj; ++j)
      if (step_times(i, j, 0, 0) == current_time) return true;
  return false;
}

void ConverterFactory::parseHED_datapos() {
  std::printf("ConverterFactory! parseHED_datapos\t\t\t\t\t\t\t\t\r");
  std::printf("Reading head with %d stress_periods and %d tot_timesteps\n", nper, total_steps);
  head_index.reset();
  head_step_of.clear();
  head_bottoms.clear();
  FILE* f = head_unit == -1 ? nullptr : unit_stream(head_unit);
  const int nj = step_times.data != nullptr ? step_times.nj : 0;
  if (f == nullptr || !oxu::GridSizeAcceptable(nlay, nrow, ncol) || nper < 1 || nj < 1 ||
      step_times.ni != nper) {
    // A head file that is not open was said by the project reader.
    if (f != nullptr)
      oxu::Reporter::console().error("Head file [%s] not read: no grid or time steps to read it for.\n",
                                     head_file_name(head_unit).c_str());
    return;
  }
  head_positions.SetDimensions(nper, nj, 1, 1, -1);
  index_head_steps(f, head_unit, nj, true);
}

void ConverterFactory::index_head_steps(FILE* f, int unit, int nj, bool trace) {
  head_step_of.assign(static_cast<std::size_t>(nper) * nj, -1);
  const std::string name = head_file_name(unit);
  // Steps are kept in a table of stress periods and time steps: known by their numbers.
  auto index = std::make_shared<oxu::ArrayResultFile>(f, oxu::bin::ArrayKind::Head, oxu::Reporter::console(), name,
                                                      oxu::bin::Grid{ncol, nrow, nlay}, true);
  index->scan([&](const oxu::bin::ArrayHeader& h, bool first) {
    // (Steps whose time is no number were skipped and told by the walk.)
    if (!first) return;
    int i = 0, j = 0;
    if (!oxu::StepTableEntry(h.kper, h.kstp, nper, nj, i, j)) {
      oxu::Reporter::console().error(
          "Head file [%s]: stress period %d, time step %d lies outside the %d periods of %d steps; step skipped\n",
          name.c_str(), h.kper, h.kstp, nper, nj);
      return;
    }
    if (trace) {
      std::printf("Attempting to set value in time conversion %d, %d, to %lf\n", i, j, h.totim);
      print_record(h);
    }
    step_times(i, j, 0, 0) = h.totim;
    head_step_of[static_cast<std::size_t>(i) * nj + j] = static_cast<long>(index->steps().size()) - 1;
    const int64_t offset = h.position.offset;
    head_positions(i, j, 0, 0) = offset <= INT_MAX ? static_cast<int>(offset) : INT_MAX;
  });
  head_index = index;
  index_step_times();
}

void ConverterFactory::parseHED_data() {
  std::printf("ConverterFactory parseHED_data\t\t\t\t\t\t\t\t\t\r");
  const int nj = step_times.data != nullptr ? step_times.nj : 0;
  int i = 0, j = 0;
  if (!find_step(i, j)) return;
  const std::size_t e = static_cast<std::size_t>(i) * nj + j;
  const long step = e < head_step_of.size() ? head_step_of[e] : -1;
  if (head_index == nullptr || step < 0 || !oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    report_step_without_heads(i, j);
    return;
  }

  const int plane = nrow * ncol;
  const std::size_t cells = static_cast<std::size_t>(plane) * nlay;
  if (head_bottoms.size() != cells) {
    // The bottom of every cell's layer, laid out like the heads, taken once per head file; and
    // the same rounded up to single precision, which a head compares with as a double would.
    head_bottoms.assign(cells, 0.0);
    const int surfaces = nlay + 1;
    if (elevations.data != nullptr && elevations.count() == plane * surfaces) {
      for (int l = 0; l < nlay; ++l)
        for (int n = 0; n < plane; ++n)
          head_bottoms[static_cast<std::size_t>(l) * plane + n] = elevations.data[n * surfaces + l + 1];
    }
    head_bottoms_up.resize(cells);
    for (std::size_t n = 0; n < cells; ++n) {
      float up = static_cast<float>(head_bottoms[n]);
      if (static_cast<double>(up) < head_bottoms[n]) up = std::nextafter(up, std::numeric_limits<float>::infinity());
      head_bottoms_up[n] = up;
    }
  }
  // Every layer is replaced; one the step does not hold reads 0.0.
  if (heads.size != static_cast<int>(cells)) heads.set_size(static_cast<int>(cells), 0.0f);
  float* out_all = heads.data;
  if (out_all == nullptr) return;

  // The cells of each layer left below their bottom, by cell; the layers in file order.
  std::vector<std::vector<int>> below(static_cast<std::size_t>(nlay));
  // Values of each layer that were no numbers, written as inactive as the layer was read.
  std::vector<long> odd(static_cast<std::size_t>(nlay), 0);
  std::vector<int> order;
  std::vector<char> claimed(static_cast<std::size_t>(nlay), 0), filled(static_cast<std::size_t>(nlay), 0);
  int expected = 0;
  auto target = [&](const oxu::bin::ArrayHeader& h) -> float* {
    print_record(h);
    const int layer = h.ilay - 1;
    if (layer != expected) std::printf("Layer check failed\n");
    ++expected;
    // A second record of a layer in the same step (a drawdown after the heads) is not heads.
    if (claimed[layer]) return nullptr;
    claimed[layer] = 1;
    return out_all + static_cast<std::size_t>(layer) * plane;
  };
  // A layer's values as soon as they are read (layers apart at the same time): dry cells, heads
  // of -888, and then values that are no numbers, while the layer is in this thread's cache.
  const oxu::HeadCellRules rules = head_cell_rules();
  // The heads that may mark a dry cell; no number where the model gives none (it equals nothing).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float dryHead = rules.can_dry != nullptr && rules.has_dry_head ? rules.dry_head : nan;
  const float noFlow = rules.can_dry != nullptr && rules.has_no_flow ? rules.no_flow : nan;
  auto process = [&](const oxu::bin::ArrayHeader& h, const float*) {
    const int layer = h.ilay - 1;
    std::vector<int>& low = below[static_cast<std::size_t>(layer)];
    float* out = out_all + static_cast<std::size_t>(layer) * plane;
    const std::size_t base = static_cast<std::size_t>(layer) * plane;
    const float* up = head_bottoms_up.data() + base;
    constexpr int kBlock = 256;
    for (int n0 = 0; n0 < plane; n0 += kBlock) {
      const int n1 = plane - n0 < kBlock ? plane : n0 + kBlock;
      // Most blocks hold only regular heads at or above their bottoms: tested without branches.
      int unusual = 0;
      for (int n = n0; n < n1; ++n)
        unusual |= static_cast<int>(out[n] > 100000.0f) | static_cast<int>(out[n] < -100000.0f) |
                   static_cast<int>(out[n] == -888.0f) | static_cast<int>(out[n] < up[n]) |
                   static_cast<int>(out[n] == dryHead) | static_cast<int>(out[n] == noFlow) |
                   static_cast<int>(oxu::NotFinite(out[n]));
      if (unusual == 0) continue;
      for (int n = n0; n < n1; ++n) {
        const float value = out[n];
        const double b = head_bottoms[base + n];
        if (value == -888.0f) {
          out[n] = static_cast<float>(b);
          continue;
        }
        // Without the flow package's terms a head above 100000 is a dry cell too, first given a head
        // below its bottom.
        if (rules.fixed(layer, static_cast<std::size_t>(n)) && !oxu::IsMarker(value)) continue;
        if (rules.can_dry == nullptr && value > 100000.0f) {
          out[n] = static_cast<float>(b - 10.0);
          low.push_back(n);
        } else if (rules.dry(layer, static_cast<std::size_t>(n), value, b)) {
          low.push_back(n);
        }
      }
      odd[static_cast<std::size_t>(layer)] += oxu::MarkNonFiniteInactive(out + n0, static_cast<std::size_t>(n1 - n0));
    }
  };
  auto placed = [&](const oxu::bin::ArrayHeader& h, const float*) {
    filled[h.ilay - 1] = 1;
    order.push_back(h.ilay - 1);
  };
  if (!head_index->read_step_into(static_cast<std::size_t>(step), placed, target, process)) {
    // A layer cut short holds what was read of it.
  }
  long marked = 0;
  for (long n : odd) marked += n;
  mark_unread_heads(out_all, filled, i + 1, j + 1, marked);
  // From the last entry back, so that a column of such cells takes the first regular head below.
  const std::size_t bottom_layer = static_cast<std::size_t>(nlay - 1) * plane;
  for (auto l = order.rbegin(); l != order.rend(); ++l) {
    const std::vector<int>& low = below[static_cast<std::size_t>(*l)];
    for (auto n = low.rbegin(); n != low.rend(); ++n) {
      const std::size_t at = static_cast<std::size_t>(*l) * plane + *n;
      out_all[at] = rules.head_below(out_all, *l, static_cast<std::size_t>(*n), static_cast<std::size_t>(plane),
                                     head_bottoms[bottom_layer + *n]);
    }
    if (rules.can_dry == nullptr) heads_replaced_blind += static_cast<long>(low.size());
    else heads_replaced_dry += static_cast<long>(low.size());
  }
  heads_read += static_cast<long>(plane) * nlay;
  ++head_steps_read;
}

oxu::HeadCellRules ConverterFactory::head_cell_rules() const {
  oxu::HeadCellRules rules;
  rules.nlay = nlay;
  const long long cells = static_cast<long long>(nrow) * ncol * nlay;
  if (ibound.data != nullptr && ibound.nv == nlay && ibound.count() == cells) rules.status = ibound.data;
  if (fixed_head_cells.size() == static_cast<std::size_t>(cells) && cells > 0) rules.fixed_head = fixed_head_cells.data();
  rules.has_no_flow = hnoflo_read;
  rules.no_flow = static_cast<float>(hnoflo);
  if (nlay > 0 && layer_can_dry.size() == static_cast<std::size_t>(nlay)) {
    rules.can_dry = layer_can_dry.data();
    rules.has_dry_head = hdry_read;
    rules.dry_head = static_cast<float>(hdry);
  }
  return rules;
}

void ConverterFactory::tell_heads_replaced_blind() {
  if (heads_replaced_blind <= 0) return;
  // A rule that changed heads the model wrote.
  tell_status(
      "Heads: the flow package's layer types were not read; %ld heads below their cell's bottom or beyond 1e29 "
      "were taken for dry cells and given the head below\n",
      heads_replaced_blind);
  heads_replaced_blind = 0;
}

void ConverterFactory::mark_unread_heads(float* out, const std::vector<char>& filled, int kper, int kstp, long marked) {
  const std::size_t plane = static_cast<std::size_t>(nrow) * ncol;
  long odd = marked;
  if (marked < 0) {
    odd = oxu::MarkNonFiniteInactive(out, plane * nlay);
  } else {
    // The layers read were looked at as they came; the others are looked at here.
    for (int l = 0; l < nlay; ++l)
      if (!filled[static_cast<std::size_t>(l)]) odd += oxu::MarkNonFiniteInactive(out + l * plane, plane);
  }
  const std::string file = head_file_name(head_unit);
  if (odd > 0)
    oxu::Reporter::console().error(
        "Head file [%s]: %ld values of stress period %d, time step %d are not numbers; their cells are written as "
        "inactive\n",
        file.c_str(), odd, kper, kstp);
  for (int l = 0; l < nlay; ++l) {
    if (filled[static_cast<std::size_t>(l)]) continue;
    std::fill(out + l * plane, out + (l + 1) * plane, oxu::kInactiveHead);
    oxu::Reporter::console().error(
        "Head file [%s]: stress period %d, time step %d holds no heads of layer %d; the layer is written as "
        "inactive\n",
        file.c_str(), kper, kstp, l + 1);
  }
}

void ConverterFactory::report_step_without_heads(int i, int j) {
  // Without a head file (said by the project reader) there is nothing more to say.
  if (head_index == nullptr) {
    std::printf("Head data not found.\r");
    return;
  }
  oxu::Reporter::console().error("Head file [%s] holds no heads of stress period %d, time step %d\n",
                                 head_file_name(head_unit).c_str(), i + 1, j + 1);
}
