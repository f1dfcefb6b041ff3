// The concentration MT3D writes into cells that take no part in transport: CINACT of its basic
// transport package.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/SkFile.h"
#include "foundation/String.h"

namespace oxu {

// The basic transport package of the model in `folder` titled `title`: the file on the BTN line of
// an MT3D name file beside it (the first name file in name order that has one), else
// "<title>.btn". It may not exist.
SkFile FindTransportPackage(const String& folder, const String& title);

// Reads CINACT from the basic transport package `file` of a grid of nlay x nrow x ncol cells,
// passing over its arrays as MT3D reads them. False, with why, when the package is not of that
// grid or cannot be read that far.
bool ReadTransportInactive(FILE* file, int nlay, int nrow, int ncol, double& cinact, std::string& why);

}  // namespace oxu
