// Surface files (.gmf), scatter CSV files (.csv) and pre-geology files (.pgf): plain text, never
// compressed, every line ending in CR LF.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converters/formats/TextOut.h"

namespace oxu::formats {

// A surface file of the project builders: "# GMStoOXU generated .gmf file", "Surface 1", then
// "%lf %lf %lf" per point (xyv holds x, y and the value of each point).
void write_surface_file(TextOut& out, std::span<const double> xyv);
// The same file written point by point: the two head lines, then one row per point.
void write_surface_head(TextOut& out);
void write_surface_point(TextOut& out, double x, double y, double value);

// The geology dialect, written piece by piece: "# OXU\IKV geo to gmf converted file", then
// "Units %s" when units is not empty; per surface "surface <material> <name>" and its points,
// whose x and y are copied as text; "End" after the last surface.
class GeoSurfaceWriter {
 public:
  explicit GeoSurfaceWriter(TextOut& out) : out_(out) {}
  void header(std::string_view units);
  void surface(std::string_view material, std::string_view name);
  void point(std::string_view x, std::string_view y, double value);
  void finish();

 private:
  TextOut& out_;
};

// A scatter CSV file in one of its two layouts.
enum class ScatterLayout { Hdf5, Text };
struct ScatterSet {
  std::span<const double> xyz;           // three doubles a point
  std::vector<std::string> names;        // data-set names
  std::span<const double> values;        // names.size() values a point, point by point
  std::string lengthUnits, concUnits;
};
void write_scatter_csv(TextOut& out, ScatterLayout layout, const ScatterSet& set);

// Pre-geology files: a title, the names line, the count line and the rows.
struct PgfRow {
  double x = 0, y = 0, z = 0;
  int material = -1;
  std::string boring;
};
enum class PgfDialect { Hdf5, Text };
// The borehole builder's dialects: names each followed by one blank; rows "%lf %lf %lf %d %s".
void write_pre_geology(TextOut& out, PgfDialect dialect, std::span<const std::string> names, int count,
                       std::span<const PgfRow> rows);
// The geology converter's dialect, written as a stream: the title, the names line (names after
// single blanks, then the units word when given) and the count line held as the placeholder
// "$$ 1", since the row count is known only at the end; then the rows, copied as text.
void write_geo_pgf_head(TextOut& out, std::span<const std::string> names, std::string_view units);
void write_geo_pgf_row(TextOut& out, std::string_view x, std::string_view y, std::string_view z,
                       std::string_view material, std::string_view label);

// The name of a surface or scatter file cleaned as its writers do: blanks and tabs become "_";
// double quotes are removed when dropQuotes is set.
std::string clean_file_name(std::string_view name, bool dropQuotes);

}  // namespace oxu::formats
