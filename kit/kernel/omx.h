// Wrapper classes over object-manager objects, for modules written as C++ classes: a class
// derived from OMXgroup binds one module instance, and OMXint / OMXstr members bind its values
// by name. A group wrapper registers itself, so that OMret_omx_ptr finds it from the object id
// (the method stubs of a module class use that to reach their object).
#pragma once

#include <string>

#include "kit/kernel/om.h"

// Group flags.
enum {
  OMX_RET_OMX_PTR = 4,     // ret_class_ptr may answer with another wrapper of the same object
  OMX_INIT_CLASS_PTR = 8   // the class creates its own state in init_class_ptr
};

class OMXobj {
 public:
  // Binds the subobject `name` of `parent`, or `parent` itself when `name` is null. `mode` and
  // `type` are accepted for compatibility; a missing subobject leaves the wrapper null.
  explicit OMXobj(OMobj_id parent, const char* name = nullptr, int mode = 0, OMXobj* parent_omx = nullptr,
                  const char* type = nullptr);
  virtual ~OMXobj();
  OMXobj(const OMXobj&) = delete;
  OMXobj& operator=(const OMXobj&) = delete;

  OMobj_id obj_id() const { return id_; }
  OMXobj* parent_omx() const { return parent_; }
  int valid_obj() const;
  // Nonzero when the object changed after sequence number `seq`.
  int changed(int seq) const { return OMchanged(id_, seq); }

  virtual const char* class_name() const { return "OMXobj"; }
  virtual void* ret_class_ptr(const char* name, void* ptr);
  // The object when `name` is its class name, else null.
  virtual void* cast(const char* name);

 protected:
  OMobj_id id_;
  OMXobj* parent_;
};

class OMXgroup : public virtual OMXobj {
 public:
  explicit OMXgroup(OMobj_id id, const char* name = nullptr, int mode = 0, OMXobj* parent_omx = nullptr,
                    const char* type = nullptr, int flags = 0);
  ~OMXgroup() override;
  const char* class_name() const override { return "OMXgroup"; }
  void* cast(const char* name) override;
  virtual int init_class_ptr() { return 1; }
  virtual void free_class_ptr() {}
  int flags() const { return flags_; }

 private:
  int flags_;
};

class OMXint : public OMXobj {
 public:
  explicit OMXint(OMobj_id parent, const char* name, int mode = 2, OMXobj* parent_omx = nullptr, const char* type = "int")
      : OMXobj(parent, name, mode, parent_omx, type) {}
  const char* class_name() const override { return "OMXint"; }
  // The value; 0 when it is empty or cannot be read.
  operator int() const;
  int ret_val(int* value) const { return OMget_int_val(id_, value); }
  OMXint& operator=(int value);
  int set_val(int value) { return OMset_int_val(id_, value); }
};

class OMXstr : public OMXobj {
 public:
  explicit OMXstr(OMobj_id parent, const char* name, int mode = 2, OMXobj* parent_omx = nullptr,
                  const char* type = "string")
      : OMXobj(parent, name, mode, parent_omx, type) {}
  const char* class_name() const override { return "OMXstr"; }
  // New text (release with free) or null when empty.
  char* ret_str_val() const { return OMret_str_val(id_, nullptr); }
  std::string str() const;
  OMXstr& operator=(const char* text);
};

// The group wrapper registered for `id`, or null. `flags` is reserved (0).
OMXobj* OMret_omx_ptr(OMobj_id id, int flags);
