// FileBuilder: the base of the nine builders that turn one kind of project data into output
// files. It keeps the input files the project driver found for the kind, in order, and a back
// reference to the project converter whose options and data sets the builder reads.
#pragma once

#include <vector>

#include "foundation/String.h"

class GMStoOXU;

class FileBuilder {
 public:
  FileBuilder() = default;
  virtual ~FileBuilder() = default;
  FileBuilder(const FileBuilder&) = delete;
  FileBuilder& operator=(const FileBuilder&) = delete;

  // True when the output was written or there was nothing to convert; false after a reported
  // failure.
  virtual bool Write_File() = 0;

  // Appends a copy of the path at the tail of `files`.
  void add_file(const char* name) { files.push_back(String(name)); }

  std::vector<String> files;
  GMStoOXU* converter = nullptr;
};
