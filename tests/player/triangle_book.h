// A one-frame flipbook read by the player's replay module, as a model is loaded: the frame's
// top-level object takes the camera's own object (the scene's `Top`) as its template, with its
// network id and transform, and holds one triangle from (1, 1, 1) to (5, 3, 1) (extent 4 x 2
// about (3, 2, 1)).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/kernel/om.h"
#include "model_files.h"
#include "tools/gfa/gfa_flipbook.h"

namespace trianglebook {

inline std::string bytes() {
  GFAobj* tri = GFAcreate_obj(GFA_TRIANGLE, nullptr);
  float v[9] = {1, 1, 1, 5, 1, 1, 5, 3, 1};
  int cells[3] = {0, 1, 2};
  GFAset_name(tri, "triangle");
  GFAadd_vertices(tri, v, 3, 0);
  GFAadd_polygon_cells(tri, cells, 3, 0);
  gfafix::FlipbookBuilder b;
  b.header(1, 0);
  b.block(1, 1).geometry(1, {tri}, 10, 10);
  GFAdestroy_obj(tri);
  b.block(4, 1).xform(1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0});
  // A reapply list, as the bundled example has: the file's transform goes into `Top`'s.
  b.block(14, 1).block(15, 0).block(16, 1);
  gfafix::FlipObject top, triangle;
  top.name = "model";
  top.xform = 1;
  triangle.geom = 1;
  top.children = {triangle};
  b.frame({top});
  b.end();
  return b.bytes();
}

// Writes the book into `dir` and hands it to the replay module of the player's network whose
// main group is `player` ("Application.Playback_TAVO.").
inline void load(const modelfiles::TempDir& dir, const std::string& player) {
  const std::string path = dir.file("triangle.kd", bytes());
  OMobj_id name = OMfind_str_subobj(OMinst_obj, (player + "geom_player.georepParam.filename").c_str(), 0);
  ASSERT_EQ(OMset_str_val(name, path.c_str()), 1);
}

}  // namespace trianglebook
