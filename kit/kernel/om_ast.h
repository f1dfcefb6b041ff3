// Syntax trees of the network language: expressions and statements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/kernel/om_data.h"

namespace uruzuzu {

struct Expr;
using ExprP = std::shared_ptr<const Expr>;

// One step of a path: a name, optionally followed by an index ("back_col[0]").
struct PathSeg {
  OMobj_name name = 0;
  ExprP index;
};

enum class Op : uint8_t {
  Num, Str, Path, ObjConst, ObjVal, ArrayLit, Index, Neg, Not,
  Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Gt, Le, Ge, And, Or,
  Call
};

struct Expr {
  Op op = Op::Num;
  int line = 0, col = 0;
  int height = 1;            // levels of the tree below and including this node
  bool is_int = false;       // Num
  double num = 0;            // Num
  std::string str;           // Str, Call (function name)
  ObjIx obj = 0;             // ObjConst (the object itself), ObjVal (its value, as a path gives it)
  std::vector<PathSeg> path; // Path
  std::vector<ExprP> args;   // operands, elements, arguments
};

struct Stmt;
using StmtList = std::vector<Stmt>;

struct Stmt {
  enum Kind { Decl, Assign, Connect, Open, Delete, Push, Pop } kind = Assign;
  int line = 0, col = 0;
  // Decl: the type (a keyword or a template path), its attributes, the new name.
  std::vector<OMobj_name> type_path;
  std::vector<std::string> attrs;
  bool is_ref = false;
  OMobj_name name = 0;
  bool is_array = false;
  ExprP dim;
  int link = 0;  // 0 none, 1 "=", 2 "=>"
  ExprP value;
  bool has_body = false;
  StmtList body;
  // Assign, Connect, Open, Delete: the target path.
  ExprP target;
};

}  // namespace uruzuzu
