/*
 * Ties wrappers to object-manager ids and lets a group wrapper be found again from its id.
 * Constructing a group enters it in a process-wide map keyed by obj_id, and OMret_omx_ptr looks
 * there. The map holds plain pointers and owns nothing. Value wrappers go through the object
 * manager at each use and keep no copy.
 */
#include "kit/kernel/omx.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {
std::unordered_map<int32_t, OMXobj*>& registry() {
  static std::unordered_map<int32_t, OMXobj*> r;
  return r;
}
}  // namespace

OMXobj::OMXobj(OMobj_id parent, const char* name, int /*mode*/, OMXobj* parent_omx, const char* /*type*/)
    : id_(name ? OMfind_subobj(parent, OMstr_to_name(name), 0) : parent), parent_(parent_omx) {}

OMXobj::~OMXobj() = default;

int OMXobj::valid_obj() const { return !OMis_null_obj(id_) && *OMret_obj_name(id_) != '\0'; }

void* OMXobj::ret_class_ptr(const char* name, void* ptr) { return cast(name) ? (ptr ? ptr : this) : nullptr; }

void* OMXobj::cast(const char* name) { return name && std::strcmp(name, class_name()) == 0 ? this : nullptr; }

// OMXobj is a virtual base, so a class derived from this one must construct it itself; the
// arguments given to it here are then ignored.
OMXgroup::OMXgroup(OMobj_id id, const char* name, int mode, OMXobj* parent_omx, const char* type, int flags)
    : OMXobj(id, name, mode, parent_omx, type), flags_(flags) {
  if (!OMis_null_obj(id_)) registry()[id_.obj_id] = this;
}

OMXgroup::~OMXgroup() {
  auto it = registry().find(id_.obj_id);
  // A later wrapper of the same id replaces the earlier one, whose destructor must then leave the
  // entry alone.
  if (it != registry().end() && it->second == this) registry().erase(it);
}

void* OMXgroup::cast(const char* name) { return name && std::strcmp(name, class_name()) == 0 ? this : nullptr; }

OMXint::operator int() const {
  int v = 0;
  return OMget_int_val(id_, &v) ? v : 0;
}

OMXint& OMXint::operator=(int value) {
  OMset_int_val(id_, value);
  return *this;
}

std::string OMXstr::str() const {
  char* p = ret_str_val();
  if (!p) return std::string();
  std::string s(p);
  std::free(p);
  return s;
}

OMXstr& OMXstr::operator=(const char* text) {
  if (text) OMset_str_val(id_, text);
  return *this;
}

OMXobj* OMret_omx_ptr(OMobj_id id, int /*flags*/) {
  if (OMis_null_obj(id)) return nullptr;
  auto it = registry().find(id.obj_id);
  return it == registry().end() ? nullptr : it->second;
}
