/*
 * Walks a view depth first, from cameras to frames to objects and their children, and calls the
 * overridable callbacks on the way. The mode chooses which objects of each camera are visited. A
 * callback ends the walk with Stop, and each level checks the flag before it goes on.
 * MemorySearcher uses this to halt at the first match.
 */
#include "flipbook/view/GDViewTraverser.h"

int GDViewTraverser::CacheSlot(const GDobject* o) const {
  int slot = mode_ == kCameraObjects && view_ ? view_->renderer : o->renderer;
  // A renderer outside 0 to 3 falls back to slot 0. With view renderer 2 and object renderer 1, a
  // camera-object walk uses slot 2 and other walks use slot 1.
  return slot >= 0 && slot < 4 ? slot : 0;
}

void GDViewTraverser::Traverse() {
  if (!view_) return;
  stop_ = 0;
  ViewCallback(view_);
  if (stop_) return;
  for (int i = 0; i < view_->ncameras; ++i) {
    GDcamera* camera = view_->cameras ? view_->cameras[i] : nullptr;
    if (!camera) continue;
    stop_ = 0;
    CameraCallback(camera);
    if (stop_) return;
    VisitCamera(camera);
    if (stop_) return;
  }
}

void GDViewTraverser::VisitCamera(GDcamera* camera) {
  GDflipbook* fb = camera->flipbook;
  if (!fb) return;
  switch (mode_) {
    case kAllFrames:
      for (GDframe* f = fb->first; f && !stop_; f = f->next) VisitFrame(f);
      break;
    case kCurrentFrame:
      if (fb->cur) VisitFrame(fb->cur);
      break;
    case kOtherFrames:
      for (GDframe* f = fb->first; f && !stop_; f = f->next)
        if (f != fb->cur) VisitFrame(f);
      break;
    case kCameraObjects:
      for (int i = 0; i < camera->nobjs && !stop_; ++i)
        if (camera->objs && camera->objs[i]) VisitObject(camera->objs[i]);
      break;
    case kPreviousFrame:
      if (fb->prev) VisitFrame(fb->prev);
      break;
    default: break;
  }
}

void GDViewTraverser::VisitFrame(GDframe* frame) {
  stop_ = 0;
  FrameCallback(frame);
  if (stop_) return;
  for (int i = 0; i < frame->nobjs; ++i) {
    GDobject* o = frame->objs ? frame->objs[i] : nullptr;
    if (!o) continue;
    VisitObject(o);
    if (stop_) return;
  }
}

void GDViewTraverser::VisitObject(GDobject* object) {
  // Clearing the flag here lets a visit start directly at an object after an earlier walk was
  // stopped; callers have already tested it.
  stop_ = 0;
  ObjectCallback(object);
  if (stop_) return;
  VisitChildren(object);
  if (stop_) return;
  ObjectAfterCallback(object);
}

void GDViewTraverser::VisitChildren(GDobject* object) {
  if (object->has_alt && object->alt) {
    VisitObject(object->alt);
    if (stop_) return;
  }
  for (int i = 0; i < object->nchildren; ++i) {
    GDobject* c = object->children ? object->children[i] : nullptr;
    if (!c) continue;
    VisitObject(c);
    if (stop_) return;
  }
}

GDobject* MemorySearcher::Search(int key, int kind, int mode, int held_only) {
  key_ = key;
  held_only_ = held_only;
  kind_ = kind;
  found_ = nullptr;
  // The mode stays set after the search, and Slot depends on it to give the slot that this walk
  // used.
  mode_ = mode;
  Traverse();
  return found_;
}

void MemorySearcher::Visit(GDobject* o) {
  bool match;
  if (kind_ == kGeometry) {
    const GDcache* cache = o->caches[CacheSlot(o)];
    // An object that only names the id matches too, unless the caller asked for data held in
    // memory.
    match = (o->geom_id == key_ || (cache && cache->id == key_)) && (cache || !held_only_);
  } else {
    match = (o->tex_id == key_ || (o->texture && o->texture->id == key_)) && (o->texture || !held_only_);
  }
  if (!match) return;
  found_ = o;
  Stop();
}
