// The graphics display's network side: the templates of views, transforms, the transform,
// track and camera editors, the transform concatenation, the switch and the view selector, the
// scene modules (objects, cameras, lights, properties, modes, the 3-D scene and the scene-editor
// suite), and their registered methods (rules in kit/gd/README.md).
#pragma once

#include "kit/gd/gd.h"

extern "C" {
// Registers the methods and restores the templates into the kernel's template area (once; call
// after OMbase_init).
int GDkit_init(void);
// Listeners told after a view's values changed (its windows redraw and follow its renderer).
typedef void (*GDview_changed_func)(GDview* view, void* data);
void GDview_add_changed_listener(GDview_changed_func func, void* data);
void GDview_remove_changed_listener(GDview_changed_func func, void* data);
void GDview_changed(GDview* view);
// The track editor (`GDtrack_edit`) whose view is `view`, or null: the view window's track
// interactor moves what its transform editor edits.
OMobj_id GDview_track_editor(GDview* view);
// Reads a transform's network values (`mat`, `xlate`, `center`) into the structure when it has a
// network object.
void GDxform_update_from_obj(GDxform* xform);
// Likewise properties (`col`, `material`, `spec_col`, `trans`, line and point values) and modes
// (`mode[5]`, `normals`, `outline`).
void GDprops_update_from_obj(GDprops* props);
void GDmodes_update_from_obj(GDmodes* modes);
// Registers the scene modules and restores their templates (called by GDkit_init).
int GDscene_init(void);
// Restores what is declared after the scene templates: object modules' `child_objs[]` and the
// data-map, graph and print editors (called by GDscene_init).
int GDscene_extra_init(void);
// The extent of what the view draws in the coordinates of its top object's transform (those of the
// track editor's centre); 0 when it draws nothing.
int GDview_model_extent(GDview* view, float* min, float* max);
// The drawing structure kept for an object module, or null.
GDobject* GDobject_of_module(OMobj_id id);
}
