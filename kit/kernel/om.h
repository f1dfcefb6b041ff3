// The object manager's C interface: a tree of named objects (groups, modules, libraries of
// templates, values, methods) with links between values, change sequence numbers, change
// contexts and registered method functions. All calls are made on one thread (the kernel's
// thread); other threads hand work over with uruzuzu::EventLoop::post.
//
// Every call returns 1 for success and 0 for failure unless said otherwise; after a failed read
// the output is left alone.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// An object id: two 32-bit words. An id is null when its first word is 0.
struct OMobj_id {
  int32_t proc_id;
  int32_t obj_id;
};
typedef int OMobj_name;  // a name token
// A registered method: (object of the module group, event mask, sequence number of its
// previous run) -> 1 on success.
typedef int (*OMmethod_func)(OMobj_id, int, int);

extern const OMobj_id OMnull_obj;
extern const OMobj_id OMroot_obj;   // the top of the tree
extern const OMobj_id OMinst_obj;   // the instance root "Applications"
extern const OMobj_id OMtempl_obj;  // the kit's template area "Templates"
extern const int OMmajor_version;   // 73
extern const int OMminor_version;   // 1

// Data types.
enum {
  OM_TYPE_UNSET = 0,  // a prim that has no type yet
  OM_TYPE_BYTE = 1,
  OM_TYPE_SHORT = 2,
  OM_TYPE_INT = 3,
  OM_TYPE_FLOAT = 4,
  OM_TYPE_DOUBLE = 5,
  OM_TYPE_PTR = 7,
  OM_TYPE_STRING = 8,
  OM_TYPE_OBJ = 20  // a reference to an object (group references and their arrays)
};
// Event mask bits handed to methods.
enum { OM_EVENT_VAL = 1, OM_EVENT_INST = 2, OM_EVENT_DEINST = 4 };
// OMget_obj_class results.
enum { OM_CLASS_GROUP = 0, OM_CLASS_MODULE = 1, OM_CLASS_LIBRARY = 2, OM_CLASS_VALUE = 3, OM_CLASS_METHOD = 4 };
// OMget_obj_ref_mode results.
enum { OM_OBJ_VAL = 0, OM_OBJ_REF = 2 };
// OMget_array modes.
enum { OM_GET_ARRAY_RD = 0, OM_GET_ARRAY_WR = 1, OM_GET_ARRAY_RW = 2 };
// OMparse_buffer flags: confined mode resolves names only inside the context's subtree and
// refuses declarations, deletions and method changes.
enum { OM_PARSE_CONFINED = 0x10 };

int OMis_null_obj(OMobj_id id);
int OMequal_objs(OMobj_id a, OMobj_id b);

// Names.
OMobj_name OMstr_to_name(const char* text);
const char* OMname_to_str(OMobj_name name);
// Kernel-owned text (valid until the next call); empty text for a null or unknown id.
const char* OMret_obj_name(OMobj_id id);
OMobj_id OMret_obj_parent(OMobj_id id);

// Lookup. `mode` is accepted for compatibility (0 and 1 behave alike). A reference parent is
// looked into through its target.
OMobj_id OMfind_subobj(OMobj_id parent, OMobj_name name, int mode);
// A dotted path ("WindowIn.handle.window") below `parent`, through references.
OMobj_id OMfind_str_subobj(OMobj_id parent, const char* path, int mode);
// Resolves a reference to its target; any other object answers itself.
int OMget_obj_val(OMobj_id id, OMobj_id* target);
// Points a reference at `target`; a null target makes the object's value null (empty).
int OMset_obj_val(OMobj_id id, OMobj_id target, int mode);
int OMget_obj_ref_mode(OMobj_id id, int* mode);
// Element `index` of an array of object references.
int OMget_array_val(OMobj_id id, int index, OMobj_id* element, int mode);

// The tree. The subobjects of an object itself (a reference is not followed), in the order
// they were made; `mode` as in OMfind_subobj.
int OMget_num_subobjs(OMobj_id id, int* count);
int OMget_array_subobj(OMobj_id id, int index, OMobj_id* sub, int mode);
// What an object is (OM_CLASS_*) and whether it is a template: an object inside a library,
// never instanced.
int OMget_obj_class(OMobj_id id, int* cls);
int OMis_template(OMobj_id id);  // 1 for a template, else 0
// The template (or object) that `id` was made as a copy of; fails for an object made from none.
int OMget_obj_origin(OMobj_id id, OMobj_id* origin);

// Change sequence numbers. OMget_obj_seq gives the current sequence number of the kernel.
int OMget_obj_seq(OMobj_id id, OMobj_id reserved, int mode);
int OMchanged(OMobj_id id, int seq);
// The same numbers at full width, which never wrap: the kernel's current one, and 1 when `id`
// (a value, or any value or method inside a group, at any depth) changed after `change`, else 0.
uint64_t OMget_change_number(void);
int OMchanged_after(OMobj_id id, uint64_t change);
// Watching: OMwatch_changes marks `id` (1 on success); OMget_watched_change_number gives the
// number of the newest change inside any watched object, at any depth (0: none since they were
// watched), so that whether any of many objects changed after a number is one comparison.
int OMwatch_changes(OMobj_id id);
uint64_t OMget_watched_change_number(void);

// Scalars.
int OMget_data_type(OMobj_id id, int* type);
int OMset_data_type(OMobj_id id, int type);
int OMget_int_val(OMobj_id id, int* value);
int OMget_real_val(OMobj_id id, double* value);
int OMget_str_val(OMobj_id id, char** buffer, int max);
// New text (free with free()) or null.
char* OMret_str_val(OMobj_id id, int* length);
int OMget_ptr_val(OMobj_id id, void** value, int mode);
int OMset_int_val(OMobj_id id, int value);
int OMset_real_val(OMobj_id id, double value);
int OMset_str_val(OMobj_id id, const char* text);
int OMset_ptr_val(OMobj_id id, void* value, int mode);
int OMget_name_int_val(OMobj_id id, OMobj_name name, int* value);
int OMget_name_real_val(OMobj_id id, OMobj_name name, double* value);
int OMget_name_str_val(OMobj_id id, OMobj_name name, char** buffer, int max);
int OMget_name_ptr_val(OMobj_id id, OMobj_name name, void** value, int mode);
int OMset_name_int_val(OMobj_id id, OMobj_name name, int value);
int OMset_name_real_val(OMobj_id id, OMobj_name name, double value);
int OMset_name_str_val(OMobj_id id, OMobj_name name, const char* text);
int OMset_name_ptr_val(OMobj_id id, OMobj_name name, void* value, int mode);

// Arrays.
int OMget_array_size(OMobj_id id, int* size);
int OMset_array_size(OMobj_id id, int size);
int OMget_iarray_val(OMobj_id id, int index, int* value);
int OMget_rarray_val(OMobj_id id, int index, double* value);
int OMset_iarray_val(OMobj_id id, int index, int value);
int OMset_rarray_val(OMobj_id id, int index, double value);
int OMset_str_array_val(OMobj_id id, int index, const char* text);
// Copies `n` values of type `type` (byte, short, int, float or double) into the array.
int OMset_array(OMobj_id id, int type, const void* values, int n, int mode);
// New text (free with free()) or null.
char* OMret_str_array_val(OMobj_id id, int index, char* reserved, int reserved_size);
// A copy of a numeric array in a kit array (release with ARRfree_f). *type may name the wanted
// element type or be OM_TYPE_UNSET for the value's own. With OM_GET_ARRAY_WR or _RW the contents
// are written back to the object by ARRfree_f.
int OMget_array(OMobj_id id, int* type, char** array, int* size, int mode);
void* OMret_array_ptr(OMobj_id id, int mode, int* size, int* type);

// Change contexts: writes between the outermost push and its pop are batched; the methods they
// trigger run after that pop. Inside a running method the same holds: when the method's
// outermost context closes, the methods queued so far run before OMpop_ctx returns (methods
// that are running themselves run again after they return), so the method reads their results.
int OMpush_ctx(OMobj_id id, int state_mode, int event_mask, int reserved);
int OMpop_ctx(OMobj_id id);

// Objects.
int OMdel_obj(OMobj_id id, int mode);  // runs the removal methods of the subtree first

// Registration, restore and commands.
int OMadd_named_func(OMmethod_func func, OMobj_name name);
// Restores a network text below `parent`; at-instance methods of the new objects run once.
int OMbrestore_mem(OMobj_id parent, const char* image, int mode);
// Runs command text in the context of `context` (see kit/kernel/README.md).
int OMparse_buffer(OMobj_id context, const char* text, int flags);

// Progress: percent 0..100 and an optional label; *stop (when given) is set when the user
// asked to stop. Returns 1.
int OMstatus_check(int percent, const char* label, int* stop);

// Start-up, loop and exit.
int OMpre_init(void* instance, int reserved, char* arguments, int show);
int OMset_my_proc_name(OMobj_name name);
int OMset_init_state(int state);
int OMbase_init(void);
int OMfinish_init(void);
int OMmain_loop(int handle);  // runs the event loop until OMexit; answers the exit code
void OMexit(int code);
// Ends the object manager: the whole network goes, its removal methods run first (they free what
// modules and views hold); the next call into the kernel starts an empty one.
void OMreset(void);

// Kit arrays: zeroed blocks of `count` elements of `type` (released with ARRfree_f).
void* ARRalloc_f(void* reserved, int type, std::size_t count, const char* what);
void ARRfree_f(void* array);
}
