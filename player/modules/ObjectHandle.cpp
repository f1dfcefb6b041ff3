/*
 * Gives typed access to objects of the kernel's network through an object id kept with an event
 * mask, a sequence number, a quiet flag and a name. The getters and setters act on a sub-object
 * looked up by name or on the handle's own object, and compare the kernel's status with 1.
 * Failures go to one reporter that the quiet flag silences. Handles derived from another carry its
 * mask and sequence number on, while parents and picks are made quiet whatever their source was.
 */
#include "player/modules/ObjectHandle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/TextHelpers.h"
#include "player/modules/Console.h"

namespace {

String kernel_name(OMobj_id id) { return String(OMret_obj_name(id)); }

// Temporarily sets a handle's quiet flag and puts the former value back.
class Hush {
 public:
  // The former value is saved before the flag is raised, so a handle that was quiet already stays
  // quiet when the scope ends.
  explicit Hush(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Hush() { flag_ = old_; }

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

ObjectHandle::ObjectHandle() : object(OMnull_obj) {}

ObjectHandle::ObjectHandle(OMobj_id id, int eventMask, int seqNum)
    : object(id), mask(eventMask), seq(seqNum), quiet(true), name(kernel_name(id)) {}

ObjectHandle::ObjectHandle(OMobj_id id, int eventMask, int seqNum, bool isQuiet, const char* handleName)
    : object(id), mask(eventMask), seq(seqNum), quiet(isQuiet), name(handleName ? String(handleName) : kernel_name(id)) {}

// The sequence number is taken once, here, and no method of the class advances it, so changed() on
// such a handle compares with the moment of its making.
ObjectHandle::ObjectHandle(OMobj_id id)
    : object(id), mask(0), seq(OMget_obj_seq(id, OMnull_obj, 0)), quiet(false), name(kernel_name(id)) {}

bool ObjectHandle::is_null() const { return OMis_null_obj(object) != 0; }

// `format` takes two %s in this order: the handle's name, then `second`. A message with a
// different layout has to test `quiet` itself, as clear_soundtrack() does.
void ObjectHandle::say(const char* format, const char* second) const {
  if (!quiet) ConsolePrintf(format, name.c_str(), second);
}

OMobj_id ObjectHandle::find(const char* sub, int mode) const {
  return OMfind_subobj(object, OMstr_to_name(sub), mode);
}

// A sub-object that is not found gives a null handle still named `sub`, so later messages tell
// what was asked for. A failed resolve gives no null handle: the unresolved object comes back,
// quiet and under its kernel name, so is_null() does not reveal that case.
ObjectHandle ObjectHandle::child(const char* sub, bool first, bool resolve) const {
  OMobj_id id = find(sub, first ? 0 : 1);
  if (OMis_null_obj(id)) {
    say("[%s] Error: Attempt to load invalid or null sub object [%s].\n", sub);
    return ObjectHandle(OMnull_obj, mask, seq, quiet, sub);
  }
  if (!resolve) return ObjectHandle(id, mask, seq, quiet, sub);
  OMobj_id target;
  if (OMget_obj_val(id, &target)) return ObjectHandle(target, mask, seq, quiet, sub);
  say("[%s] Error: Attempt to resolve subobject chain for [%s].\n", sub);
  return ObjectHandle(id, mask, seq, true, nullptr);
}

// A null handle gives a null parent without asking the kernel, so calls can be chained, as in
// parent().parent(), with one test at the end.
ObjectHandle ObjectHandle::parent() const {
  OMobj_id p = is_null() ? OMnull_obj : OMret_obj_parent(object);
  return ObjectHandle(p, mask, seq, true, nullptr);
}

bool ObjectHandle::has_child(const char* sub) {
  Hush hush(quiet);
  return !OMis_null_obj(find(sub, 1));
}

// Tries the read itself, so true means that a value can be fetched now. An object of a type other
// than int, float, double or string gives false even though it exists.
bool ObjectHandle::has_value(const char* sub) {
  if (is_null()) return false;
  OMobj_id id;
  {
    Hush hush(quiet);
    id = find(sub, 1);
  }
  if (OMis_null_obj(id)) return false;
  int type = 0;
  if (OMget_data_type(id, &type) != 1) return false;
  switch (type) {
    case OM_TYPE_INT: {
      int v;
      return OMget_int_val(id, &v) != 0;
    }
    case OM_TYPE_FLOAT:
    case OM_TYPE_DOUBLE: {
      double v;
      return OMget_real_val(id, &v) != 0;
    }
    case OM_TYPE_STRING: {
      // Only the status counts and the text is dropped; the limit of 1023 keeps the read inside
      // the 1024 bytes.
      char buffer[1024];
      char* p = buffer;
      return OMget_str_val(id, &p, 1023) != 0;
    }
    default:
      return false;
  }
}

// An absent sub-object counts as unchanged. The existence test looks up with mode 1, but the
// object handed to OMchanged is found with mode 0, so the two lookups are not interchangeable.
int ObjectHandle::changed(const char* sub) {
  {
    Hush hush(quiet);
    if (OMis_null_obj(find(sub, 1))) return 0;
  }
  return OMchanged(find(sub, 0), seq);
}

ObjectHandle ObjectHandle::first_pick() const {
  ObjectHandle pick = child("pick_data", true, false);
  // Starts as null so that the id is defined even if the fetch leaves it alone.
  OMobj_id element = OMnull_obj;
  OMget_array_val(pick.object, 0, &element, 0);
  int mode = 0;
  // An element that is a reference is replaced by the object it refers to; if that cannot be
  // fetched, the reference itself is kept.
  if (OMget_obj_ref_mode(element, &mode) && mode != 0) {
    OMobj_id target;
    if (OMget_obj_val(element, &target)) element = target;
  }
  return ObjectHandle(element, mask, seq, true, nullptr);
}

// A result of 0.0 may be a stored zero or a failed read; a caller that must tell them apart can
// ask has_value() first.
double ObjectHandle::get_float(const char* sub) const {
  double v;
  if (OMget_name_real_val(object, OMstr_to_name(sub), &v) == 1) return v;
  say("[%s] Error retrieving float value: %s\n", sub);
  return 0.0;
}

// The message shows the kernel's name beside the handle's, because a handle from child() is named
// after the requested path and the two can differ.
double ObjectHandle::get_float() const {
  double v;
  if (OMget_real_val(object, &v) == 1) return v;
  say("[%s] Error retrieving float value: %s\n", kernel_name(object).c_str());
  return 0.0;
}

// A missing array is reported by child(), and the failed element read adds a line of its own.
double ObjectHandle::get_float_element(int index, const char* sub) const {
  ObjectHandle array = child(sub, false, false);
  double v;
  if (OMget_rarray_val(array.object, index, &v) == 1) return v;
  say("[%s] Error retrieving float array value: %s\n", sub);
  return 0.0;
}

int ObjectHandle::get_int(const char* sub) const {
  int v;
  if (OMget_name_int_val(object, OMstr_to_name(sub), &v) == 1) return v;
  say("[%s] Error retrieving integer value: %s\n", sub);
  return 0;
}

int ObjectHandle::get_int() const {
  int v;
  if (OMget_int_val(object, &v) == 1) return v;
  say("[%s] Error retrieving integer value: %s\n", kernel_name(object).c_str());
  return 0;
}

int ObjectHandle::get_int_element(int index, const char* sub) const {
  ObjectHandle array = child(sub, false, false);
  int v;
  if (OMget_iarray_val(array.object, index, &v) == 1) return v;
  say("[%s] Error retrieving integer array value: %s\n", sub);
  return 0;
}

// Any non-zero integer is true, so 2 and -1 count like 1.
bool ObjectHandle::get_bool(const char* sub) const {
  int v;
  if (OMget_name_int_val(object, OMstr_to_name(sub), &v) == 1) return v != 0;
  say("[%s] Error retrieving boolean value: %s\n", sub);
  return false;
}

bool ObjectHandle::get_bool() const {
  int v;
  if (OMget_int_val(object, &v) == 1) return v != 0;
  say("[%s] Error retrieving boolean value: %s\n", kernel_name(object).c_str());
  return false;
}

// The text is cleared before the lookup and again on failure, since a failed read may leave part
// of a text behind. A null buffer or a size below 1 returns with no message.
void ObjectHandle::get_string(const char* sub, char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = '\0';
  OMobj_id id = find(sub, 1);
  char* p = buffer;
  if (OMis_null_obj(id) || OMget_str_val(id, &p, size) != 1) {
    buffer[0] = '\0';
    say("[%s] Error retrieving string value: %s\n", sub);
  }
}

namespace {
// Reads at most 8191 characters of a text value; false when it cannot be read. The value is
// copied at its own length (the file router reads its texts on every tick of its timer).
bool read_text(OMobj_id id, String& out) {
  constexpr std::size_t kMaxChars = 8191;
  char* text = nullptr;
  // Given a null pointer and size 0, the kernel allocates the text, which is why it is freed
  // below. On failure `out` keeps what it had.
  if (OMget_str_val(id, &text, 0) != 1 || text == nullptr) return false;
  // Cut in place before the copy: a text of 9000 characters keeps its first 8191, one of exactly
  // 8191 stays whole.
  if (std::strlen(text) > kMaxChars) text[kMaxChars] = '\0';
  out = text;
  std::free(text);
  return true;
}
}  // namespace

// A missing sub-object gives empty text without a message; only one that exists but cannot be read
// is reported.
String ObjectHandle::get_string(const char* sub) const {
  OMobj_id id = find(sub, 1);
  String text;
  if (OMis_null_obj(id)) return text;
  if (!read_text(id, text)) say("[%s] Error retrieving string value: %s\n", sub);
  return text;
}

String ObjectHandle::get_string() const {
  String text;
  if (is_null()) return text;
  if (!read_text(object, text)) say("[%s] Error retrieving string value: %s\n", kernel_name(object).c_str());
  return text;
}

String ObjectHandle::get_string_element(const char* sub, int index) const {
  ObjectHandle array = child(sub, false, false);
  // Without a buffer the call returns allocated text, so it is copied into a String before being
  // freed.
  char* text = OMret_str_array_val(array.object, index, nullptr, 0);
  if (text == nullptr) {
    say("[%s] Error retrieving string array value: %s\n", sub);
    return String();
  }
  String result(text);
  std::free(text);
  return result;
}

// Missing and unreadable values are both reported here, unlike in get_string(). MakeFilename still
// runs afterwards, on an empty text.
String ObjectHandle::get_filename(const char* sub) const {
  OMobj_id id = find(sub, 1);
  String text;
  if (OMis_null_obj(id) || !read_text(id, text)) {
    say("[%s] Error retrieving file name: %s\n", sub);
    text = "";
  }
  return MakeFilename(text.c_str());
}

void* ObjectHandle::get_pointer(const char* sub) const {
  void* p = nullptr;
  if (OMget_name_ptr_val(object, OMstr_to_name(sub), &p, 0) == 1) return p;
  say("[%s] Error retrieving pointer value: %s\n", sub);
  return nullptr;
}

// Like the other setters, this ignores a null handle without a message, even when the handle is
// not quiet. It is const because the network changes, not the handle.
void ObjectHandle::set_float(const char* sub, double value) const {
  if (is_null()) return;
  if (OMset_name_real_val(object, OMstr_to_name(sub), value) != 1) say("[%s] Error setting float value: %s\n", sub);
}

void ObjectHandle::set_float(double value) const {
  if (is_null()) return;
  if (OMset_real_val(object, value) != 1) say("[%s] Error setting float value: %s\n", kernel_name(object).c_str());
}

void ObjectHandle::set_int(const char* sub, int value) const {
  if (is_null()) return;
  if (OMset_name_int_val(object, OMstr_to_name(sub), value) != 1) say("[%s] Error setting integer value: %s\n", sub);
}

void ObjectHandle::set_int(int value) const {
  if (is_null()) return;
  if (OMset_int_val(object, value) != 1) say("[%s] Error setting integer value: %s\n", kernel_name(object).c_str());
}

void ObjectHandle::set_string(const char* sub, const char* text) const {
  if (is_null()) return;
  if (OMset_name_str_val(object, OMstr_to_name(sub), text) != 1) say("[%s] Error setting string value: %s\n", sub);
}

void ObjectHandle::set_string(const String& text) const {
  if (is_null()) return;
  if (OMset_str_val(object, text.c_str()) != 1) say("[%s] Error setting string value: %s\n", kernel_name(object).c_str());
}

void ObjectHandle::clear_soundtrack() const {
  if (is_null()) return;
  ObjectHandle track = child("soundtrack", true, false);
  // The sub-object stays in place and only its value becomes the null object.
  if (OMset_obj_val(track.object, OMnull_obj, 0) != 1 && !quiet)
    ConsolePrintf("[%s] Error making value null.\n", name.c_str());
}
