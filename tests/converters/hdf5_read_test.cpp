// The HDF5 read layer: kinds and paths, member lists, numeric and string reads with checked
// classes, ranks and extents, attributes, and quiet failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "foundation/TempDir.h"
#include "tools/hdf5/h5_fixture.h"

using namespace oxu::h5;
using h5fix::Stored;

namespace {

// A rank of -1 accepts any rank; the second number is the largest count of elements a read may
// return.
constexpr ArrayLimits kAny{-1, 1000};

// Writes one file with a case for each kind of storage, then opens it through the read layer.
// `file` is declared after `dir`, so it is closed before the folder is removed.
class Hdf5Read : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "f.h5";
    h5fix::File f(path);
    f.group("/Empty")
        .doubles("/A/B/values", {1.5, -2.0, 3.25, 4.0, 5.0, 6.0}, {2, 3})
        .numbers("/A/f32", {0.5, 1.5}, Stored::kF32)
        .numbers("/A/i16", {-7, 8}, Stored::kI16)
        .ints("/A/i32", {1, -1, 0})
        .numbers("/A/i64", {5, 6}, Stored::kI64)
        .numbers("/A/u8", {200}, Stored::kU8)
        .scalar("/A/scalar", 9.0)
        .empty("/A/none")
        .strings("/S/fixed", {"model.mfs", "abcd", ""}, 4)
        .vlen_strings("/S/vlen", {"one", "", "three"})
        .strings("/S/long", {std::string(40, 'x')})
        .vlen_strings("/S/vlong", {std::string(40, 'y')})
        .attr_numbers("/A", "origin", {10.0, 20.0})
        .attr_numbers("/A", "count", {3}, Stored::kI32)
        .attr_string("/A", "name", "grid")
        .attr_string("/A/B/values", "units", "meters", true)
        .soft_link("/L", "/A/B")
        .numbers("/Huge", {}, Stored::kF64, {1u << 20, 1u << 20})
        .numbers("/Unwritten", {}, Stored::kF64, {1u << 20})
        .numbers("/Filled", {}, Stored::kF64, {1000})
        .numbers("/Written", std::vector<double>(1u << 19, 2.5), Stored::kF32)
        .chunked("/Sparse", 1u << 20, 4096, -1.5, 8192, {1, 2, 3})
        .chunked("/SparseDeflated", 1u << 20, 4096, -1.5, 8192, {1, 2, 3}, true)
        .chunked("/Void", 1u << 26, 4096, 0.0, 0, {});
    // The writer is checked and closed before the read layer opens the same path, so the tests see
    // a finished file and a fault in the fixture is reported here.
    ASSERT_TRUE(f.ok()) << f.error();
    f.close();
    std::string why;
    ASSERT_TRUE(OpenFile(path, file, why)) << why;
  }

  TempDir dir;
  std::string path;
  Handle file;
};

// The HDF5 library is loaded when a file is first read; one that cannot be loaded makes every
// read fail with the reason (naming the library), and nothing calls into a library that is not
// there. An HDF5 file is still known as one, by its signature.
TEST(Hdf5File, ALibraryThatCannotBeLoadedFailsEveryReadWithTheReason) {
  TempDir dir;
  const std::string path = dir / "f.h5";
  {
    // The file has to be written while the library can still be loaded. The inner scope closes it
    // before the library is switched.
    h5fix::File f(path);
    f.doubles("/A/values", {1, 2});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  ASSERT_FALSE(UseLibrary("liboxu-no-such-hdf5.so.0"));
  Handle file;
  std::string why;
  EXPECT_TRUE(IsHdf5File(path));
  EXPECT_FALSE(OpenFile(path, file, why));
  EXPECT_EQ(why.rfind("the HDF5 library liboxu-no-such-hdf5.so.0 cannot be loaded: liboxu-no-such-hdf5.so.0: ", 0), 0u)
      << why;
  // Id{1} stands for no open object. These calls have to give up on the missing library before
  // they use the identifier.
  std::vector<double> values;
  why.clear();
  EXPECT_FALSE(ReadDoubles(Id{1}, "/A/values", values, kAny, why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(HasAttribute(Id{1}, "units"));
  EXPECT_EQ(KindAt(Id{1}, "/A"), Kind::kMissing);
  // Going back to the default library is part of the test, as a failed load must not be
  // remembered. It is also needed by the tests that run after this one in the same process.
  ASSERT_TRUE(UseLibrary(nullptr));
  ASSERT_TRUE(OpenFile(path, file, why)) << why;
  EXPECT_TRUE(ReadDoubles(file.get(), "/A/values", values, kAny, why)) << why;
  EXPECT_EQ(values, (std::vector<double>{1, 2}));
}

TEST(Hdf5File, RefusesMissingAndForeignFilesQuietly) {
  TempDir dir;
  std::ofstream(dir / "text.h5") << "not hdf5\n";
  Handle file;
  std::string why;
  ::testing::internal::CaptureStderr();
  // HDF5 by default prints its error stack to stderr when a call fails. The capture shows that the
  // read layer keeps such failures quiet and reports them in `why` alone.
  EXPECT_FALSE(OpenFile(dir / "missing.h5", file, why));
  EXPECT_NE(why.find("missing.h5"), std::string::npos);
  EXPECT_FALSE(OpenFile(dir / "text.h5", file, why));
  EXPECT_FALSE(IsHdf5File(dir / "text.h5"));
  EXPECT_FALSE(file.valid());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Hdf5Read, KindsOfPaths) {
  // Paths work with or without a leading slash, with doubled and trailing slashes, and through the
  // soft link L; names are case-sensitive. kMissing means that a name on the way is not there,
  // kBlocked that the way leads through a data set.
  const struct {
    const char* path;
    Kind kind;
  } cases[] = {
      {"/", Kind::kGroup},           {".", Kind::kGroup},
      {"A", Kind::kGroup},           {"/A/B", Kind::kGroup},
      {"A//B/", Kind::kGroup},       {"A/B/values", Kind::kDataset},
      {"L/values", Kind::kDataset},  {"a", Kind::kMissing},
      {"A/x/values", Kind::kMissing}, {"A/i32/x", Kind::kBlocked},
  };
  for (const auto& c : cases) EXPECT_EQ(KindAt(file.get(), c.path), c.kind) << c.path;

  Handle group;
  Handle dataset;
  std::string why;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(OpenGroup(file.get(), "A/B", group, why)) << why;
  EXPECT_TRUE(OpenDataset(group.get(), "values", dataset, why)) << why;
  // The reason names the object by its path in the file, and the file; an object of the wrong
  // kind on the way is named itself.
  const std::string in = " in [" + path + "]";
  // `group` is still open from the calls above, so the check after this one shows that a failed
  // open leaves the handle empty, not holding the old group.
  EXPECT_FALSE(OpenGroup(file.get(), "A/i32", group, why));
  EXPECT_FALSE(group.valid());
  EXPECT_EQ(why, "\"/A/i32\"" + in + " is a data set, not a group");
  EXPECT_FALSE(OpenDataset(file.get(), "A/i32/x", dataset, why));
  EXPECT_EQ(why, "\"/A/i32\"" + in + " is a data set, not a group");
  EXPECT_FALSE(OpenDataset(file.get(), "A", dataset, why));
  EXPECT_EQ(why, "\"/A\"" + in + " is a group, not a data set");
  EXPECT_FALSE(OpenDataset(file.get(), "A/nothing", dataset, why));
  EXPECT_EQ(why, "\"/A/nothing\"" + in + " is missing, not a data set");
  Handle b;
  ASSERT_TRUE(OpenGroup(file.get(), "A/B", b, why)) << why;
  // The path is relative to /A/B, but the reason still gives it from the root of the file.
  EXPECT_FALSE(OpenGroup(b.get(), "values/x", group, why));
  EXPECT_EQ(why, "\"/A/B/values\"" + in + " is a data set, not a group");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Hdf5Read, MembersInNameOrderWithinALimit) {
  Handle group;
  std::string why;
  ASSERT_TRUE(OpenGroup(file.get(), "A", group, why));
  std::vector<std::string> names;
  ASSERT_TRUE(ListMembers(group.get(), names, why)) << why;
  // The order is by byte value, so the upper-case B comes before the lower-case names.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "f32", "i16", "i32", "i64", "none", "scalar",
                                             "u8"}));
  // Eight members exceed a limit of 3. The call fails and empties the list; it does not return the
  // first three.
  EXPECT_FALSE(ListMembers(group.get(), names, why, 3));
  EXPECT_TRUE(names.empty());
  ASSERT_TRUE(OpenGroup(file.get(), "Empty", group, why));
  EXPECT_TRUE(ListMembers(group.get(), names, why));
  EXPECT_TRUE(names.empty());
}

TEST_F(Hdf5Read, NumbersConvertToNativeDoubles) {
  std::vector<double> v;
  std::vector<std::uint64_t> dims;
  std::string why;
  // The limits fit exactly: rank 2 and 2 x 3 = 6 elements. Values come back as one flat list in
  // row order, with the extents in `dims`.
  ASSERT_TRUE(ReadDoubles(file.get(), "A/B/values", v, {2, 6}, why, &dims)) << why;
  EXPECT_EQ(v, (std::vector<double>{1.5, -2.0, 3.25, 4.0, 5.0, 6.0}));
  EXPECT_EQ(dims, (std::vector<std::uint64_t>{2, 3}));
  const struct {
    const char* path;
    std::vector<double> values;
  } cases[] = {{"A/f32", {0.5, 1.5}}, {"A/i16", {-7, 8}},  {"A/i32", {1, -1, 0}},
               {"A/i64", {5, 6}},     {"A/u8", {200}},     {"A/scalar", {9.0}},
               {"A/none", {}}};
  // `v` is used again for each path, so the empty result of A/none shows that old values are
  // dropped on success as well.
  for (const auto& c : cases) {
    EXPECT_TRUE(ReadDoubles(file.get(), c.path, v, kAny, why)) << c.path << ": " << why;
    EXPECT_EQ(v, c.values) << c.path;
  }
}

TEST_F(Hdf5Read, NumericReadsCheckClassRankAndExtent) {
  // Both vectors start with a value, so that the later checks for empty can tell a cleared result
  // from one never touched.
  std::vector<double> v{1.0};
  std::vector<int> n{1};
  std::string why;
  EXPECT_FALSE(ReadDoubles(file.get(), "A/B/values", v, {1, 6}, why));
  EXPECT_EQ(why, "\"A/B/values\": rank 2 where rank 1 is expected");
  EXPECT_FALSE(ReadDoubles(file.get(), "A/B/values", v, {2, 5}, why));
  EXPECT_EQ(why, "\"A/B/values\": more than 5 elements");
  EXPECT_TRUE(v.empty());
  // A terabyte-sized array is refused before anything is allocated.
  EXPECT_FALSE(ReadDoubles(file.get(), "Huge", v, {-1, 1u << 24}, why));
  // A contiguous extent the file never wrote sizes no memory; a small one reads as its fill value, and
  // values the file stores read whatever their number.
  EXPECT_FALSE(ReadDoubles(file.get(), "Unwritten", v, {-1, 1u << 24}, why));
  // The 1048576 elements are well below the limit of 1u << 24, so it is the missing storage that
  // refuses this read, not the limit.
  EXPECT_EQ(why, "\"Unwritten\": 1048576 elements, of which the file stores 0 bytes");
  EXPECT_TRUE(v.empty());
  ASSERT_TRUE(ReadDoubles(file.get(), "Filled", v, {-1, 1u << 24}, why)) << why;
  EXPECT_EQ(v, std::vector<double>(1000, 0.0));
  ASSERT_TRUE(ReadDoubles(file.get(), "Written", v, {-1, 1u << 24}, why)) << why;
  EXPECT_EQ(v, std::vector<double>(1u << 19, 2.5));
  // Chunks never written read as the fill value, compressed or not; an extent that only the
  // fill value would back past a sane size sizes no memory.
  for (const char* sparse : {"Sparse", "SparseDeflated"}) {
    ASSERT_TRUE(ReadDoubles(file.get(), sparse, v, {-1, 1u << 24}, why)) << sparse << ": " << why;
    ASSERT_EQ(v.size(), 1u << 20);
    // Only three values were written, at element 8192, the start of the third chunk of 4096. The
    // rest of that chunk and the chunks never written read as -1.5.
    EXPECT_EQ(std::count(v.begin(), v.end(), -1.5), (1 << 20) - 3);
    // The slice begins one element early, at 8191, to show that the written values start at their
    // exact place.
    EXPECT_EQ((std::vector<double>(v.begin() + 8191, v.begin() + 8195)), (std::vector<double>{-1.5, 1, 2, 3}));
  }
  // The limit of 1u << 27 is twice the extent of 1u << 26, so again it is the storage of 0 bytes
  // that refuses the read.
  EXPECT_FALSE(ReadDoubles(file.get(), "Void", v, {-1, 1u << 27}, why));
  EXPECT_EQ(why, "\"Void\": 67108864 elements, of which the file stores 0 bytes");
  EXPECT_TRUE(v.empty());
  EXPECT_FALSE(ReadDoubles(file.get(), "S/fixed", v, kAny, why));
  EXPECT_EQ(why, "\"S/fixed\": the elements are not numbers");
  EXPECT_FALSE(ReadDoubles(file.get(), "A", v, kAny, why));

  // Integer reads take stored integers of other widths and signs, but refuse floating-point data
  // even where a value might be whole.
  ASSERT_TRUE(ReadInts(file.get(), "A/i32", n, {1, 3}, why)) << why;
  EXPECT_EQ(n, (std::vector<int>{1, -1, 0}));
  for (const char* p : {"A/i16", "A/i64", "A/u8"})
    EXPECT_TRUE(ReadInts(file.get(), p, n, kAny, why)) << p << ": " << why;
  // The loop leaves the values of its last path, A/u8: 200 would be negative if the byte were read
  // as signed.
  EXPECT_EQ(n, std::vector<int>{200});
  EXPECT_FALSE(ReadInts(file.get(), "A/f32", n, kAny, why));
  EXPECT_EQ(why, "\"A/f32\": the elements are not integers");
  EXPECT_FALSE(ReadInts(file.get(), "S/vlen", n, kAny, why));
}

TEST_F(Hdf5Read, FixedAndVariableLengthStrings) {
  std::vector<std::string> s;
  std::string why;
  // An element that fills its whole length ends at its own end.
  ASSERT_TRUE(ReadStrings(file.get(), "S/fixed", s, {1, 10, 64}, why)) << why;
  // The fixture stores 4 bytes an element, so "model.mfs" was already cut to "mode" in the file.
  // Neither it nor "abcd" leaves room for a closing zero, and a read that looked for one would run
  // into the next element.
  EXPECT_EQ(s, (std::vector<std::string>{"mode", "abcd", ""}));
  ASSERT_TRUE(ReadStrings(file.get(), "S/vlen", s, {1, 10, 64}, why)) << why;
  EXPECT_EQ(s, (std::vector<std::string>{"one", "", "three"}));

  // The third limit is the longest string allowed. 40 characters are refused at 32 for both
  // storage forms and accepted at exactly 40.
  EXPECT_FALSE(ReadStrings(file.get(), "S/long", s, {-1, 10, 32}, why));
  EXPECT_FALSE(ReadStrings(file.get(), "S/vlong", s, {-1, 10, 32}, why));
  EXPECT_TRUE(ReadStrings(file.get(), "S/vlong", s, {-1, 10, 40}, why)) << why;
  // Three strings exceed the limit of 2 elements, however short they are.
  EXPECT_FALSE(ReadStrings(file.get(), "S/vlen", s, {-1, 2, 64}, why));
  EXPECT_FALSE(ReadStrings(file.get(), "A/i32", s, {-1, 10, 64}, why));
  EXPECT_EQ(why, "\"A/i32\": the elements are not strings");

  std::string one;
  EXPECT_TRUE(ReadString(file.get(), "S/long", one, why)) << why;
  EXPECT_EQ(one, std::string(40, 'x'));
  // ReadString wants a single element, so a data set of three strings is refused and not cut to
  // its first.
  EXPECT_FALSE(ReadString(file.get(), "S/vlen", one, why));
}

TEST_F(Hdf5Read, Attributes) {
  Handle group;
  Handle dataset;
  std::string why;
  ASSERT_TRUE(OpenGroup(file.get(), "A", group, why));
  ASSERT_TRUE(OpenDataset(file.get(), "A/B/values", dataset, why));
  std::vector<double> v;
  std::vector<int> n;
  std::string text;
  EXPECT_TRUE(HasAttribute(group.get(), "origin"));
  // Attribute names are case-sensitive, like the names of objects.
  EXPECT_FALSE(HasAttribute(group.get(), "Origin"));
  ASSERT_TRUE(ReadAttributeDoubles(group.get(), "origin", v, {1, 2}, why)) << why;
  EXPECT_EQ(v, (std::vector<double>{10.0, 20.0}));
  // Attributes keep to the same limits as data sets: two values do not fit a limit of one.
  EXPECT_FALSE(ReadAttributeDoubles(group.get(), "origin", v, {1, 1}, why));
  ASSERT_TRUE(ReadAttributeInts(group.get(), "count", n, kAny, why)) << why;
  EXPECT_EQ(n, std::vector<int>{3});
  // The integer rule holds here too: "origin" is stored as floating point and is refused although
  // 10 and 20 are whole.
  EXPECT_FALSE(ReadAttributeInts(group.get(), "origin", n, kAny, why));
  ASSERT_TRUE(ReadAttributeString(group.get(), "name", text, why)) << why;
  EXPECT_EQ(text, "grid");
  ASSERT_TRUE(ReadAttributeString(dataset.get(), "units", text, why)) << why;
  EXPECT_EQ(text, "meters");
  // "meters" has six characters, over the limit of 3; the call fails and does not shorten the
  // text.
  EXPECT_FALSE(ReadAttributeString(dataset.get(), "units", text, why, 3));
  EXPECT_FALSE(ReadAttributeString(group.get(), "origin", text, why));
  EXPECT_FALSE(ReadAttributeDoubles(group.get(), "missing", v, kAny, why));
  EXPECT_EQ(why, "no attribute \"missing\"");
}

TEST_F(Hdf5Read, HandlesReleaseTheFile) {
  {
    Handle group;
    Handle moved;
    std::string why;
    ASSERT_TRUE(OpenGroup(file.get(), "A", group, why));
    // The move must empty its source. If both handles kept the identifier, it would be released
    // twice at the end of this scope.
    moved = std::move(group);
    EXPECT_FALSE(group.valid());
    EXPECT_TRUE(moved.valid());
  }
  // By now the group handle is gone with its scope. HDF5 keeps a file open while an object in it
  // is open, so this reset frees the file only if no identifier leaked.
  file.reset();
  // Truncating succeeds only when no identifier keeps the file open.
  h5fix::File again(path);
  EXPECT_TRUE(again.ok()) << again.error();
}

}  // namespace

// The signature is looked for where HDF5 puts it: at the start, or after a user block of 512,
// 1024, 2048, ... bytes; nowhere else.
TEST(Hdf5File, IsKnownByItsSignatureWithoutTheLibrary) {
  TempDir dir;
  const std::string signature("\x89HDF\r\n\x1a\n", 8);
  // Offsets after 0 double from 512. 1536 is a multiple of 512 but not one of that series, so a
  // signature there must not be found.
  const struct {
    std::size_t at;
    bool found;
  } cases[] = {{0, true}, {512, true}, {2048, true}, {100, false}, {1536, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.at);
    const std::string path = dir / "p.gpr";
    WriteBytes(path, std::string(k.at, 'x') + signature + std::string(100, '\0'));
    EXPECT_EQ(IsHdf5File(path), k.found);
  }
  // Seven of the eight signature bytes: a file too short to hold the whole signature is no HDF5
  // file.
  WriteBytes(dir / "cut.gpr", signature.substr(0, 7));
  EXPECT_FALSE(IsHdf5File(dir / "cut.gpr"));
  EXPECT_FALSE(IsHdf5File(dir / "missing.gpr"));
  // A folder, like a missing file, gives a plain false.
  EXPECT_FALSE(IsHdf5File(dir.path()));
}
