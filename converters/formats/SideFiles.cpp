#include "converters/formats/SideFiles.h"

#include <unistd.h>

#include <algorithm>

namespace oxu::formats {

void write_node_coordinates(TextOut& out, std::string_view comment, std::span<const double> xyz,
                            bool trailingEmptyLine) {
  out.line(comment);
  for (std::size_t i = 0; i + 3 <= xyz.size(); i += 3) write_node_coordinate_row(out, xyz[i], xyz[i + 1], xyz[i + 2]);
  if (trailingEmptyLine) out.end();
}

void write_node_coordinate_row(TextOut& out, double x, double y, double z) {
  out.lf_blank(x).lf_blank(y).lf_end(z);
}

void write_value_file(TextOut& out, std::string_view comment, std::span<const double> values) {
  out.line(comment);
  for (double v : values) out.lf_end(v);
}

void write_value_file(TextOut& out, std::string_view comment, std::span<const int> values) {
  out.line(comment);
  for (int v : values) out.d(v).end();
}

void write_connectivity(TextOut& out, std::string_view comment, std::span<const int> connect, int perCell,
                        ConnRow form) {
  out.line(comment);
  if (perCell <= 0) return;
  const std::size_t per = static_cast<std::size_t>(perCell);
  for (std::size_t c = 0; c + per <= connect.size(); c += per) write_connectivity_row(out, connect.subspan(c, per), form);
}

void write_connectivity_row(TextOut& out, std::span<const int> nodes, ConnRow form) {
  out.d_between(nodes, form == ConnRow::BlankAfterEach).end();
}

void write_grid_header(TextOut& out, double rotZ, double originX, double originY, std::string_view timeUnits) {
  out.line("# OXU\\IKV generated file");
  out.line("GRID");
  out.lf(rotZ).blank().lf(originX).blank().lf(originY).text(" 0.0").end();
  out.text("TIME ").field_name(timeUnits).end();
}

std::vector<double> step_elapsed_times(std::span<const double> perlen, std::span<const int> nstp) {
  std::vector<double> times;
  double elapsed = 0.0;
  for (std::size_t p = 0; p < perlen.size() && p < nstp.size(); ++p) {
    for (int i = 0; i < nstp[p]; ++i) {
      elapsed += perlen[p] / nstp[p];
      times.push_back(elapsed);
    }
  }
  return times;
}

std::string step_date_text(const AutomationDate& reference, double elapsed, const char* timeUnit) {
  double factor = 1.0;
  if (!TimeUnitFactor(timeUnit ? timeUnit : "", factor)) factor = 1.0;
  // A reference that is no date stays no date, whatever is added to it.
  AutomationDate date = AddDays(reference, elapsed * factor);
  date.valid = date.valid && reference.valid;
  return DateText(date).c_str();
}

void write_time_control_step(TextOut& out, std::string_view date, std::string_view fieldFile) {
  out.text(date).text(", ").text(fieldFile).text(", -1").end();
}

TimeControlSteps::TimeControlSteps(TextOut& tcf) : tcf_(tcf) { tcf_.mark(); }

void TimeControlSteps::add(std::string_view date, std::string_view fieldFile, const std::string& path) {
  write_time_control_step(tcf_, date, fieldFile);
  tcf_.mark();
  paths_.push_back(path);
}

long long TimeControlSteps::finish(std::size_t steps, TextOut* flow) {
  // The steps both files hold whole: mark n of each stands after the lines (blocks) of the
  // first n steps, so a file that reached no mark holds none.
  std::size_t n = std::min(steps, paths_.size());
  for (TextOut* out : {flow, &tcf_}) {
    if (out == nullptr) continue;
    const std::size_t marks = out->marks_written();
    n = std::min(n, marks > 0 ? marks - 1 : 0);
  }
  // The flow-data file first: the time-control file names no step whose block it does not hold,
  // and none when it could not be closed whole at all (it is then removed).
  if (flow != nullptr) {
    const long long held = flow->close_at(n);
    n = held > 0 ? std::min(n, static_cast<std::size_t>(held)) : 0;
  }
  const long long named = tcf_.close_at(n);
  // Without the file, the complete steps stay as they are.
  if (named >= 0)
    for (std::size_t k = static_cast<std::size_t>(named); k < paths_.size(); ++k) ::unlink(paths_[k].c_str());
  return named;
}

void write_flow_step(TextOut& out, bool steady, std::string_view date) {
  if (steady)
    out.line("STEADY_STATE");
  else
    out.text("DATE ").text(date).end();
}

void write_flow_row(TextOut& out, double x, double y, double z, std::span<const double> values,
                    std::string_view tail) {
  out.lf(x).blank().lf(y).blank().lf(z);
  for (double v : values) out.blank().lf(v);
  out.text(tail).end();
}

}  // namespace oxu::formats
