// Id lists of the flipbook reader: graphics-display pieces (render caches, transforms,
// properties, modes, textures) by their id in the file, each node holding one reference.
#pragma once

#include "kit/gd/gd.h"

struct GDRefNode {
  int id;
  int holds_ref;  // 1 when the node holds a reference to `obj`
  GDRefNode* next;
  void* obj;
};

class GDRefList {
 public:
  enum Kind { kCache, kXform, kProps, kModes, kTexture };
  explicit GDRefList(Kind kind) : kind_(kind) {}
  ~GDRefList() { Clear(); }
  GDRefList(const GDRefList&) = delete;
  GDRefList& operator=(const GDRefList&) = delete;

  // The node of `id` (the cursor and the node after it first, then from the head); null for
  // -1 and for an unknown id. The cursor stays on the node found.
  GDRefNode* Find(int id);
  // The piece of `id`, or null.
  void* FindObject(int id) {
    GDRefNode* n = Find(id);
    return n ? n->obj : nullptr;
  }
  // The node already holding `obj`, or a new node {id, 1, obj} with one reference taken; null
  // for a null object.
  GDRefNode* AddCache(int id, GDcache* cache) { return Add(id, cache); }
  GDRefNode* AddXform(int id, GDxform* xform) { return Add(id, xform); }
  GDRefNode* AddProps(int id, GDprops* props) { return Add(id, props); }
  GDRefNode* AddModes(int id, GDmodes* modes) { return Add(id, modes); }
  GDRefNode* AddTexture(int id, GDtexture* texture) { return Add(id, texture); }
  // The node of `id`, or a new node {id, 0, null}: an id whose piece is kept elsewhere.
  GDRefNode* AddId(int id);
  // Drops every node's reference and frees the nodes.
  void Clear();
  int Count() const { return count_; }

 private:
  GDRefNode* Add(int id, void* obj);
  GDRefNode* Append(int id, int holds_ref, void* obj);
  void Ref(void* obj);
  void Unref(void* obj);

  Kind kind_;
  int count_ = 0;
  GDRefNode* head_ = nullptr;
  GDRefNode* last_ = nullptr;
  GDRefNode* cursor_ = nullptr;
};
