// The object manager's inner working: the object table, links and their propagation, change
// sequence numbers, method dispatch and change contexts. The C calls in om_api.cpp, the network
// language in om_lang.cpp and the kit modules sit on this class.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/kernel/om_ast.h"
#include "kit/kernel/om_data.h"

namespace uruzuzu {

enum class Kind : uint8_t { Group, Module, Library, Value, Method };

enum Attr : uint32_t {
  ATTR_READ = 1, ATTR_WRITE = 2, ATTR_NOTIFY = 4, ATTR_NONOTIFY = 8, ATTR_REQ = 16,
  // methods: when they run
  ATTR_ON_VAL = 32, ATTR_ON_INST = 64, ATTR_ON_DEINST = 128
};

struct Object {
  ObjIx ix = 0;
  OMobj_name name = 0;
  ObjIx parent = 0;
  Kind kind = Kind::Group;
  bool is_template = false;  // inside a library: never instanced, links never computed
  bool is_ref = false;       // declared "&name": a reference to an object
  ObjIx ref_type = 0;        // a typed reference: the template its targets are made from
  ObjIx origin = 0;          // the template (or object) this one is a copy of
  uint32_t attrs = 0;
  std::vector<ObjIx> children;
  std::unique_ptr<std::unordered_map<OMobj_name, ObjIx>> index;  // for large groups

  // Values.
  Data data;
  int declared_type = OM_TYPE_UNSET;
  int link = 0;  // 0 none, 1 "=", 2 "=>"
  ExprP expr;
  // An enum's choices (null: none, the enum stores any int); it stores the index of a choice.
  std::shared_ptr<const std::vector<std::string>> choices;
  ObjIx scope = 0;                // where the link's names are looked up (0: the parent)
  std::vector<ObjIx> sources;     // objects read by the last evaluation
  std::vector<ObjIx> dependants;  // objects whose links read this one
  uint32_t rank = 0;              // 1 + the highest rank of the sources
  bool pending = false;           // link not computed yet
  uint64_t seq = 0;
  uint64_t tree_seq = 0;          // the newest seq of the object and of everything inside it
  bool watched = false;           // its changes (at any depth) are noted with the kernel at once
  uint64_t mark = 0;              // visit stamp of propagation and searches

  // Methods.
  std::string func;
  uint64_t last_run = 0;
  bool running = false;
  int queued = 0;          // event mask of a queued run
  uint64_t rerun_after = 0;  // queued by others while running: its next run sees changes since
  int flush_runs = 0;      // runs within the current flush
  uint64_t flush_stamp = 0;
  bool reported = false;   // an error about it was reported once

  // Groups: whether some method child runs on value changes.
  bool has_val_methods = false;
  uint64_t born = 0;  // the restore that made it (0: none)

  int line = 0, col = 0;  // where it was declared
};

// Kernel errors carry a position in the text they came from (0 when none).
struct OmError {
  std::string message;
  int line = 0, col = 0;
};

struct EvalContext;

// A queued method run.
struct Pending {
  ObjIx group;
  ObjIx method;
};

inline ObjIx scope_of(const Object& o) { return o.scope ? o.scope : o.parent; }

class Kernel {
 public:
  static Kernel& get();
  // Drops every object (running removal methods) and starts again with the fixed roots.
  static void reset();

  Kernel();
  ~Kernel();

  // Objects.
  Object* obj(ObjIx ix) const { return ix < objs_.size() ? objs_[ix].get() : nullptr; }
  Object* obj(OMobj_id id) const;
  static OMobj_id id_of(ObjIx ix);
  ObjIx create(ObjIx parent, OMobj_name name, Kind kind);
  ObjIx child(ObjIx parent, OMobj_name name) const;
  // Follows a reference (declared "&" or linked with "=>" to an object) to its target.
  ObjIx follow(ObjIx ix) const;
  bool is_inside(ObjIx ix, ObjIx ancestor) const;
  // Whether `target` may stand behind a reference typed `type`: it is a copy (at any remove) of
  // that template, or a plain group made from no template at all.
  bool fits_type(ObjIx target, ObjIx type) const;
  std::string path_of(ObjIx ix) const;
  // Copies a template's subtree under `parent` as `name`; returns the new object.
  ObjIx instantiate(ObjIx templ, ObjIx parent, OMobj_name name);
  void remove(ObjIx ix);
  void refresh_methods(ObjIx group);

  // Values.
  bool read(ObjIx ix, Data& out) const;  // false when empty
  bool write(ObjIx ix, const Data& value, OmError* err);
  bool write_element(ObjIx ix, std::size_t index, const Data& value, OmError* err);
  // Replaces the link of a value (or reference); a null expression stores `literal`.
  bool connect(ObjIx ix, int link, ExprP expr, OmError* err, bool check_cycle, ObjIx scope = 0);
  void set_literal(ObjIx ix, const Data& value);
  bool convert(const Data& in, int type, bool array, Data& out, OmError* err) const;
  // Converts `in` to what the value `o` stores: its type and, for an enum with choices, the
  // index of a choice, given as the index or as the choice's text.
  bool convert_for(const Object& o, const Data& in, bool array, Data& out, OmError* err) const;
  // A value declared +read without +write: nothing may write it, only its link computes it.
  static bool read_only(const Object& o) { return (o.attrs & (ATTR_READ | ATTR_WRITE)) == ATTR_READ; }
  // Whether writing a link's result can reach the objects it reads (single paths, add_rw,
  // multiply_rw, merge, array literals of such); a write to any other link replaces it.
  static bool invertible(const Expr& e);

  // Evaluation of links (om_eval.cpp).
  bool evaluate(const Expr& e, ObjIx scope, EvalContext& ctx, Data& out) const;
  // Resolves a path expression to an object (and the index of an element, -1 for none).
  ObjIx resolve(const Expr& path, ObjIx scope, EvalContext& ctx, long* element) const;
  bool binary(const Expr& e, const Data& a, const Data& b, EvalContext& ctx, Data& out) const;
  bool call(const Expr& e, ObjIx scope, EvalContext& ctx, Data& out) const;
  ObjIx lookup_first(OMobj_name name, ObjIx scope, ObjIx confine) const;
  // A template of the kit's template area (directly or in one of its libraries).
  ObjIx kit_template(OMobj_name name) const;
  ObjIx find_template(const std::vector<OMobj_name>& path, ObjIx scope) const;
  // merge(a, b) of two groups: a group whose subobjects stand for a's where a has them and for
  // b's elsewhere (values: a's while it has a value); made once for each pair of groups.
  ObjIx group_in(const Data& d) const;
  ObjIx merged(ObjIx a, ObjIx b);
  // Writes through a link's expression (single paths, add_rw, multiply_rw, array literals).
  bool write_through(const Expr& e, ObjIx scope, const Data& value, OmError* err, int depth);

  // Computes every pending link (after a restore or a command); reports cycles and unknown
  // names through `report`.
  // `notify` makes the computed values count as changes.
  void settle(std::vector<OmError>* report, bool notify);
  void note_created() { created_since_settle_ = true; }

  // Sequence numbers, contexts, methods.
  uint64_t seq() const { return seq_; }
  // Numbers the changes from now on as if `n` changes had been made (so that a test reaches the
  // numbers past 32 bits).
  void skip_changes(uint64_t n) { seq_ += n; }
  void push_ctx() { ++ctx_depth_; }
  // `inner` marks the end of a context that a module opened (OMpop_ctx): when it closes inside a
  // running method, the methods its writes queued run at once (see flush_inner).
  void pop_ctx(bool inner = false);
  int ctx_depth() const { return ctx_depth_; }
  void touched(ObjIx ix);  // a value changed: new sequence number, dependants, methods
  // Whether `ix` or anything inside it changed after `seq`: changed_since takes the numbers round
  // in 32 bits (the C interface's int sequence numbers), changed_after compares them whole and
  // asks no walk (every change leaves its number with the groups around it).
  bool changed_since(ObjIx ix, uint64_t seq) const;
  bool changed_after(ObjIx ix, uint64_t seq) const;
  // Watched objects: the newest change inside any of them (at any depth) is kept, so that whether
  // any of many objects changed asks nothing of each (0: none changed since they were watched).
  void watch(ObjIx ix) { obj(ix)->watched = true; }
  uint64_t watched_seq() const { return watched_seq_; }
  // While a network text is restored, the groups it makes run no value methods (they get their
  // at-instance run at its end); begin_restore answers the previous state for end_restore.
  uint64_t begin_restore() {
    uint64_t previous = restoring_;
    restoring_ = ++restore_count_;
    return previous;
  }
  void end_restore(uint64_t previous) { restoring_ = previous; }
  void queue_methods(ObjIx group, int mask);
  void instance_methods(const std::vector<ObjIx>& created);
  void flush();
  // Runs what is queued while a method runs, so that the method reads the results of the methods
  // its writes triggered; methods that are running stay queued for later. At most
  // kMaxNestedFlushes deep; deeper, the runs wait for an outer round.
  void flush_inner();
  static constexpr int kMaxNestedFlushes = 16;
  // Name tokens and registered functions are the process's: they outlive reset().
  void add_func(OMobj_name name, OMmethod_func f);
  OMmethod_func func(const std::string& name) const;

  // Names.
  OMobj_name name_token(const std::string& text);
  const std::string& name_text(OMobj_name n) const;

  ObjIx root() const { return 1; }
  ObjIx inst_root() const { return 2; }
  ObjIx templ_root() const { return 3; }

  std::vector<ObjIx> created_log;  // objects made since the log was last taken
  bool log_creation = false;

 private:
  // Gives `o` the current sequence number, and the groups around it with it.
  void note_change(Object& o);
  void add_dependant(ObjIx src, ObjIx dep);
  void drop_dependant(ObjIx src, ObjIx dep);
  bool recompute(ObjIx ix, OmError* err);
  void set_sources(Object& o, std::vector<ObjIx>&& sources);
  void drop_link(Object& o);
  bool fill_merged(ObjIx m, ObjIx a, ObjIx b, int depth);
  bool refuse_read_only(const Object& o, OmError* err) const;
  bool reaches(const std::vector<ObjIx>& from, ObjIx target);
  void queue_value_methods(const Object& o);
  bool requirements_met(const Object& g) const;
  void copy_subtree(const Object& from, ObjIx parent, std::vector<ObjIx>& made, OMobj_name name);
  void mark_queued(Object& m, ObjIx method, ObjIx group, int mask);
  // Runs the queue from its head; entries of running methods go to `deferred`. False when the
  // round was dropped as a loop of methods.
  bool run_queue(std::vector<Pending>& deferred);
  void call_method(Object& m, ObjIx method, ObjIx group, OMmethod_func f, int mask);

  std::vector<std::unique_ptr<Object>> objs_;
  uint64_t seq_ = 1;
  uint64_t watched_seq_ = 0;
  uint64_t stamp_ = 0;
  uint64_t flush_stamp_ = 0;
  int ctx_depth_ = 0;
  bool flushing_ = false;
  int nested_flushes_ = 0;
  ObjIx current_method_ = 0;  // the method whose code runs now (its own writes never queue it)
  uint64_t restoring_ = 0;
  uint64_t restore_count_ = 0;
  bool created_since_settle_ = false;
  std::vector<ObjIx> unresolved_;
  std::vector<Pending> queue_;
  std::size_t queue_head_ = 0;
  std::vector<ObjIx> pending_links_;
  ObjIx merge_area_ = 0;
  std::map<std::pair<ObjIx, ObjIx>, ObjIx> merges_;
  friend struct EvalContext;
};

// State of one evaluation: the objects read (recorded as the link's sources), the confinement
// of name resolution, and the first error.
struct EvalContext {
  std::vector<ObjIx> sources;
  ObjIx confine = 0;        // resolve names only inside this subtree
  bool record = true;
  bool soft = false;        // unknown names give no value instead of an error
  ObjIx need = 0;           // a pending link that must be computed first
  const std::vector<ObjIx>* computing = nullptr;
  OmError error;
  bool failed = false;
  int depth = 0;
  void fail(const Expr& e, std::string message) {
    if (!failed) {
      failed = true;
      error.message = std::move(message);
      error.line = e.line;
      error.col = e.col;
    }
  }
};

}  // namespace uruzuzu
