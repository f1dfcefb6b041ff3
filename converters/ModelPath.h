// File names read from model and project files: "\" separates like "/", a name is taken
// relative to the folder of the file that named it, a Windows absolute path ("C:\...",
// "\\server\...") falls back to its base name in that folder, and the file on disk is found
// case-insensitively when its case differs (through SkFile).
#pragma once

#include <cstdio>
#include <string>

#include "foundation/SkFile.h"
#include "foundation/String.h"

namespace oxu {

// The file `name` in `folder` (the folder of the naming file), as described above.
SkFile ResolveModelPath(const String& folder, const char* name);
// Opens a model input read-only ("r", or "rb" for binary files) under its path on disk.
FILE* OpenModelFile(const SkFile& file, bool binary);
// The folder part of a path on disk, without the separator ("." for a bare name).
std::string FolderOf(const std::string& path);
// The text with A to Z made lower case (the names of the files the converters create).
std::string LowerCase(std::string text);

}  // namespace oxu
