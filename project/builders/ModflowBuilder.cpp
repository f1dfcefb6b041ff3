// MODFLOWbuilder::Write_File: one pass over a GMS MODFLOW model. The grid and its mesh are read
// and built once; each time step then writes its field file (closed on a thread of its own while
// the next step is made, at most two open), its time-control line and its flow-data block, while
// the next step's heads and budget are read on threads of their own; the field file's cell rows
// and the flow-data block's storage rows are made in one pass and written side by side. The side
// files follow the last step.
#include <string>

#include "project/builders/ModflowRun.h"

bool MODFLOWbuilder::Run::write() {
  switch (find_model_files()) {
    case Files::kFailed: return false;
    case Files::kNone: return true;
    case Files::kFound: break;
  }
  if (!read_model() || !read_grid() || !build_mesh()) {
    b_.grid_stopped = true;
    return false;
  }
  plan_outputs();
  if (!open_outputs()) return false;
  if (!write_steps()) return false;
  return write_side_files();
}

bool MODFLOWbuilder::Write_File() {
  report_status("%s\n", std::string(60, '_').c_str());
  report_status("Converting MODFLOW data to the TCF file format.\n\n");
  struct RunEnd {
    MODFLOWbuilder& b;
    ~RunEnd() { b.forget_result_files(); }
  } run_end{*this};
  if (converter == nullptr) return false;  // only the converter object runs its builders
  return Run(*this, *converter).write();
}
