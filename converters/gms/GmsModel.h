// The reading steps that GMS_Converter and GMS_HDF5_Converter share, over the fields of
// ConverterFactory: the superfile, the name file, the discretisation and the basic package
// file, each with the caller's messages.
#pragma once

#include "converters/ConverterFactory.h"
#include "converters/gms/GmsGridFiles.h"

namespace oxu::gms {

// Reads mfs_file into the superfile fields (mfn_file, axis signs, origin, rotation, reference
// time, units, material ids). False when the superfile is missing or cannot be read (said).
bool ReadModelSuperfile(ConverterFactory& model);
// Reads mfn_file into dis_file, ba6_file, hed_file and ccf_file. False when the name file is
// missing or cannot be read (said).
bool ReadModelNameFile(ConverterFactory& model);
// Reads dis_file into the grid fields; `size_step_times` sizes step_times from the periods.
// False when the file cannot be opened, or an HDF5 surface array could not be read (said): the
// grid is not the model's.
bool ReadModelDis(ConverterFactory& model, const GridRules& rules, bool size_step_times);
// Closes every unit file, makes unit_files two entries (budget_unit 0, head_unit 1) and opens
// ccf_file and then hed_file read-only into them; a file that cannot be opened is reported
// ("%s file not found") and its entry left null. True when the head file is open.
bool OpenResultFiles(ConverterFactory& model);
// Reads ba6_file into ibound and active_per_layer, cropped, and HNOFLO into hnoflo; sets
// origin_z to 0. False when the file cannot be opened (said when the rules give a message), or
// an HDF5 status array could not be read (said).
bool ReadModelBas6(ConverterFactory& model, const GridRules& rules);

}  // namespace oxu::gms
