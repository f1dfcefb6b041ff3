/*
 * Keeps graphics pieces in a linked list in the order they were added and finds them by id. A list
 * serves one kind of piece, and that kind selects the calls that take and drop references. Clear,
 * which the destructor also runs, gives back what the nodes hold.
 */
#include "flipbook/view/GDRefList.h"

#include <cstdlib>

#include "kit/kernel/err.h"

GDRefNode* GDRefList::Find(int id) {
  if (id == -1 || !head_) return nullptr;
  // Lookups in list order avoid the scan: with ids 4, 5, 6 and the cursor on 4, asking for 5 takes
  // one step, but going back to 4 starts at the head.
  if (cursor_) {
    if (cursor_->id == id) return cursor_;
    if (cursor_->next && cursor_->next->id == id) return cursor_ = cursor_->next;
  }
  for (GDRefNode* n = head_; n; n = n->next)
    if (n->id == id) return cursor_ = n;
  return nullptr;
}

GDRefNode* GDRefList::Append(int id, int holds_ref, void* obj) {
  GDRefNode* n;
  // The allocation is repeated for as long as the error call returns nonzero.
  while ((n = static_cast<GDRefNode*>(std::calloc(1, sizeof(GDRefNode)))) == nullptr &&
         ERRout_of_memory("GDRefList: cannot malloc node")) {
  }
  if (!n) return nullptr;
  n->id = id;
  n->holds_ref = holds_ref;
  n->obj = obj;
  if (last_)
    last_->next = n;
  else
    head_ = n;
  last_ = n;
  ++count_;
  if (holds_ref) Ref(obj);
  return n;
}

GDRefNode* GDRefList::Add(int id, void* obj) {
  if (!obj) return nullptr;
  // Duplicates are judged by object, not id: adding a held object under another id returns the
  // first node with its id unchanged.
  for (GDRefNode* n = head_; n; n = n->next)
    if (n->obj == obj) return n;
  return Append(id, 1, obj);
}

GDRefNode* GDRefList::AddId(int id) {
  GDRefNode* n = Find(id);
  return n ? n : Append(id, 0, nullptr);
}

void GDRefList::Clear() {
  GDRefNode* n = head_;
  while (n) {
    GDRefNode* next = n->next;
    if (n->holds_ref) Unref(n->obj);
    std::free(n);
    n = next;
  }
  head_ = last_ = cursor_ = nullptr;
  count_ = 0;
}

void GDRefList::Ref(void* obj) {
  switch (kind_) {
    case kCache: GDcache_ref(static_cast<GDcache*>(obj)); break;
    case kXform: GDxform_ref_inc(static_cast<GDxform*>(obj)); break;
    case kProps: GDprops_ref_inc(static_cast<GDprops*>(obj)); break;
    case kModes: GDmodes_ref_inc(static_cast<GDmodes*>(obj)); break;
    case kTexture: GDtexture_ref_inc(static_cast<GDtexture*>(obj)); break;
  }
}

void GDRefList::Unref(void* obj) {
  switch (kind_) {
    case kCache: GDcache_unref(static_cast<GDcache*>(obj)); break;
    case kXform: GDxform_ref_dec(static_cast<GDxform*>(obj)); break;
    case kProps: GDprops_ref_dec(static_cast<GDprops*>(obj)); break;
    case kModes: GDmodes_ref_dec(static_cast<GDmodes*>(obj)); break;
    case kTexture: GDtexture_ref_dec(static_cast<GDtexture*>(obj)); break;
  }
}
