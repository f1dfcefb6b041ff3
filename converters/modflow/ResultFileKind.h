// What a binary result file named in a MODFLOW name file holds, told by its extension or, for
// an extension of no known kind, by its first record (or the tag of an MT3D flow-transport link
// file).
#pragma once

#include <cstdio>

#include "foundation/String.h"

namespace oxu {

enum class ResultKind { Head, Budget, Drawdown, Link, Other };

struct ResultFileGuess {
  ResultKind kind = ResultKind::Other;
  // How the kind was told: 2 by one of the lower-case extensions "hds", "hed", "cbb", "bud";
  // 1 by a known extension in any case ("ufh", "cbc" and the link file's "ftl" besides); 0 by the
  // first record.
  int rank = 0;
};

// The kind of the file `name` open in `stream` (null: told by the name alone). The stream is
// left at its start.
ResultFileGuess ClassifyResultFile(const String& name, FILE* stream);

// True when `name` ends in the link file's extension "ftl" (in any case).
bool NamesLinkFile(const String& name);

// True when the first record of `stream` is a cell-by-cell budget record of a grid of ncol x nrow
// x nlay cells (in any of the forms ClassifyResultFile knows). The stream is left at its start.
bool IsBudgetOfGrid(FILE* stream, int ncol, int nrow, int nlay);

}  // namespace oxu
