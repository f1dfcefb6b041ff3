// Walks over the graphics-display objects of a view: every frame of every camera's flipbook,
// the current frame, every frame but the current, the cameras' own objects, or the frame shown
// before the current one. Subclasses override the callbacks; `MemorySearcher` looks for the
// object that holds a given geometry or texture id.
#pragma once

#include "kit/gd/gd.h"
#include "kit/kernel/om.h"

class GDViewTraverser {
 public:
  // Walk modes.
  enum {
    kAllFrames = 0,
    kCurrentFrame = 1,
    kOtherFrames = 2,
    kCameraObjects = 3,
    kPreviousFrame = 4,
  };

  explicit GDViewTraverser(GDview* view = nullptr) : view_(view) {}
  virtual ~GDViewTraverser() = default;
  GDViewTraverser(const GDViewTraverser&) = delete;
  GDViewTraverser& operator=(const GDViewTraverser&) = delete;

  // Runs a walk in the current mode.
  void Traverse();
  void VisitFrame(GDframe* frame);
  void VisitObject(GDobject* object);

  void SetView(GDview* view) { view_ = view; }
  GDview* View() const { return view_; }
  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }
  // Set by a callback to end the walk.
  void Stop() { stop_ = 1; }
  int Stopped() const { return stop_; }

 protected:
  virtual void ViewCallback(GDview* /*view*/) {}
  virtual void CameraCallback(GDcamera* /*camera*/) {}
  virtual void FrameCallback(GDframe* /*frame*/) {}
  // Called before the object's alternate and children.
  virtual void ObjectCallback(GDobject* /*object*/) {}
  // Called after them.
  virtual void ObjectAfterCallback(GDobject* /*object*/) {}

  // The geometry-cache slot an object draws from in this walk: the view's renderer index for
  // the cameras' own objects, else the slot the object was read for.
  int CacheSlot(const GDobject* object) const;

  OMobj_id obj_id_ = OMnull_obj;
  GDview* view_;
  int mode_ = kAllFrames;
  int stop_ = 0;

 private:
  void VisitChildren(GDobject* object);
  void VisitCamera(GDcamera* camera);
};

// Finds the first object of a walk that holds a geometry id (its own id, or the id of the
// render cache in its slot) or a texture id (its own, or its texture's).
class MemorySearcher : public GDViewTraverser {
 public:
  enum { kGeometry = 0, kTexture = 1 };

  explicit MemorySearcher(GDview* view = nullptr) : GDViewTraverser(view) {}

  // Runs a walk in `mode` for `key` of `kind`: the object found, or null. With `held_only` only
  // an object that holds the geometry (texture) in memory matches.
  GDobject* Search(int key, int kind, int mode, int held_only = 0);
  GDobject* Found() const { return found_; }
  // The geometry-cache slot of `object` in the last search's walk.
  int Slot(const GDobject* object) const { return CacheSlot(object); }

  // The object callback.
  void Visit(GDobject* object);

 protected:
  void ObjectCallback(GDobject* object) override { Visit(object); }

 private:
  int key_ = 0;
  int held_only_ = 0;
  GDobject* found_ = nullptr;
  int kind_ = kGeometry;
};
