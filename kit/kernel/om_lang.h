// The network language: its parser and the runner that applies a text to the object tree.
// The grammar is described in kit/kernel/README.md.
#pragma once

#include <string_view>
#include <vector>

#include "kit/kernel/om_ast.h"
#include "kit/kernel/om_kernel.h"

namespace uruzuzu {

// Parses a whole text; on a syntax error `err` names the line and column and nothing is kept.
bool parse_text(std::string_view text, StmtList& out, OmError& err);

struct RunOptions {
  bool network = false;   // a network description: "=" links, nothing runs until the end
  bool confined = false;  // names only inside the context's subtree; no declarations
};

// Parses and runs `text` in the context object `context`. A command text stops at its first
// error (a command that fails changes nothing); a network text reports every error and goes
// on. Returns true when there was no error.
bool run_text(ObjIx context, std::string_view text, const RunOptions& options, std::vector<OmError>* errors);

}  // namespace uruzuzu
