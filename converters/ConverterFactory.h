// ConverterFactory: the whole state of one model conversion (options, the open model files, the
// grid, the time steps and the result arrays of the step being written) and its fourteen
// virtual reading and writing steps. Its own steps read a plain MODFLOW name-file project; the
// subclasses replace some of them for other project kinds. The destructor is not virtual: an
// object is always destroyed through its own class.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "converters/AutomationDate.h"
#include "foundation/LargeAllocator.h"
#include "converters/Results.h"
#include "foundation/Sk1DArray.h"
#include "foundation/SkArray.h"
#include "foundation/SkFile.h"
#include "foundation/String.h"

class SkFileReader;
namespace oxu {
class ArrayResultFile;
class BudgetResultFile;
class BudgetFileSet;
struct BudgetRecord;
class LinkFileIndex;
class ConcentrationStreams;
class InputDamage;
class FortranFormat;
struct HeadCellRules;
struct ResultFileGuess;
namespace bin {
struct BudgetHeader;
}
namespace budget {
class SharedTerms;
}
}  // namespace oxu

struct StressPeriod {
  double length = 0.0;
  int nstp = 0;
};

class ConverterFactory {
 public:
  ConverterFactory();
  ~ConverterFactory();
  ConverterFactory(const ConverterFactory&) = delete;
  ConverterFactory& operator=(const ConverterFactory&) = delete;

  // Slots 0 to 13, in this order.
  virtual void parsePROJECT();
  virtual void write_to_OXU();
  // False after a reported failure to write a file (the steps written stay, and the time-control
  // file names only them).
  virtual bool write_MT3D(SkFile& xyz, SkFile& conn, bool compress, int nnodes, Results& map,
                          SkArray<double>& nodes);
  virtual void parseNAM();
  virtual void parseCCF_data();
  virtual void parseCCF_datapos();
  virtual void parseMT3D_CCF_data();
  virtual void parseMT3D_CCF_datapos();
  virtual void parseHED_datapos();
  virtual void parseHED_data();
  virtual void parseBA6();
  virtual void parsePOR();
  virtual void parseMTS();
  virtual int parseConcentration(SkArray<double>& values, float& time);

  SkFile project_file;
  Sk1DArray<double> layer_porosity;
  bool crop = false;
  bool compress = false;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  bool out_elevation_nodes = false;
  bool out_geo_layers = false;
  bool out_head_nodes = false;
  bool out_ccf_cells = false;
  bool out_elev_top = false;
  bool out_elev_bottom = false;
  bool out_material = false;
  bool out_porosity = false;
  bool out_head_cells = false;
  bool has_storage = false;
  bool has_constant_head = false;
  bool has_head_dep_bounds = false;
  bool has_wells = false;
  bool has_drains = false;
  bool has_recharge = false;
  bool has_et = false;
  bool has_river_leakage = false;
  bool out_mt3d = false;
  bool out_flow_data = false;
  // Set by a project reader that found nothing to convert (said): nothing is written.
  bool nothing_to_convert = false;
  // The file that gave time_units, for messages (empty: not known).
  std::string time_units_file;
  // Days per model time unit `unit` for the step dates. A unit of no known word counts as days:
  // said on the console when the model gives none ("" or "undefined", ITMUNI 0) or it was said
  // already, else as damage (naming time_units_file when it gave the unit). `writer` begins the
  // message ("MODFLOW", "MT3D").
  double step_days_per_unit(const char* writer, const std::string& unit);
  std::set<std::string> time_units_told;
  // The budget (or flow-transport link) file as messages name it.
  std::string budget_file_name() const {
    return budget_unit == -1 ? std::string(ccf_file.DiskPath()) : unit_name(budget_unit);
  }
  // Set by parseConcentration when it stopped at a damaged file (said) rather than at the end of
  // the data: the MT3D output then lacks its later steps.
  bool concentration_failed = false;
  int bas_unit = -1;
  int dis_unit = -1;
  std::string disu_file;  // an unstructured grid the name file lists (not read)
  int head_unit = -1;
  int budget_unit = -1;
  // The units of every budget file the name file lists that could be opened, in its order
  // (budget_unit the one told a budget the surest way), and how each listed budget file was told
  // one (ResultFileGuess::rank; 0: by its first record alone, so that the model's grid must
  // confirm it), opened or not.
  std::vector<int> budget_units;
  std::map<int, int> budget_ranks;
  // The MT3D flow-transport link file the name file gives (-1: none opened): a binary file named
  // "*.ftl" or holding the link tag, the file of a MODFLOW-96 "LMT" line, or the output file of
  // the LMT package that an "LMT6" line lists. It is read as the budget when no cell-by-cell
  // budget file can be opened. `link_listed`: some link file was given, opened or not.
  int link_unit = -1;
  bool link_listed = false;
  // The link file that an LMT package gives, opened once the whole name file is read (its units
  // are then known): its path, the unit the package gives it, whether the package names it (or
  // it is the default name), and the package. Empty path: none.
  struct PackageLinkFile {
    SkFile file;
    int unit = 333;
    bool named = false;
    bool read = false;  // the package could be read
    std::string package;
  };
  PackageLinkFile package_link;
  // Link files given that could not be opened, with what kept them from it ("" or ": cause"):
  // an error, or only a status line when a budget file is read in their place.
  std::vector<std::pair<std::string, std::string>> unopened_links;
  // A head file the name file lists as formatted text (DATA), which is not read: named when no
  // binary head file is found.
  std::string formatted_head_file;
  int bcf_unit = -1;
  FILE* log_file = nullptr;
  SkFile nam_file;
  SkFile mfs_file;
  SkFile mts_file;
  SkFile mfn_file;
  SkFile ccf_file;
  SkFile hed_file;
  SkFile dis_file;
  SkFile ba6_file;
  SkFile por_file;
  int dir_x = 1, dir_y = -1, dir_z = 1;
  int nrow = 0, ncol = 0, nlay = 0;
  int total_steps = 0;
  int nper = 0;
  // The head of no-flow cells (HNOFLO) when the basic package gave one.
  bool hnoflo_read = false;
  double hnoflo = 0.0;
  // 1 for each cell whose IBOUND is below 0 (a constant head, which never goes dry), laid out
  // like ibound; empty when the basic package gave none.
  std::vector<char> fixed_head_cells;
  void mark_fixed_head(long long cell) {
    if (fixed_head_cells.empty()) fixed_head_cells.assign(static_cast<std::size_t>(nrow) * ncol * nlay, 0);
    if (cell >= 0 && static_cast<std::size_t>(cell) < fixed_head_cells.size())
      fixed_head_cells[static_cast<std::size_t>(cell)] = 1;
  }
  // The model's packages are in free format (the basic package's FREE option): an array control
  // record that is not a keyword record is read by words first, by its columns otherwise.
  bool free_format = false;
  // What the flow package (BCF, BCF6, LPF or UPW) says of dry cells, when it was read: per layer 1
  // for a layer that can go dry, 0 for a confined one (empty: not read), and HDRY.
  std::vector<char> layer_can_dry;
  bool hdry_read = false;
  double hdry = 0.0;
  // The unit of the flow package a MODFLOW-2000 name file lists, and its file type.
  int flow_unit = -1;
  std::string flow_type;
  // The flow package a GMS name file lists (of type flow_type).
  SkFile flow_file;
  // Heads the dry-cell rule replaced in this run while the flow package's layer types were not
  // known (said once, at the end of the run).
  long heads_replaced_blind = 0;
  void tell_heads_replaced_blind();
  // Heads of dry cells that the dry-cell rule replaced in this run, of the heads read in it (said
  // in one status line at the end of the run).
  long heads_replaced_dry = 0, heads_read = 0;
  int head_steps_read = 0;
  void tell_heads_replaced_dry();
  // A status line about the model as read: on the console and through the status hook.
  void tell_status(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  double current_time = 0.0;
  // The stress period and time step (from 0) of the step being written, -1 where not known: the
  // per-step readers take that entry of step_times while its time is current_time.
  int current_period = -1, current_step = -1;
  double origin_x = 0.0, origin_y = 0.0, origin_z = 0.0;
  double rot_z = 0.0;
  String length_units;
  String time_units;
  int species_count = 0;
  int mt3d_link = 0;
  std::vector<String> species_names;
  oxu::AutomationDate mt3d_ref_time;
  String mt3d_time_units;
  Sk1DArray<FILE*> conc_files;
  std::vector<std::string> conc_paths;  // the path of each entry of conc_files, for messages
  SkArray<double> step_times;
  Sk1DArray<FILE*> unit_files;
  Sk1DArray<double> row_edges;
  Sk1DArray<double> col_edges;
  SkArray<double> elevations;
  SkArray<int> ibound;
  Sk1DArray<int> active_per_layer;
  Sk1DArray<StressPeriod> periods;
  Sk1DArray<int> material_ids;
  Sk1DArray<double> por_values;
  oxu::AutomationDate ref_time;
  SkArray<int> head_positions;
  SkArray<int> budget_positions;
  SkArray<float> face_flows;
  Sk1DArray<float> storage;
  Sk1DArray<float> heads;
  SkArray<float> head_dep_bounds;
  SkArray<float> constant_head;
  SkArray<float> recharge;
  SkArray<float> et;
  SkArray<float> river_leakage;
  SkArray<float> wells;
  SkArray<float> drains;

  // The binary result files as their first passes indexed them (64-bit positions): the head
  // step of each (stress period, time step), and the budget record of each (stress period, time
  // step, term slot); -1 where the file holds none.
  std::shared_ptr<oxu::ArrayResultFile> head_index;
  std::vector<long> head_step_of;
  oxu::MegabyteVector<double> head_bottoms;  // bottom of each cell's layer, by cell index, for the head pass
  oxu::MegabyteVector<float> head_bottoms_up;  // the same rounded up to single precision
  // Every budget file the name file lists is read: the record of a term in a step comes from the
  // file that holds it (an id of budget_index, -1 where none does).
  std::shared_ptr<oxu::BudgetFileSet> budget_index;
  std::vector<long> budget_record_of;
  unsigned budget_faces_seen = 0;  // bit s: the face flow of slot s stands in some step
  std::vector<std::pair<double, long>> step_order;  // (time, first table entry of that time), by time
  // The MT3D flow-transport link file as its first pass indexed it (64-bit positions).
  std::shared_ptr<oxu::LinkFileIndex> link_index;
  // The reading state of the open concentration files, one per entry of conc_files.
  std::shared_ptr<oxu::ConcentrationStreams> conc_streams;
  // The path of each unit as the name file gave it, for messages.
  std::map<int, std::string> unit_paths;
  // What the text readers met in each model file that is not as it should be, by file; told
  // once per file and kind by tell_input_damage (create_converter calls it once the project is
  // read), or when the object goes.
  std::map<std::string, std::unique_ptr<oxu::InputDamage>> input_damage;
  oxu::InputDamage& damage_in(const std::string& file);
  void tell_input_damage();

 protected:
  // Model file tokenizer.
  // Cuts the stream into words, whole lines or fixed-width fields: 0 at the end of the file,
  // 1 at the end of a word, 2 at the end of a line (CR LF, CR and LF each end one line).
  int read_word(FILE* file, String& word, bool whole_line, bool blank_ends_word, bool counted, int count);
  // Reads one MODFLOW array control record (one line) and the array it announces into all of
  // `values`. Under a format of fields the values are read by field, each row of `row_length`
  // values (0: the whole array) from a new line; otherwise by words. `array` names the array in
  // messages (a control record of no known form, a unit or file that is not open, a constant,
  // value or field that is no number, values cut short by the end of their file: each is told
  // naming the file and the array, and the values read as zeros).
  void parse_record(FILE* file, Sk1DArray<double>& values, const char* array = nullptr, int row_length = 0);
  // Fills `values` from free-format words of the stream, each times the multiplier, as one
  // list-directed READ (oxu::ReadWordArray); values the stream does not give read as zeros.
  void parse_data(FILE* file, Sk1DArray<double>& values, double multiplier);
  // The same, telling words that are no numbers, words that spell no finite number, and values
  // missing at the end of the file as damage of `source` (the file's name) in `array`.
  void parse_data(FILE* file, Sk1DArray<double>& values, double multiplier, const std::string& source,
                  const std::string& array);
  // Reads all of `values` from `stream` under a format of fields, each row of `row_length` values
  // (0: the whole array) as one read, times `multiplier`; a field that is no number, and values
  // cut short by the end of the file, are told as damage of `source` in `array`.
  void read_fields(FILE* stream, Sk1DArray<double>& values, const oxu::FortranFormat& format, double multiplier,
                   int row_length, const std::string& source, const std::string& array);
  // The name of an open unit's file for messages: its path, or "unit <n>" when it is not known.
  std::string stream_name(FILE* file);
  // The same for unit u's file.
  std::string unit_name(int u) const;
  // The head file for messages: the project's head file, else unit u's file.
  std::string head_file_name(int u) const {
    return hed_file.GetFilePath().GetLength() > 0 ? std::string(hed_file.DiskPath()) : unit_name(u);
  }
  // Passes over `lines` lines, then over lines until `words` words have been passed.
  bool skip(SkFileReader& reader, int words, int lines);

  void parseBCF();
  // Reads HDRY and the layer types of a MODFLOW-2000 flow package (BCF6, LPF or UPW) from unit
  // flow_unit into hdry and layer_can_dry; a package that cannot be read leaves them unknown.
  void read_flow_package_terms();
  // The lines of `f` one after another (each without its line end), for the line readers of
  // the packages; false at the end of the file.
  std::function<bool(std::string&)> file_lines(FILE* f);
  // Reads one array of n cell widths (DELR or DELC) into n + 1 edges: from 0.0 upward, or, from
  // the far end, from the last edge (0.0) back to the first.
  void read_cell_edges(FILE* file, int n, Sk1DArray<double>& edges, bool from_far_end, const char* array = nullptr);
  // Reads nper stress periods (PERLEN and NSTP first), one record each from `record`, into
  // periods and total_steps. A period without time steps, or one that makes the step table too
  // large, ends the periods before it with a message naming `package`; a PERLEN that is not all
  // number is told as damage of `file`. The most steps of a period.
  int read_stress_periods(const std::function<std::vector<std::string>()>& record, const char* package,
                          const std::string& file);
  // Reads nam_file line by line (file type, unit number, file name; the delimiters "\r\n\t ,",
  // comment lines skipped). A line without a unit number 0 to 9999 or a file name is skipped
  // with a message; `entry` gets every other line with the file's path resolved against the name
  // file's folder. False, with a message, when there is no name file or it cannot be opened.
  bool read_name_file(
      const std::function<void(const String& type, int unit, const String& name, const SkFile& path)>& entry);
  // Opens the MT3D concentration files beside the project, named after its title with the
  // species number ("<title>1.ucn", "<title>.001.ucn" or "<title>001.ucn"), into conc_files,
  // counting species_count on.
  void open_concentration_files();
  // The same, and where none is found, MT3DMS's own names ("MT3D001.UCN", ...) beside the project;
  // with none under either, the names tried are told and out_mt3d cleared.
  void find_concentration_files();
  // Opens the concentration file `file` for reading; null, with the failure told and out_mt3d
  // cleared, when it cannot be opened.
  FILE* open_concentration_file(const SkFile& file);
  // Scans the budget file from its start, as an MT3D flow-transport link file when it begins
  // with a link tag (mt3d_link set) and as a cell-by-cell budget otherwise, none when it is
  // null; then the head file.
  void scan_result_files(FILE* budget);
  // True when the grid is one to read concentrations for and `conc` holds all its cells for
  // every species (otherwise said, naming the reader).
  bool concentration_table_fits(const SkArray<double>& conc, const char* reader);
  // Gives status 2 to the cells whose corner lies outside the crop window; run once the cell
  // edges are known.
  void crop_cells();
  // Sorts the entries of step_times by time, so that a step is found without a walk of the table.
  void index_step_times();
  // The entry (stress period i, time step j) of step_times of the step being written: the entry
  // of current_period and current_step when its time equals current_time, else the first entry,
  // in period and step order, whose time equals current_time exactly.
  bool find_step(int& i, int& j);
  // The sign face flow `face` (0 right, 1 front, 2 lower) is written with, whatever file holds it.
  float face_sign(int face) const;

  // Grid geometry.
  // True when cropping is off or (x, y) lies in the crop window, bounds included.
  bool check_extents(double x, double y);
  // True when one of the up to four cells around grid node (row, col) has status 1 in `layer`.
  bool node_active(const int& row, const int& col, const int& layer, SkArray<int>& status);
  // Layer, row and column of a flat cell index (layer * nrow + row) * ncol + col.
  void get_cell_pos(int cell, int& layer, int& row, int& col);
  // The centre of a cell in model coordinates: the grid position rotated by rot degrees about z
  // and moved by (ox, oy, oz).
  bool cell_center(double& x, double& y, double& z, SkArray<double>& elev, SkArray<double>& nodes, SkArray<int>& status,
                   double rot, double ox, double oy, double oz, int col, int row, int layer);

  // The MODFLOW-2000 readers of binary heads and cell-by-cell budgets, shared by the converters
  // that read such files; what differs between those converters is given here.
  struct ResultPass {
    FILE* file = nullptr;    // the head or budget file, or null when it is not open
    int unit = -1;           // names the file in messages when its path is not known
    const char* trace = "";  // printed first
    // List entries of a budget record are placed with the record's NROW and NCOL (its own
    // ICELL numbering) in place of the grid's; the record may then give other extents than the
    // grid's.
    bool lists_by_record = false;
  };
  void modflow2000_head_scan(const ResultPass& pass);
  void modflow2000_head_data(const ResultPass& pass);
  void modflow2000_budget_scan(const ResultPass& pass);
  void modflow2000_budget_data(const ResultPass& pass);
  // Indexes the budget file `f` (unit `unit` in messages) for a table of nper periods of nj
  // steps: adds it to budget_index, then fills budget_record_of, budget_positions and the term
  // flags for every record that `term_slot` gives a slot (-1: none) and whose period and step
  // lie in the table. `lists_by_record` as in ResultPass; the face flows met are noted in
  // budget_faces_seen.
  // `shared` is told each term that a file indexed before holds in the same step. True when the
  // file holds face flows.
  bool index_budget_terms(FILE* f, int unit, int nj, int (*term_slot)(const oxu::BudgetRecord&), bool lists_by_record,
                          oxu::budget::SharedTerms& shared);
  // Indexes the budget file `f` of unit `unit` as index_budget_terms does into a new
  // budget_index, then, when `unit` is budget_unit, every other budget file of budget_units: a
  // file told a budget by its first record alone that is no budget of the grid, or a
  // flow-transport link file, is skipped with a message. A term that two files hold in one step
  // is said once (the later file's record is converted); a set of files without face flows is
  // said once.
  void index_budget_files(FILE* f, int unit, int nj, int (*term_slot)(const oxu::BudgetRecord&), bool lists_by_record);
  // Says in one status line which time steps the budget files hold flows of that the head file
  // holds no heads of (those flows are not converted).
  void tell_budget_steps_without_heads();
  // "Budget file [x]" or "Budget files [x], [y]": the files of budget_index, for messages.
  std::string budget_files_named() const;
  // The budget file that holds the term of `slot` in some step, as messages name it.
  std::string budget_slot_file_name(int slot) const;
  // Says why no time step can be written when the name file gives no binary head file: it lists
  // its heads as a formatted file, or lists none (`road` begins the message).
  void report_no_head_file(const char* road);
  // Notes a formatted (DATA) entry of the name file that holds heads, by its extension or first line.
  void note_formatted_head_file(const String& type, const String& name, const SkFile& path);
  // Takes the binary file of `unit` that the name file lists and ClassifyResultFile told a budget
  // (by `rank`) into budget_units: one that could not be opened (`stream` null) is said with its
  // path and why (as OpenModelFile gives it); a file listed twice is read once.
  void take_budget_file(int unit, int rank, FILE* stream, const char* path, const std::string& why);
  // Takes the flow-transport link file of `unit` as the link file (a second one is said and not
  // read); one that could not be opened (`stream` null) is said with its path and why.
  void take_link_file(int unit, FILE* stream, const char* path, const std::string& why);
  // Reads a name-file line of the link package ("LMT", "LMT6", ...): the link file itself, or the
  // LMT package that names it (noted in package_link). False for a line of another type.
  bool read_link_line(const String& type, int unit, const String& name, const SkFile& path);
  // Once the name file is read: opens the link file of package_link, and makes the link file the
  // budget file when no budget file could be opened.
  void finish_link_file();
  // Says that the head file holds no heads of the step (stress period i, time step j, from 0).
  void report_step_without_heads(int i, int j);
  // True when the budget table holds a record of some term for the step whose first slot entry
  // is `base` in budget_record_of (the model saved its budget there).
  bool budget_step_saved(std::size_t base) const;
  // Says that the step (stress period pi, time step pj, from 0) holds no record of `slot`: damage
  // when the step holds other terms (`step_saved`), a trace line when the term is storage that no
  // step of the period holds (a steady-state period); a step that holds no term at all is sound,
  // and the steps without flows are said in one status line for the file.
  void report_missing_term(int slot, int pi, int pj, bool step_saved);
  // Says that the step's record of `slot` cannot be read.
  void report_unreadable_term(int slot, int pi, int pj);
  // Reads the term of `slot` of the step (stress period pi, time step pj, from 0) whose first
  // slot entry is `base` in budget_record_of into `header` and the scratch body of
  // budget_index; false, with a message (report_missing_term, report_unreadable_term), when the
  // step holds none or it cannot be read.
  bool read_budget_term(int slot, int pi, int pj, std::size_t base, bool step_saved, oxu::bin::BudgetHeader& header);
  // Reads the terms of that step into their tables: with `arrays` the face flows (when
  // out_ccf_cells is set) and storage (when out_flow_data is set) one record at a time; when
  // out_flow_data is set, the list and areal terms: the entries of a list record,
  // or the cells of a 3-D array (the full form) whose value is not 0; per column and row the
  // layer and rate of an areal record, or of a 3-D array its first layer from the top whose
  // value is not 0. A term the step lacks, or that cannot be read, leaves its table empty.
  // `lists_by_record` as in ResultPass.
  void read_budget_step(int pi, int pj, std::size_t base, bool lists_by_record, bool arrays);
  // Reads the list and areal terms the budget file holds, in the order they are written, each
  // with `list` or `areal` (slot, the array it fills).
  void read_step_terms(const std::function<void(int, SkArray<float>&)>& list,
                       const std::function<void(int, SkArray<float>&)>& areal);
  // The cell status and no-flow head that the head readers' dry-cell rule consults.
  oxu::HeadCellRules head_cell_rules() const;
  // After a step's heads are read into `out` (nlay layers): values that are no numbers, and the
  // layers not `filled`, become inactive, said naming stress period kper and time step kstp.
  // `marked` >= 0: the filled layers' values that were no numbers were written as inactive
  // already, `marked` of them; only the other layers are looked at.
  void mark_unread_heads(float* out, const std::vector<char>& filled, int kper, int kstp, long marked = -1);
  // Says that the name file lists a second head (budget) file, unit `unit`, beside the one of unit
  // `taken` (-1: none yet): which of them is converted (`replaces`: the new one) and which not.
  void report_second_result_file(const char* what, int taken, int unit, bool replaces);
  // Says that a binary file of the name file is skipped, when it is a drawdown or unknown file.
  void report_skipped_result_file(const oxu::ResultFileGuess& kind, const char* path);
  // Indexes the head file `f` (unit `unit` in messages) for a table of nper periods of nj steps:
  // head_index, head_step_of, head_positions and the time of every step in step_times, then
  // step_order. `trace`: every record taken is printed.
  void index_head_steps(FILE* f, int unit, int nj, bool trace);

  // The stream of a unit number, or null for a unit never opened (no growth of the table).
  FILE* unit_stream(int unit);
  // Makes `stream` the stream of `unit` (0 to 9999), closing a stream the unit held before.
  // True when the stream is not null.
  bool set_unit_stream(int unit, FILE* stream);
};
