#include "player/modules/ScriptStorage.h"

#include <cstdio>
#include <unordered_set>

#include "player/modules/Console.h"
#include "player/modules/ViewScript.h"

namespace {

// Addresses of the texts and lists made here and not yet freed. The network can carry any
// address in a pointer value; only these are dereferenced.
std::unordered_set<const void*>& owned() {
  static std::unordered_set<const void*> set;
  return set;
}

bool flag(const ObjectHandle& group, const char* name) { return group.child(name).get_int() != 0; }

// The object behind a pointer value whose flag is set, when it is one of ours.
void* held(const ObjectHandle& group, const char* pointer, const char* flagName) {
  if (!flag(group, flagName)) return nullptr;
  void* p = group.get_pointer(pointer);
  return p != nullptr && owned().count(p) != 0 ? p : nullptr;
}

// Writes the pointer and its flag together.
void store(const ObjectHandle& group, const char* pointer, const char* flagName, void* p) {
  if (!group.is_null() && OMset_name_ptr_val(group.object, OMstr_to_name(pointer), p, 0) != 1 && !group.quiet)
    ConsolePrintf("[%s] Error setting pointer value: %s\n", group.name.c_str(), pointer);
  ObjectHandle f = group.child(flagName);
  if (!f.is_null()) f.set_int(p != nullptr ? 1 : 0);
}

}  // namespace

void FreeKDVText(const ObjectHandle& group) {
  auto* text = static_cast<String*>(held(group, "filePtr", "hasFilePtr"));
  if (text != nullptr) {
    owned().erase(text);
    delete text;
  }
  store(group, "filePtr", "hasFilePtr", nullptr);
}

void StoreKDVText(const ObjectHandle& group, const String& normalised) {
  FreeKDVText(group);
  auto* text = new String(normalised);
  owned().insert(text);
  store(group, "filePtr", "hasFilePtr", text);
}

String GetKDVText(const ObjectHandle& group) {
  auto* text = static_cast<String*>(held(group, "filePtr", "hasFilePtr"));
  return text != nullptr ? *text : String();
}

void FreeKDVPaths(const ObjectHandle& group) {
  auto* list = static_cast<FlyPathList*>(held(group, "arcPtr", "hasArcPtr"));
  if (list != nullptr) {
    owned().erase(list);
    FreeFlyPaths(*list);
    delete list;
  }
  store(group, "arcPtr", "hasArcPtr", nullptr);
}

void SetKDVPaths(const ObjectHandle& group, FlyPathList* list) {
  FreeKDVPaths(group);
  if (list != nullptr) owned().insert(list);
  store(group, "arcPtr", "hasArcPtr", list);
}

FlyPathList* GetKDVPaths(const ObjectHandle& group) {
  return static_cast<FlyPathList*>(held(group, "arcPtr", "hasArcPtr"));
}

int OXUinitKDV(OMobj_id id, int mask, int seq) {
  ObjectHandle group(id, mask, seq);
  store(group, "filePtr", "hasFilePtr", nullptr);
  store(group, "arcPtr", "hasArcPtr", nullptr);
  return 1;
}

int OXUdelKDV(OMobj_id id, int mask, int seq) {
  ObjectHandle group(id, mask, seq);
  FreeKDVText(group);
  FreeKDVPaths(group);
  return 1;
}
