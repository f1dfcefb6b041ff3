/*
 * Copies a field out of the kit's calls into plain structures, in one pass started by the OXUfld
 * constructor. The order is node count, node data, coordinates, then each cell set with its
 * connectivity and cell data; a field with zero nodes counts as loaded and skips the rest. Node
 * and cell data share load_component, which is handed a table of the matching calls. A failing
 * step leaves its message in its own structure, and the callers copy it upwards, so OXUfld::error
 * holds the reason. The structures hold the kit arrays and free them in their destructors.
 */
#include "player/modules/OXUfld.h"

#include <cmath>
#include <cstring>

#include "kit/gd/fld.h"

namespace {

// Bytes of one element of a field data type; 0 for a type the snapshot cannot read.
int element_bytes(int type) {
  // These sizes are the stride element() steps by, so both switches must change together.
  switch (type) {
    case 0:
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 4: return 4;
    case 5: return 8;
    default: return 0;
  }
}

template <typename T>
double read_as(const char* p) {
  T v;
  // Copying the bytes avoids reading a T through a char pointer that may not be aligned for it.
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

double element(const char* data, int type, long long i) {
  // The index is not checked here; get_value() does that first. As i is a long long, the byte
  // offset is not limited to the int range.
  const char* p = data + i * element_bytes(type);
  switch (type) {
    case 0:
    case 1: return read_as<unsigned char>(p);
    case 2: return read_as<short>(p);
    case 3: return read_as<int>(p);
    case 4: return read_as<float>(p);
    case 5: return read_as<double>(p);
    default: return 0.0;
  }
}

void free_array(void* p) {
  if (p != nullptr) ARRfree_f(p);
}

// The field calls of node data, or of the cell data of one cell set.
struct DataCalls {
  // The first argument is the field for node calls and the cell set for cell calls, the second the
  // component's number. A result of 0 is taken as failure.
  int (*veclen)(OMobj_id, int, int*);
  int (*type)(OMobj_id, int, int*);
  int (*data)(OMobj_id, int, int*, char**, int*, int);
  int (*id)(OMobj_id, int, int*);
  int (*label)(OMobj_id, int, char*, int);
  int (*units)(OMobj_id, int, char*, int);
  int (*null_data)(OMobj_id, int, int*, double*);
  int (*minmax)(OMobj_id, int, char*, char*);
  int (*minmax_vec)(OMobj_id, int, float**, float**);
  const char* what;  // "node" or "cell"
};

// Entries must follow the order of the struct's members. Several share a signature, such as label
// and units, so a swapped pair would still compile.
const DataCalls kNodeCalls = {FLDget_node_data_veclen, FLDget_node_data_type,  FLDget_node_data,
                              FLDget_node_data_id,     FLDget_node_data_label, FLDget_node_data_units,
                              FLDget_node_null_data,   FLDget_node_data_minmax, FLDget_node_data_minmax_vec,
                              "node"};
const DataCalls kCellCalls = {FLDget_cell_data_veclen, FLDget_cell_data_type,  FLDget_cell_data,
                              FLDget_cell_data_id,     FLDget_cell_data_label, FLDget_cell_data_units,
                              FLDget_cell_null_data,   FLDget_cell_data_minmax, FLDget_cell_data_minmax_vec,
                              "cell"};

bool fail(std::string& error, const char* text) {
  // Copies the text, so callers may pass the c_str() of a temporary string. The constant false
  // lets a caller record the reason and return in one statement.
  error = text;
  return false;
}

bool load_component(OXUfldData& d, const DataCalls& calls, OMobj_id owner, int comp, int count) {
  std::string what = calls.what;
  d.count = count;
  if (!calls.veclen(owner, comp, &d.veclen)) return fail(d.error, ("Unable to get " + what + " data veclen").c_str());
  if (!calls.type(owner, comp, &d.type)) return fail(d.error, ("Unable to get " + what + " data type").c_str());
  free_array(d.values);
  d.values = nullptr;
  d.size = 0;
  // The data call takes the type through a pointer, so it gets a copy; d.type stays what the type
  // call reported, and get_value() reads the elements by it.
  int type = d.type;
  if (!calls.data(owner, comp, &type, &d.values, &d.size, 0) || d.values == nullptr)
    return fail(d.error, ("Unable to get " + what + " data").c_str());
  // The id, label, units and null value are optional: when a call fails, a neutral value is set
  // and the load goes on.
  if (!calls.id(owner, comp, &d.id)) d.id = 0;
  if (!calls.label(owner, comp, d.label, sizeof d.label)) d.label[0] = '\0';
  if (!calls.units(owner, comp, d.units, sizeof d.units)) d.units[0] = '\0';
  // Ends both texts even if a call filled its buffer to the last byte.
  d.label[sizeof d.label - 1] = d.units[sizeof d.units - 1] = '\0';
  if (!calls.null_data(owner, comp, &d.null_flag, &d.null_value)) d.null_flag = 0, d.null_value = 0.0;
  free_array(d.minimum);
  free_array(d.maximum);
  d.minimum = d.maximum = nullptr;
  bool ok;
  // A scalar's bounds are single elements of d.type in arrays allocated here. For vectors the call
  // supplies arrays of floats whatever d.type is, so a reader must look at veclen before
  // interpreting minimum and maximum.
  if (d.veclen < 2) {
    d.minimum = static_cast<char*>(ARRalloc_f(nullptr, d.type, 1, "field minimum"));
    d.maximum = static_cast<char*>(ARRalloc_f(nullptr, d.type, 1, "field maximum"));
    ok = d.minimum && d.maximum && calls.minmax(owner, comp, d.minimum, d.maximum);
  } else {
    float* mn = nullptr;
    float* mx = nullptr;
    ok = calls.minmax_vec(owner, comp, &mn, &mx) != 0;
    // Stored before ok is tested, so that release() also frees arrays handed over by a failed
    // call.
    d.minimum = reinterpret_cast<char*>(mn);
    d.maximum = reinterpret_cast<char*>(mx);
  }
  if (!ok) return fail(d.error, ("Unable to get " + what + " data minmax").c_str());
  return true;
}

// A negative count cast to size_t would ask the vectors for an enormous size.
int non_negative(int n) { return n > 0 ? n : 0; }

}  // namespace

const char* OXUcell_type_name(int type) {
  switch (type) {
    case 1: return "Point";
    case 2: return "Line";
    case 4: return "Tri";
    case 5: return "Quad";
    case 6: return "Tet";
    case 7: return "Hex";
    case 8: return "Prism";
    case 9: return "Pyr";
    default: return "";
  }
}

// ---- OXUfldData

OXUfldData::~OXUfldData() { release(); }

void OXUfldData::release() {
  free_array(values);
  free_array(minimum);
  free_array(maximum);
  // Clearing the pointers lets the destructor run after an explicit release() without freeing
  // twice.
  values = minimum = maximum = nullptr;
  size = 0;
}

double OXUfldData::get_value(int i) const {
  if (values == nullptr || i < 0 || veclen < 1 || element_bytes(type) == 0) return 0.0;
  // Worked out in long long, since i * veclen can exceed an int. With veclen 3, vector 4 takes
  // elements 12 to 14 and needs a size of at least 15; the components 3, 4, 0 give 5.
  long long first = static_cast<long long>(i) * veclen;
  if (first + veclen > size) return 0.0;
  if (veclen == 1) return element(values, type, first);
  double sum = 0.0;
  for (int k = 0; k < veclen; ++k) {
    double v = element(values, type, first + k);
    sum += v * v;
  }
  return std::sqrt(sum);
}

// ---- OXUfldCoords

OXUfldCoords::~OXUfldCoords() { free_array(coordinates); }

bool OXUfldCoords::load(OMobj_id f, int n, int space) {
  field = f;
  nnodes = n;
  nspace = space;
  int size = 0;
  free_array(coordinates);
  coordinates = nullptr;
  if (!FLDget_coord(field, &coordinates, &size, 0) || coordinates == nullptr) return fail(error, "Unable to get input coords");
  // Makes sure that indexing by node and axis stays inside the array. The product is formed in 64
  // bits so that it cannot wrap round to a matching number.
  if (static_cast<long long>(size) != static_cast<long long>(nnodes) * nspace)
    return fail(error, "Input coords don't match nspace and nnodes");
  float mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
  if (!FLDget_coord_extent(field, mn, mx)) return fail(error, "Unable to get input extents");
  char text[1024] = {};
  // The limit of 1023 leaves the last byte of the zeroed buffer as the terminator.
  units = FLDget_coord_units(field, text, 1023) ? text : "ft";
  // The field's own transform (row-vector convention) turned into column-vector form.
  float m[16], t[16];
  if (FLDget_xform(field, m)) {
    // Transposes the matrix: the translation in m[12], m[13] and m[14] moves to t[3], t[7] and
    // t[11].
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) t[4 * r + c] = m[4 * c + r];
    transform.SetMat(t);
  } else {
    transform.MakeIdentity();
  }
  // Only the extents are transformed; the coordinates array stays as the field gave it, and a user
  // of it must apply transform.
  double lo[3] = {mn[0], mn[1], mn[2]}, hi[3] = {mx[0], mx[1], mx[2]};
  transform.transformPoint(lo[0], lo[1], lo[2]);
  transform.transformPoint(hi[0], hi[1], hi[2]);
  for (int k = 0; k < 3; ++k) {
    extents[2 * k] = lo[k];
    extents[2 * k + 1] = hi[k];
  }
  return true;
}

// ---- OXUfldCellSet

OXUfldCellSet::~OXUfldCellSet() { free_array(connectivity); }

bool OXUfldCellSet::load(OMobj_id set) {
  cell_set = set;
  // Says that a load was tried, whereas loaded is set only after the last step has succeeded.
  read = true;
  if (!FLDget_ncells(set, &ncells)) return fail(error, "Unable to get ncells");
  if (!FLDget_cell_ndim(set, &ndim)) return fail(error, "Unable to get cell ndim");
  if (!FLDget_cell_type(set, &cell_type)) return fail(error, "Unable to get cell type");
  // Type 3 is treated as type 2 from here on, so it gets the name "Line" and not an empty one.
  if (cell_type == 3) cell_type = 2;
  if (!FLDget_cell_set_user_name(set, user_name, sizeof user_name)) user_name[0] = '\0';
  user_name[sizeof user_name - 1] = '\0';
  cell_type_name = OXUcell_type_name(cell_type);
  // A set without cells is valid: its connectivity stays null, and its cell data is still asked
  // for.
  if (ncells > 0) {
    int size = 0;
    free_array(connectivity);
    connectivity = nullptr;
    if (!FLDget_node_connect(set, &connectivity, &size, 0)) return fail(error, "Unable to get cell connectivity");
  }
  int n = 0;
  if (!FLDget_cell_data_ncomp(set, &n)) n = 0;
  cell_data_count = non_negative(n);
  // Builds a new vector of the final size, because the elements can be neither copied nor moved,
  // as resize() or push_back() would require.
  cell_data = std::vector<OXUfldData>(static_cast<std::size_t>(cell_data_count));
  for (int i = 0; i < cell_data_count; ++i)
    if (!load_component(cell_data[static_cast<std::size_t>(i)], kCellCalls, set, i, ncells))
      return fail(error, cell_data[static_cast<std::size_t>(i)].error.c_str());
  loaded = true;
  return true;
}

// ---- OXUfld

OXUfld::OXUfld(OMobj_id f) : field(f) {
  read = true;
  // A failed load does not throw, so whoever creates the object must check loaded and error.
  loaded = load();
}

bool OXUfld::load() {
  if (OMis_null_obj(field)) return fail(error, "Unable to load null or empty field");
  if (!FLDget_nnodes(field, &nnodes)) return fail(error, "Unable to get nnodes");
  if (nnodes == 0) return true;
  int n = 0;
  if (!FLDget_node_data_ncomp(field, &n)) n = 0;
  // Set before the components are read: after a failure the count includes entries that were not
  // filled.
  node_data_count = non_negative(n);
  node_data = std::vector<OXUfldData>(static_cast<std::size_t>(node_data_count));
  for (int i = 0; i < node_data_count; ++i)
    if (!load_component(node_data[static_cast<std::size_t>(i)], kNodeCalls, field, i, nnodes))
      return fail(error, node_data[static_cast<std::size_t>(i)].error.c_str());
  if (!FLDget_nspace(field, &nspace)) return fail(error, "Unable to get nspace");
  if (!coordinates.load(field, nnodes, nspace)) return fail(error, coordinates.error.c_str());
  int sets = 0;
  // Unlike a missing count of data components, which means none, a missing count of cell sets
  // fails the load.
  if (!FLDget_ncell_sets(field, &sets)) return fail(error, "Unable to get number of cell sets");
  cell_set_count = non_negative(sets);
  cell_sets = std::vector<OXUfldCellSet>(static_cast<std::size_t>(cell_set_count));
  for (int i = 0; i < cell_set_count; ++i) {
    OMobj_id set = OMnull_obj;
    if (!FLDget_cell_set(field, i, &set)) return fail(error, "Unable to get cell set");
    OXUfldCellSet& s = cell_sets[static_cast<std::size_t>(i)];
    if (!s.load(set)) return fail(error, s.error.c_str());
  }
  return true;
}
