// ObjectHandle: a module's access to one object of the application network. Every failed access
// gives a neutral result (0, 0.0, empty text, null) and, unless the handle is quiet, one line on
// standard output.
#pragma once

#include "foundation/String.h"
#include "kit/kernel/om.h"

class ObjectHandle {
 public:
  OMobj_id object;
  int mask = 0;
  int seq = 0;
  bool quiet = false;
  String name;

  ObjectHandle();
  // A module's handle, from its method arguments: quiet, named after the object.
  ObjectHandle(OMobj_id id, int eventMask, int seqNum);
  // From parts; a null name takes the kernel's name of the object.
  ObjectHandle(OMobj_id id, int eventMask, int seqNum, bool isQuiet, const char* handleName = nullptr);
  // From a bare object id: not quiet, mask 0, the kernel's current sequence number.
  explicit ObjectHandle(OMobj_id id);

  bool is_null() const;

  ObjectHandle child(const char* sub) const { return child(sub, true, false); }
  ObjectHandle child(const char* sub, bool first, bool resolve) const;
  ObjectHandle parent() const;
  bool has_child(const char* sub);
  bool has_value(const char* sub);
  int changed(const char* sub);
  ObjectHandle first_pick() const;

  double get_float(const char* sub) const;
  double get_float() const;
  double get_float_element(int index, const char* sub) const;
  int get_int(const char* sub) const;
  int get_int() const;
  int get_int_element(int index, const char* sub) const;
  bool get_bool(const char* sub) const;
  bool get_bool() const;
  void get_string(const char* sub, char* buffer, int size) const;
  String get_string(const char* sub) const;
  String get_string() const;
  String get_string_element(const char* sub, int index) const;
  String get_filename(const char* sub) const;
  void* get_pointer(const char* sub) const;

  void set_float(const char* sub, double value) const;
  void set_float(double value) const;
  void set_int(const char* sub, int value) const;
  void set_int(int value) const;
  void set_string(const char* sub, const char* text) const;
  void set_string(const String& text) const;
  void clear_soundtrack() const;

 private:
  OMobj_id find(const char* sub, int mode) const;
  void say(const char* format, const char* second) const;
};
