// Declarations restored after the scene templates: the child objects of object modules
// (`child_objs[]`) and the data-map, graph and print editors of the scene-editor suite (rules in
// kit/gd/README.md).
#include "kit/gd/gd_modules.h"

namespace {

const char* const kSceneExtra = R"(
// Child objects: object modules drawn inside this one, with its transform (and its properties
// and modes where they have none), picked like it.
GDobject_templ {
  group &child_objs[];
};
// The scene's own top object was copied from the template before the line above.
Iscene3D.Top.Top {
  group &child_objs[];
};
// The data-map, graph and print editors: a place for the network's panels, with what each edits.
Uscene_editor {
  macro Datamap_Editor {
    group &cur_obj => View_Editor.GDobj_sel.cur_obj;
    group &dmap;
  };
  macro Graph_Editor {
    group &view => view_in;
  };
  macro Print_Editor {
    group &view => view_in;
  };
};
)";

}  // namespace

extern "C" int GDscene_extra_init(void) {
  if (!OMis_null_obj(OMfind_str_subobj(OMtempl_obj, "Uscene_editor.Print_Editor", 0))) return 1;
  return OMbrestore_mem(OMtempl_obj, kSceneExtra, 0);
}
