/*
 * Writes geometry objects as records and reads them back through streams over in-memory files.
 * Most tests take record bytes from the fixture generator, alter or cut them if need be, pass them
 * to one reading helper, and compare a text dump of the object, the bytes or the error output.
 * They cover both record layouts, the exact bytes of small bodies, dropped parts and damaged
 * input, where the largest single allocation is bounded as well. The last two tests switch on
 * checking and tracing through environment variables, which count only after the cached settings
 * are reset, and must be put back afterwards.
 */
#include "flipbook/gfa_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_env.h"
#include "gfa_test_util.h"
#include "tools/gfa/gfa_fixture.h"
#include "tools/gfa/gfa_flipbook.h"

using gfatest::hex;
using gfatest::MemFile;

namespace {

// Reads one record from `bytes`; `err` receives what went to standard error.
GFAobj* read_one(const std::string& bytes, std::string* err = nullptr, int discard = 0) {
  // Declared before the stream is made, because the stream reads from this file's descriptor until
  // it is destroyed.
  MemFile f(bytes);
  GFAunixio* s = GFAunixio_create(f.fd());
  // GoogleTest allows one capture of standard error at a time, so a caller must close its own
  // before it calls this helper. The text is always taken, which also keeps expected errors out of
  // the test output.
  testing::internal::CaptureStderr();
  GFAobj* obj = GFAunserialize_obj(s, discard, 10);
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  GFAunixio_destroy(s);
  return obj;
}

// Describes the object that `bytes` read back as, in a form that can be compared. The object
// itself is freed here.
std::string round_trip_dump(const std::string& bytes) {
  GFAobj* obj = read_one(bytes);
  std::string d = gfafix::dump(obj);
  GFAdestroy_obj(obj);
  return d;
}

// Bytes of the body: what follows the 64-byte header and two empty names.
std::string body_of(const std::string& rec) { return rec.substr(64 + 8); }

GFAobj* bare(int type) {
  GFAobj* obj = GFAcreate_obj(type, nullptr);
  obj->nspace = 3;
  return obj;
}

}  // namespace

// Tries each type with no parts, with each part alone and with all of them at once. Strips also
// get cell colours together with segment colours, a pair that changes how many colours a polyline
// has.
TEST(GfaRecord, EveryTypeAndFlagSubsetRoundTrips) {
  int cases = 0;
  for (int type = GFA_MESH; type <= GFA_IMAGE_TILED; ++type) {
    std::vector<int> subsets = {0};
    int all = 0;
    for (int bit : gfafix::flag_bits(type)) {
      subsets.push_back(bit);
      all |= bit;
    }
    subsets.push_back(all);
    if (type == GFA_POLYTRI) subsets.push_back(GFA_CELL_COLORS | GFA_SEGMENT_COLORS);
    for (int flags : subsets) {
      GFAobj* obj = gfafix::make_object(type, flags, type + flags);
      std::string rec = gfafix::record(obj);
      // A sphere without radii is written with the flag that says so.
      if (type == GFA_SPHERE && obj->u.sphere.radii.n == 0) obj->data |= GFA_NO_RADII;
      std::string expected = gfafix::dump(obj);
      GFAdestroy_obj(obj);

      GFAobj* back = read_one(rec);
      ASSERT_NE(back, nullptr) << "type " << type << " flags " << flags;
      EXPECT_EQ(gfafix::dump(back), expected) << "type " << type << " flags " << flags;
      // Writing the object again must give the same bytes. This catches a difference in the record
      // that the text dump might not show.
      EXPECT_EQ(gfafix::record(back), rec) << "type " << type << " flags " << flags;
      // The same object in the old layout reads back alike.
      std::string old = gfafix::old_record(back);
      ASSERT_EQ(old.substr(0, 4), "MOEG");
      EXPECT_EQ(round_trip_dump(old), expected) << "old layout, type " << type << " flags " << flags;
      GFAdestroy_obj(back);
      ++cases;
    }
  }
  // Guards against loops that run through too few combinations and pass without testing much.
  EXPECT_GT(cases, 60);
}

TEST(GfaRecord, MagicInBothByteOrdersOldLayoutAndRefusals) {
  GFAobj* obj = gfafix::make_object(GFA_MESH, GFA_NORMALS, 3);
  std::string rec = gfafix::record(obj);
  GFAdestroy_obj(obj);
  ASSERT_EQ(rec.substr(0, 4), "GEO4");
  // Only the magic word is reversed and the rest stays as written, so both records must read as
  // the same object.
  std::string swapped = "4OEG" + rec.substr(4);
  EXPECT_EQ(round_trip_dump(swapped), round_trip_dump(rec));

  // Old layout: three-letter names and no value records give an 8-byte name area.
  std::string old = gfafix::old_sphere_record("grp", "obj", 2);
  // The magic is followed by the length of the name area, low byte first. "grp" and "obj" with
  // their terminators take 4 + 4 = 8 bytes.
  EXPECT_EQ(hex(old.substr(0, 8)), "4d 4f 45 47 08 00 00 00");
  GFAobj* o = read_one(old);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->groupname, "grp");
  EXPECT_STREQ(o->name, "obj");
  EXPECT_EQ(o->u.sphere.verts.n, 2);
  EXPECT_EQ(o->u.sphere.radii.n, 0);
  GFAdestroy_obj(o);
  // An old name area without terminators still gives terminated names.
  std::string unterminated = gfafix::flip(gfafix::flip(old, 64 + 3, 0x61), 64 + 7, 0x61);
  // Both terminators, at bytes 67 and 71, are now the letter a. The eight bytes hold no end of
  // string, so the group name takes all of them and nothing is left for the object name.
  o = read_one(unterminated);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->groupname, "grpaobja");
  EXPECT_EQ(o->name, nullptr);
  GFAdestroy_obj(o);

  std::string err;
  // The same four characters in both byte orders. This magic is recognised and refused with a
  // message of its own, unlike an unknown one, which is printed in hex: X is 0x58.
  for (const char* magic : {"GM64", "46MG"}) {
    EXPECT_EQ(read_one(magic + rec.substr(4), &err), nullptr);
    EXPECT_EQ(err, "GFA error: GFAread_obj: Unsupported file format\n");
  }
  EXPECT_EQ(read_one("XXXX" + rec.substr(4), &err), nullptr);
  EXPECT_EQ(err, "GFAunserialize_obj: wrong magic number: 58585858\n");
  // Type 12 is refused on reading, as it is on writing in a later test. The search allows other
  // messages around this one.
  EXPECT_EQ(read_one(gfafix::set_word(rec, 12, 12), &err), nullptr);
  EXPECT_NE(err.find("GFA error: GFAread_obj: unable to read object type\n"), std::string::npos);
  EXPECT_EQ(read_one("", &err), nullptr);
}

// An over-long name costs only its length word: the record reads on without it, and so does
// the stream. A record refused inside itself (a bad count or length, its magic word, its
// type) fails the stream, so that nothing takes the rest of it for the next record.
TEST(GfaRecord, DamagedRecordsKeepTheStreamOnlyWhereItStandsAtTheirEnd) {
  using gfafix::RecordDamage;
  // A sound record placed behind each damaged one. Whether it can be read shows where the stream
  // stood after the damage.
  GFAobj* next = gfafix::square("next");
  const std::string after = gfafix::record(next);
  GFAdestroy_obj(next);
  // In the refused rows both names are null. The huge count in the message is the number of
  // floats, 3 * 2147483647 = 6442450941, which does not fit in 32 bits.
  struct {
    RecordDamage damage;
    const char* group;  // null: refused
    const char* name;
    const char* message;
  } cases[] = {
      {RecordDamage::kOverLongGroupName, nullptr, "triangle", "GFAstring_read: received NULL string\n"},
      {RecordDamage::kOverLongObjectName, "group", nullptr, "GFAstring_read: received NULL string\n"},
      {RecordDamage::kHugeVertexCount, nullptr, nullptr, "GFA error: GFAread_obj: invalid count 6442450941 for vert list\n"},
      {RecordDamage::kNegativeLabelLength, nullptr, nullptr, "GFA error: GFAread_obj: invalid count -1 for label length\n"},
      {RecordDamage::kBadMagic, nullptr, nullptr, "GFAunserialize_obj: wrong magic number: 78563412\n"},
      {RecordDamage::kBadType, nullptr, nullptr, "GFA error: GFAread_obj: unable to read object type\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.damage));
    // Only damage to a name leaves a usable object. For the rest the stream must be in error, so
    // that the second read gives null although a sound record follows.
    const bool kept = c.damage == RecordDamage::kOverLongGroupName || c.damage == RecordDamage::kOverLongObjectName;
    MemFile f(gfafix::damaged_record(c.damage) + after);
    GFAunixio* s = GFAunixio_create(f.fd());
    testing::internal::CaptureStderr();
    GFAobj* first = GFAunserialize_obj(s, 0, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(GFAstream_error(s) != 0, !kept);
    // Captured only to keep the output quiet. What the second read prints is not compared.
    testing::internal::CaptureStderr();
    GFAobj* second = GFAunserialize_obj(s, 0, 10);
    testing::internal::GetCapturedStderr();
    if (kept) {
      ASSERT_NE(first, nullptr);
      EXPECT_STREQ(first->groupname, c.group);
      EXPECT_STREQ(first->name, c.name);
      EXPECT_EQ(first->u.polygon.verts.n, 4);
      ASSERT_NE(second, nullptr);
      EXPECT_STREQ(second->name, "next");
    } else {
      EXPECT_EQ(first, nullptr);
      EXPECT_EQ(second, nullptr);
    }
    GFAdestroy_obj(first);
    GFAdestroy_obj(second);
    GFAunixio_destroy(s);
  }
}

TEST(GfaRecord, BodiesAreLaidOutByteForByte) {
  // A sphere without radii: flag 0x20 in the header and no radius floats.
  GFAobj* s = bare(GFA_SPHERE);
  float c[3] = {1, 2, 3};
  GFAadd_vertices(s, c, 1, 0);
  std::string rec = gfafix::record(s);
  EXPECT_EQ(hex(rec.substr(8, 4)), "00 00 00 20");
  // The count 1, then 1.0, 2.0 and 3.0 as floats, high byte first: 3f800000, 40000000, 40400000.
  EXPECT_EQ(hex(body_of(rec)), "00 00 00 01 3f 80 00 00 40 00 00 00 40 40 00 00");
  GFAdestroy_obj(s);

  // A polyline with cell colours but without per-segment colours: exactly three floats.
  GFAobj* p = bare(GFA_POLYTRI);
  std::vector<float> v(9, 0.0f);
  float cc[3] = {0.5f, 0.5f, 0.5f};
  GFAadd_polylines(p, v.data(), nullptr, cc, 0, 3, 0);
  rec = gfafix::record(p);
  // Three words, one more word, nine floats for three vertices and three for the colour: 12 + 4 +
  // 36 + 12 = 64 bytes. With segment colours the two segments would need six colour floats.
  EXPECT_EQ(body_of(rec).size(), 3 * 4 + 4 + 9 * 4 + 3 * 4);
  EXPECT_EQ(hex(body_of(rec).substr(body_of(rec).size() - 12)), "3f 00 00 00 3f 00 00 00 3f 00 00 00");
  EXPECT_EQ(round_trip_dump(rec), gfafix::dump(p));
  GFAdestroy_obj(p);

  // A mesh with A x B = 0 and no flags: the two dimension words only.
  GFAobj* m = bare(GFA_MESH);
  GFAset_mesh_dims(m, 0, 5);
  rec = gfafix::record(m);
  // The dimensions were set as 0 and 5 but are written the other way round, 5 first.
  EXPECT_EQ(hex(body_of(rec)), "00 00 00 05 00 00 00 00");
  EXPECT_EQ(round_trip_dump(rec), gfafix::dump(m));
  GFAdestroy_obj(m);

  // A label count of 0: four words, and a label object without labels.
  GFAobj* l = GFAcreate_label(nullptr, 7, 8, 9);
  rec = gfafix::record(l);
  // The label count comes first, then the three words given when the label object was made.
  EXPECT_EQ(hex(body_of(rec)), "00 00 00 00 00 00 00 07 00 00 00 08 00 00 00 09");
  GFAobj* back = read_one(rec);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->u.label.labels.n, 0);
  EXPECT_EQ(back->u.label.words[2], 9);
  GFAdestroy_obj(back);

  // Empty names are written as empty strings and read back as no name.
  GFAset_name(l, "");
  GFAset_groupname(l, "");
  rec = gfafix::record(l);
  EXPECT_EQ(hex(rec.substr(64, 8)), "00 00 00 00 00 00 00 00");
  back = read_one(rec);
  EXPECT_EQ(back->name, nullptr);
  EXPECT_EQ(back->groupname, nullptr);
  GFAdestroy_obj(back);
  GFAdestroy_obj(l);
}

TEST(GfaRecord, WritingAlwaysUsesTheNewLayout) {
  GFAobj* obj = gfafix::make_object(GFA_POLYGON, GFA_NORMALS | GFA_COLORS, 5);
  std::string at10 = gfafix::record(obj);
  MemFile f;
  GFAunixio* s = GFAunixio_create(f.fd());
  // Asks for version 7, yet the bytes must equal those written at version 10, as the comparison of
  // the first part below shows.
  EXPECT_EQ(GFAserialize_obj(obj, s, 0, 0, 7), 1);
  // Flags 0x1 and 0x2 drop normals and colours from the written record.
  EXPECT_EQ(GFAserialize_obj(obj, s, 99, GFA_NORMALS | GFA_COLORS, 10), 1);
  // The stream is destroyed before the file's contents are taken, an order that the second file
  // below keeps too.
  GFAunixio_destroy(s);
  std::string both = f.contents();
  ASSERT_GT(both.size(), at10.size());
  EXPECT_EQ(both.substr(0, at10.size()), at10);
  // What follows the first record is the second one. It must be complete in itself, with the
  // dropped parts gone from both the flags and the data, and the vertices still there.
  GFAobj* plain = read_one(both.substr(at10.size()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->data & (GFA_NORMALS | GFA_COLORS), 0);
  EXPECT_EQ(plain->u.polygon.normals.n, 0);
  EXPECT_EQ(plain->u.polygon.verts.n, 4);
  GFAdestroy_obj(plain);

  GFAobj* bad = GFAcreate_obj(12, nullptr);
  MemFile g;
  GFAunixio* t = GFAunixio_create(g.fd());
  testing::internal::CaptureStderr();
  EXPECT_EQ(GFAserialize_obj(bad, t, 0, 0, 10), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFA error: GFAserialize_obj: unable to write out object type\n");
  GFAunixio_destroy(t);
  // The refusal has to come before any byte is written. A header without a body would mislead
  // whoever reads the stream next.
  EXPECT_EQ(g.contents().size(), 0u);
  GFAdestroy_obj(bad);
  GFAdestroy_obj(obj);
}

TEST(GfaRecord, DiscardMaskDropsParts) {
  GFAobj* obj = gfafix::make_object(GFA_POLYTRI, GFA_NORMALS | GFA_COLORS | GFA_CELL_COLORS | GFA_CELL_NORMALS, 2);
  std::string rec = gfafix::record(obj);
  GFAdestroy_obj(obj);
  GFAobj* back = read_one(rec, nullptr, GFA_NORMALS | GFA_CELL_COLORS);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->data & GFA_NORMALS, 0);
  EXPECT_TRUE(back->data & GFA_COLORS);
  EXPECT_EQ(back->u.ptri.pts_normals[0].n, 0);
  // Cell normals are expected to be gone too, although the mask names only normals and cell
  // colours.
  EXPECT_EQ(back->u.ptri.pts_cnormals[0].n, 0);
  EXPECT_EQ(back->u.ptri.pts_ccolors[1].n, 0);
  // The second strip's five colours lie among parts that were dropped, so the reader has to step
  // over those bytes and keep its place.
  EXPECT_EQ(back->u.ptri.pts_colors[1].n, 5);
  GFAdestroy_obj(back);
}

TEST(GfaRecord, EveryTruncationIsRefusedWithAMessage) {
  for (int type : {GFA_MESH, GFA_POLYTRI, GFA_LABEL, GFA_POLYGON}) {
    int all = 0;
    for (int bit : gfafix::flag_bits(type)) all |= bit;
    GFAobj* obj = gfafix::make_object(type, all, 4);
    std::string rec = gfafix::record(obj);
    GFAdestroy_obj(obj);
    // Cuts the record at each length short of the whole. An empty input must give null too but may
    // do so silently, as there is no record to complain about.
    for (size_t n = 0; n < rec.size(); ++n) {
      std::string err;
      GFAalloc_reset_largest();
      GFAobj* back = read_one(gfafix::truncate(rec, n), &err);
      EXPECT_EQ(back, nullptr) << "type " << type << " cut at " << n;
      if (n > 0) {
        EXPECT_FALSE(err.empty()) << "type " << type << " cut at " << n;
      }
      // 64 << 20 is 67108864 bytes, or 64 MiB. The bound fails if a count is trusted for an
      // allocation before the data behind it is known to exist. The mark is reset before each read
      // so that an earlier one does not count.
      EXPECT_LT(GFAalloc_largest(), 64u << 20);
      GFAdestroy_obj(back);
    }
  }
}

TEST(GfaRecord, CountBombsAreRefusedWithLittleMemory) {
  for (const gfafix::Bomb& bomb : gfafix::count_bombs()) {
    std::string err;
    // Starts the measurement afresh for this input, so the limit below applies to it alone.
    GFAalloc_reset_largest();
    GFAobj* obj = read_one(bomb.bytes, &err);
    EXPECT_EQ(obj, nullptr) << bomb.name;
    EXPECT_FALSE(err.empty()) << bomb.name;
    EXPECT_LT(GFAalloc_largest(), 64u << 20) << bomb.name;
    GFAdestroy_obj(obj);
  }
}

// A changed byte may still give a readable object, for instance when it lies in a coordinate. So
// neither the result nor the messages are checked, only that the read returns and allocates within
// the limit.
TEST(GfaRecord, FlippedBytesNeverCrash) {
  GFAobj* obj = gfafix::make_object(GFA_POLYTRI, GFA_COLORS | GFA_CELL_COLORS | GFA_VERTEX_DATA | GFA_PRIM_DATA, 6);
  std::string rec = gfafix::record(obj);
  GFAdestroy_obj(obj);
  for (size_t at = 0; at < rec.size(); ++at) {
    GFAalloc_reset_largest();
    // 0x80 changes the top bit of one byte. In the first byte of a count, stored high byte first,
    // that turns a positive number into a negative one.
    GFAobj* back = read_one(gfafix::flip(rec, at, 0x80));
    EXPECT_LT(GFAalloc_largest(), 64u << 20) << at;
    GFAdestroy_obj(back);
  }
}

TEST(GfaRecord, VerificationReportsButDoesNotChangeTheOutcome) {
  GFAobj* obj = gfafix::make_object(GFA_POLYGON, 0, 1);
  setenv("DEZ_GFA_VERIFY", "1", 1);
  // The settings are kept after they are first read, so a change of the environment takes effect
  // only after this reset. The same holds when the variable is removed.
  GFAenv_reset();
  testing::internal::CaptureStderr();
  std::string rec = gfafix::record(obj);  // checked before writing
  // The checker does not know polygons, which are type 8, so it complains about a good object.
  // That makes its message visible while the record is still written and read as usual.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFAcheck_obj error: invalid object type 8!\n");
  std::string err;
  GFAobj* back = read_one(rec, &err);  // checked after reading
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(err, "GFAcheck_obj error: invalid object type 8!\n");
  testing::internal::CaptureStderr();
  GFAdestroy_obj(back);  // and before freeing
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFAcheck_obj error: invalid object type 8!\n");
  unsetenv("DEZ_GFA_VERIFY");
  // Done before the last object is destroyed, so that freeing it is no longer checked and prints
  // nothing outside a capture.
  GFAenv_reset();
  GFAdestroy_obj(obj);
}

TEST(GfaRecord, DebugTraceFollowsTheRecord) {
  setenv("DEZ_GFA_DEBUG", "", 1);
  GFAenv_reset();
  GFAobj* obj = gfafix::make_object(GFA_POLYTRI, 0, 1);
  // The reading helper captures standard error while this capture is open. That works because the
  // two streams are captured apart.
  testing::internal::CaptureStdout();
  std::string rec = gfafix::record(obj);
  GFAobj* back = read_one(rec);
  std::string out = testing::internal::GetCapturedStdout();
  unsetenv("DEZ_GFA_DEBUG");
  GFAenv_reset();
  // Looks for each line anywhere in the output, so their order is not tested. Lines that show an
  // address stop at "0x", as the rest changes from run to run. The counts are those of the
  // generated object: two strips and two polylines.
  for (const char* line : {"   GFAserialize_obj (obj=0x", "      GFA_write_polytri (head=0x",
                           "   return from GFAserialize_obj\n", "   GFAunserialize_obj (arg=0x",
                           "      first read status = 1\n", "      using new (v3) format, proto_version = 10\n",
                           "      head.magic = 0x47454f34\n", "      head.nvals = 2\n", "      groupname = group\n",
                           "      name = object\n", "      GFA_read_polytri (obj=0x", "         phead.npts = 2\n",
                           "         phead.npls = 2\n", "         phead.dls = 1\n",
                           "   return from GFAunserialize_obj\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  GFAdestroy_obj(back);
  GFAdestroy_obj(obj);
}
