// The files a field file refers to and the files written beside it: node coordinates (.xyz),
// node and cell value files (.nd, .por, .cell), cell connectivity (.conn), the time-control file
// (.tcf) and the flow-data file (.dwr, or .dwz as one gzip member). Each writer's comment line
// and its small differences are the caller's choice; the bytes are fixed here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converters/AutomationDate.h"
#include "converters/formats/TextOut.h"

namespace oxu::formats {

// The comment line, then "%lf %lf %lf" per node (xyz holds three doubles a node), then one empty
// line when trailingEmptyLine is set.
void write_node_coordinates(TextOut& out, std::string_view comment, std::span<const double> xyz,
                            bool trailingEmptyLine);
// One "%lf %lf %lf" line.
void write_node_coordinate_row(TextOut& out, double x, double y, double z);
// The comment line, then one "%lf" value a line.
void write_value_file(TextOut& out, std::string_view comment, std::span<const double> values);
// The comment line, then one "%d" value a line.
void write_value_file(TextOut& out, std::string_view comment, std::span<const int> values);

enum class ConnRow {
  BlankBetween,  // "%d " for every index but the last, then "%d" and the line end
  BlankAfterEach,  // "%d " for every index, then the line end
};
// One row of node indices.
void write_connectivity_row(TextOut& out, std::span<const int> nodes, ConnRow form);
// The comment line, then one row of perCell node indices per cell.
void write_connectivity(TextOut& out, std::string_view comment, std::span<const int> connect, int perCell,
                        ConnRow form);

// "# OXU\IKV generated file", "GRID", "%lf %lf %lf 0.0" (rotation, origin x, origin y) and
// "TIME %s": the head of the flow-data file and of the project builder's time-control file.
void write_grid_header(TextOut& out, double rotZ, double originX, double originY, std::string_view timeUnits);

// The elapsed model time of every step: each stress period of length perlen[p] split into
// nstp[p] equal steps (a period without steps adds none).
std::vector<double> step_elapsed_times(std::span<const double> perlen, std::span<const int> nstp);
// The date text of a step: the reference plus the elapsed time in the time unit ("yr", "d", "h",
// "min", "s"; any other word counts as days), as the user's locale writes it; "Invalid DateTime"
// when the date cannot be formed.
std::string step_date_text(const AutomationDate& reference, double elapsed, const char* timeUnit);

// One step line of a time-control file: "%s, %s, -1" with the date text and the field file's name.
void write_time_control_step(TextOut& out, std::string_view date, std::string_view fieldFile);

// The step lines of a time-control file and the step files they name. Each line is written once
// its step's file is complete; a conversion that ends early closes the file at the lines of the
// first steps (fewer when a line could not be written: the disk full, say), and removes the files
// it wrote for the steps after the last one named.
class TimeControlSteps {
 public:
  // Marks where the step lines begin (after the header).
  explicit TimeControlSteps(TextOut& tcf);
  // A step whose file `path` is complete.
  void add(std::string_view date, std::string_view fieldFile, const std::string& path);
  std::size_t size() const { return paths_.size(); }
  // Closes the flow-data file `flow` (when given; its mark n after the blocks of the first n
  // steps) at the blocks of the first `steps` steps, then this file at the lines of the steps
  // the flow-data file holds: fewer when either file could not take them all, none when the
  // flow-data file could not be finished at all (the file's error() then tells why). Removes the
  // files of the steps after the last one named. The steps named; -1 when the time-control file
  // failed (the step files then stay).
  long long finish(std::size_t steps, TextOut* flow);

 private:
  TextOut& tcf_;
  std::vector<std::string> paths_;
};

// The flow-data file's step line: "DATE %s", or "STEADY_STATE" for a model of one step.
void write_flow_step(TextOut& out, bool steady, std::string_view date);
// One flow-data row: "%lf %lf %lf", then " %lf" per value, then the tail text (as " 6.0" of the
// model converter classes' drain rows; empty for none), then the line end.
void write_flow_row(TextOut& out, double x, double y, double z, std::span<const double> values,
                    std::string_view tail = {});

}  // namespace oxu::formats
