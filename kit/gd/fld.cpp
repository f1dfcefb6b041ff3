// Field contents kept by the kit for network objects, and the FLD calls over them.
#include "kit/gd/fld.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// An unknown type answers 0, which set_component takes as its sign to refuse the data, so a stored
// component has one of these five types or the default float.
int elem_size(int type) {
  switch (type) {
    case OM_TYPE_BYTE: return 1;
    case OM_TYPE_SHORT: return 2;
    case OM_TYPE_INT: return 4;
    case OM_TYPE_FLOAT: return 4;
    case OM_TYPE_DOUBLE: return 8;
    default: return 0;
  }
}

// Reads element `i`, counted in elements rather than bytes or vectors, and widens it to double,
// which holds every value of these types exactly. The memcpy avoids reading a wider type through a
// byte pointer; bytes come out as 0 to 255.
double elem_at(const unsigned char* p, int type, long long i) {
  switch (type) {
    case OM_TYPE_BYTE: return p[i];
    case OM_TYPE_SHORT: { int16_t v; std::memcpy(&v, p + 2 * i, 2); return v; }
    case OM_TYPE_INT: { int32_t v; std::memcpy(&v, p + 4 * i, 4); return v; }
    case OM_TYPE_FLOAT: { float v; std::memcpy(&v, p + 4 * i, 4); return v; }
    case OM_TYPE_DOUBLE: { double v; std::memcpy(&v, p + 8 * i, 8); return v; }
    default: return 0;
  }
}

// Counterpart of elem_at for a single element: `p` must have room for elem_size(type) bytes.
// minmax passes back values that elem_at read from the same type, so narrowing them again loses
// nothing.
void elem_put(unsigned char* p, int type, double v) {
  switch (type) {
    case OM_TYPE_BYTE: *p = (unsigned char)v; break;
    case OM_TYPE_SHORT: { int16_t x = (int16_t)v; std::memcpy(p, &x, 2); break; }
    case OM_TYPE_INT: { int32_t x = (int32_t)v; std::memcpy(p, &x, 4); break; }
    case OM_TYPE_FLOAT: { float x = (float)v; std::memcpy(p, &x, 4); break; }
    case OM_TYPE_DOUBLE: std::memcpy(p, &v, 8); break;
    default: break;
  }
}

// Values of one node or cell quantity, kept as raw bytes of `type`. set_component keeps `bytes` at
// size * elem_size(type) long, and the readers rely on that without checking it again.
struct Component {
  int type = OM_TYPE_FLOAT;
  int veclen = 1;
  // Single numbers are counted, not vectors: 10 nodes with veclen 3 give 30.
  int size = 0;  // elements
  std::vector<unsigned char> bytes;
  int id = 0;
  std::string label, units;
  int null_flag = 0;
  double null_value = 0;
};

// Cells of one type with their own data components. It lives in sets() under its own object id;
// the field lists only that id.
struct CellSet {
  int type = FLD_TRI;
  int ncells = 0;
  std::vector<int> connect;
  std::string user_name;
  std::vector<Component> data;
};

// Node coordinates take one of two forms: with `uniform` set they are computed from dims, umin and
// umax and `coord` is empty, otherwise `coord` holds nspace floats per node in sequence.
struct Field {
  int nnodes = 0;
  int nspace = 3;
  int ndim = 0;
  std::vector<int> dims;
  bool uniform = false;
  float umin[3] = {0, 0, 0}, umax[3] = {0, 0, 0};
  std::vector<float> coord;
  std::string units;
  bool has_xform = false;
  // Has no initial value, so it may be read only while has_xform is true.
  float xform[16];
  std::vector<Component> data;
  // In the order they were added; the position is the index that FLDget_cell_set takes.
  std::vector<OMobj_id> sets;
};

// Packs both halves of an id into one map key: proc_id 1 and obj_id 5 give 0x100000005. Going
// through uint32 first keeps a negative obj_id from spreading its sign bits over the proc_id half.
std::uint64_t key(OMobj_id id) { return (std::uint64_t(std::uint32_t(id.proc_id)) << 32) | std::uint32_t(id.obj_id); }

// The map is built on first use. Fields are held by pointer, so a Field* stays good when other
// insertions rehash the map; it ends only when FLDclear erases the entry.
std::unordered_map<std::uint64_t, std::unique_ptr<Field>>& fields() {
  static std::unordered_map<std::uint64_t, std::unique_ptr<Field>> m;
  return m;
}
std::unordered_map<std::uint64_t, std::unique_ptr<CellSet>>& sets() {
  static std::unordered_map<std::uint64_t, std::unique_ptr<CellSet>> m;
  return m;
}

Field* find_field(OMobj_id id) {
  if (OMis_null_obj(id)) return nullptr;
  // `target` starts as the id itself, so if the lookup below leaves it untouched, the object's own
  // id is the key.
  OMobj_id target = id;
  OMget_obj_val(id, &target);  // a reference reads its field
  auto it = fields().find(key(target));
  return it == fields().end() ? nullptr : it->second.get();
}

// Used by the setters: the first one called on an object creates its Field with the defaults. It
// resolves references as find_field does, so that reads and writes through a reference reach the
// same entry.
Field* make_field(OMobj_id id) {
  if (OMis_null_obj(id)) return nullptr;
  OMobj_id target = id;
  OMget_obj_val(id, &target);
  if (OMis_null_obj(target)) return nullptr;
  // operator[] inserts an empty pointer for a new key, and the next line fills it; find_field
  // would otherwise find an entry with no field behind it.
  auto& p = fields()[key(target)];
  if (!p) p = std::make_unique<Field>();
  return p.get();
}

// Unlike find_field, this does not follow references: the id has to be the one that
// FLDadd_cell_set or FLDget_cell_set handed out.
CellSet* find_set(OMobj_id id) {
  if (OMis_null_obj(id)) return nullptr;
  auto it = sets().find(key(id));
  return it == sets().end() ? nullptr : it->second.get();
}

// Hands the caller a new kit array with `n` elements. At least one element is allocated even when
// n is 0, so an empty list still succeeds with a non-null array and *size 0.
template <typename T>
int copy_out(const T* src, long long n, T** out, int* size) {
  if (!out) return 0;
  auto* a = static_cast<T*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, std::size_t(n > 0 ? n : 1) * sizeof(T), "field array"));
  if (!a) return 0;
  if (n > 0) std::memcpy(a, src, std::size_t(n) * sizeof(T));
  *out = a;
  if (size) *size = int(n);
  return 1;
}

// Cuts the text to fit and always ends it with a zero: "meters" into a buffer of 4 becomes "met".
// With a null buffer or a size below 1 nothing is written.
void copy_text(const std::string& s, char* buf, int size) {
  if (!buf || size <= 0) return;
  std::size_t n = std::min<std::size_t>(s.size(), std::size_t(size - 1));
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
}

// An index out of range gives null, which the accessors below turn into the answer 0. The pointer
// aims into the vector, so it must not be kept across a call that resizes the component list.
const Component* comp_of(const std::vector<Component>& v, int i) {
  return i >= 0 && i < int(v.size()) ? &v[std::size_t(i)] : nullptr;
}

// Allocates and copies by bytes but reports *size in elements of *type: 6 floats are 24 bytes and
// answer 6. An empty component still yields a one-byte array to release.
int get_data(const Component* c, int* type, char** data, int* size) {
  if (!c || !data) return 0;
  auto* a = static_cast<char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, c->bytes.size() ? c->bytes.size() : 1, "field data"));
  if (!a) return 0;
  if (!c->bytes.empty()) std::memcpy(a, c->bytes.data(), c->bytes.size());
  *data = a;
  if (type) *type = c->type;
  if (size) *size = c->size;
  return 1;
}

// Runs over all elements whatever the veclen, leaving out those equal to the null value when
// null_flag is set. `mn` and `mx` need room for one element of the component's own type, up to 8
// bytes for double.
int minmax(const Component* c, char* mn, char* mx) {
  if (!c || !mn || !mx || c->size <= 0) return 0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (long long i = 0; i < c->size; ++i) {
    double v = elem_at(c->bytes.data(), c->type, i);
    if (c->null_flag && v == c->null_value) continue;
    // The running value comes first in both calls, so a NaN element compares false and leaves the
    // range as it was.
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The bounds are still crossed when no element counted, for instance when all are null; the
  // range is then 0 to 0.
  if (lo > hi) lo = hi = 0;
  elem_put(reinterpret_cast<unsigned char*>(mn), c->type, lo);
  elem_put(reinterpret_cast<unsigned char*>(mx), c->type, hi);
  return 1;
}

int minmax_vec(const Component* c, float** mn, float** mx) {
  if (!c || !mn || !mx || c->veclen <= 0) return 0;
  int vl = c->veclen;
  auto* lo = static_cast<float*>(ARRalloc_f(nullptr, OM_TYPE_FLOAT, std::size_t(vl), "field minimum"));
  auto* hi = static_cast<float*>(ARRalloc_f(nullptr, OM_TYPE_FLOAT, std::size_t(vl), "field maximum"));
  // One of the two allocations may have succeeded, so both are released before giving up.
  if (!lo || !hi) {
    ARRfree_f(lo);
    ARRfree_f(hi);
    return 0;
  }
  // Whole vectors only: 7 elements with veclen 3 make 2 vectors, and the last element is left out.
  long long n = c->size / vl;
  for (int k = 0; k < vl; ++k) {
    float a = FLT_MAX, b = -FLT_MAX;
    for (long long i = 0; i < n; ++i) {
      // Element k of vector i: with veclen 3, the second entry (k = 1) of vector 2 is element 7.
      float v = float(elem_at(c->bytes.data(), c->type, i * vl + k));
      a = std::min(a, v);
      b = std::max(b, v);
    }
    lo[k] = n ? a : 0;
    hi[k] = n ? b : 0;
  }
  *mn = lo;
  *mx = hi;
  return 1;
}

// Stores a copy of the data as component `comp`, replacing its values, type and veclen but keeping
// its label, units, id and null settings. All arguments are checked before anything changes.
int set_component(std::vector<Component>& v, int comp, const void* data, int type, int size, int veclen) {
  int es = elem_size(type);
  if (comp < 0 || comp > 1024 || es == 0 || size < 0 || veclen < 1 || (size > 0 && !data)) return 0;
  // Grows the list when needed: setting component 2 of an empty list also creates components 0 and
  // 1, empty and with default settings.
  if (int(v.size()) <= comp) v.resize(std::size_t(comp) + 1);
  Component& c = v[std::size_t(comp)];
  c.type = type;
  c.veclen = veclen;
  c.size = size;
  c.bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + std::size_t(size) * es);
  return 1;
}

// One accessor body for node and cell data alike.
int comp_veclen(const Component* c, int* v) {
  if (!c || !v) return 0;
  *v = c->veclen;
  return 1;
}
int comp_type(const Component* c, int* t) {
  if (!c || !t) return 0;
  *t = c->type;
  return 1;
}
int comp_id(const Component* c, int* id) {
  if (!c || !id) return 0;
  *id = c->id;
  return 1;
}
// The member pointer picks label or units, so one body serves both. An empty text is a success
// with an empty string, whereas FLDget_coord_units answers 0 for one.
int comp_text(const Component* c, const std::string Component::*member, char* s, int n) {
  if (!c) return 0;
  copy_text(c->*member, s, n);
  return 1;
}
int comp_null(const Component* c, int* flag, double* value) {
  if (!c) return 0;
  if (flag) *flag = c->null_flag;
  if (value) *value = c->null_value;
  return 1;
}
int ncomp_of(const std::vector<Component>* v, int* n) {
  if (!v || !n) return 0;
  *n = int(v->size());
  return 1;
}
// Node data is found through the field's id and cell data through the set's id; from here on both
// share the same component helpers.
const std::vector<Component>* node_comps(OMobj_id f) {
  Field* x = find_field(f);
  return x ? &x->data : nullptr;
}
const std::vector<Component>* cell_comps(OMobj_id s) {
  CellSet* x = find_set(s);
  return x ? &x->data : nullptr;
}
const Component* node_comp(OMobj_id f, int comp) {
  const std::vector<Component>* v = node_comps(f);
  return v ? comp_of(*v, comp) : nullptr;
}
const Component* cell_comp(OMobj_id s, int comp) {
  const std::vector<Component>* v = cell_comps(s);
  return v ? comp_of(*v, comp) : nullptr;
}

}  // namespace

extern "C" {

int FLDget_nnodes(OMobj_id f, int* n) {
  Field* x = find_field(f);
  if (!x || !n) return 0;
  *n = x->nnodes;
  return 1;
}
int FLDget_nspace(OMobj_id f, int* n) {
  Field* x = find_field(f);
  if (!x || !n) return 0;
  *n = x->nspace;
  return 1;
}
int FLDget_ndim(OMobj_id f, int* n) {
  Field* x = find_field(f);
  if (!x || !n) return 0;
  *n = x->ndim;
  return 1;
}
// Answers 0 for a field that never had FLDset_uniform, as only that call fills dims.
int FLDget_dims(OMobj_id f, int** dims, int* size) {
  Field* x = find_field(f);
  if (!x || x->dims.empty()) return 0;
  return copy_out(x->dims.data(), (long long)x->dims.size(), dims, size);
}

int FLDget_coord(OMobj_id f, float** coord, int* size, int mode) {
  Field* x = find_field(f);
  if (!x) return 0;
  if (!x->uniform) return copy_out(x->coord.data(), (long long)x->coord.size(), coord, size);
  // Grid points of a uniform field, x fastest.
  long long n = (long long)x->nnodes * x->nspace;
  auto* a = static_cast<float*>(ARRalloc_f(nullptr, OM_TYPE_FLOAT, std::size_t(n > 0 ? n : 1), "field coordinates"));
  if (!a || !coord) {
    ARRfree_f(a);
    return 0;
  }
  int d[3] = {1, 1, 1};
  // Axes without an entry in dims count as 1, and so does a dimension of 0, which keeps the
  // divisions and remainders below from dividing by zero.
  for (std::size_t k = 0; k < x->dims.size() && k < 3; ++k) d[k] = std::max(1, x->dims[k]);
  for (long long i = 0; i < x->nnodes; ++i) {
    // Splits the node number into grid indices: with dims 3 x 2, node 4 gives 4 % 3 = 1 and (4 /
    // 3) % 2 = 1, so it is the middle node of the second row.
    long long idx[3] = {i % d[0], (i / d[0]) % d[1], i / ((long long)d[0] * d[1])};
    // Nodes are spaced evenly with both ends on the extent: 3 nodes from 0 to 10 lie at 0, 5 and
    // 10. An axis with a single node takes umin, since d - 1 would be a zero divisor.
    for (int k = 0; k < x->nspace && k < 3; ++k)
      a[i * x->nspace + k] = d[k] > 1 ? x->umin[k] + (x->umax[k] - x->umin[k]) * float(idx[k]) / float(d[k] - 1) : x->umin[k];
  }
  *coord = a;
  if (size) *size = int(n);
  return 1;
}

// Writes one value per space dimension, up to nspace entries; the rest of the caller's arrays stay
// untouched. Without coordinates the extent is 0.
int FLDget_coord_extent(OMobj_id f, float* mn, float* mx) {
  Field* x = find_field(f);
  if (!x || !mn || !mx) return 0;
  for (int k = 0; k < x->nspace && k < 3; ++k) {
    if (x->uniform) {
      // A uniform extent may be given with its ends swapped on an axis, so they are put in order
      // here.
      mn[k] = std::min(x->umin[k], x->umax[k]);
      mx[k] = std::max(x->umin[k], x->umax[k]);
      continue;
    }
    float a = FLT_MAX, b = -FLT_MAX;
    // Steps through one axis of the interleaved coordinates: with nspace 3, y is read at 1, 4, 7
    // and so on. FLDset_nspace refuses values below 1, so the step is never 0.
    for (long long i = k; i < (long long)x->coord.size(); i += x->nspace) {
      a = std::min(a, x->coord[std::size_t(i)]);
      b = std::max(b, x->coord[std::size_t(i)]);
    }
    mn[k] = x->coord.empty() ? 0 : a;
    mx[k] = x->coord.empty() ? 0 : b;
  }
  return 1;
}

int FLDget_coord_units(OMobj_id f, char* units, int size) {
  Field* x = find_field(f);
  if (!x || x->units.empty()) return 0;
  copy_text(x->units, units, size);
  return 1;
}

int FLDget_xform(OMobj_id f, float* m) {
  Field* x = find_field(f);
  if (!x || !x->has_xform || !m) return 0;
  std::memcpy(m, x->xform, sizeof x->xform);
  return 1;
}

int FLDget_node_data_ncomp(OMobj_id f, int* n) { return ncomp_of(node_comps(f), n); }
int FLDget_node_data_veclen(OMobj_id f, int comp, int* v) { return comp_veclen(node_comp(f, comp), v); }
int FLDget_node_data_type(OMobj_id f, int comp, int* t) { return comp_type(node_comp(f, comp), t); }
int FLDget_node_data(OMobj_id f, int comp, int* type, char** data, int* size, int) {
  return get_data(node_comp(f, comp), type, data, size);
}
int FLDget_node_data_id(OMobj_id f, int comp, int* id) { return comp_id(node_comp(f, comp), id); }
int FLDget_node_data_label(OMobj_id f, int comp, char* s, int n) {
  return comp_text(node_comp(f, comp), &Component::label, s, n);
}
int FLDget_node_data_units(OMobj_id f, int comp, char* s, int n) {
  return comp_text(node_comp(f, comp), &Component::units, s, n);
}
int FLDget_node_null_data(OMobj_id f, int comp, int* flag, double* value) {
  return comp_null(node_comp(f, comp), flag, value);
}
int FLDget_node_data_minmax(OMobj_id f, int comp, char* mn, char* mx) { return minmax(node_comp(f, comp), mn, mx); }
int FLDget_node_data_minmax_vec(OMobj_id f, int comp, float** mn, float** mx) {
  return minmax_vec(node_comp(f, comp), mn, mx);
}

int FLDget_ncell_sets(OMobj_id f, int* n) {
  Field* x = find_field(f);
  if (!x || !n) return 0;
  *n = int(x->sets.size());
  return 1;
}
int FLDget_cell_set(OMobj_id f, int i, OMobj_id* set) {
  Field* x = find_field(f);
  if (!x || !set || i < 0 || i >= int(x->sets.size())) return 0;
  *set = x->sets[std::size_t(i)];
  return 1;
}
int FLDget_ncells(OMobj_id s, int* n) {
  CellSet* x = find_set(s);
  if (!x || !n) return 0;
  *n = x->ncells;
  return 1;
}
int FLDget_cell_ndim(OMobj_id s, int* n) {
  CellSet* x = find_set(s);
  if (!x || !n) return 0;
  switch (x->type) {
    case FLD_POINT: *n = 0; break;
    case FLD_LINE: *n = 1; break;
    case FLD_TRI: case FLD_QUAD: *n = 2; break;
    // Tetrahedra, hexahedra, prisms and pyramids, and also any type code not listed above.
    default: *n = 3;
  }
  return 1;
}
int FLDget_cell_type(OMobj_id s, int* t) {
  CellSet* x = find_set(s);
  if (!x || !t) return 0;
  *t = x->type;
  return 1;
}
int FLDget_cell_set_user_name(OMobj_id s, char* name, int n) {
  CellSet* x = find_set(s);
  if (!x) return 0;
  copy_text(x->user_name, name, n);
  return 1;
}
// The node indices of all cells come as one flat list; the caller divides it by cell using
// FLDget_cell_type and FLDget_ncells.
int FLDget_node_connect(OMobj_id s, int** conn, int* size, int) {
  CellSet* x = find_set(s);
  if (!x) return 0;
  return copy_out(x->connect.data(), (long long)x->connect.size(), conn, size);
}
int FLDget_cell_data_ncomp(OMobj_id set, int* n) { return ncomp_of(cell_comps(set), n); }
int FLDget_cell_data_veclen(OMobj_id set, int comp, int* v) { return comp_veclen(cell_comp(set, comp), v); }
int FLDget_cell_data_type(OMobj_id set, int comp, int* t) { return comp_type(cell_comp(set, comp), t); }
int FLDget_cell_data(OMobj_id set, int comp, int* type, char** data, int* size, int) {
  return get_data(cell_comp(set, comp), type, data, size);
}
int FLDget_cell_data_id(OMobj_id set, int comp, int* id) { return comp_id(cell_comp(set, comp), id); }
int FLDget_cell_data_label(OMobj_id set, int comp, char* s, int n) {
  return comp_text(cell_comp(set, comp), &Component::label, s, n);
}
int FLDget_cell_data_units(OMobj_id set, int comp, char* s, int n) {
  return comp_text(cell_comp(set, comp), &Component::units, s, n);
}
int FLDget_cell_null_data(OMobj_id set, int comp, int* flag, double* value) {
  return comp_null(cell_comp(set, comp), flag, value);
}
int FLDget_cell_data_minmax(OMobj_id set, int comp, char* mn, char* mx) { return minmax(cell_comp(set, comp), mn, mx); }
int FLDget_cell_data_minmax_vec(OMobj_id set, int comp, float** mn, float** mx) {
  return minmax_vec(cell_comp(set, comp), mn, mx);
}


int FLDset_nnodes(OMobj_id f, int n) {
  Field* x = make_field(f);
  if (!x || n < 0) return 0;
  x->nnodes = n;
  return 1;
}
int FLDset_nspace(OMobj_id f, int n) {
  Field* x = make_field(f);
  if (!x || n < 1 || n > 3) return 0;
  x->nspace = n;
  return 1;
}
int FLDset_uniform(OMobj_id f, int ndim, const int* dims, const float* mn, const float* mx) {
  Field* x = make_field(f);
  if (!x || ndim < 1 || ndim > 3 || !dims || !mn || !mx) return 0;
  long long n = 1;
  for (int k = 0; k < ndim; ++k) {
    if (dims[k] < 0) return 0;
    n *= dims[k];
  }
  // nnodes is an int, so a grid of 2000 x 2000 x 1000 nodes (4,000,000,000) is refused, with the
  // field's previous contents still in place.
  if (n > std::numeric_limits<int>::max()) return 0;
  x->uniform = true;
  x->ndim = ndim;
  x->nspace = ndim;
  x->dims.assign(dims, dims + ndim);
  x->nnodes = int(n);
  std::memcpy(x->umin, mn, sizeof(float) * std::size_t(ndim));
  std::memcpy(x->umax, mx, sizeof(float) * std::size_t(ndim));
  // Explicit coordinates give way to the computed ones; FLDset_coord switches back the other way.
  x->coord.clear();
  return 1;
}
// Switches the field to explicit coordinates. The node count, nspace and dims are left as they
// are, so FLDset_nnodes and FLDset_nspace have to be called for them separately.
int FLDset_coord(OMobj_id f, const float* coord, int size) {
  Field* x = make_field(f);
  if (!x || size < 0 || (size > 0 && !coord)) return 0;
  x->uniform = false;
  x->coord.assign(coord, coord + size);
  return 1;
}
int FLDset_coord_units(OMobj_id f, const char* units) {
  Field* x = make_field(f);
  if (!x) return 0;
  x->units = units ? units : "";
  return 1;
}
// A null matrix removes the transform, after which FLDget_xform answers 0.
int FLDset_xform(OMobj_id f, const float* m) {
  Field* x = make_field(f);
  if (!x) return 0;
  x->has_xform = m != nullptr;
  if (m) std::memcpy(x->xform, m, sizeof x->xform);
  return 1;
}
int FLDset_node_data_ncomp(OMobj_id f, int n) {
  Field* x = make_field(f);
  if (!x || n < 0 || n > 1024) return 0;
  // Components below `n` keep their contents, those from `n` on are dropped, and added ones start
  // empty.
  x->data.resize(std::size_t(n));
  return 1;
}
int FLDset_node_data(OMobj_id f, int comp, const void* data, int type, int size, int veclen) {
  Field* x = make_field(f);
  return x ? set_component(x->data, comp, data, type, size, veclen) : 0;
}
int FLDset_node_data_units(OMobj_id f, int comp, const char* units) {
  // Looks the field up without creating it: the component must already exist through
  // FLDset_node_data_ncomp or FLDset_node_data.
  Field* x = find_field(f);
  if (!x || comp < 0 || comp >= int(x->data.size())) return 0;
  x->data[std::size_t(comp)].units = units ? units : "";
  return 1;
}
int FLDset_node_data_label(OMobj_id f, int comp, const char* label) {
  Field* x = find_field(f);
  if (!x || comp < 0 || comp >= int(x->data.size())) return 0;
  x->data[std::size_t(comp)].label = label ? label : "";
  return 1;
}
// Gives the set a network object of its own, a subgroup of the field's object, whose id then
// serves as the key of the contents. Nothing is recorded in the field until that object exists.
int FLDadd_cell_set(OMobj_id f, int type, int ncells, const int* conn, int size, OMobj_id* set) {
  Field* x = make_field(f);
  if (!x || ncells < 0 || size < 0 || (size > 0 && !conn)) return 0;
  OMobj_id target = f;
  OMget_obj_val(f, &target);
  // Named by the current count, so the first set is cell_set0 and the next cell_set1.
  std::string name = "cell_set" + std::to_string(x->sets.size());
  std::string text = "group " + name + ";";
  OMobj_id id = OMfind_str_subobj(target, name.c_str(), 0);
  // The group may already be there, because FLDclear leaves network objects in place; it is then
  // reused instead of created again.
  if (OMis_null_obj(id)) {
    if (!OMbrestore_mem(target, text.c_str(), 0)) return 0;
    id = OMfind_str_subobj(target, name.c_str(), 0);
    if (OMis_null_obj(id)) return 0;
  }
  auto& cs = sets()[key(id)];
  // A fresh CellSet replaces whatever was kept under this id, so no old cell data carries over.
  cs = std::make_unique<CellSet>();
  cs->type = type;
  cs->ncells = ncells;
  cs->connect.assign(conn, conn + size);
  x->sets.push_back(id);
  if (set) *set = id;
  return 1;
}
int FLDset_cell_data(OMobj_id s, int comp, const void* data, int type, int size, int veclen) {
  CellSet* x = find_set(s);
  return x ? set_component(x->data, comp, data, type, size, veclen) : 0;
}
// Also succeeds when nothing is kept for the object. Pointers and set ids obtained earlier no
// longer lead to any contents.
int FLDclear(OMobj_id f) {
  if (OMis_null_obj(f)) return 0;
  OMobj_id target = f;
  OMget_obj_val(f, &target);
  auto it = fields().find(key(target));
  if (it == fields().end()) return 1;
  // The sets go first, because the list of their ids is lost once the field is erased.
  for (OMobj_id s : it->second->sets) sets().erase(key(s));
  fields().erase(it);
  return 1;
}
}
