// Pick and seek: the picked point in the top object's coordinates and the picked field's value in
// the panel text, read through the field snapshot.
#include <gtest/gtest.h>

#include <string>

#include "kernel/om_fixture.h"
#include "kit/gd/fld.h"
#include "kit/gd/gd_modules.h"
#include "player/modules/ObjectHandle.h"
#include "player/modules/OXUfld.h"
#include "player/modules/PickSeek.h"

namespace {

using kt::at;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class PickSeek : public kt::Net {
 protected:
  void SetUp() override {
    kt::Net::SetUp();
    ASSERT_TRUE(GDkit_init());
    // The paths the seek reads below the player's main group, with a picked object and a field.
    restore(R"(
      group P {
        group Uscene_editor { group View_Editor { group GDobj_sel { group &cur_obj => Obj; }; }; };
        group Az_El { group text_new_point { string text = ""; }; };
      };
      group Obj { GDpick_info_templ pick_info; };
      group Fld { int dummy; };
    )");
    const float coord[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    OMobj_id f = at("Fld");
    FLDset_nnodes(f, 3);
    FLDset_nspace(f, 3);
    FLDset_coord(f, coord, 9);
  }
  void TearDown() override {
    FLDclear(at("Fld"));
    kt::Net::TearDown();
  }
  // A pick of node `verti` in cell `primi` at (1, 2, 3) of an object with these transforms.
  void pick(int verti, int primi, const float* obj = kIdentity, const float* top = kIdentity) {
    const std::string rec = "Obj.pick_info.pick0.";
    const float point[3] = {1, 2, 3};
    OMset_int_val(at(rec + "verti"), verti);
    OMset_int_val(at(rec + "primi"), primi);
    OMset_array(at(rec + "point"), OM_TYPE_FLOAT, point, 3, 0);
    OMset_array(at(rec + "objxform"), OM_TYPE_FLOAT, obj, 16, 0);
    OMset_array(at(rec + "topxform"), OM_TYPE_FLOAT, top, 16, 0);
    OMset_obj_val(at(rec + "field_id"), at("Fld"), 0);
    OMset_int_val(at("Obj.pick_info.npicked"), 1);
  }
  std::string seek(double out[3]) {
    PickSeekPoint(ObjectHandle(at("P"), 0, 0, true), out);
    return kt::gets("P.Az_El.text_new_point.text");
  }
};

TEST_F(PickSeek, ThePanelShowsThePickedValue) {
  struct Case {
    const char* what;
    void (*fill)(OMobj_id field);
    int verti, primi;
    const char* text;
  };
  const Case cases[] = {
      {"log units in any case", [](OMobj_id f) {
         const float v[3] = {0.5f, 2.0f, 3.0f};
         FLDset_node_data_ncomp(f, 1);
         FLDset_node_data(f, 0, v, OM_TYPE_FLOAT, 3, 1);
         FLDset_node_data_units(f, 0, "LOG_conc");
       }, 1, 0, " 1.000,  2.000,  3.000,  100.00000,  SeekPt"},
      {"length of a vector", [](OMobj_id f) {
         const short v[9] = {0, 0, 0, 3, 4, 0, 1, 1, 1};
         FLDset_node_data_ncomp(f, 1);
         FLDset_node_data(f, 0, v, OM_TYPE_SHORT, 9, 3);
       }, 1, 0, " 1.000,  2.000,  3.000,  5.00000,  SeekPt"},
      {"a node out of range gives 0", [](OMobj_id f) {
         const int v[3] = {7, 8, 9};
         FLDset_node_data_ncomp(f, 1);
         FLDset_node_data(f, 0, v, OM_TYPE_INT, 3, 1);
       }, 99, 0, " 1.000,  2.000,  3.000,  0.00000,  SeekPt"},
      {"the cell's value without node data", [](OMobj_id f) {
         const int conn[3] = {0, 1, 2};
         const double v[1] = {7.25};
         OMobj_id set = OMnull_obj;
         FLDadd_cell_set(f, FLD_TRI, 1, conn, 3, &set);
         FLDset_cell_data(set, 0, v, OM_TYPE_DOUBLE, 1, 1);
       }, 0, 0, " 1.000,  2.000,  3.000,  7.25000,  SeekPt"},
      {"neither", [](OMobj_id) {}, 0, 0, " 1.000,  2.000,  3.000,  <NONE>,  SeekPt"},
  };
  for (const Case& c : cases) {
    FLDclear(at("Fld"));
    const float coord[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    FLDset_nnodes(at("Fld"), 3);
    FLDset_nspace(at("Fld"), 3);
    FLDset_coord(at("Fld"), coord, 9);
    c.fill(at("Fld"));
    pick(c.verti, c.primi);
    double out[3] = {0, 0, 0};
    EXPECT_EQ(seek(out), c.text) << c.what;
  }
}

TEST_F(PickSeek, ThePointComesBackInTheTopObjectsCoordinates) {
  // Objects placed like their top object: unchanged.
  const float placed[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  pick(0, 0, placed, placed);
  double out[3] = {0, 0, 0};
  seek(out);
  EXPECT_NEAR(out[0], 1.0, 1e-6);
  EXPECT_NEAR(out[1], 2.0, 1e-6);
  EXPECT_NEAR(out[2], 3.0, 1e-6);
  // A child moved by (10, 0, 0) inside a top object scaled by 2: 10 further in the top's own.
  float child[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 25, 6, 7, 1};
  pick(0, 0, child, placed);
  seek(out);
  EXPECT_NEAR(out[0], 11.0, 1e-5);
  EXPECT_NEAR(out[1], 2.0, 1e-5);
  // Nothing picked: the point stays as the caller left it and the text too.
  OMset_str_val(at("P.Az_El.text_new_point.text"), "kept");
  OMset_int_val(at("Obj.pick_info.npicked"), 0);
  double keep[3] = {-4, -5, -6};
  EXPECT_EQ(seek(keep), "kept");
  EXPECT_EQ(keep[0], -4.0);
  EXPECT_EQ(keep[2], -6.0);
}

TEST_F(PickSeek, TheSnapshotStopsAtTheFirstFailureAndNamesIt) {
  OXUfld null_field(OMnull_obj);
  EXPECT_FALSE(null_field.loaded);
  EXPECT_EQ(null_field.error, "Unable to load null or empty field");
  OXUfld not_a_field(at("Obj"));
  EXPECT_EQ(not_a_field.error, "Unable to get nnodes");
  // Coordinates that do not match the node count.
  FLDset_nnodes(at("Fld"), 4);
  OXUfld short_coords(at("Fld"));
  EXPECT_FALSE(short_coords.loaded);
  EXPECT_EQ(short_coords.error, "Input coords don't match nspace and nnodes");
  // A whole field: extents through its transform, "ft" without units, cell type names.
  FLDset_nnodes(at("Fld"), 3);
  const float xform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  FLDset_xform(at("Fld"), xform);
  const int conn[2] = {0, 1};
  OMobj_id set = OMnull_obj;
  FLDadd_cell_set(at("Fld"), 3, 1, conn, 2, &set);
  OXUfld whole(at("Fld"));
  ASSERT_TRUE(whole.loaded) << whole.error;
  EXPECT_EQ(whole.coordinates.units, "ft");
  EXPECT_DOUBLE_EQ(whole.coordinates.extents[0], 10.0);
  EXPECT_DOUBLE_EQ(whole.coordinates.extents[1], 11.0);
  ASSERT_EQ(whole.cell_set_count, 1);
  EXPECT_EQ(whole.cell_sets[0].cell_type, 2) << "type 3 is taken as a line";
  EXPECT_EQ(whole.cell_sets[0].cell_type_name, "Line");
  EXPECT_STREQ(OXUcell_type_name(9), "Pyr");
  EXPECT_STREQ(OXUcell_type_name(3), "");
}

}  // namespace
