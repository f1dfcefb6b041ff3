/*
 * Hands out typed arrays whose bookkeeping lies in a header just before the first element, so that
 * callers hold a plain element pointer. Each query steps back from that pointer to the header. An
 * array made by arr_bound_copy also remembers an object, and freeing it can write the elements
 * back there. Values pass through double on the way in and out, whatever the element type.
 */
#include "kit/kernel/arr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/kernel/err.h"
#include "kit/kernel/om.h"
#include "kit/kernel/om_kernel.h"

namespace uruzuzu {

namespace {

constexpr uint64_t kMagic = 0x4b41524159415252ull;  // "ARRAYRAK"

// The alignment makes the header's size a multiple of 16, so the elements behind it are aligned as
// well as the block itself, up to 16 bytes.
struct alignas(16) Header {
  uint64_t magic;
  std::size_t count;
  int type;
  int mode;
  ObjIx ix;
};

// Reads the bytes before the pointer, so it must be given the start of an array's elements and not
// an address inside it. Null, or a block without the mark, gives null.
Header* header_of(const void* array) {
  if (!array) return nullptr;
  Header* h = reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(array)) - sizeof(Header));
  return h->magic == kMagic ? h : nullptr;
}

void* allocate(int type, std::size_t count) {
  std::size_t es = arr_element_size(type);
  if (es == 0) return nullptr;
  // Dividing first keeps the test itself from overflowing; past it, header plus elements fits in
  // size_t. A count of 0 passes and gives a non-null array without elements.
  if (count > (SIZE_MAX - sizeof(Header)) / es) return nullptr;
  auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + count * es));
  if (!h) return nullptr;
  h->magic = kMagic;
  h->count = count;
  h->type = type;
  h->mode = OM_GET_ARRAY_RD;
  h->ix = 0;
  return h + 1;
}

double get(const void* p, int type, std::size_t i) {
  switch (type) {
    case OM_TYPE_BYTE: return static_cast<const unsigned char*>(p)[i];
    case OM_TYPE_SHORT: return static_cast<const short*>(p)[i];
    case OM_TYPE_INT: return static_cast<const int*>(p)[i];
    case OM_TYPE_FLOAT: return static_cast<const float*>(p)[i];
    case OM_TYPE_DOUBLE: return static_cast<const double*>(p)[i];
    default: return 0;
  }
}

// Types not listed, such as OM_TYPE_PTR, are left untouched, so their elements keep the zeros from
// allocate.
void put(void* p, int type, std::size_t i, double v) {
  v = narrow(v, type);
  switch (type) {
    case OM_TYPE_BYTE: static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(v); break;
    case OM_TYPE_SHORT: static_cast<short*>(p)[i] = static_cast<short>(v); break;
    case OM_TYPE_INT: static_cast<int*>(p)[i] = static_cast<int>(v); break;
    case OM_TYPE_FLOAT: static_cast<float*>(p)[i] = static_cast<float>(v); break;
    case OM_TYPE_DOUBLE: static_cast<double*>(p)[i] = v; break;
    default: break;
  }
}

}  // namespace

std::size_t arr_element_size(int type) {
  switch (type) {
    // An unset type counts in bytes, so an array can be allocated before its type is known.
    case OM_TYPE_UNSET:
    case OM_TYPE_BYTE: return 1;
    case OM_TYPE_SHORT: return sizeof(short);
    case OM_TYPE_INT: return sizeof(int);
    case OM_TYPE_FLOAT: return sizeof(float);
    case OM_TYPE_DOUBLE: return sizeof(double);
    case OM_TYPE_PTR: return sizeof(void*);
    default: return 0;
  }
}

void* arr_bound_copy(const std::vector<double>& values, int type, ObjIx ix, int mode) {
  void* p = allocate(type, values.size());
  if (!p) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) put(p, type, i, values[i]);
  Header* h = header_of(p);
  // allocate leaves the array unbound; from here on ARRfree_f can find the object again.
  h->ix = ix;
  h->mode = mode;
  return p;
}

std::size_t arr_count(const void* array) {
  Header* h = header_of(array);
  return h ? h->count : 0;
}

int arr_type(const void* array) {
  Header* h = header_of(array);
  return h ? h->type : OM_TYPE_UNSET;
}

}  // namespace uruzuzu

extern "C" void* ARRalloc_f(void* /*reserved*/, int type, std::size_t count, const char* /*what*/) {
  return uruzuzu::allocate(type, count);
}

extern "C" void ARRfree_f(void* array) {
  using namespace uruzuzu;
  Header* h = header_of(array);
  if (!h) return;
  // Only a bound numeric array handed out for writing is written back; others are just freed.
  if ((h->mode == OM_GET_ARRAY_WR || h->mode == OM_GET_ARRAY_RW) && h->ix && is_numeric_type(h->type)) {
    Data d;
    d.type = h->type;
    d.array = true;
    d.valid = true;
    // The whole array is written, not only the elements that changed, so freeing it replaces
    // whatever the object received in the meantime.
    d.num.resize(h->count);
    for (std::size_t i = 0; i < h->count; ++i) d.num[i] = get(array, h->type, i);
    OMobj_id id = Kernel::id_of(h->ix);
    // The object may have been deleted while the array was in use; the values are then dropped and
    // the memory is still freed.
    if (Kernel::get().obj(id)) {
      Kernel::get().push_ctx();
      Kernel::get().write(h->ix, d, nullptr);
      Kernel::get().pop_ctx();
    }
  }
  h->magic = 0;
  std::free(h);
}
