// The converter classes of the other project kinds: GMS text projects, GMS projects whose
// arrays lie in an HDF5 file, MODFLOW-2000 name files and Visual MODFLOW projects. Each replaces
// the steps of ConverterFactory that its project kind reads differently.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "converters/ConverterFactory.h"

namespace oxu {
class ConcentrationDataSets;
}

// A GMS text project: the superfile names the GMS name file, which names the grid files and
// the binary head and budget files.
class GMS_Converter : public ConverterFactory {
 public:
  GMS_Converter() = default;
  void parsePROJECT() override;
  void parseBA6() override;
  // Slots 14 to 16.
  virtual void parseMFS();
  virtual void parseMFN();
  virtual void parseDIS();

 private:
  // A file of the model could not be read (said): the superfile, the name file, the
  // discretisation or the basic package file. Nothing is converted.
  bool model_unread_ = false;
};

// A GMS HDF5 project: the data set "Name File" of its first MODFLOW model lists the superfile
// (or name file), the species file and the porosity file; arrays of the grid files may lie in
// HDF5 files.
class GMS_HDF5_Converter : public ConverterFactory {
 public:
  GMS_HDF5_Converter() = default;
  void parsePROJECT() override;
  void parseCCF_data() override;
  void parseCCF_datapos() override;
  void parseHED_datapos() override;
  void parseHED_data() override;
  void parseBA6() override;
  // The next time step of every species from its GMS binary data-set file (conc_files).
  int parseConcentration(SkArray<double>& values, float& time) override;
  // Slots 14 to 16.
  virtual void parseMFS();
  virtual void parseMFN();
  virtual void parseDIS();

 private:
  // Set when the superfile, the name file, the discretisation or the basic package file, or an
  // HDF5 array of the grid, could not be read (said).
  bool grid_unread_ = false;
  // The result file of an entry of unit_files (0 budget, 1 heads) for the shared readers.
  ResultPass result_pass(int entry, const char* trace);
  // The card reader of each concentration file.
  std::shared_ptr<oxu::ConcentrationDataSets> conc_data_sets_;
};

// A MODFLOW-2000 model given by its name file: discretisation and basic packages, binary heads,
// a cell-by-cell budget (compact or full form) or an MT3D flow-transport link file, and the MT3D
// concentration files named after the project.
class MODFLOW2000_Converter : public ConverterFactory {
 public:
  MODFLOW2000_Converter() = default;
  ~MODFLOW2000_Converter() = default;

  void parsePROJECT() override;
  void parseNAM() override;
  void parseCCF_data() override;
  void parseCCF_datapos() override;
  void parseHED_datapos() override;
  void parseHED_data() override;
  void parseBA6() override;
  void parsePOR() override;
  // Slot 14: the discretisation file.
  virtual void parseDIS();

  String log_directory;
};

// A Visual MODFLOW model: the project file is its grid file ("<title>.vmg"); beside it the
// project settings ("<title>.vmf", units and reference date), the budget or flow-transport link
// file ("<title>.flo"), the binary heads ("<title>.hds") and the MT3D concentration files of its
// species ("<title>.001.ucn", "<title>.002.ucn", ...).
class Visual_MODFLOW_Converter : public ConverterFactory {
 public:
  Visual_MODFLOW_Converter() = default;
  void parsePROJECT() override;
  void parseHED_datapos() override;
  void parseHED_data() override;
  // Slot 14: the grid file.
  virtual void parseDIS();

 private:
  void read_settings(SkFileReader& reader);
  void open_species_files();
  // The file offset of each (stress period, time step) of the head file, as head_positions
  // holds it but 64-bit; -1 where the file holds none.
  std::vector<int64_t> head_offsets_;
};
