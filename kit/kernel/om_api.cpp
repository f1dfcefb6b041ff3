// The C calls of the object manager over uruzuzu::Kernel.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kit/kernel/arr.h"
#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "kit/kernel/om_kernel.h"
#include "kit/kernel/om_lang.h"

using uruzuzu::Data;
using uruzuzu::Kernel;
using uruzuzu::Kind;
using uruzuzu::Object;
using uruzuzu::ObjIx;
using uruzuzu::OmError;

extern "C" {
// OMis_null_obj tests the first word alone, so the other constants need a first word that is not
// 0.
const OMobj_id OMnull_obj = {0, 0};
const OMobj_id OMroot_obj = {1, 1};
const OMobj_id OMinst_obj = {1, 2};
const OMobj_id OMtempl_obj = {1, 3};
const int OMmajor_version = 73;
const int OMminor_version = 1;
}

namespace {

Kernel& K() { return Kernel::get(); }

// Index 0 stands for "no such object", which is why the callers test for it before they go on to
// the kernel.
ObjIx ix_of(OMobj_id id) {
  Object* o = K().obj(id);
  return o ? o->ix : 0;
}

// Every write from outside is a change context of its own: its methods run before it returns.
struct WriteScope {
  // Inside a caller's own OMpush_ctx this is just an inner level, so the triggered methods wait
  // for the caller's pop. As a destructor does the pop, early returns and exceptions keep the
  // depth balanced.
  WriteScope() { K().push_ctx(); }
  ~WriteScope() { K().pop_ctx(); }
};

// Groups, modules, libraries and methods answer null here just like unknown ids, so the value
// calls fail on them. A reference is a value too and is returned itself, not its target.
Object* value_obj(OMobj_id id) {
  Object* o = K().obj(id);
  return o && o->kind == Kind::Value ? o : nullptr;
}

bool read_value(OMobj_id id, Data& d) {
  Object* o = value_obj(id);
  if (!o) return false;
  return K().read(o->ix, d);
}

// An array with exactly one element passes as a scalar; text, an unset value and longer or empty
// arrays do not.
bool scalar(const Data& d, double& v) {
  if (!d.valid || !d.is_numeric() || d.num.size() != 1) return false;
  v = d.num[0];
  return true;
}

// Rounds toward zero and clamps before the cast, because casting a double outside the int range is
// undefined: 2.9 gives 2, -2.9 gives -2, 3e9 gives INT_MAX and NaN gives 0.
int to_int(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The result is worked out before the scope closes and runs the triggered methods, so 1 means that
// the value was accepted, not that those methods succeeded. Running out of memory is reported and
// turned into 0, since C callers cannot take an exception.
int write_data(OMobj_id id, const Data& d) {
  ObjIx ix = ix_of(id);
  if (!ix) return 0;
  try {
    WriteScope scope;
    return K().write(ix, d, nullptr) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    ERRout_of_memory("object manager write");
    return 0;
  }
}

int write_elem(OMobj_id id, int index, const Data& d) {
  ObjIx ix = ix_of(id);
  // A negative index has to be refused before the cast, which would turn -1 into a huge unsigned
  // position. The upper bound is left to write_element().
  if (!ix || index < 0) return 0;
  try {
    WriteScope scope;
    return K().write_element(ix, static_cast<std::size_t>(index), d, nullptr) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    ERRout_of_memory("object manager write");
    return 0;
  }
}

// The lookup goes through a reference parent, so the calls by name below reach the members of its
// target.
OMobj_id named(OMobj_id id, OMobj_name name) { return OMfind_subobj(id, name, 0); }

// Callers index the typed vectors of d directly after this check, but they still have to test the
// type, because size() does not tell which vector is filled.
bool element(OMobj_id id, int index, Data& d) {
  if (!read_value(id, d) || index < 0 || static_cast<std::size_t>(index) >= d.size()) return false;
  return true;
}

// The last percentage in range, repeated when a later OMstatus_check passes one outside 0..100.
int status_percent = 0;

}  // namespace

namespace uruzuzu {
// An object that is not a value reads as a reference to itself. An unset value fails and leaves
// out untouched. read_value() filters by kind first, so the getters built on it do not meet the
// first case.
bool Kernel::read(ObjIx ix, Data& out) const {
  const Object* o = obj(ix);
  if (!o) return false;
  if (o->kind != Kind::Value) {
    out = Data::Obj(ix);
    return true;
  }
  if (!o->data.valid) return false;
  out = o->data;
  return true;
}
}  // namespace uruzuzu

extern "C" {

// The second word does not count here but does in OMequal_objs: {0, 7} is null, yet not equal to
// OMnull_obj.
int OMis_null_obj(OMobj_id id) { return id.proc_id == OMnull_obj.proc_id; }
int OMequal_objs(OMobj_id a, OMobj_id b) { return a.proc_id == b.proc_id && a.obj_id == b.obj_id; }

// Null text gives token 0, which OMadd_named_func refuses as a name.
OMobj_name OMstr_to_name(const char* text) { return text ? K().name_token(text) : 0; }
const char* OMname_to_str(OMobj_name name) { return K().name_text(name).c_str(); }

const char* OMret_obj_name(OMobj_id id) {
  Object* o = K().obj(id);
  return o ? K().name_text(o->name).c_str() : "";
}

OMobj_id OMret_obj_parent(OMobj_id id) {
  Object* o = K().obj(id);
  return o ? Kernel::id_of(o->parent) : OMnull_obj;
}

int OMget_num_subobjs(OMobj_id id, int* count) {
  Object* o = K().obj(id);
  if (!o || !count) return 0;
  *count = static_cast<int>(o->children.size());
  return 1;
}

int OMget_array_subobj(OMobj_id id, int index, OMobj_id* sub, int /*mode*/) {
  Object* o = K().obj(id);
  if (!o || !sub || index < 0 || static_cast<std::size_t>(index) >= o->children.size()) return 0;
  *sub = Kernel::id_of(o->children[static_cast<std::size_t>(index)]);
  return 1;
}

int OMget_obj_class(OMobj_id id, int* cls) {
  Object* o = K().obj(id);
  if (!o || !cls) return 0;
  // Kinds are mapped one by one, so the kernel's own enum can be reordered without changing the
  // numbers callers see.
  switch (o->kind) {
    case Kind::Group: *cls = OM_CLASS_GROUP; break;
    case Kind::Module: *cls = OM_CLASS_MODULE; break;
    case Kind::Library: *cls = OM_CLASS_LIBRARY; break;
    case Kind::Value: *cls = OM_CLASS_VALUE; break;
    case Kind::Method: *cls = OM_CLASS_METHOD; break;
  }
  return 1;
}

int OMis_template(OMobj_id id) {
  Object* o = K().obj(id);
  return o && o->is_template ? 1 : 0;
}

int OMget_obj_origin(OMobj_id id, OMobj_id* origin) {
  Object* o = K().obj(id);
  // The origin is kept as an index and may have been deleted since, so it is looked up again
  // before it is handed out.
  if (!o || !origin || o->origin == 0 || !K().obj(o->origin)) return 0;
  *origin = Kernel::id_of(o->origin);
  return 1;
}

OMobj_id OMfind_subobj(OMobj_id parent, OMobj_name name, int /*mode*/) {
  ObjIx p = ix_of(parent);
  if (!p) return OMnull_obj;
  // follow() answers 0 when it finds no target; the search then falls back to the parent's own
  // subobjects.
  ObjIx inside = K().follow(p);
  return Kernel::id_of(K().child(inside ? inside : p, name));
}

// Each step searches below the result of the one before: "a.b" finds a under parent, then b under
// a. An empty path answers parent itself, and a trailing dot is ignored because the loop ends at
// the end of the text.
OMobj_id OMfind_str_subobj(OMobj_id parent, const char* path, int mode) {
  if (!path) return OMnull_obj;
  OMobj_id cur = parent;
  const char* p = path;
  while (*p) {
    const char* dot = std::strchr(p, '.');
    std::string part(p, dot ? static_cast<std::size_t>(dot - p) : std::strlen(p));
    cur = OMfind_subobj(cur, OMstr_to_name(part.c_str()), mode);
    if (OMis_null_obj(cur)) return OMnull_obj;
    if (!dot) break;
    p = dot + 1;
  }
  return cur;
}

int OMget_obj_val(OMobj_id id, OMobj_id* target) {
  Object* o = K().obj(id);
  if (!o || !target) return 0;
  // Link 2 is the kind of connection OMset_obj_val makes. An object that is no reference, or a
  // reference to a value whose expression is not a path, falls through to the end and answers
  // itself.
  if (o->kind == Kind::Value && (o->is_ref || o->link == 2)) {
    if (o->data.type == OM_TYPE_OBJ) {
      ObjIx t = K().follow(o->ix);
      if (!t) return 0;
      *target = Kernel::id_of(t);
      return 1;
    }
    // A reference to a value: its target is the object its path names.
    if (o->expr && o->expr->op == uruzuzu::Op::Path) {
      uruzuzu::EvalContext ctx;
      ctx.record = false;
      long element = -1;
      ObjIx t = K().resolve(*o->expr, uruzuzu::scope_of(*o), ctx, &element);
      // An element index of 0 or more means that the path ended inside an array, and an array
      // element has no object id to answer.
      if (!t || element >= 0) return 0;
      *target = Kernel::id_of(t);
      return 1;
    }
  }
  *target = id;
  return 1;
}

int OMset_obj_val(OMobj_id id, OMobj_id target, int /*mode*/) {
  Object* o = value_obj(id);
  if (!o) return 0;
  WriteScope scope;
  if (OMis_null_obj(target)) {
    // Emptying an object reference stores an empty literal of object type, so it remains an object
    // reference without a target.
    if (o->is_ref && o->data.type == OM_TYPE_OBJ) {
      Data none;
      none.type = OM_TYPE_OBJ;
      K().set_literal(o->ix, none);
      return 1;
    }
    // For other values an unset Data is written that keeps the declared type and whether the value
    // is an array.
    Data none;
    none.type = o->declared_type;
    none.array = o->data.array;
    return K().write(o->ix, none, nullptr) ? 1 : 0;
  }
  ObjIx t = ix_of(target);
  // Without a ref_type the reference takes an object of any type; with one, the target has to fit
  // it.
  if (!t || (o->ref_type && !K().fits_type(t, o->ref_type))) return 0;
  // The target is stored as a constant expression holding its index and connected as link 2, the
  // form that OMget_obj_val and OMget_obj_ref_mode recognise.
  auto e = std::make_shared<uruzuzu::Expr>();
  e->op = uruzuzu::Op::ObjConst;
  e->obj = t;
  if (!K().connect(o->ix, 2, e, nullptr, true)) return 0;
  K().settle(nullptr, true);
  return 1;
}

// OM_OBJ_REF tells what the object is, not that it has a target: OMget_obj_val can still fail on
// it.
int OMget_obj_ref_mode(OMobj_id id, int* mode) {
  Object* o = K().obj(id);
  if (!o || !mode) return 0;
  *mode = o->kind == Kind::Value && (o->is_ref || o->link == 2) ? OM_OBJ_REF : OM_OBJ_VAL;
  return 1;
}

int OMget_array_val(OMobj_id id, int index, OMobj_id* elem, int /*mode*/) {
  Data d;
  // The type is tested before d.obj is indexed, because a numeric or text array passes element()
  // as well.
  if (!elem || !element(id, index, d) || d.type != OM_TYPE_OBJ) return 0;
  *elem = Kernel::id_of(d.obj[static_cast<std::size_t>(index)]);
  return K().obj(*elem) ? 1 : 0;
}

int OMget_obj_seq(OMobj_id /*id*/, OMobj_id /*reserved*/, int /*mode*/) {
  // Just the low 32 bits fit the int, so number 4294967297 comes back as 1. OMchanged casts its
  // argument back to unsigned, which restores numbers that turned negative on the way.
  return static_cast<int>(static_cast<uint32_t>(K().seq()));
}

int OMchanged(OMobj_id id, int seq) {
  ObjIx ix = ix_of(id);
  return ix && K().changed_since(ix, static_cast<uint32_t>(seq)) ? 1 : 0;
}

uint64_t OMget_change_number(void) { return K().seq(); }

int OMchanged_after(OMobj_id id, uint64_t change) {
  ObjIx ix = ix_of(id);
  // An unknown or deleted object answers 0, the same as an unchanged one.
  return ix && K().changed_after(ix, change) ? 1 : 0;
}

int OMwatch_changes(OMobj_id id) {
  ObjIx ix = ix_of(id);
  if (!ix) return 0;
  K().watch(ix);
  return 1;
}

uint64_t OMget_watched_change_number(void) { return K().watched_seq(); }

int OMget_data_type(OMobj_id id, int* type) {
  Object* o = value_obj(id);
  if (!o || !type) return 0;
  // The declared type wins over the type of the data held at the moment; with neither the call
  // fails.
  int t = o->declared_type != OM_TYPE_UNSET ? o->declared_type : o->data.type;
  if (t == OM_TYPE_UNSET) return 0;
  *type = t;
  return 1;
}

int OMset_data_type(OMobj_id id, int type) {
  Object* o = value_obj(id);
  if (!o) return 0;
  // Object references are not among the types that can be set here.
  bool known = uruzuzu::is_numeric_type(type) || type == OM_TYPE_STRING || type == OM_TYPE_PTR || type == OM_TYPE_UNSET;
  if (!known) return 0;
  // Setting the same type again returns before touched(), so it does not count as a change.
  if (o->declared_type == type) return 1;
  WriteScope scope;
  o->declared_type = type;
  Data conv;
  // A value that can be converted survives the change of type. Otherwise it becomes unset but
  // stays an array if it was one, and the call still returns 1.
  if (o->data.valid && K().convert(o->data, type, o->data.array, conv, nullptr)) {
    o->data = conv;
  } else {
    bool array = o->data.array;
    o->data = Data();
    o->data.type = type;
    o->data.array = array;
  }
  K().touched(o->ix);
  return 1;
}

int OMget_int_val(OMobj_id id, int* value) {
  Data d;
  double v;
  if (!value || !read_value(id, d) || !scalar(d, v)) return 0;
  *value = to_int(v);
  return 1;
}

int OMget_real_val(OMobj_id id, double* value) {
  Data d;
  double v;
  if (!value || !read_value(id, d) || !scalar(d, v)) return 0;
  *value = v;
  return 1;
}

int OMget_str_val(OMobj_id id, char** buffer, int max) {
  Data d;
  if (!buffer || !read_value(id, d) || d.size() != 1) return 0;
  std::string text;
  // read_value() succeeded, so the object exists and o needs no null test.
  const Object* o = K().obj(id);
  // The range test keeps the index inside the choices: with three choices, 1 reads as the second
  // text, while 3 falls through and reads as a plain number.
  if (o->choices && d.is_numeric() && d.num[0] >= 0 && d.num[0] < static_cast<double>(o->choices->size()))
    text = (*o->choices)[static_cast<std::size_t>(d.num[0])];  // an enum reads as its choice's text
  else if (d.type == OM_TYPE_STRING) text = d.str[0];
  else if (d.is_numeric()) text = uruzuzu::number_text(d.num[0], d.is_int());
  else return 0;
  // A null *buffer asks for a new block of the right size, which the caller frees; max is not
  // looked at then.
  if (!*buffer) {
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p) return 0;
    std::memcpy(p, text.c_str(), text.size() + 1);
    *buffer = p;
    return 1;
  }
  if (max <= 0) return 0;
  // max counts the closing zero, so "hello" with max 4 becomes "hel". Shortened text still returns
  // 1, and the cut goes by bytes, so it can split a multi-byte character.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(max - 1));
  std::memcpy(*buffer, text.data(), n);
  (*buffer)[n] = '\0';
  return 1;
}

char* OMret_str_val(OMobj_id id, int* length) {
  // Starting from null makes OMget_str_val allocate, which is why the max of 0 does no harm.
  char* p = nullptr;
  if (!OMget_str_val(id, &p, 0)) return nullptr;
  if (length) *length = static_cast<int>(std::strlen(p));
  return p;
}

int OMget_ptr_val(OMobj_id id, void** value, int /*mode*/) {
  Data d;
  if (!value || !read_value(id, d) || d.type != OM_TYPE_PTR || d.ptr.size() != 1) return 0;
  *value = d.ptr[0];
  return 1;
}

int OMset_int_val(OMobj_id id, int value) { return write_data(id, Data::Int(value)); }
int OMset_real_val(OMobj_id id, double value) { return write_data(id, Data::Real(value)); }
int OMset_str_val(OMobj_id id, const char* text) {
  // A string cannot be built from a null pointer, so null is refused rather than taken as empty
  // text.
  if (!text) return 0;
  return write_data(id, Data::Str(text));
}
int OMset_ptr_val(OMobj_id id, void* value, int /*mode*/) { return write_data(id, Data::Ptr(value)); }

int OMget_name_int_val(OMobj_id id, OMobj_name n, int* v) { return OMget_int_val(named(id, n), v); }
int OMget_name_real_val(OMobj_id id, OMobj_name n, double* v) { return OMget_real_val(named(id, n), v); }
int OMget_name_str_val(OMobj_id id, OMobj_name n, char** b, int max) { return OMget_str_val(named(id, n), b, max); }
int OMget_name_ptr_val(OMobj_id id, OMobj_name n, void** v, int m) { return OMget_ptr_val(named(id, n), v, m); }
int OMset_name_int_val(OMobj_id id, OMobj_name n, int v) { return OMset_int_val(named(id, n), v); }
int OMset_name_real_val(OMobj_id id, OMobj_name n, double v) { return OMset_real_val(named(id, n), v); }
int OMset_name_str_val(OMobj_id id, OMobj_name n, const char* t) { return OMset_str_val(named(id, n), t); }
int OMset_name_ptr_val(OMobj_id id, OMobj_name n, void* v, int m) { return OMset_ptr_val(named(id, n), v, m); }

int OMget_array_size(OMobj_id id, int* size) {
  Object* o = value_obj(id);
  if (!o || !size) return 0;
  // An unset value succeeds with size 0, so a caller cannot tell it from an empty array by this
  // call.
  Data d;
  *size = K().read(o->ix, d) ? static_cast<int>(std::min<std::size_t>(d.size(), INT_MAX)) : 0;
  return 1;
}

int OMset_array_size(OMobj_id id, int size) {
  Object* o = value_obj(id);
  // The limit is 134217728 elements, the same as in OMset_array.
  if (!o || size < 0 || size > (1 << 27)) return 0;
  Data d;
  // An unset value has no data to resize, so an empty one of the declared type takes its place;
  // with no declared type the call fails below.
  if (!K().read(o->ix, d)) {
    d = Data();
    d.type = o->declared_type;
  }
  if (d.type == OM_TYPE_UNSET) return 0;
  // Resizing turns a scalar into an array, even for size 1.
  d.array = true;
  d.valid = true;
  try {
    d.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    ERRout_of_memory("array size");
    return 0;
  }
  return write_data(id, d);
}

int OMget_iarray_val(OMobj_id id, int index, int* value) {
  Data d;
  if (!value || !element(id, index, d) || !d.is_numeric()) return 0;
  *value = to_int(d.num[static_cast<std::size_t>(index)]);
  return 1;
}

int OMget_rarray_val(OMobj_id id, int index, double* value) {
  Data d;
  if (!value || !element(id, index, d) || !d.is_numeric()) return 0;
  *value = d.num[static_cast<std::size_t>(index)];
  return 1;
}

int OMset_iarray_val(OMobj_id id, int index, int value) { return write_elem(id, index, Data::Int(value)); }
int OMset_rarray_val(OMobj_id id, int index, double value) { return write_elem(id, index, Data::Real(value)); }
int OMset_str_array_val(OMobj_id id, int index, const char* text) {
  if (!text) return 0;
  return write_elem(id, index, Data::Str(text));
}

int OMset_array(OMobj_id id, int type, const void* values, int n, int /*mode*/) {
  if (n < 0 || (n > 0 && !values) || n > (1 << 27)) return 0;
  Data d;
  d.array = true;
  d.valid = true;
  d.type = type;
  try {
    d.num.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    ERRout_of_memory("array values");
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    double v;
    switch (type) {
      // Bytes are read as unsigned, so 0xFF becomes 255 and not -1. A double holds all the element
      // types listed here without loss.
      case OM_TYPE_BYTE: v = static_cast<const unsigned char*>(values)[i]; break;
      case OM_TYPE_SHORT: v = static_cast<const short*>(values)[i]; break;
      case OM_TYPE_INT: v = static_cast<const int*>(values)[i]; break;
      case OM_TYPE_FLOAT: v = static_cast<const float*>(values)[i]; break;
      case OM_TYPE_DOUBLE: v = static_cast<const double*>(values)[i]; break;
      // Leaving here comes before write_data(), so an unsupported type does not alter the object.
      default: return 0;
    }
    d.num[static_cast<std::size_t>(i)] = v;
  }
  return write_data(id, d);
}

char* OMret_str_array_val(OMobj_id id, int index, char* /*reserved*/, int /*reserved_size*/) {
  Data d;
  if (!element(id, index, d) || d.type != OM_TYPE_STRING) return nullptr;
  // s lives in the local d and goes away on return, so the caller gets a block of its own.
  const std::string& s = d.str[static_cast<std::size_t>(index)];
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

int OMget_array(OMobj_id id, int* type, char** array, int* size, int mode) {
  if (!type || !array) return 0;
  Data d;
  Object* o = value_obj(id);
  if (!o || !K().read(o->ix, d) || !d.is_numeric()) return 0;
  // *type is input and output: OM_TYPE_UNSET takes the value's own type, another numeric type asks
  // for conversion, and the type used is stored on success.
  int t = *type == OM_TYPE_UNSET ? d.type : *type;
  if (!uruzuzu::is_numeric_type(t)) return 0;
  // The copy is tied to the object's index and the mode, which ARRfree_f needs to write the
  // contents back for the writing modes.
  void* p = uruzuzu::arr_bound_copy(d.num, t, o->ix, mode);
  if (!p) return 0;
  *type = t;
  *array = static_cast<char*>(p);
  if (size) *size = static_cast<int>(d.num.size());
  return 1;
}

void* OMret_array_ptr(OMobj_id id, int mode, int* size, int* type) {
  // OMget_array insists on a type pointer, so a local one stands in when the caller gives none and
  // the value's own type is used.
  int t = type ? *type : OM_TYPE_UNSET;
  char* p = nullptr;
  if (!OMget_array(id, &t, &p, size, mode)) return nullptr;
  if (type) *type = t;
  return p;
}

// The id is ignored: contexts are counted for the whole kernel, not per object.
int OMpush_ctx(OMobj_id /*id*/, int /*state_mode*/, int /*event_mask*/, int /*reserved*/) {
  K().push_ctx();
  return 1;
}

int OMpop_ctx(OMobj_id /*id*/) {
  // A pop without a push is reported and refused before it reaches the kernel's depth count. The
  // id is not compared with the one that was pushed.
  if (K().ctx_depth() == 0) {
    ERRverror("OM", ERR_ERROR, "OMpop_ctx without OMpush_ctx");
    return 0;
  }
  K().pop_ctx(true);
  return 1;
}

int OMdel_obj(OMobj_id id, int /*mode*/) {
  ObjIx ix = ix_of(id);
  // The test by index keeps the fixed objects at the top, up to the template root, from being
  // deleted; it relies on their having the lowest indices.
  if (!ix || ix <= K().templ_root()) return 0;
  WriteScope scope;
  K().remove(ix);
  return 1;
}

int OMadd_named_func(OMmethod_func func, OMobj_name name) {
  if (!func || name <= 0) return 0;
  K().add_func(name, func);
  return 1;
}

// Shared by restore and command text. Errors are collected during the run and reported afterwards
// with line and column, even when the run as a whole succeeds. If memory runs out, just that is
// reported and the collected errors are dropped.
static int run_reporting(OMobj_id context, const char* text, bool network, bool confined) {
  ObjIx ix = ix_of(context);
  if (!ix || !text) return 0;
  std::vector<OmError> errors;
  uruzuzu::RunOptions opt;
  opt.network = network;
  opt.confined = confined;
  bool ok;
  try {
    ok = uruzuzu::run_text(ix, text, opt, &errors);
  } catch (const std::bad_alloc&) {
    ERRout_of_memory("network text");
    return 0;
  }
  for (const OmError& e : errors)
    ERRverror("OM", ERR_ERROR, "line %d, column %d: %s", e.line, e.col, e.message.c_str());
  return ok ? 1 : 0;
}

int OMbrestore_mem(OMobj_id parent, const char* image, int /*mode*/) {
  return run_reporting(parent, image, true, false);
}

int OMparse_buffer(OMobj_id context, const char* text, int flags) {
  // Other flag bits are ignored. Restoring through OMbrestore_mem is never confined.
  return run_reporting(context, text, false, (flags & OM_PARSE_CONFINED) != 0);
}

int OMstatus_check(int percent, const char* label, int* stop) {
  if (percent >= 0 && percent <= 100) status_percent = percent;
  uruzuzu::status_report(status_percent, label);
  // The stop flag is read after the report, so a stop requested while the report is handled is
  // seen by this same call.
  if (stop) *stop = uruzuzu::status_stop_requested() ? 1 : 0;
  return 1;
}

int OMpre_init(void* /*instance*/, int /*reserved*/, char* /*arguments*/, int /*show*/) {
  // The call is made for its side effect: Kernel::get() brings the kernel into being if there is
  // none yet.
  K();
  return 1;
}
// The process name, the initial state and OMfinish_init are accepted without effect; the start-up
// work is done in OMpre_init and OMbase_init.
int OMset_my_proc_name(OMobj_name /*name*/) { return 1; }
int OMset_init_state(int /*state*/) { return 1; }
int OMbase_init(void) {
  uruzuzu::kit_modules_init();
  return 1;
}
int OMfinish_init(void) { return 1; }

// Blocks until a task or method calls OMexit, whose code becomes the return value. A program with
// an outer loop calls process() on the event loop instead.
int OMmain_loop(int /*handle*/) { return uruzuzu::EventLoop::get().run(); }
void OMexit(int code) { uruzuzu::EventLoop::get().exit(code); }
void OMreset(void) { uruzuzu::Kernel::reset(); }

}  // extern "C"
