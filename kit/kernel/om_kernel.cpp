/*
 * Keeps a tree of groups, values, methods and templates in memory, computes the expressions that
 * link values, and runs registered functions when values change. Objects are addressed by their
 * index in objs_, and children, sources and dependants are lists of such indices. A stored write
 * goes through touched(), which gives the change a sequence number, recomputes the values that
 * read it and queues methods of the groups concerned. New links stay pending until settle()
 * computes them, and queued methods run when the outermost context is popped. A method's previous
 * run is kept as a sequence number, so it can ask what changed since.
 */
#include "kit/kernel/om_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>

#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"

namespace uruzuzu {

namespace {
std::unique_ptr<Kernel>& instance() {
  static std::unique_ptr<Kernel> k;
  return k;
}
// Runs of one method within one flush before the kernel takes it for a loop of methods that
// feed each other for ever.
constexpr int kMaxRunsPerFlush = 1000;
// Elements an array may hold.
constexpr std::size_t kMaxElements = std::size_t(1) << 27;
// Name tokens (texts never move once made, so their pointers stay valid) and registered
// functions, for the life of the process.
struct Registry {
  // The entry at position 0 is a placeholder, so tokens handed out start at 1 and 0 can mean "no
  // name", as copy_subtree() uses it.
  std::deque<std::string> names{std::string()};
  std::unordered_map<std::string, OMobj_name> name_ix;
  std::unordered_map<OMobj_name, OMmethod_func> funcs;
};
Registry& registry() {
  static Registry r;
  return r;
}
// Compares modulo 2^32, because a method receives its previous run as an int that holds the low 32
// bits. With a = 0x100000001 and b = 0xFFFFFFFF the cut difference is 2, so a is newer. The answer
// holds while the two numbers are less than 2^31 apart.
bool newer(uint64_t a, uint64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a - b)) > 0; }
}  // namespace

Kernel& Kernel::get() {
  auto& k = instance();
  if (!k) k = std::make_unique<Kernel>();
  return *k;
}

// The trees are removed while the instance still exists, because removal methods run inside
// remove() and may call get(). The name registry is separate and survives, so tokens and functions
// stay usable with the next kernel.
void Kernel::reset() {
  auto& k = instance();
  if (k) {
    k->remove(k->inst_root());
    k->remove(k->templ_root());
  }
  k.reset();
}

// The order of creation fixes the indices: Root is 1, Applications 2, Templates 3. create() relies
// on this with its test for indices above 3.
Kernel::Kernel() {
  objs_.emplace_back();  // index 0: no object
  ObjIx root = create(0, name_token("Root"), Kind::Group);
  create(root, name_token("Applications"), Kind::Group);
  create(root, name_token("Templates"), Kind::Library);
}

Kernel::~Kernel() = default;

Object* Kernel::obj(OMobj_id id) const {
  if (id.proc_id != 1 || id.obj_id <= 0) return nullptr;
  return obj(static_cast<ObjIx>(id.obj_id));
}

OMobj_id Kernel::id_of(ObjIx ix) {
  if (!ix) return OMobj_id{0, 0};
  return OMobj_id{1, static_cast<int32_t>(ix)};
}

// A token is the position of its text in names, so the same text gives the same token and
// name_text() needs no search.
OMobj_name Kernel::name_token(const std::string& text) {
  Registry& r = registry();
  auto it = r.name_ix.find(text);
  if (it != r.name_ix.end()) return it->second;
  OMobj_name n = static_cast<OMobj_name>(r.names.size());
  r.names.push_back(text);
  r.name_ix.emplace(text, n);
  return n;
}

const std::string& Kernel::name_text(OMobj_name n) const {
  const Registry& r = registry();
  static const std::string empty;
  if (n <= 0 || static_cast<std::size_t>(n) >= r.names.size()) return empty;
  return r.names[static_cast<std::size_t>(n)];
}

void Kernel::add_func(OMobj_name name, OMmethod_func f) { registry().funcs[name] = f; }

// Looking up an unknown name makes no token. The result is null both for an unknown name and for a
// name without a function, which run_queue() reports once per method.
OMmethod_func Kernel::func(const std::string& name) const {
  const Registry& r = registry();
  auto it = r.name_ix.find(name);
  if (it == r.name_ix.end()) return nullptr;
  auto f = r.funcs.find(it->second);
  return f == r.funcs.end() ? nullptr : f->second;
}

// Takes the next free index at the end of objs_; remove() empties a slot without closing the gap,
// so the other indices stay valid. Being a template is inherited from the parent, or starts
// directly below a library.
ObjIx Kernel::create(ObjIx parent, OMobj_name name, Kind kind) {
  auto o = std::make_unique<Object>();
  ObjIx ix = static_cast<ObjIx>(objs_.size());
  o->ix = ix;
  o->name = name;
  o->parent = parent;
  o->kind = kind;
  o->born = restoring_;
  Object* p = obj(parent);
  if (p) o->is_template = p->is_template || (p->kind == Kind::Library && ix > 3);
  objs_.push_back(std::move(o));
  if (p) {
    p->children.push_back(ix);
    if (p->index) {
      p->index->emplace(name, ix);
    } else if (p->children.size() > 16) {
      // Built once the 17th child arrives; smaller groups are scanned by child(). With two
      // children of one name emplace keeps the first, which is also the one a scan finds.
      p->index = std::make_unique<std::unordered_map<OMobj_name, ObjIx>>();
      for (ObjIx c : p->children) p->index->emplace(obj(c)->name, c);
    }
  }
  // Tells settle() that names which failed to resolve earlier may exist now.
  created_since_settle_ = true;
  if (log_creation) created_log.push_back(ix);
  return ix;
}

ObjIx Kernel::child(ObjIx parent, OMobj_name name) const {
  const Object* p = obj(parent);
  if (!p) return 0;
  if (p->index) {
    auto it = p->index->find(name);
    return it == p->index->end() ? 0 : it->second;
  }
  for (ObjIx c : p->children)
    if (objs_[c]->name == name) return c;
  return 0;
}

// Walks through references and mode 2 links to the object they stand for, taking the first element
// where there are several. An empty or invalid reference gives 0, and so does a chain that has not
// ended after 64 hops, which stops circles of references.
ObjIx Kernel::follow(ObjIx ix) const {
  for (int hops = 0; hops < 64; ++hops) {
    const Object* o = obj(ix);
    if (!o) return 0;
    if (o->kind != Kind::Value || !(o->is_ref || o->link == 2)) return ix;
    if (o->data.type != OM_TYPE_OBJ) return ix;
    if (!o->data.valid || o->data.obj.empty()) return 0;
    ix = o->data.obj[0];
  }
  return 0;
}

// An object counts as inside itself. The step count is bounded by the number of slots, so a ring
// of parents cannot hang the walk.
bool Kernel::is_inside(ObjIx ix, ObjIx ancestor) const {
  for (std::size_t guard = 0; ix && guard <= objs_.size(); ++guard) {
    if (ix == ancestor) return true;
    const Object* o = obj(ix);
    if (!o) return false;
    ix = o->parent;
  }
  return false;
}

// An object without an origin fits any type. Otherwise the object itself or something on its chain
// of origins must be the type: a copy of a copy of T still fits T.
bool Kernel::fits_type(ObjIx target, ObjIx type) const {
  const Object* t = obj(target);
  if (!t) return false;
  if (!t->origin) return true;
  for (std::size_t hops = 0; target && hops <= objs_.size(); ++hops) {
    if (target == type) return true;
    const Object* o = obj(target);
    target = o ? o->origin : 0;
  }
  return false;
}

// The root and the applications group are left out, so a value x in application app reads "app.x",
// while template paths begin with "Templates".
std::string Kernel::path_of(ObjIx ix) const {
  std::vector<ObjIx> chain;
  while (ix && ix != root() && ix != inst_root()) {
    chain.push_back(ix);
    const Object* o = obj(ix);
    if (!o) break;
    ix = o->parent;
  }
  std::string s;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!s.empty()) s += '.';
    s += name_text(obj(*it)->name);
  }
  return s;
}

// Caches whether the group has methods that react to values, which lets queue_value_methods()
// leave early. It must run again after methods or their attributes in the group change.
void Kernel::refresh_methods(ObjIx group) {
  Object* g = obj(group);
  if (!g) return;
  g->has_val_methods = false;
  for (ObjIx c : g->children) {
    const Object* m = obj(c);
    if (m->kind == Kind::Method && (m->attrs & ATTR_ON_VAL)) g->has_val_methods = true;
  }
}

void Kernel::copy_subtree(const Object& top, ObjIx parent, std::vector<ObjIx>& made, OMobj_name name) {
  // Depth first without recursion: trees made by many commands may be deep.
  struct Item {
    ObjIx from, parent;
    OMobj_name name;
  };
  std::vector<Item> stack{{top.ix, parent, name}};
  std::unordered_map<ObjIx, ObjIx> copy_of;  // template object -> its copy
  std::vector<std::pair<ObjIx, ObjIx>> scoped;  // copies whose links have a scope of their own
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    const Object* from = obj(it.from);
    if (!from) continue;
    ObjIx ix = create(it.parent, it.name ? it.name : from->name, from->kind);
    made.push_back(ix);
    copy_of.emplace(it.from, ix);
    if (from->scope) scoped.emplace_back(ix, from->scope);
    Object& o = *obj(ix);
    o.is_ref = from->is_ref;
    o.ref_type = from->ref_type;
    // The top copy originates from the template itself. Inner copies take over the origin of their
    // model, so fits_type() sees them as instances of what the model was made from.
    o.origin = it.from == top.ix ? top.ix : from->origin;
    o.attrs = from->attrs;
    o.data = from->data;
    o.declared_type = from->declared_type;
    o.link = from->link;
    o.expr = from->expr;
    o.choices = from->choices;
    o.func = from->func;
    o.line = from->line;
    o.col = from->col;
    // Links inside templates are stored but not computed. In a real copy the inherited result
    // belongs to the template's surroundings, so it is invalid until settle() evaluates the link
    // in its new place.
    if (o.link && o.expr && !o.is_template) {
      o.pending = true;
      o.data.valid = false;
      pending_links_.push_back(ix);
    }
    // Pushed in reverse, since the stack gives back the last item first; the copies are thus
    // created in declaration order. Name 0 keeps the model's own name.
    for (auto c = from->children.rbegin(); c != from->children.rend(); ++c) stack.push_back(Item{*c, ix, 0});
  }
  // A link made from a group other than the value's parent ("Button.x = x;" at the level of a
  // template) keeps its place relative to the copy: a scope inside the template becomes the same
  // object of the copy, a scope above it the object as many levels above the copy.
  for (auto [ix, scope] : scoped) {
    Object& o = *obj(ix);
    ObjIx mapped = scope;
    if (auto found = copy_of.find(scope); found != copy_of.end()) {
      mapped = found->second;
    } else if (is_inside(top.ix, scope)) {
      ObjIx up = made.front();
      // Both positions climb together. If the scope is the template's grandparent, two steps lead
      // from the top copy to its own grandparent.
      for (ObjIx s = top.ix; s != scope && up; s = obj(s)->parent) up = obj(up)->parent;
      if (up) mapped = up;
    }
    o.scope = mapped == o.parent ? 0 : mapped;
  }
  // Has to wait until here, because create() adds a method before its attributes are copied.
  for (ObjIx ix : made) refresh_methods(ix);
}

// Refuses a parent inside the template, as the copy would then be among the children still to be
// copied. The new links are pending and no method is queued yet: settle() and instance_methods()
// do that. A copied library becomes a plain group, so objects added to it later are not templates.
ObjIx Kernel::instantiate(ObjIx templ, ObjIx parent, OMobj_name name) {
  const Object* t = obj(templ);
  if (!t || !obj(parent) || is_inside(parent, templ)) return 0;
  std::vector<ObjIx> made;
  copy_subtree(*t, parent, made, name);
  ObjIx ix = made.front();
  Object* o = obj(ix);
  if (o->kind == Kind::Library) o->kind = Kind::Group;
  return ix;
}

// Works in stages: removal methods run while the subtree is still whole, then it is cut from its
// parent and from the dependency lists, then the objects are freed, and last the outside links
// that read them are recomputed.
void Kernel::remove(ObjIx ix) {
  Object* top = obj(ix);
  if (!top) return;
  std::vector<ObjIx> order;
  std::vector<ObjIx> stack{ix};
  while (!stack.empty()) {
    ObjIx c = stack.back();
    stack.pop_back();
    order.push_back(c);
    const Object* o = obj(c);
    for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back(*it);
  }
  // Removal methods, the last declared group first.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Object* g = obj(*it);
    if (!g || g->is_template || g->kind == Kind::Value || g->kind == Kind::Method) continue;
    // Iterates over a copy, because the function called may add or remove children of this group.
    for (ObjIx c : std::vector<ObjIx>(g->children)) {
      Object* m = obj(c);
      if (!m || m->kind != Kind::Method || !(m->attrs & ATTR_ON_DEINST)) continue;
      if (OMmethod_func f = func(m->func)) {
        // The raised depth keeps a context popped inside the function from reaching 0, so no
        // queued methods run in the middle of a removal.
        ++ctx_depth_;
        ObjIx caller = current_method_;
        current_method_ = c;
        m->running = true;
        {
          EventLoop::TaskScope task;
          f(id_of(*it), OM_EVENT_DEINST, static_cast<int>(m->last_run));
        }
        // Looked up again, since the function may have removed its own method object.
        if (Object* again = obj(c)) again->running = false;
        current_method_ = caller;
        --ctx_depth_;
      }
    }
  }
  // The pointer from the start may be stale: a removal method can have removed this very object.
  top = obj(ix);
  if (!top) return;
  if (Object* p = obj(top->parent)) {
    auto& ch = p->children;
    ch.erase(std::remove(ch.begin(), ch.end(), ix), ch.end());
    if (p->index) p->index->erase(top->name);
  }
  std::vector<ObjIx> outside;
  for (ObjIx c : order) {
    Object* o = obj(c);
    if (!o) continue;
    for (ObjIx s : o->sources) drop_dependant(s, c);
    // The check climbs the parents, so it needs the subtree intact and must come before the slots
    // are emptied.
    for (ObjIx d : o->dependants)
      if (!is_inside(d, ix)) outside.push_back(d);
  }
  for (ObjIx c : order) objs_[c].reset();
  // Links that read the removed objects now read nothing.
  for (ObjIx d : outside) {
    Object* o = obj(d);
    if (!o || o->pending) continue;
    if (!recompute(d, nullptr)) {
      // Tried again when new objects appear; the loss was not an error of the text.
      o->reported = true;
      unresolved_.push_back(d);
    }
    touched(d);
  }
}

void Kernel::add_dependant(ObjIx src, ObjIx dep) {
  Object* s = obj(src);
  if (!s) return;
  if (std::find(s->dependants.begin(), s->dependants.end(), dep) == s->dependants.end())
    s->dependants.push_back(dep);
}

// Fills the gap with the last entry, so the order of dependants is not kept; touched() orders them
// by rank instead.
void Kernel::drop_dependant(ObjIx src, ObjIx dep) {
  Object* s = obj(src);
  if (!s) return;
  auto& d = s->dependants;
  auto it = std::find(d.begin(), d.end(), dep);
  if (it != d.end()) {
    *it = d.back();
    d.pop_back();
  }
}

// Replaces what a link reads and keeps the reverse lists in step. Both lists are sorted and free
// of duplicates, so the binary searches find the difference and unchanged sources are left alone.
// The object's own index is taken out, so a link is not its own dependant.
void Kernel::set_sources(Object& o, std::vector<ObjIx>&& sources) {
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  sources.erase(std::remove(sources.begin(), sources.end(), o.ix), sources.end());
  if (sources != o.sources) {
    for (ObjIx s : o.sources)
      if (!std::binary_search(sources.begin(), sources.end(), s)) drop_dependant(s, o.ix);
    for (ObjIx s : sources)
      if (!std::binary_search(o.sources.begin(), o.sources.end(), s)) add_dependant(s, o.ix);
    o.sources = std::move(sources);
  }
  // Recomputed even when the sources are the same, since their ranks may have changed. Sources of
  // rank 0 and 2 give rank 3; without sources the rank is 0.
  uint32_t rank = 0;
  for (ObjIx s : o.sources)
    if (const Object* so = obj(s)) rank = std::max(rank, so->rank + 1);
  o.rank = rank;
}

// Evaluates the link, stores the result in the declared type and records what was read. On failure
// the value becomes invalid. It neither numbers the change nor informs dependants; callers that
// want this use touched(). The object must exist and have an expression.
bool Kernel::recompute(ObjIx ix, OmError* err) {
  Object& o = *obj(ix);
  EvalContext ctx;
  Data v;
  evaluate(*o.expr, scope_of(o), ctx, v);
  Data stored;
  OmError cerr;
  if (ctx.failed || !v.valid) {
    stored.type = o.declared_type;
    stored.array = o.data.array;
  } else if (o.is_ref && v.type == OM_TYPE_OBJ) {
    // A reference keeps the objects themselves instead of converting them to the declared type.
    // One object of the wrong type makes the whole reference empty.
    stored = v;
    for (ObjIx t : v.obj) {
      if (o.ref_type && !fits_type(t, o.ref_type)) {
        ctx.fail(*o.expr, "'" + path_of(t) + "' is not a " + name_text(obj(o.ref_type)->name));
        stored = Data();
        stored.type = OM_TYPE_OBJ;
        break;
      }
    }
  } else if (!convert_for(o, v, o.data.array || v.array, stored, &cerr)) {
    stored.type = o.declared_type;
    if (!ctx.failed) ctx.fail(*o.expr, cerr.message);
  }
  if (o.declared_type != OM_TYPE_UNSET && !(o.is_ref && stored.type == OM_TYPE_OBJ))
    stored.type = o.declared_type;
  o.data = std::move(stored);
  // Also done after a failure, so that a later change of something already read recomputes the
  // link.
  set_sources(o, std::move(ctx.sources));
  if (ctx.failed && err) *err = ctx.error;
  return !ctx.failed;
}

// Gives true for an input without a value, leaving out invalid: "no value" is no error. The valid
// flag is set at the very end, so a failed conversion leaves out invalid too. With a given type,
// out is cleared first and must not be the same object as in.
bool Kernel::convert(const Data& in, int type, bool array, Data& out, OmError* err) const {
  auto fail = [&](std::string m) {
    if (err) err->message = std::move(m);
    return false;
  };
  if (type == OM_TYPE_UNSET) {
    out = in;
    out.array = array || in.array;
    return true;
  }
  out = Data();
  out.type = type;
  out.array = array;
  if (!in.valid) return true;
  std::size_t n = in.size();
  if (!array && n != 1) {
    // An empty array given to a single value means "no value", whereas two or more elements are a
    // mismatch.
    if (n == 0) return true;
    return fail("type mismatch: " + std::to_string(n) + " values given for a single value");
  }
  if (is_numeric_type(type)) {
    out.num.resize(n);
    if (in.is_numeric()) {
      for (std::size_t i = 0; i < n; ++i) out.num[i] = narrow(in.num[i], type);
    } else if (in.type == OM_TYPE_STRING) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::string& s = in.str[i];
        char* end = nullptr;
        // The whole text must be a number: "12" passes, "12a" stops at the a and fails. An empty
        // text leaves end null, so the next line tests for it before reading *end.
        double v = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
        if (s.empty() || *end != '\0') return fail("type mismatch: \"" + s.substr(0, 64) + "\" is not a number");
        out.num[i] = narrow(v, type);
      }
    } else {
      return fail("type mismatch: a number is needed");
    }
  } else if (type == OM_TYPE_STRING) {
    if (in.type == OM_TYPE_STRING) {
      out.str = in.str;
    } else if (in.is_numeric()) {
      out.str.resize(n);
      for (std::size_t i = 0; i < n; ++i) out.str[i] = number_text(in.num[i], in.is_int());
    } else {
      return fail("type mismatch: a text is needed");
    }
  } else if (type == OM_TYPE_PTR) {
    if (in.type == OM_TYPE_PTR) {
      out.ptr = in.ptr;
    } else if (in.is_numeric() && std::all_of(in.num.begin(), in.num.end(), [](double d) { return d == 0; })) {
      // Zero is the one number accepted as a pointer; it becomes null.
      out.ptr.assign(n, nullptr);
    } else {
      return fail("type mismatch: a pointer is needed");
    }
  } else if (type == OM_TYPE_OBJ) {
    if (in.type != OM_TYPE_OBJ) return fail("type mismatch: an object is needed");
    out.obj = in.obj;
  } else {
    return fail("unknown data type");
  }
  out.valid = true;
  return true;
}

// Values with choices store the position of the choice. With the choices "red" and "green", the
// text "green" becomes 1, while the number 2 is refused. A text is matched against the choices and
// not parsed as a number, so "1" fails here unless a choice is spelled that way.
bool Kernel::convert_for(const Object& o, const Data& in, bool array, Data& out, OmError* err) const {
  if (!o.choices) return convert(in, o.declared_type, array, out, err);
  const std::vector<std::string>& choices = *o.choices;
  auto fail = [&](std::string m) {
    if (err) err->message = std::move(m);
    return false;
  };
  const Data* given = &in;
  Data indices;
  if (in.valid && in.type == OM_TYPE_STRING) {
    indices.type = OM_TYPE_INT;
    indices.valid = true;
    indices.array = in.array;
    for (const std::string& text : in.str) {
      auto it = std::find(choices.begin(), choices.end(), text);
      if (it == choices.end()) return fail("\"" + text.substr(0, 64) + "\" is not a choice of '" + name_text(o.name) + "'");
      indices.num.push_back(static_cast<double>(it - choices.begin()));
    }
    given = &indices;
  }
  if (!convert(*given, o.declared_type, array, out, err)) return false;
  for (double v : out.num)
    if (v < 0 || v >= static_cast<double>(choices.size())) {
      out = Data();
      out.type = o.declared_type;
      return fail("'" + name_text(o.name) + "' has no choice " + number_text(v, true));
    }
  return true;
}

// True means the write is refused and the message has been set.
bool Kernel::refuse_read_only(const Object& o, OmError* err) const {
  if (!read_only(o)) return false;
  if (err) err->message = "'" + name_text(o.name) + "' is read only (+read without +write)";
  return true;
}

// Tells whether write() may pass a value through the expression to what it reads instead of
// replacing the link. An array literal needs this of each element; the listed calls are judged by
// their first argument alone, so multiply_rw(add_rw(x, 2), 3) qualifies through the path x.
bool Kernel::invertible(const Expr& e) {
  switch (e.op) {
    case Op::Path:
    case Op::ObjConst:
    case Op::ObjVal:
      return true;
    case Op::ArrayLit:
      return std::all_of(e.args.begin(), e.args.end(), [](const ExprP& a) { return invertible(*a); });
    case Op::Call:
      return (e.str == "add_rw" || e.str == "multiply_rw" || e.str == "merge") && invertible(*e.args[0]);
    default:
      return false;
  }
}

// The sources go first, which takes this object out of their dependants and sets its rank to 0.
// With pending cleared, settle() skips an entry it may still have in pending_links_.
void Kernel::drop_link(Object& o) {
  if (!o.link) return;
  set_sources(o, {});
  o.link = 0;
  o.scope = 0;
  o.expr.reset();
  o.pending = false;
}

// Skips the read-only check and the conversion that write() makes. The type is merely relabelled,
// so the elements must already be stored the way the declared type needs.
void Kernel::set_literal(ObjIx ix, const Data& value) {
  Object& o = *obj(ix);
  drop_link(o);
  o.data = value;
  if (o.declared_type != OM_TYPE_UNSET) o.data.type = o.declared_type;
  touched(ix);
}

// Tries the cases in order: a method takes a text as its function name, a linked reference is
// linked to the new object, an invertible link passes the value on, and otherwise the value is
// converted and stored in place of a link.
bool Kernel::write(ObjIx ix, const Data& value, OmError* err) {
  Object* o = obj(ix);
  if (!o || o->kind != Kind::Value) {
    if (o && o->kind == Kind::Method && value.type == OM_TYPE_STRING && value.valid && value.str.size() == 1) {
      o->func = value.str[0];
      return true;
    }
    if (err) err->message = "'" + (o ? name_text(o->name) : std::string("?")) + "' is not a value";
    return false;
  }
  if (o->attrs && refuse_read_only(*o, err)) return false;
  if (o->link) {
    if (o->is_ref && value.type == OM_TYPE_OBJ) {
      auto e = std::make_shared<Expr>();
      e->op = Op::ObjConst;
      e->obj = value.valid && !value.obj.empty() ? value.obj[0] : 0;
      return connect(ix, 2, e, err, true);
    }
    if (invertible(*o->expr)) return write_through(*o->expr, scope_of(*o), value, err, 0);
    // Any other expression gives way: the value written replaces it (below).
  }
  // Plain numeric scalars: the common case, kept short.
  if (!o->data.array && !value.array && value.valid && value.is_numeric() && value.num.size() == 1 &&
      is_numeric_type(o->declared_type) && !o->link && !o->choices) {
    o->data.type = o->declared_type;
    o->data.valid = true;
    o->data.num.assign(1, narrow(value.num[0], o->declared_type));
    touched(ix);
    return true;
  }
  Data stored;
  OmError cerr;
  // A declared single value does not turn into an array: three numbers given to it fail, but an
  // array of one is accepted. Converting before the link is dropped leaves link and value as they
  // were when this fails.
  if (!convert_for(*o, value, o->data.array || (value.array && o->declared_type == OM_TYPE_UNSET), stored, &cerr)) {
    if (err) *err = cerr;
    return false;
  }
  drop_link(*o);
  o->data = std::move(stored);
  touched(ix);
  return true;
}

// Writes one element, growing the array if needed: index 5 in an array of two makes it six long. A
// link that is a plain path hands the write on to its target, and an array literal hands it to the
// expression at that position.
bool Kernel::write_element(ObjIx ix, std::size_t index, const Data& value, OmError* err) {
  Object* o = obj(ix);
  if (!o || o->kind != Kind::Value) {
    if (err) err->message = "not a value";
    return false;
  }
  if (o->attrs && refuse_read_only(*o, err)) return false;
  if (o->link) {
    const Expr& e = *o->expr;
    if (e.op == Op::Path && !e.path.back().index) {
      EvalContext ctx;
      // This lookup serves a write, so nothing it passes is to be recorded as a source.
      ctx.record = false;
      ObjIx t = resolve(e, scope_of(*o), ctx, nullptr);
      if (!t) {
        if (err) *err = ctx.error;
        return false;
      }
      return write_element(t, index, value, err);
    }
    if (e.op == Op::ArrayLit && index < e.args.size() && invertible(*e.args[index]))
      return write_through(*e.args[index], scope_of(*o), value, err, 1);
    // Any other expression gives way: its last result becomes a literal and takes the element.
  }
  // Checked before the resize below, so a huge index cannot ask for a huge allocation.
  if (index >= kMaxElements) {
    if (err) err->message = "index out of range";
    return false;
  }
  int type = o->declared_type != OM_TYPE_UNSET ? o->declared_type : value.type;
  Data elem;
  OmError cerr;
  if (!(o->choices ? convert_for(*o, value, false, elem, &cerr) : convert(value, type, false, elem, &cerr)) || !elem.valid) {
    if (err) *err = elem.valid ? cerr : OmError{cerr.message.empty() ? "no value to store" : cerr.message};
    return false;
  }
  drop_link(*o);
  Data& d = o->data;
  // Elements of another type live in another vector, so after a change of type the array starts
  // empty.
  if (d.type != type) {
    d = Data();
    d.type = type;
  }
  d.array = true;
  if (!d.valid) d.clear_elements();
  if (index >= d.size()) d.resize(index + 1);
  switch (type) {
    case OM_TYPE_STRING: d.str[index] = elem.str[0]; break;
    case OM_TYPE_PTR: d.ptr[index] = elem.ptr[0]; break;
    case OM_TYPE_OBJ: d.obj[index] = elem.obj[0]; break;
    default: d.num[index] = elem.num[0]; break;
  }
  d.valid = true;
  touched(ix);
  return true;
}

// Follows sources from the given objects to see whether they depend on the target; the target
// itself among them counts. The fresh stamp_ makes old marks void without clearing them, and
// marked objects are not expanded twice.
bool Kernel::reaches(const std::vector<ObjIx>& from, ObjIx target) {
  ++stamp_;
  std::vector<ObjIx> stack(from);
  while (!stack.empty()) {
    ObjIx c = stack.back();
    stack.pop_back();
    if (c == target) return true;
    Object* o = obj(c);
    if (!o || o->mark == stamp_) continue;
    o->mark = stamp_;
    for (ObjIx s : o->sources) stack.push_back(s);
  }
  return false;
}

// Stores the expression and leaves the computing to settle(). In a template it is stored without
// being evaluated or queued. A scope of 0 stands for the object's parent.
bool Kernel::connect(ObjIx ix, int link, ExprP expr, OmError* err, bool check_cycle, ObjIx scope) {
  Object* o = obj(ix);
  if (!o || o->kind != Kind::Value) {
    if (err) err->message = "only values can be linked";
    return false;
  }
  if (!expr) return false;
  if (check_cycle && !o->is_template) {
    // Commands link only to names that exist, and never in a circle.
    EvalContext ctx;
    Data d;
    // A trial run that finds unknown names and gathers the sources for the circle test. It comes
    // before the old link is touched, so a refused command changes nothing.
    evaluate(*expr, scope ? scope : o->parent, ctx, d);
    if (ctx.failed) {
      if (err) *err = ctx.error;
      return false;
    }
    if (reaches(ctx.sources, ix)) {
      if (err) *err = OmError{"cycle of expressions through '" + path_of(ix) + "'", expr->line, expr->col};
      return false;
    }
  }
  set_sources(*o, {});
  o->link = link;
  o->expr = std::move(expr);
  o->scope = scope == o->parent ? 0 : scope;
  if (!o->is_template) {
    o->pending = true;
    pending_links_.push_back(ix);
  }
  return true;
}

// Computes the pending links, each after those it reads. If evaluation meets a link not yet
// computed, that one goes on top of the stack and the reader is tried again later: with a = b and
// b pending, the stack grows from a to a, b, then b is computed and a after it.
void Kernel::settle(std::vector<OmError>* report, bool notify) {
  if (created_since_settle_ && !unresolved_.empty()) {
    for (ObjIx u : unresolved_) {
      Object* o = obj(u);
      if (o && o->link && o->expr && !o->pending) {
        o->pending = true;
        pending_links_.push_back(u);
      }
    }
    unresolved_.clear();
  }
  created_since_settle_ = false;
  std::vector<ObjIx> work;
  // Swapped out, so links that become pending during the loop are left for the next call.
  work.swap(pending_links_);
  std::vector<ObjIx> stack;
  for (ObjIx p : work) {
    Object* first = obj(p);
    if (!first || !first->pending) continue;
    stack.assign(1, p);
    while (!stack.empty()) {
      ObjIx top = stack.back();
      Object* o = obj(top);
      if (!o || !o->pending) {
        stack.pop_back();
        continue;
      }
      EvalContext ctx;
      ctx.computing = &stack;
      Data v;
      evaluate(*o->expr, scope_of(*o), ctx, v);
      if (ctx.need) {
        // A needed link that is already waiting on the stack closes a circle.
        if (std::find(stack.begin(), stack.end(), ctx.need) == stack.end()) {
          stack.push_back(ctx.need);
          continue;
        }
        if (report)
          report->push_back(OmError{"cycle of expressions through '" + path_of(top) + "'", o->expr->line, o->expr->col});
        // Giving up on this one link breaks the circle: it counts as computed without a value, and
        // the links below it on the stack can go on.
        o->pending = false;
        o->data.valid = false;
        stack.pop_back();
        continue;
      }
      o->pending = false;
      OmError err;
      // The evaluation above was a probe for pending sources; this one stores the result and the
      // sources.
      bool ok = recompute(top, &err);
      if (!ok) {
        if (report && !o->reported) report->push_back(err);
        o->reported = true;
        unresolved_.push_back(top);
      }
      if (notify) touched(top);
      stack.pop_back();
    }
  }
}

// Sets two numbers: seq on the changed object, and tree_seq on it and the groups above, so
// changed_after() can answer for a whole subtree without walking it.
void Kernel::note_change(Object& o) {
  o.seq = seq_;
  // Up to the first group that has this number already: the groups above it have it too (and a
  // watched one among them has noted it).
  for (Object* p = &o; p != nullptr && p->tree_seq < seq_; p = p->parent != 0 ? obj(p->parent) : nullptr) {
    p->tree_seq = seq_;
    if (p->watched) watched_seq_ = seq_;
  }
}

// Call after a value has been stored. One new sequence number covers the object and everything
// recomputed because of it. If b reads a, and c reads both, the ranks are 0, 1 and 2: b is
// recomputed before c, and c sees the new b. Dependants are passed on even if their result stays
// the same.
void Kernel::touched(ObjIx ix) {
  Object* o = obj(ix);
  ++seq_;
  note_change(*o);
  queue_value_methods(*o);
  if (o->dependants.empty()) return;
  // Dependants are recomputed lowest rank first, each once, so that a link reading several
  // changed objects sees them all changed.
  ++stamp_;
  using Item = std::pair<uint32_t, ObjIx>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (ObjIx d : o->dependants) {
    Object* dob = obj(d);
    if (dob && dob->mark != stamp_) {
      dob->mark = stamp_;
      heap.emplace(dob->rank, d);
    }
  }
  uint64_t stamp = stamp_;
  while (!heap.empty()) {
    ObjIx d = heap.top().second;
    heap.pop();
    Object* dob = obj(d);
    // A pending link is left to settle(), which computes it anyway.
    if (!dob || dob->pending || !dob->expr) continue;
    recompute(d, nullptr);
    note_change(*dob);
    queue_value_methods(*dob);
    for (ObjIx n : dob->dependants) {
      Object* nob = obj(n);
      if (nob && nob->mark != stamp) {
        nob->mark = stamp;
        heap.emplace(nob->rank, n);
      }
    }
  }
}

void Kernel::mark_queued(Object& m, ObjIx method, ObjIx group, int mask) {
  // A method that is running (below the one whose code runs now) runs again after it returns
  // and then sees every change from this one on.
  if (m.running && !m.rerun_after) m.rerun_after = seq_ - 1;
  // A nonzero mask means there is already an entry waiting, so further events are merged into it
  // and the method runs once for them.
  if (!m.queued) queue_.push_back(Pending{group, method});
  m.queued |= mask;
}

// Reaches just the methods in the value's own group. The method running now is left out, so its
// own writes do not trigger it again. Groups made by the restore in progress are left out as well.
void Kernel::queue_value_methods(const Object& o) {
  if (o.attrs & ATTR_NONOTIFY) return;
  Object* g = obj(o.parent);
  if (!g || !g->has_val_methods || g->is_template || (restoring_ && g->born == restoring_)) return;
  for (ObjIx c : g->children) {
    Object* m = obj(c);
    if (m->kind != Kind::Method || !(m->attrs & ATTR_ON_VAL) || c == current_method_) continue;
    mark_queued(*m, c, g->ix, OM_EVENT_VAL);
  }
}

// Unlike queue_value_methods() this does not leave out the running method. The mask is passed on
// whole once one of its events suits the method.
void Kernel::queue_methods(ObjIx group, int mask) {
  Object* g = obj(group);
  if (!g || g->is_template) return;
  for (ObjIx c : g->children) {
    Object* m = obj(c);
    if (m->kind != Kind::Method) continue;
    bool want = ((mask & OM_EVENT_VAL) && (m->attrs & ATTR_ON_VAL)) || ((mask & OM_EVENT_INST) && (m->attrs & ATTR_ON_INST));
    if (!want) continue;
    mark_queued(*m, c, group, mask);
  }
}

void Kernel::instance_methods(const std::vector<ObjIx>& created) {
  // A new method's previous run is its making: changes made before do not count as new.
  for (ObjIx c : created)
    if (Object* m = obj(c); m && m->kind == Kind::Method) m->last_run = seq_;
  for (ObjIx c : created) {
    Object* o = obj(c);
    if (o && !o->is_template && o->kind != Kind::Value && o->kind != Kind::Method) queue_methods(c, OM_EVENT_INST);
  }
}

// Queued methods wait until the outermost context closes. During a flush, a pop marked inner runs
// them at once through flush_inner(); other pops find flush() busy, and the round in progress
// picks the entries up.
void Kernel::pop_ctx(bool inner) {
  if (ctx_depth_ > 0) --ctx_depth_;
  if (ctx_depth_ != 0) return;
  if (inner && flushing_)
    flush_inner();
  else
    flush();
}

// A run that fails this test is dropped, not postponed; a later event has to queue the method
// again.
bool Kernel::requirements_met(const Object& g) const {
  for (ObjIx c : g.children) {
    const Object* v = obj(c);
    if (v->kind == Kind::Value && (v->attrs & ATTR_REQ) && !v->data.valid) return false;
  }
  return true;
}

// Passes the function the low 32 bits of its previous run's number, which newer() is made to
// compare.
void Kernel::call_method(Object& m, ObjIx method, ObjIx group, OMmethod_func f, int mask) {
  uint64_t previous = m.last_run;
  ObjIx caller = current_method_;
  current_method_ = method;
  m.running = true;
  {
    EventLoop::TaskScope task;
    f(id_of(group), mask, static_cast<int>(static_cast<uint32_t>(previous)));
  }
  current_method_ = caller;
  if (Object* again = obj(method)) {
    again->running = false;
    // Normally the changes made up to the end of this run are old for the next one. If change 41
    // queued the method again while it was running, rerun_after is 40, so the next run still sees
    // 41 as new.
    again->last_run = again->rerun_after ? again->rerun_after : seq_;
    again->rerun_after = 0;
  }
}

// Works off the queue, which may grow while methods run. The position is a member, so a nested
// round continues where the outer one stands and no entry is taken twice. Returns false if the run
// limit was hit and the rest was dropped.
bool Kernel::run_queue(std::vector<Pending>& deferred) {
  while (queue_head_ < queue_.size()) {
    Pending p = queue_[queue_head_++];
    Object* m = obj(p.method);
    Object* g = obj(p.group);
    if (!m || !g) continue;
    if (m->running) {
      deferred.push_back(p);  // it is on the way back up: it runs again when it has returned
      continue;
    }
    int mask = m->queued;
    // Cleared before the call, so that changes made during the run can queue the method anew.
    m->queued = 0;
    if (!mask || !requirements_met(*g)) continue;
    OMmethod_func f = func(m->func);
    if (!f) {
      if (!m->reported)
        ERRverror("OM", ERR_ERROR, "no function \"%s\" is registered for the method %s", m->func.c_str(),
                  path_of(p.method).c_str());
      m->reported = true;
      continue;
    }
    // The count starts afresh with the first run in a new flush; nested rounds keep the stamp and
    // share the count.
    if (m->flush_stamp != flush_stamp_) {
      m->flush_stamp = flush_stamp_;
      m->flush_runs = 0;
    }
    if (++m->flush_runs > kMaxRunsPerFlush) {
      ERRverror("OM", ERR_ERROR, "methods keep triggering each other (%s); %zu queued runs dropped",
                path_of(p.method).c_str(), queue_.size() - queue_head_ + deferred.size());
      // The masks must go along with the entries. mark_queued() adds an entry only when the mask
      // is 0, so a leftover mask would keep the method from being queued again.
      for (std::size_t i = queue_head_; i < queue_.size(); ++i)
        if (Object* q = obj(queue_[i].method)) q->queued = 0;
      for (const Pending& d : deferred)
        if (Object* q = obj(d.method)) q->queued = 0;
      deferred.clear();
      queue_head_ = queue_.size();
      return false;
    }
    call_method(*m, p.method, p.group, f, mask);
    // Drops finished entries once they exceed 4096 and half of the queue, which bounds the memory
    // of a long flush without moving the rest too often.
    if (queue_head_ > 4096 && queue_head_ * 2 > queue_.size()) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(queue_head_));
      queue_head_ = 0;
    }
  }
  return true;
}

// Runs the outermost round. While it is busy, another call returns at once and the loop in
// run_queue() takes the new entries.
void Kernel::flush() {
  if (flushing_ || ctx_depth_ > 0) return;
  flushing_ = true;
  ++flush_stamp_;
  std::vector<Pending> deferred;  // no method runs below the outermost round: nothing to wait for
  run_queue(deferred);
  for (const Pending& d : deferred)
    if (Object* m = obj(d.method)) m->queued = 0;
  queue_.clear();
  queue_head_ = 0;
  flushing_ = false;
}

// Runs queued methods from within a running one, so that it can go on with their results. At the
// nesting limit the entries simply wait for an outer round.
void Kernel::flush_inner() {
  if (!flushing_ || ctx_depth_ > 0 || nested_flushes_ >= kMaxNestedFlushes) return;
  ++nested_flushes_;
  std::vector<Pending> deferred;
  run_queue(deferred);
  // Methods still running further up go back to the queue with their masks intact, and an outer
  // round runs them after they have returned.
  queue_.insert(queue_.end(), deferred.begin(), deferred.end());
  --nested_flushes_;
}

// Whether `newer_than` holds for the sequence number of `ix` or of anything inside it.
template <typename Newer>
static bool any_newer(const Kernel& k, ObjIx ix, Newer newer_than) {
  std::vector<ObjIx> stack{ix};
  while (!stack.empty()) {
    const Object* o = k.obj(stack.back());
    stack.pop_back();
    if (!o) continue;
    // A number of 0 is skipped, because the comparison modulo 2^32 could take it for new: 0
    // against 0xFFFFFFFF gives a difference of 1.
    if (o->seq && newer_than(o->seq)) return true;
    if (o->kind != Kind::Value && o->kind != Kind::Method) stack.insert(stack.end(), o->children.begin(), o->children.end());
  }
  return false;
}

// Walks the subtree and accepts a number cut to 32 bits, as methods receive it.
bool Kernel::changed_since(ObjIx ix, uint64_t seq) const {
  return any_newer(*this, ix, [seq](uint64_t s) { return newer(s, seq); });
}

// Answers from tree_seq without a walk, but needs the full 64-bit number, as the comparison does
// not allow for wrapping.
bool Kernel::changed_after(ObjIx ix, uint64_t seq) const {
  const Object* o = obj(ix);
  return o != nullptr && o->tree_seq > seq;
}

}  // namespace uruzuzu
