// Handles on objects named by dotted paths below a module's base group (through references), as
// the camera modules address the player's editors and panel values.
#pragma once

#include <cstring>

#include "player/modules/ObjectHandle.h"

// The object `path` below `base`: quiet, with the base's mask and sequence number, named by the
// path's last part; a null handle when the network lacks it.
inline ObjectHandle path_handle(const ObjectHandle& base, const char* path) {
  OMobj_id id = base.is_null() ? OMnull_obj : OMfind_str_subobj(base.object, path, 0);
  const char* dot = std::strrchr(path, '.');
  return ObjectHandle(id, base.mask, base.seq, true, dot ? dot + 1 : path);
}
