// Evaluation of link expressions, name resolution, and writes through links.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/kernel/om_functions.h"
#include "kit/kernel/om_kernel.h"

namespace uruzuzu {

namespace {

constexpr int kMaxEvalDepth = 512;
// 64 << 20 is 67108864 bytes; both joining texts with + and str_format fail beyond it.
constexpr std::size_t kMaxText = std::size_t(64) << 20;  // longest text an expression makes

// call() has a branch for each of these names and reads its arguments by position without checking
// their count, so a new entry needs a branch there and a lower limit that covers the positions
// read.
const FunctionInfo kFunctions[] = {
    {"switch", 2, -1},     {"is_valid", 1, 1},    {"str_format", 1, -1}, {"add_rw", 2, 2},
    {"multiply_rw", 2, 2}, {"equals", 2, 2},      {"less_than", 2, 2},   {"gt_than", 2, 2},
    {"gt_equals", 2, 2},   {"val_list", 0, -1},   {"array_size", 1, 1},  {"max_array", 1, 1},
    {"prod", 1, 1},        {"name_of", 1, 1},     {"strlen", 1, 1},      {"pow", 2, 2},
    {"merge", 2, 2},
};

bool scalar_number(const Data& d, double& v) {
  if (!d.valid || !d.is_numeric() || d.num.size() != 1) return false;
  v = d.num[0];
  return true;
}

// Picks one element as a value of its own. An index outside the array, or an array without a
// value, gives an empty value that still carries the type, so callers can pass -1 to ask for "no
// value".
Data element_of(const Data& d, long i) {
  Data e;
  e.type = d.type;
  if (!d.valid || i < 0 || static_cast<std::size_t>(i) >= d.size()) return e;
  e.valid = true;
  switch (d.type) {
    case OM_TYPE_STRING: e.str.assign(1, d.str[i]); break;
    case OM_TYPE_PTR: e.ptr.assign(1, d.ptr[i]); break;
    case OM_TYPE_OBJ: e.obj.assign(1, d.obj[i]); break;
    default: e.num.assign(1, d.num[i]); break;
  }
  return e;
}

std::string text_of(const Data& d) {
  if (d.type == OM_TYPE_STRING) return d.str.empty() ? std::string() : d.str[0];
  if (d.is_numeric() && !d.num.empty()) return number_text(d.num[0], d.is_int());
  return std::string();
}

// printf-like formatting with the arguments' values; only the conversions that take a number or
// a text are accepted.
bool format_text(const std::string& fmt, const std::vector<Data>& args, std::string& out, std::string& why) {
  // Counts the arguments used so far. Running out of them is an error, while surplus ones are
  // ignored.
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < fmt.size() && std::strchr("-+ #0", fmt[j])) ++j;
    while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
    if (j < fmt.size() && fmt[j] == '.') {
      ++j;
      while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
    }
    // Remembers where flags, width and precision end. Length modifiers after this point are
    // skipped and left out of spec, since the code below adds the one that fits the type it really
    // passes: "%5hd" becomes "%5lld".
    std::size_t flags_end = j;
    while (j < fmt.size() && std::strchr("hlLqjzt", fmt[j])) ++j;
    if (j >= fmt.size()) {
      why = "incomplete conversion in format";
      return false;
    }
    char conv = fmt[j];
    std::string spec = fmt.substr(i, flags_end - i);
    if (spec.size() > 32) {
      why = "conversion too long in format";
      return false;
    }
    if (next >= args.size()) {
      why = "too few arguments for the format";
      return false;
    }
    const Data& a = args[next++];
    char buf[512];
    int n = 0;
    // Only conversions listed in these branches reach snprintf, each with an argument of the
    // matching C type. A '*' width is neither flag nor digit, so it ends up as the conversion
    // character and is refused below.
    if (std::strchr("diouxXc", conv)) {
      double v = 0;
      if (!scalar_number(a, v)) {
        why = "a number is needed for %" + std::string(1, conv);
        return false;
      }
      // Makes the cast to long long well defined: NaN and infinities become 0, and the rest is
      // truncated and clamped to 9.2e18 either way. So 3.7 prints as 3 with %d.
      if (!std::isfinite(v)) v = 0;
      v = std::max(-9.2e18, std::min(9.2e18, std::trunc(v)));
      std::string f = spec + (conv == 'c' ? "c" : std::string("ll") + conv);
      n = conv == 'c' ? std::snprintf(buf, sizeof buf, f.c_str(), static_cast<int>(static_cast<long long>(v) & 0xff))
                      : std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long long>(v));
    } else if (std::strchr("eEfFgGaA", conv)) {
      double v = 0;
      if (!scalar_number(a, v)) {
        why = "a number is needed for %" + std::string(1, conv);
        return false;
      }
      std::string f = spec + conv;
      n = std::snprintf(buf, sizeof buf, f.c_str(), v);
    } else if (conv == 's') {
      if (!a.valid) {
        why = "no value for %s";
        return false;
      }
      std::string t = text_of(a);
      // A bare %s appends the text directly and so is not cut to the buffer; -2 tells the append
      // below that nothing is left to copy. With a width or precision the text goes through buf
      // and is limited to 511 characters.
      if (spec == "%") {
        out += t;
        n = -2;
      } else {
        std::string f = spec + "s";
        n = std::snprintf(buf, sizeof buf, f.c_str(), t.c_str());
      }
    } else {
      why = std::string("conversion %") + conv + " is not allowed in a format";
      return false;
    }
    if (n >= 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
    if (out.size() > kMaxText) {
      why = "text too long";
      return false;
    }
    i = j;
  }
  return true;
}

}  // namespace

const FunctionInfo* find_function(const std::string& name) {
  for (const auto& f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

// Searches the scope, then its parents outwards, for a child of that name; the innermost match
// wins. With a confine, that object is the last one searched. 0 means no limit.
ObjIx Kernel::lookup_first(OMobj_name name, ObjIx scope, ObjIx confine) const {
  for (ObjIx s = scope; s;) {
    if (ObjIx c = child(s, name)) return c;
    if (s == confine) return 0;
    const Object* o = obj(s);
    s = o ? o->parent : 0;
  }
  return 0;
}

// Looks directly under the template root first and only then one level down in its libraries,
// where the first library holding the name wins.
ObjIx Kernel::kit_template(OMobj_name name) const {
  if (ObjIx c = child(templ_root(), name)) return c;
  for (ObjIx lib : obj(templ_root())->children) {
    const Object* l = obj(lib);
    if (l->kind == Kind::Library)
      if (ObjIx c = child(lib, name)) return c;
  }
  return 0;
}

ObjIx Kernel::find_template(const std::vector<OMobj_name>& path, ObjIx scope) const {
  if (path.empty()) return 0;
  ObjIx first = 0;
  // The first name is tried in three rounds: templates and libraries visible from the scope
  // outwards, then the kit's templates, then any object of that name. An ordinary object close by
  // therefore cannot hide a template further out. Later names are plain child lookups.
  for (ObjIx s = scope; s && !first;) {
    ObjIx c = child(s, path[0]);
    const Object* co = obj(c);
    if (co && (co->is_template || co->kind == Kind::Library)) first = c;
    const Object* o = obj(s);
    s = o ? o->parent : 0;
  }
  if (!first) first = kit_template(path[0]);
  if (!first) first = lookup_first(path[0], scope, 0);
  for (std::size_t i = 1; i < path.size() && first; ++i) first = child(follow(first), path[i]);
  return first;
}

// Steps into an object to look for its subobjects: references lead to their targets.
static ObjIx step_into(const Kernel& k, ObjIx ix, EvalContext& ctx) {
  // The hop limit ends a ring of references: after 64 steps the result is 0, as for a reference
  // without a target.
  for (int hops = 0; hops < 64; ++hops) {
    const Object* o = k.obj(ix);
    if (!o) return 0;
    if (o->kind != Kind::Value || !(o->is_ref || o->link == 2)) return ix;
    // While values are being computed, a pending reference cannot be followed yet. Its index goes
    // into need and the lookup is given up, so that callers can tell "compute this first" from
    // "not found".
    if (o->pending && ctx.computing) {
      ctx.need = ix;
      return 0;
    }
    if (ctx.record) ctx.sources.push_back(ix);
    if (o->data.type != OM_TYPE_OBJ) return ix;
    if (!o->data.valid || o->data.obj.empty()) return 0;
    ix = o->data.obj[0];
  }
  return 0;
}

// Walks the path name by name and returns the object reached. A result of 0 has three meanings:
// ctx.failed is set for an error, ctx.need for a value to be computed first, and neither for a
// target that is simply absent. An index into a value array is not applied here but handed back
// through element, which is -1 when there is none.
ObjIx Kernel::resolve(const Expr& e, ObjIx scope, EvalContext& ctx, long* element) const {
  if (element) *element = -1;
  if (e.op == Op::ObjConst || e.op == Op::ObjVal) return obj(e.obj) ? e.obj : 0;
  if (e.op != Op::Path || e.path.empty()) {
    ctx.fail(e, "a name is needed here");
    return 0;
  }
  ObjIx cur = 0;
  for (std::size_t i = 0; i < e.path.size(); ++i) {
    const PathSeg& seg = e.path[i];
    ObjIx next;
    if (i == 0) {
      next = lookup_first(seg.name, scope, ctx.confine);
    } else {
      ObjIx inside = step_into(*this, cur, ctx);
      if (ctx.need) return 0;
      next = inside ? child(inside, seg.name) : 0;
    }
    if (!next) {
      // In soft mode a missing name is not an error; the 0 returned turns into an empty value in
      // evaluate(), which is what is_valid() relies on.
      if (!ctx.soft) {
        if (i == 0)
          ctx.fail(e, "unknown name '" + name_text(seg.name) + "'" + (ctx.confine ? " in this context" : ""));
        else
          ctx.fail(e, "'" + name_text(e.path[i - 1].name) + "' has no subobject '" + name_text(seg.name) + "'");
      }
      return 0;
    }
    // Tested after every name lookup, not just the first, since a reference stepped through on the
    // way can lead out of the context.
    if (ctx.confine && !is_inside(next, ctx.confine)) {
      ctx.fail(e, "'" + name_text(seg.name) + "' is outside the context");
      return 0;
    }
    cur = next;
    if (seg.index) {
      Data iv;
      // The index gets its own context and is looked up from the original scope, not from the
      // object reached so far. It continues the depth count, and its sources, need and failure are
      // carried over by hand below.
      EvalContext sub;
      sub.confine = ctx.confine;
      sub.computing = ctx.computing;
      sub.depth = ctx.depth + 1;
      if (!evaluate(*seg.index, scope, sub, iv) || sub.need) {
        if (sub.need) ctx.need = sub.need;
        if (sub.failed) ctx.fail(*seg.index, sub.error.message);
        return 0;
      }
      ctx.sources.insert(ctx.sources.end(), sub.sources.begin(), sub.sources.end());
      double v = 0;
      // The upper bound keeps the casts below in range. Fractions are cut off, so 1.7 selects
      // element 1, while -0.5 is refused.
      if (!scalar_number(iv, v) || v < 0 || v > 1e9) {
        if (!ctx.soft) ctx.fail(*seg.index, "an index must be a number from 0");
        return 0;
      }
      const Object* o = obj(cur);
      // In an array of objects the index chooses the object from which the path goes on, so
      // "cols[1].name" looks for name in the second object.
      if (o->kind == Kind::Value && o->data.type == OM_TYPE_OBJ) {
        if (o->pending && ctx.computing) {
          ctx.need = cur;
          return 0;
        }
        if (ctx.record) ctx.sources.push_back(cur);
        if (static_cast<std::size_t>(v) >= o->data.obj.size()) {
          if (!ctx.soft) ctx.fail(e, "index out of range");
          return 0;
        }
        cur = o->data.obj[static_cast<std::size_t>(v)];
        continue;
      }
      // Any other index must stand at the end of the path, and the caller must be ready to receive
      // it: "a.b[2]" works for an array b of numbers, "a.b[2].c" does not.
      if (i + 1 != e.path.size() || !element) {
        ctx.fail(e, "'" + name_text(seg.name) + "' is not an array of objects");
        return 0;
      }
      *element = static_cast<long>(v);
    }
  }
  return cur;
}

// Returns true with out empty when the expression has no value, and false only when ctx.failed or
// ctx.need is set. Out is emptied first, and binary() and call() depend on that: they return true
// without touching it to say "no value".
bool Kernel::evaluate(const Expr& e, ObjIx scope, EvalContext& ctx, Data& out) const {
  out = Data();
  if (ctx.failed || ctx.need) return false;
  if (++ctx.depth > kMaxEvalDepth) {
    ctx.fail(e, "expression nested too deeply");
    return false;
  }
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  } guard{ctx.depth};

  auto eval = [&](const ExprP& x, Data& d) { return evaluate(*x, scope, ctx, d); };
  switch (e.op) {
    case Op::Num:
      out = e.is_int ? Data::Int(e.num) : Data::Real(e.num);
      return true;
    case Op::Str:
      out = Data::Str(e.str);
      return true;
    case Op::ObjConst:
      out = Data::Obj(obj(e.obj) ? e.obj : 0);
      return true;
    case Op::ObjVal:
    case Op::Path: {
      long element = -1;
      ObjIx ix = resolve(e, scope, ctx, &element);
      // An absent target without an error or a need counts as "no value".
      if (!ix) return !ctx.failed && !ctx.need;
      const Object* o = obj(ix);
      if (o->kind != Kind::Value) {
        // Objects that are not values stand for themselves, except methods, which yield their
        // function's name as text.
        out = o->kind == Kind::Method ? Data::Str(o->func) : Data::Obj(ix);
        return true;
      }
      // Reading a value that is itself waiting to be computed stops the evaluation here; need
      // names it for the caller.
      if (o->pending && ctx.computing) {
        ctx.need = ix;
        return false;
      }
      // The sources collect what the result was read from, so that a change there can lead to a
      // recomputation.
      if (ctx.record) ctx.sources.push_back(ix);
      out = element >= 0 ? element_of(o->data, element) : o->data;
      return true;
    }
    case Op::ArrayLit: {
      std::vector<Data> items(e.args.size());
      for (std::size_t i = 0; i < e.args.size(); ++i)
        if (!eval(e.args[i], items[i])) return false;
      Data r;
      r.array = true;
      r.valid = true;
      if (items.empty()) {
        r.type = OM_TYPE_DOUBLE;
        out = r;
        return true;
      }
      bool all_int = true;
      for (const Data& it : items) {
        // One element without a value leaves the whole literal without one; only the array flag is
        // kept.
        if (!it.valid) {
          out = Data();
          out.array = true;
          return true;
        }
        if (it.size() != 1) {
          ctx.fail(e, "an array element must be a single value");
          return false;
        }
        if (!it.is_int()) all_int = false;
      }
      // The first element decides the kind. Numbers may mix, and one non-integer makes the array
      // double: [1, 2.5] is double, [1, 2] is int. Other kinds must match the first type exactly.
      int t = items[0].type;
      if (is_numeric_type(t)) {
        r.type = all_int ? OM_TYPE_INT : OM_TYPE_DOUBLE;
        for (const Data& it : items) {
          if (!it.is_numeric()) {
            ctx.fail(e, "type mismatch in an array");
            return false;
          }
          r.num.push_back(it.num[0]);
        }
      } else {
        r.type = t;
        for (const Data& it : items) {
          if (it.type != t) {
            ctx.fail(e, "type mismatch in an array");
            return false;
          }
          if (t == OM_TYPE_STRING) r.str.push_back(it.str[0]);
          else if (t == OM_TYPE_OBJ) r.obj.push_back(it.obj[0]);
          else r.ptr.push_back(it.ptr[0]);
        }
      }
      out = std::move(r);
      return true;
    }
    case Op::Index: {
      Data base, idx;
      if (!eval(e.args[0], base) || !eval(e.args[1], idx)) return false;
      double v = 0;
      // Unlike an index inside a path, a missing or unsuitable index here is no error. Together
      // with the range test in element_of(), it gives an empty value.
      if (!base.valid || !scalar_number(idx, v)) return true;
      out = element_of(base, v < 0 || v > 1e15 ? -1 : static_cast<long>(v));
      return true;
    }
    case Op::Neg:
    case Op::Not: {
      Data a;
      if (!eval(e.args[0], a)) return false;
      if (!a.valid) return true;
      if (!a.is_numeric()) {
        ctx.fail(e, "type mismatch: a number is needed");
        return false;
      }
      out = a;
      // Works on each element. Negation keeps the operand's type, while "not" always yields int 0
      // or 1.
      for (double& v : out.num) v = e.op == Op::Neg ? -v : (v == 0 ? 1.0 : 0.0);
      if (e.op == Op::Not) out.type = OM_TYPE_INT;
      return true;
    }
    case Op::And:
    case Op::Or: {
      Data a, b;
      // Both sides are evaluated even if the first settles the result, so the sources of both are
      // recorded. A side that is not a single number leaves the result without a value.
      if (!eval(e.args[0], a) || !eval(e.args[1], b)) return false;
      double x = 0, y = 0;
      if (!scalar_number(a, x) || !scalar_number(b, y)) return true;
      out = Data::Int(e.op == Op::And ? (x != 0 && y != 0) : (x != 0 || y != 0));
      return true;
    }
    case Op::Call:
      return call(e, scope, ctx, out);
    default:
      break;
  }
  // Binary operators.
  Data a, b;
  if (!eval(e.args[0], a) || !eval(e.args[1], b)) return false;
  return binary(e, a, b, ctx, out);
}

bool Kernel::binary(const Expr& e, const Data& a, const Data& b, EvalContext& ctx, Data& out) const {
  // A missing operand gives a missing result, comparisons included, and does so before any type
  // check.
  if (!a.valid || !b.valid) return true;
  bool cmp = e.op == Op::Eq || e.op == Op::Ne || e.op == Op::Lt || e.op == Op::Gt || e.op == Op::Le || e.op == Op::Ge;
  if (a.type == OM_TYPE_STRING || b.type == OM_TYPE_STRING) {
    if (a.size() != 1 || b.size() != 1 || a.type == OM_TYPE_OBJ || b.type == OM_TYPE_OBJ || a.type == OM_TYPE_PTR ||
        b.type == OM_TYPE_PTR) {
      ctx.fail(e, "type mismatch: texts are joined one value at a time");
      return false;
    }
    // With a text on either side, a number is turned into text as well: "n" + 3 gives "n3".
    // Comparisons are then by character, so 10 < "9" is true.
    std::string x = text_of(a), y = text_of(b);
    if (e.op == Op::Add) {
      if (x.size() + y.size() > kMaxText) {
        ctx.fail(e, "text too long");
        return false;
      }
      out = Data::Str(x + y);
      return true;
    }
    if (!cmp) {
      ctx.fail(e, "type mismatch: this operator needs numbers");
      return false;
    }
    int c = x.compare(y);
    bool r = e.op == Op::Eq ? c == 0 : e.op == Op::Ne ? c != 0 : e.op == Op::Lt ? c < 0 : e.op == Op::Gt ? c > 0 : e.op == Op::Le ? c <= 0 : c >= 0;
    out = Data::Int(r);
    return true;
  }
  if (a.type == OM_TYPE_OBJ || b.type == OM_TYPE_OBJ || a.type == OM_TYPE_PTR || b.type == OM_TYPE_PTR) {
    // Objects and pointers can only be tested for equality with their own kind; it is identity
    // that counts, not content.
    if ((e.op == Op::Eq || e.op == Op::Ne) && a.type == b.type) {
      bool same = a.obj == b.obj && a.ptr == b.ptr;
      out = Data::Int(e.op == Op::Eq ? same : !same);
      return true;
    }
    ctx.fail(e, "type mismatch: objects and pointers cannot be computed with");
    return false;
  }
  std::size_t na = a.num.size(), nb = b.num.size();
  // A single number is paired with every element of the other side, so [1, 2, 3] * 2 gives [2, 4,
  // 6]. Otherwise the sizes must agree.
  if (na != nb && na != 1 && nb != 1) {
    ctx.fail(e, "arrays of different sizes");
    return false;
  }
  std::size_t n = std::max(na, nb);
  Data r;
  r.valid = true;
  r.array = a.array || b.array;
  bool ints = a.is_int() && b.is_int();
  // Division gives double even for two ints, so 7 / 2 is 3.5. Comparisons give int, and the other
  // operators stay int only if both sides are.
  r.type = cmp ? OM_TYPE_INT : (ints && e.op != Op::Div ? OM_TYPE_INT : OM_TYPE_DOUBLE);
  r.num.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    double x = a.num[na == 1 ? 0 : i], y = b.num[nb == 1 ? 0 : i];
    double v = 0;
    switch (e.op) {
      case Op::Add: v = x + y; break;
      case Op::Sub: v = x - y; break;
      case Op::Mul: v = x * y; break;
      case Op::Div:
        // One zero divisor drops the whole result, not just its element, because r has not been
        // moved to out yet.
        if (y == 0) return true;  // no value
        v = x / y;
        break;
      case Op::Mod:
        if (y == 0) return true;
        v = std::fmod(x, y);
        break;
      case Op::Eq: v = x == y; break;
      case Op::Ne: v = x != y; break;
      case Op::Lt: v = x < y; break;
      case Op::Gt: v = x > y; break;
      case Op::Le: v = x <= y; break;
      case Op::Ge: v = x >= y; break;
      default: break;
    }
    r.num[i] = v;
  }
  out = std::move(r);
  return true;
}

bool Kernel::call(const Expr& e, ObjIx scope, EvalContext& ctx, Data& out) const {
  const std::string& f = e.str;
  auto eval = [&](std::size_t i, Data& d) { return evaluate(*e.args[i], scope, ctx, d); };
  // Wraps the operator in a temporary expression that carries the call's position, so errors from
  // binary() point at the function call.
  auto compare = [&](Op op) {
    Expr b;
    b.op = op;
    b.line = e.line;
    b.col = e.col;
    Data x, y;
    if (!eval(0, x) || !eval(1, y)) return false;
    return binary(b, x, y, ctx, out);
  };
  if (f == "switch") {
    Data i;
    if (!eval(0, i)) return false;
    double v = 0;
    if (!scalar_number(i, v)) return true;
    double k = std::trunc(v);
    // Choices count from 1 and fractions are cut off: switch(2.9, "a", "b") has three arguments, k
    // is 2, and the result is "b". 0 or 3 would give no value.
    if (k < 1 || k >= static_cast<double>(e.args.size())) return true;  // no such choice: no value
    // Every choice is read, so that a change of any of them recomputes the switch.
    Data chosen;
    for (std::size_t c = 1; c < e.args.size(); ++c) {
      Data d;
      if (!eval(c, d)) return false;
      if (c == static_cast<std::size_t>(k)) chosen = std::move(d);
    }
    out = std::move(chosen);
    return true;
  }
  if (f == "is_valid") {
    bool soft = ctx.soft;
    // Unknown names and bad path indices count as "not valid" while the argument is read. The
    // former setting is restored afterwards, since calls can be nested.
    ctx.soft = true;
    Data d;
    bool ok = eval(0, d);
    ctx.soft = soft;
    if (!ok) {
      // Failures that soft mode does not cover, such as a type mismatch, still end the evaluation,
      // as does a value that has to be computed first.
      if (ctx.need || ctx.failed) return false;
    }
    out = Data::Int(d.valid ? 1 : 0);
    return true;
  }
  if (f == "str_format") {
    std::vector<Data> args(e.args.size());
    // All arguments are evaluated before the first test for a missing value, so the sources are
    // complete even when the result is empty.
    for (std::size_t i = 0; i < args.size(); ++i)
      if (!eval(i, args[i])) return false;
    if (!args[0].valid) return true;
    for (const Data& a : args)
      if (!a.valid) return true;
    if (args[0].type != OM_TYPE_STRING || args[0].size() != 1) {
      ctx.fail(e, "str_format needs a format text");
      return false;
    }
    std::string text, why;
    std::vector<Data> rest(args.begin() + 1, args.end());
    if (!format_text(args[0].str[0], rest, text, why)) {
      ctx.fail(e, "str_format: " + why);
      return false;
    }
    out = Data::Str(std::move(text));
    return true;
  }
  if (f == "add_rw" || f == "multiply_rw") {
    Data x, c;
    if (!eval(0, x) || !eval(1, c)) return false;
    Expr b;
    // Reads like an ordinary + or *; what sets these two apart is that write_through() can invert
    // them.
    b.op = f == "add_rw" ? Op::Add : Op::Mul;
    b.line = e.line;
    b.col = e.col;
    return binary(b, x, c, ctx, out);
  }
  if (f == "equals") return compare(Op::Eq);
  if (f == "less_than") return compare(Op::Lt);
  if (f == "gt_than") return compare(Op::Gt);
  if (f == "gt_equals") return compare(Op::Ge);
  if (f == "pow") {
    Data x, y;
    if (!eval(0, x) || !eval(1, y)) return false;
    double a = 0, b = 0;
    if (!scalar_number(x, a) || !scalar_number(y, b)) return true;
    double r = std::pow(a, b);
    // Overflow and undefined powers give no value: pow(-1, 0.5) is NaN and is dropped.
    if (!std::isfinite(r)) return true;
    out = Data::Real(r);
    return true;
  }
  if (f == "val_list") {
    Expr lit;
    lit.op = Op::ArrayLit;
    lit.line = e.line;
    lit.col = e.col;
    lit.args = e.args;
    return evaluate(lit, scope, ctx, out);
  }
  if (f == "array_size" || f == "max_array" || f == "prod") {
    Data a;
    if (!eval(0, a)) return false;
    if (f == "array_size") {
      // A missing array has size 0, whereas max_array and prod of it have no value.
      out = Data::Int(a.valid ? static_cast<double>(a.size()) : 0.0);
      return true;
    }
    if (!a.valid || !a.is_numeric() || a.num.empty()) return true;
    // The maximum starts from the first element rather than 0, so an array of negative numbers
    // gives the right answer.
    double r = f == "prod" ? 1.0 : a.num[0];
    for (double v : a.num) r = f == "prod" ? r * v : std::max(r, v);
    out = a.is_int() ? Data::Int(r) : Data::Real(r);
    return true;
  }
  if (f == "name_of") {
    // An expression that is not a path must be evaluated to an object to have a name. A path is
    // only resolved, so the name of a plain value can be asked for too.
    if (e.args[0]->op != Op::Path) {
      Data d;
      if (!eval(0, d)) return false;
      if (d.type == OM_TYPE_OBJ && d.valid && !d.obj.empty()) out = Data::Str(name_text(obj(d.obj[0])->name));
      return true;
    }
    long element = -1;
    ObjIx ix = resolve(*e.args[0], scope, ctx, &element);
    if (!ix) return !ctx.failed && !ctx.need;
    ObjIx t = follow(ix);
    // When the name comes from a reference's target, the reference is a source: pointing it
    // elsewhere changes the result.
    if (ctx.record && t != ix) ctx.sources.push_back(ix);
    const Object* o = obj(t ? t : ix);
    out = Data::Str(name_text(o->name));
    return true;
  }
  if (f == "strlen") {
    Data s;
    if (!eval(0, s)) return false;
    if (!s.valid || s.type != OM_TYPE_STRING || s.str.size() != 1) return true;
    out = Data::Int(static_cast<double>(s.str[0].size()));
    return true;
  }
  if (f == "merge") {
    Data a, b;
    if (!eval(0, a) || !eval(1, b)) return false;
    ObjIx ga = group_in(a), gb = group_in(b);
    if (ga && gb) {
      // Evaluation is const, yet the merged group has to exist as real objects in the kernel,
      // hence the cast.
      ObjIx m = const_cast<Kernel*>(this)->merged(ga, gb);
      if (!m) {
        ctx.fail(e, "merge: groups nested too deeply");
        return false;
      }
      out = Data::Obj(m);
      return true;
    }
    out = a.valid ? a : b;  // values: a's value over b's
    return true;
  }
  ctx.fail(e, "unknown function '" + f + "'");
  return false;
}

// Returns the group a value refers to, with references followed, or 0 if it is not exactly one
// object or leads to a value or method. merge() treats its arguments as groups only when both
// pass.
ObjIx Kernel::group_in(const Data& d) const {
  if (!d.valid || d.type != OM_TYPE_OBJ || d.obj.size() != 1) return 0;
  ObjIx ix = follow(d.obj[0]);
  const Object* o = obj(ix);
  return o && o->kind != Kind::Value && o->kind != Kind::Method ? ix : 0;
}

ObjIx Kernel::merged(ObjIx a, ObjIx b) {
  // The pair is ordered, as a takes precedence over b. Reusing the stored group gives repeated
  // evaluations the same object; if that group no longer exists, it is built again.
  if (auto it = merges_.find({a, b}); it != merges_.end() && obj(it->second)) return it->second;
  if (!obj(merge_area_)) merge_area_ = create(root(), name_token("__merged"), Kind::Group);
  ObjIx m = create(merge_area_, name_token('m' + std::to_string(merges_.size() + 1)), Kind::Group);
  // Entered before filling, since the recomputations in fill_merged() may ask for the same pair
  // again and must find this group instead of starting another. The entry is taken back on
  // failure.
  merges_[{a, b}] = m;
  if (!fill_merged(m, a, b, 0)) {
    merges_.erase({a, b});
    remove(m);
    return 0;
  }
  return m;
}

bool Kernel::fill_merged(ObjIx m, ObjIx a, ObjIx b, int depth) {
  if (depth > 64) return false;
  // b's subobjects in b's order, then those only a has; a's take the place of b's.
  std::vector<OMobj_name> names;
  // If b holds x, y and a holds y, z, the names come out as x, y, z. Methods are not carried over.
  for (ObjIx g : {b, a})
    for (ObjIx c : obj(g)->children) {
      const Object* co = obj(c);
      if (co->kind != Kind::Method && std::find(names.begin(), names.end(), co->name) == names.end())
        names.push_back(co->name);
    }
  auto is_group = [&](ObjIx c) {
    const Object* o = obj(follow(c));
    return o && o->kind != Kind::Value && o->kind != Kind::Method;
  };
  auto is_plain_group = [&](ObjIx c) {
    const Object* o = obj(c);
    return o && o->kind != Kind::Value && o->kind != Kind::Method;
  };
  for (OMobj_name n : names) {
    ObjIx ca = child(a, n), cb = child(b, n);
    const Object* cm = obj(ca ? ca : cb);
    if (ca && cb && is_plain_group(ca) && is_plain_group(cb)) {
      // Two groups of one name merge in turn, into a group of the merged one (references are
      // not followed here, so that a reference to a parent cannot make the merge endless).
      ObjIx inner = create(m, n, Kind::Group);
      if (!fill_merged(inner, ca, cb, depth + 1)) return false;
      continue;
    }
    auto operand = [&](ObjIx target) {
      auto e = std::make_shared<Expr>();
      e->op = Op::ObjVal;
      e->obj = target;
      return e;
    };
    ObjIx v = create(m, n, Kind::Value);
    Object& o = *obj(v);
    o.declared_type = OM_TYPE_UNSET;
    ExprP expr;
    if (is_group(ca ? ca : cb)) {
      // A group only one side has (or a's, when a's is a group): a reference to it.
      o.is_ref = true;
      o.declared_type = OM_TYPE_OBJ;
      auto e = std::make_shared<Expr>();
      e->op = Op::ObjConst;
      e->obj = follow(ca ? ca : cb);
      expr = e;
    } else if (ca && cb && !is_group(cb)) {
      auto e = std::make_shared<Expr>();
      e->op = Op::Call;
      e->str = "merge";
      // A live merge call rather than a copy: b's value shows while a's is missing, and a write
      // goes to a's.
      e->args = {operand(ca), operand(cb)};
      expr = e;
    } else {
      // Reached when only one side has the name, or when a's value stands against a group in b; in
      // both cases the value is linked directly.
      expr = operand(ca ? ca : cb);
    }
    o.data.array = cm->data.array;
    connect(v, 2, expr, nullptr, false);
    // Cleared before the recompute, so the new value has its result at once instead of being left
    // for later.
    o.pending = false;
    recompute(v, nullptr);
  }
  return true;
}

// Pushes a value backwards through a link expression: paths are written to, array literals hand
// one element to each operand, and the invertible functions undo their calculation before going
// one level deeper. Anything else is refused with the expression's position.
bool Kernel::write_through(const Expr& e, ObjIx scope, const Data& value, OmError* err, int depth) {
  if (depth > 64) {
    if (err) err->message = "links nested too deeply";
    return false;
  }
  auto fail = [&](std::string m) {
    if (err) *err = OmError{std::move(m), e.line, e.col};
    return false;
  };
  switch (e.op) {
    case Op::Path:
    case Op::ObjConst:
    case Op::ObjVal: {
      EvalContext ctx;
      // A write does not make its target a source of anything, so recording is switched off.
      ctx.record = false;
      long element = -1;
      ObjIx t = resolve(e, scope, ctx, &element);
      if (!t) return fail(ctx.failed ? ctx.error.message : "the link leads nowhere");
      if (element >= 0) return write_element(t, static_cast<std::size_t>(element), value, err);
      return write(t, value, err);
    }
    case Op::ArrayLit: {
      if (!value.valid || value.size() != e.args.size()) return fail("the value does not match the linked array");
      for (std::size_t i = 0; i < e.args.size(); ++i)
        if (!write_through(*e.args[i], scope, element_of(value, static_cast<long>(i)), err, depth + 1)) return false;
      return true;
    }
    case Op::Call:
      if (e.str == "add_rw" || e.str == "multiply_rw") {
        EvalContext ctx;
        ctx.record = false;
        Data c;
        // The result can be ignored: a failed evaluation leaves c without a value, which the check
        // below reports.
        evaluate(*e.args[1], scope, ctx, c);
        double k = 0, v = 0;
        if (!scalar_number(c, k)) return fail("the constant of " + e.str + " has no value");
        if (value.valid && value.type == OM_TYPE_STRING) {
          Data num;
          OmError cerr;
          if (!convert(value, OM_TYPE_DOUBLE, false, num, &cerr)) return fail(cerr.message);
          v = num.num[0];
        } else if (!scalar_number(value, v)) {
          return fail("type mismatch: " + e.str + " is written with a number");
        }
        // Every input gives 0 when multiplied by 0, so there is no inverse, and the division below
        // would not be finite.
        if (e.str == "multiply_rw" && k == 0) return fail("multiply_rw by 0 cannot be written back");
        // Writing 5 through add_rw(x, 2) stores 3 in x; writing 5 through multiply_rw(x, 2) stores
        // 2.5.
        double r = e.str == "add_rw" ? v - k : v / k;
        // The inverse of a decimal factor leaves rounding noise (0.3 / 0.001 = 299.99999999999994):
        // a result that close to a whole number is that number, so that int targets get it.
        double whole = std::round(r);
        // The tolerance is relative above 1 and absolute below: around 300 it is 3e-7, so
        // 299.99999999999994 becomes 300, while 2.5 lies 0.5 away from a whole number and stays.
        if (std::fabs(r - whole) <= 1e-9 * std::max(1.0, std::fabs(r))) r = whole;
        return write_through(*e.args[0], scope, Data::Real(r), err, depth + 1);
      }
      // merge(a, b) shows a once a has a value: a write goes to a.
      if (e.str == "merge") return write_through(*e.args[0], scope, value, err, depth + 1);
      break;
    default:
      break;
  }
  return fail("the value is computed by an expression that cannot be written");
}

}  // namespace uruzuzu
