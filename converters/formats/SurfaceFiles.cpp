/*
 * Formats surface, scatter and pre-geology data as text lines on a TextOut the caller supplies.
 * Each writer appends in call order and keeps no state between calls, so a head must be written
 * before its points or rows. Nothing here opens, closes or checks the output; that stays with the
 * caller.
 */
#include "converters/formats/SurfaceFiles.h"

namespace oxu::formats {

void write_surface_file(TextOut& out, std::span<const double> xyv) {
  write_surface_head(out);
  // Testing i + 3 against the size, rather than subtracting from it, keeps an empty span from
  // wrapping round. An incomplete last point is left out: 7 doubles give 2 rows.
  for (std::size_t i = 0; i + 3 <= xyv.size(); i += 3) out.lf_between(xyv.subspan(i, 3)).end();
}

void write_surface_head(TextOut& out) {
  out.line("# GMStoOXU generated .gmf file");
  out.line("Surface 1");
}

void write_surface_point(TextOut& out, double x, double y, double value) {
  out.lf(x).blank().lf(y).blank().lf(value).end();
}

void GeoSurfaceWriter::header(std::string_view units) {
  out_.line("# OXU\\IKV geo to gmf converted file");
  if (!units.empty()) out_.text("Units ").field_name(units).end();
}

void GeoSurfaceWriter::surface(std::string_view material, std::string_view name) {
  out_.text("surface ").field_name(material).blank().field_name(name).end();
}

void GeoSurfaceWriter::point(std::string_view x, std::string_view y, double value) {
  out_.text(x).blank().text(y).blank().lf(value).end();
}

void GeoSurfaceWriter::finish() { out_.line("End"); }

void write_scatter_csv(TextOut& out, ScatterLayout layout, const ScatterSet& set) {
  const bool h5 = layout == ScatterLayout::Hdf5;
  const std::size_t m = set.names.size();
  out.line("# GMStoOXU generated .csv file");
  out.text("X,Y,Z,@@");
  for (const std::string& name : set.names) {
    // Quoted names keep their blanks; the other layout turns them into "_", so "Total N" becomes
    // Total_N.
    if (h5)
      out.quoted(name).blank();
    else
      out.field_name(clean_file_name(name, false)).blank();
  }
  out.end();
  out.text("Elevation ").field_name(set.lengthUnits).end();
  const std::size_t n = set.xyz.size() / 3;
  // The Hdf5 count line has a fixed 1 and repeats the unit once per data set; the Text one gives
  // the number of sets and the unit once.
  if (h5) {
    out.d(static_cast<int>(n)).text(" 1 ");
    for (std::size_t d = 0; d < m; ++d) out.field_name(set.concUnits).blank();
  } else {
    out.d(static_cast<int>(n)).blank().d(static_cast<int>(m)).blank().field_name(set.concUnits);
  }
  out.end();
  for (std::size_t p = 0; p < n; ++p) {
    const auto pt = set.xyz.subspan(p * 3, 3);
    if (h5)
      out.lf_each(pt);
    else
      out.lf_between(pt);
    for (std::size_t d = 0; d < m; ++d) {
      // Values lie point by point: with 3 sets, set 1 of point 2 is at 2 * 3 + 1 = 7. Values past
      // the end of the span are written as 0.
      const std::size_t at = p * m + d;
      const double v = at < set.values.size() ? set.values[at] : 0.0;
      // Hdf5 rows end in a blank, Text rows do not.
      if (h5)
        out.lf(v).blank();
      else
        out.blank().lf(v);
    }
    out.end();
  }
}

void write_pre_geology(TextOut& out, PgfDialect dialect, std::span<const std::string> names, int count,
                       std::span<const PgfRow> rows) {
  out.line(dialect == PgfDialect::Hdf5 ? "# GMStoOXU generated .pgf file" : "GMStoOXU generated pgf file");
  out.text("Elevation ");
  for (const std::string& name : names) out.field_name(name).blank();
  out.end();
  // The number is count as passed in, not rows.size().
  out.d(count).text(" 1").end();
  for (const PgfRow& r : rows)
    out.lf(r.x).blank().lf(r.y).blank().lf(r.z).blank().d(r.material).blank().field_name(r.boring).end();
}

void write_geo_pgf_head(TextOut& out, std::span<const std::string> names, std::string_view units) {
  out.line("OXU\\IKV GEOtoPGF converted pre-geology file.");
  out.text("Elevation");
  for (const std::string& name : names) out.blank().field_name(name);
  if (!units.empty()) out.blank().field_name(units);
  out.end();
  out.line("$$ 1");
}

void write_geo_pgf_row(TextOut& out, std::string_view x, std::string_view y, std::string_view z,
                       std::string_view material, std::string_view label) {
  // Coordinates go out unchanged, while field_name() joins blanks with "_", so a label such as
  // "Bore 1" stays one field.
  out.text(x).blank().text(y).blank().text(z).blank().field_name(material).blank().field_name(label).end();
}

std::string clean_file_name(std::string_view name, bool dropQuotes) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '\t')
      out += '_';
    else if (c == '"' && dropQuotes)
      continue;
    else
      out += c;
  }
  return out;
}

}  // namespace oxu::formats
