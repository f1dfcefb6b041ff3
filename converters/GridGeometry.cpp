// Grid geometry of ConverterFactory: the crop window test, active grid nodes, the split of a
// flat cell index and the centre of a cell in model coordinates.
#include <cstdarg>
#include <cstdio>

#include "converters/ConverterFactory.h"
#include "converters/HostHooks.h"
#include "foundation/NumericHelpers.h"
#include "foundation/Sk4X4Matrix.h"

// Works out positions in the layered grid and prints status text. Cells count from zero, column
// fastest, then row, then layer. A node is a corner between cells, so node rows run to nrow and
// node columns to ncol. Without cropping each point passes; with it, the window's edges count as
// inside.
bool ConverterFactory::check_extents(double x, double y) {
  if (!crop) return true;
  // Written as negated comparisons so that a coordinate that is not a number passes.
  return !(x < xmin) && !(x > xmax) && !(y < ymin) && !(y > ymax);
}

bool ConverterFactory::node_active(const int& row, const int& col, const int& layer, SkArray<int>& status) {
  auto active = [&](int r, int c) { return status(r * ncol + c, 0, 0, layer) == 1; };
  // The bounds tests come first so that no cell outside the grid is looked up. With nrow 2 and
  // ncol 3, node (2, 3) touches only cell (1, 2), flat index 5.
  if (row < nrow && col < ncol && active(row, col)) return true;
  if (row > 0 && col < ncol && active(row - 1, col)) return true;
  if (col > 0 && row > 0 && active(row - 1, col - 1)) return true;
  if (col > 0 && row < nrow && active(row, col - 1)) return true;
  return false;
}

// Cell 10 of a 2 by 3 grid gives layer 1, row 1, column 1 (10 = 6 + 4). A negative cell gives
// zeros, and layer is not checked against nlay.
void ConverterFactory::get_cell_pos(int cell, int& layer, int& row, int& col) {
  layer = row = col = 0;
  if (cell <= 0 || nrow < 1 || ncol < 1) return;
  const long long plane = static_cast<long long>(nrow) * ncol;
  layer = static_cast<int>(cell / plane);
  const long long rest = cell % plane;
  row = static_cast<int>(rest / ncol);
  col = static_cast<int>(rest % ncol);
}

bool ConverterFactory::cell_center(double& x, double& y, double& z, SkArray<double>& elev, SkArray<double>& nodes,
                                   SkArray<int>& /*status*/, double rot, double ox, double oy, double oz, int col,
                                   int row, int layer) {
  const int i = row * ncol + col;
  z = (elev(i, 0, 0, layer + 1) + elev(i, 0, 0, layer)) * 0.5;
  x = (nodes(col, row, 2 * layer, 0) + nodes(col + 1, row, 2 * layer, 0)) * 0.5;
  y = (nodes(col, row, 2 * layer, 1) + nodes(col, row + 1, 2 * layer, 1)) * 0.5;
  Sk4X4Matrix transform;
  transform.ZRot(rot * PI() / 180.0);
  transform.Translate(ox, oy, oz);
  transform.transformPoint(x, y, z);
  return true;
}

void ConverterFactory::tell_status(const char* format, ...) const {
  char text[kHookMessageMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stdout);
  // Passed through %s because the finished text may itself hold percent signs.
  report_status("%s", text);
}
