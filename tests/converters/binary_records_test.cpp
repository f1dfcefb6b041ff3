/*
 * Reads MODFLOW head, concentration, budget and flow-transport link files through their record
 * readers and checks headers, values, positions and refusals, with and without record markers. The
 * readers work in one order: the grid is given first, the layout is then detected, set, or taken
 * from the link header, and after that headers and bodies alternate until the end or a failure.
 * Head and concentration files go through one shared walk that gathers what was read; budget and
 * link files are stepped through in the tests themselves. Sound input comes from sample models or
 * from bytes built in memory, damaged input from built bytes, with messages caught on standard
 * output or through the error hook.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converters/modflow/BinaryRecords.h"
#include "converters/HookCapture.h"
#include "converters/TestData.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using namespace oxu::bin;

// Used as a prefix by plain concatenation, so it has to end in a path separator.
const std::string kData = ModflowData("");

// The File owns the stream and the readers get the bare pointer, so in the tests a File is
// declared before its reader and outlives it.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open_file(const std::string& path) { return File(std::fopen(path.c_str(), "rb")); }

// Result of one walk: headers[i] and values[i] belong to the same record, because both are
// appended together. When detection fails, both lists stay empty and `failed` stays false, so
// `detected` has to be looked at first.
struct Walk {
  std::vector<ArrayHeader> headers;
  std::vector<std::vector<float>> values;
  bool detected = false;
  bool failed = false;
  Layout layout;
};

// A stream over bytes held in memory (a file without a name).
File memory_file(const std::string& bytes) {
  const int fd = ::memfd_create("fixture", 0);
  if (fd < 0) return File(nullptr);
  // A short write counts as failure too, since a fixture with fewer bytes would test another cut
  // than the one asked for. Writing leaves the offset at the end, hence the seek back to 0 before
  // the stream is made.
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    return File(nullptr);
  }
  ::lseek(fd, 0, SEEK_SET);
  // The stream takes over the descriptor, so closing the File also closes the descriptor and frees
  // the memory behind it.
  return File(::fdopen(fd, "rb"));
}

// Steps through an array file until its end or the first damage. The grid goes in before detect()
// because detection checks the sizes in the file against it; the default grid of walk_arrays lets
// files of various sizes pass.
Walk walk_stream(FILE* f, const std::string& name, ArrayKind kind, Grid grid, const oxu::Reporter& reporter) {
  Walk w;
  // A stream that could not be opened yields an empty walk with `detected` false, so the callers'
  // first assertion reports it.
  if (!f) return w;
  ArrayFile file(f, kind, reporter, name);
  file.set_grid(grid);
  w.detected = file.detect();
  w.layout = file.layout();
  if (!w.detected) return w;
  ArrayHeader h;
  while (file.next(h)) {
    // A record holds one layer, so ncol * nrow values suffice; the cast comes first to make the
    // product in size_t rather than int.
    std::vector<float> v(static_cast<std::size_t>(h.ncol) * h.nrow);
    // The header is stored only after its values were read, so a record cut in its values adds
    // nothing to the walk. `failed` then tells damage from a plain end of file.
    if (!file.read_values(v.data())) break;
    w.headers.push_back(h);
    w.values.push_back(std::move(v));
  }
  w.failed = file.failed();
  return w;
}

Walk walk_arrays(const std::string& path, ArrayKind kind, Grid grid = {},
                 const oxu::Reporter& reporter = oxu::Reporter::console()) {
  File f = open_file(path);
  return walk_stream(f.get(), path, kind, grid, reporter);
}

TEST(BinaryRecords, HeadsWithRecordMarkers) {
  const Walk w = walk_arrays(kData + "mf96-mt3d-p07/p7.ufh", ArrayKind::Head);
  ASSERT_TRUE(w.detected);
  // The two flags are record markers, then double precision.
  EXPECT_EQ(w.layout, (Layout{true, false}));
  EXPECT_FALSE(w.failed);
  ASSERT_EQ(w.headers.size(), 8u);
  for (int l = 0; l < 8; ++l) {
    const ArrayHeader& h = w.headers[l];
    EXPECT_EQ(h.kstp, 1);
    EXPECT_EQ(h.kper, 1);
    EXPECT_EQ(h.pertim, 1.0);
    EXPECT_EQ(h.totim, 1.0);
    // The text keeps its padding: 16 characters, with the name pushed to the right.
    EXPECT_EQ(h.text, "            HEAD");
    EXPECT_EQ(h.ncol, 21);
    EXPECT_EQ(h.nrow, 15);
    EXPECT_EQ(h.ilay, l + 1);
  }
  EXPECT_EQ(w.values[0][0], 80.0f);
  EXPECT_EQ(w.values[7].back(), 60.0f);
}

TEST(BinaryRecords, HeadsWithoutRecordMarkers) {
  const Walk w = walk_arrays(kData + "freyberg-mf2005/freyberg.githds", ArrayKind::Head, Grid{20, 40, 1});
  ASSERT_TRUE(w.detected);
  EXPECT_EQ(w.layout, (Layout{false, false}));
  ASSERT_EQ(w.headers.size(), 1u);
  const ArrayHeader& h = w.headers[0];
  EXPECT_EQ(h.kstp, 1);
  EXPECT_EQ(h.kper, 1);
  EXPECT_EQ(h.pertim, 10.0);
  EXPECT_EQ(h.totim, 10.0);
  EXPECT_EQ(h.ncol, 20);
  EXPECT_EQ(h.nrow, 40);
  EXPECT_EQ(h.ilay, 1);
  EXPECT_FLOAT_EQ(w.values[0][0], 27.26028061f);
  EXPECT_EQ(w.values[0].back(), 999.0f);

  const Walk z = walk_arrays(kData + "mf2k-mt3d-zeroth/zeroth.HED", ArrayKind::Head);
  ASSERT_EQ(z.headers.size(), 1u);
  EXPECT_EQ(z.headers[0].ncol, 101);
  EXPECT_EQ(z.headers[0].nrow, 1);
}

TEST(BinaryRecords, ConcentrationFilesInBothForms) {
  const Walk p7 = walk_arrays(kData + "mf96-mt3d-p07/MT3D001.UCN", ArrayKind::Concentration, Grid{21, 15, 8});
  ASSERT_TRUE(p7.detected);
  EXPECT_TRUE(p7.layout.markers);
  EXPECT_FALSE(p7.failed);
  // 80 records are 10 saved times of 8 layers. Index s * 8 + 7 picks the last layer of a time: for
  // s = 2 that is record 23, with transport step 9 and time 30.
  ASSERT_EQ(p7.headers.size(), 80u);
  for (int s = 0; s < 10; ++s) {
    const ArrayHeader& h = p7.headers[s * 8 + 7];
    EXPECT_EQ(h.ntrans, 3 * (s + 1));
    EXPECT_EQ(h.kstp, 1);
    EXPECT_EQ(h.kper, 1);
    EXPECT_EQ(h.totim, 10.0 * (s + 1));
    EXPECT_EQ(h.text, "CONCENTRATION   ");
    EXPECT_EQ(h.ilay, 8);
  }

  const Walk z = walk_arrays(kData + "mf2k-mt3d-zeroth/MT3D001.UCN", ArrayKind::Concentration);
  ASSERT_TRUE(z.detected);
  EXPECT_EQ(z.layout, (Layout{false, false}));
  ASSERT_EQ(z.headers.size(), 5u);
  const int ntrans[] = {1, 102, 201, 326, 702};
  const int kper[] = {1, 1, 2, 3, 3};
  const double time[] = {0.0, 160.0, 480.0, 1000.0, 1600.0};
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(z.headers[s].ntrans, ntrans[s]);
    EXPECT_EQ(z.headers[s].kper, kper[s]);
    EXPECT_EQ(z.headers[s].totim, time[s]);
    EXPECT_EQ(z.headers[s].ncol, 101);
  }
  EXPECT_FLOAT_EQ(z.values[1][0], 1.0222578f);
  EXPECT_TRUE(walk_arrays(kData + "mf2k-mt3d-zeroth/MT3D001S.UCN", ArrayKind::Concentration).detected);
}

TEST(BinaryRecords, FormattedHeadFileAndWrongGridAreRefused) {
  testing::internal::CaptureStdout();
  const Walk text = walk_arrays(kData + "mf2005-test1tr/test1tr.githds", ArrayKind::Head);
  // Columns and rows are swapped, 40 by 20 for a file of 20 by 40. Both give 800 cells, so a check
  // of the record size alone would not notice; the dimensions themselves must be compared.
  const Walk grid = walk_arrays(kData + "freyberg-mf2005/freyberg.githds", ArrayKind::Head, Grid{40, 20, 1});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(text.detected);
  EXPECT_FALSE(grid.detected);
  EXPECT_NE(out.find("not a binary head file"), std::string::npos);
}

TEST(BinaryRecords, CompactBudgetFile) {
  File f = open_file(kData + "mf2005-test1tr/test1tr.gitcbc");
  ASSERT_TRUE(f);
  BudgetFile file(f.get(), oxu::Reporter::console(), "test1tr.gitcbc");
  file.set_grid(Grid{10, 15, 1});
  ASSERT_TRUE(file.detect());
  EXPECT_EQ(file.layout(), (Layout{false, false}));
  std::vector<BudgetHeader> headers;
  std::map<int, int> types;
  BudgetHeader h;
  BudgetBody body;
  while (file.next(h)) {
    // next() delivers the header and read_body() what follows it, so the body is taken before the
    // next header is asked for.
    ASSERT_TRUE(file.read_body(h, body)) << h.text;
    headers.push_back(h);
    ++types[h.itype];
    if (h.itype == 5) {
      // A type 5 list stores nval numbers per cell, and the first has no name of its own. With
      // nval 3, for example, 10 cells give 30 values and 2 names.
      EXPECT_EQ(body.cells.size() * static_cast<std::size_t>(body.nval), body.values.size());
      EXPECT_EQ(static_cast<int>(body.names.size()), body.nval - 1);
    }
  }
  EXPECT_FALSE(file.failed());
  EXPECT_TRUE(file.at_end());
  ASSERT_EQ(headers.size(), 270u);
  const BudgetHeader& first = headers.front();
  EXPECT_EQ(first.kstp, 1);
  EXPECT_EQ(first.kper, 1);
  EXPECT_EQ(first.text, "         STORAGE");
  EXPECT_EQ(first.ncol, 10);
  EXPECT_EQ(first.nrow, 15);
  // The negative layer count marks the compact form and is kept in the header as stored, so code
  // that needs the number of layers must take its absolute value.
  EXPECT_EQ(first.nlay, -1);
  EXPECT_TRUE(first.compact);
  EXPECT_EQ(first.itype, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(first.totim), 1355672.375f);
  // Without markers, only the two 4-byte integers of time step and stress period stand before the
  // text, which puts it at byte 8.
  EXPECT_EQ(first.text_position.offset, 8);
  const BudgetHeader& last = headers.back();
  EXPECT_EQ(last.kstp, 50);
  EXPECT_EQ(last.kper, 2);
  EXPECT_EQ(last.text, "  STREAM LEAKAGE");
  // The number is a multiple of 256 and fits a 4-byte float exactly, so it can be compared without
  // a tolerance.
  EXPECT_EQ(last.totim, 3155759872.0);
  // The four counts add up to the 270 headers, 90 + 30 + 60 + 90, so no other record type occurs.
  EXPECT_EQ(types[1], 90);
  EXPECT_EQ(types[2], 30);
  EXPECT_EQ(types[4], 60);
  EXPECT_EQ(types[5], 90);

  // A term found again by its position reads the same.
  ASSERT_TRUE(file.seek(headers[1].position));
  // The loop above had reached the end of the file, so the seek must also bring the reader out of
  // that state.
  ASSERT_TRUE(file.next(h));
  EXPECT_EQ(h.text, "   CONSTANT HEAD");
  ASSERT_TRUE(file.read_body(h, body));
  EXPECT_EQ(body.cells.size(), body.values.size());
}

TEST(BinaryRecords, LinkFileWithRecordMarkers) {
  File f = open_file(kData + "mf96-mt3d-p07/p7.ftl");
  ASSERT_TRUE(f);
  // The probe and the reader share one stream, so the probe must not keep read_header() from
  // finding the tag at the start.
  EXPECT_TRUE(IsLinkFile(f.get()));
  LinkFile file(f.get(), oxu::Reporter::console(), "p7.ftl");
  file.set_grid(Grid{21, 15, 8});
  LinkHeader header;
  ASSERT_TRUE(file.read_header(header));
  EXPECT_TRUE(file.layout().markers);
  EXPECT_EQ(header.tag, "MT3D3.00.99");
  EXPECT_EQ(header.values.size(), 9u);
  EXPECT_EQ(header.nper, 1);
  std::map<std::string, int> labels;
  LinkRecordHeader h;
  std::vector<LinkPoint> points;
  std::vector<float> values;
  while (file.next(h)) {
    EXPECT_EQ(h.kper, 1);
    EXPECT_EQ(h.kstp, 1);
    EXPECT_EQ(h.ncol, 21);
    ++labels[h.label];
    // The label decides the form of the body: a point list, a full array of 21 * 15 * 8 values, or
    // something to pass over. Each branch has to consume its body, or next() would take body bytes
    // for a header.
    if (h.label == "CNH") {
      ASSERT_TRUE(file.read_points(points));
      EXPECT_EQ(points.size(), 240u);
      EXPECT_EQ(points[1].column, 21);
    } else if (h.label == "QXX") {
      ASSERT_TRUE(file.read_array(h, values));
      EXPECT_EQ(values.size(), 21u * 15 * 8);
    } else {
      ASSERT_TRUE(file.skip_body(h)) << h.label;
    }
  }
  EXPECT_FALSE(file.failed());
  EXPECT_TRUE(file.at_end());
  EXPECT_EQ(labels["THKSAT"], 1);
  EXPECT_EQ(labels["QXX"], 1);
  EXPECT_EQ(labels["QZZ"], 1);
  EXPECT_EQ(labels["CNH"], 1);

  File other = open_file(kData + "mf2005-test1tr/test1tr.gitcbc");
  EXPECT_FALSE(IsLinkFile(other.get()));
}

// One damaged budget record: `itype` goes into its header, `body` writes what follows, and
// `message` is a part of the error expected.
struct HostileCase {
  const char* name;
  std::function<void(oxu::fixtures::BinaryWriter&)> body;  // after a type header
  int itype;
  const char* message;
};

// Counts and indices that the file cannot hold are refused before anything is sized by them.
TEST(BinaryRecords, HostileBudgetCountsAreRefused) {
  HookCapture capture;
  // The header written for these cases has a grid of 3 * 1 * 2 = 6 cells, so cell 7 is the first
  // one outside. Each begin/end pair encloses one record, which lets the same body serve files
  // with and without markers.
  const std::vector<HostileCase> cases = {
      {"huge list", [](auto& w) { w.begin(); w.put_int(0x7fffffff); w.end(); }, 2, "list length exceeds the file"},
      {"negative list", [](auto& w) { w.begin(); w.put_int(-5); w.end(); }, 2, "list length exceeds the file"},
      {"cell outside grid", [](auto& w) { w.begin(); w.put_int(1); w.end(); w.begin(); w.put_int(7); w.put_float(1); w.end(); },
       2, "ICELL 7 outside 1..6"},
      {"huge value count", [](auto& w) { w.begin(); w.put_int(1 << 30); w.end(); }, 5, "value count exceeds the file"},
      {"layer outside grid",
       [](auto& w) {
         w.begin();
         // One layer number for each of the 3 cells of a layer: 1, 3, 1. The middle one exceeds
         // the 2 layers of the grid, while the values after it are sound.
         for (int i = 0; i < 3; ++i) w.put_int(i == 1 ? 3 : 1);
         w.end();
         w.begin();
         for (int i = 0; i < 3; ++i) w.put_float(0.5f);
         w.end();
       },
       3, "layer 3 outside 1..2"},
      {"unknown type", [](auto& w) { w.begin(); w.put_int(0); w.end(); }, 9, "unknown budget record type"},
  };
  for (const bool markers : {false, true}) {
    for (const HostileCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " markers " << markers);
      oxu::fixtures::BinaryWriter w(markers, false);
      w.budget_header(1, 1, "CONSTANT HEAD", 3, 1, 2, c.itype);
      c.body(w);
      File f = memory_file(w.str());
      BudgetFile file(f.get(), oxu::Reporter::hooks(), "b.cbc");
      // The layout is set rather than detected, so the error under test comes from reading the
      // record and not from detection.
      file.set_layout(Layout{markers, false});
      // The list of errors is shared by the cases, so it is emptied before each one for the count
      // of 1 below to hold.
      HookCapture::errors().clear();
      BudgetHeader h;
      BudgetBody body;
      const bool read = file.next(h) && file.read_body(h, body);
      EXPECT_FALSE(read);
      EXPECT_TRUE(file.failed());
      ASSERT_EQ(HookCapture::errors().size(), 1u);
      EXPECT_NE(HookCapture::errors()[0].find(c.message), std::string::npos) << HookCapture::errors()[0];
      // A body sized by the claimed count would hold far more than 16 values, so this shows that
      // the count was refused first.
      EXPECT_TRUE(body.values.empty() || body.values.size() < 16);
    }
  }
}

// A link file without markers: the tag in any case, 21 header integers, then records; a point
// count larger than the file is refused.
TEST(BinaryRecords, LinkFileWithoutMarkersAndHostileCounts) {
  HookCapture capture;
  oxu::fixtures::BinaryWriter w(false, false);
  w.put_label("mt3d4.00.00", 11);
  // The ninth integer is the number of stress periods, read back below as nper 3.
  for (int i = 1; i <= 21; ++i) w.put_int(i == 9 ? 3 : 0);
  const auto record = [&](const char* label) {
    // Stress period 2, time step 4, then the grid of 2 columns, 1 row and 1 layer, followed by the
    // label.
    w.put_int(2);
    w.put_int(4);
    w.put_int(2);
    w.put_int(1);
    w.put_int(1);
    w.put_label(label);
  };
  record("QXX");
  w.put_float(1.0f);
  w.put_float(2.0f);
  record("WEL");
  // A count of 1, then the point's three indices with the column last (1, 1, 2), then its value.
  w.put_int(1);
  w.put_int(1);
  w.put_int(1);
  w.put_int(2);
  w.put_float(-5.0f);
  record("RCH");
  // Four 4-byte numbers make the 16-byte body for 2 cells. It is only skipped, so the values do
  // not matter, but the size does: the CNH header must start right after it.
  for (int i = 0; i < 4; ++i) w.put_int(1);
  record("CNH");
  // The count claims points that do not follow, so next() still reads this header and the failure
  // comes from skip_body().
  w.put_int(0x7fffffff);
  File f = memory_file(w.str());
  EXPECT_TRUE(IsLinkFile(f.get()));
  LinkFile file(f.get(), oxu::Reporter::hooks(), "plain.ftl");
  file.set_grid(Grid{2, 1, 1});
  LinkHeader header;
  ASSERT_TRUE(file.read_header(header));
  EXPECT_FALSE(file.layout().markers);
  EXPECT_EQ(header.tag, "mt3d4.00.00");
  EXPECT_EQ(header.values.size(), 21u);
  EXPECT_EQ(header.nper, 3);
  LinkRecordHeader h;
  std::vector<float> values;
  std::vector<LinkPoint> points;
  ASSERT_TRUE(file.next(h));
  EXPECT_EQ(h.kper, 2);
  EXPECT_EQ(h.kstp, 4);
  // The file header takes 11 bytes of tag and 21 * 4 = 84 bytes of integers, 95 in all; stress
  // period and time step add 8 before the column count.
  EXPECT_EQ(h.ncol_position.offset, 95 + 8);
  ASSERT_TRUE(file.read_array(h, values));
  EXPECT_EQ(values, (std::vector<float>{1.0f, 2.0f}));
  ASSERT_TRUE(file.next(h));
  ASSERT_TRUE(file.read_points(points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].column, 2);
  EXPECT_EQ(points[0].value, -5.0f);
  ASSERT_TRUE(file.next(h));
  EXPECT_EQ(h.label, "RCH");
  ASSERT_TRUE(file.skip_body(h));
  ASSERT_TRUE(file.next(h));
  EXPECT_FALSE(file.skip_body(h));
  ASSERT_EQ(HookCapture::errors().size(), 1u);
  EXPECT_NE(HookCapture::errors()[0].find("link values cut short"), std::string::npos);

  File other = memory_file("MT3D5.00.00 and more");
  EXPECT_FALSE(IsLinkFile(other.get()));
  LinkFile refused(other.get(), oxu::Reporter::hooks(), "other.ftl");
  EXPECT_FALSE(refused.read_header(header));
}

// A small head file cut at every length: complete records read, every cut inside a record is
// refused with a message, never a crash.
TEST(BinaryRecords, EveryTruncationIsRefusedCleanly) {
  HookCapture capture;
  for (const bool markers : {false, true}) {
    for (const bool doubles : {false, true}) {
      oxu::fixtures::BinaryWriter w(markers, doubles);
      for (int step = 1; step <= 2; ++step)
        for (int layer = 1; layer <= 2; ++layer) w.head_record(step, 1, step, step * 2.0, 2, 1, layer, 10.0f * layer);
      const std::string bytes = w.str();
      File whole = memory_file(bytes);
      const Walk full = walk_stream(whole.get(), "full.hds", ArrayKind::Head, Grid{2, 1, 2}, oxu::Reporter::console());
      ASSERT_TRUE(full.detected);
      EXPECT_EQ(full.layout, (Layout{markers, doubles}));
      ASSERT_EQ(full.headers.size(), 4u);
      EXPECT_EQ(full.headers[3].totim, 4.0);
      // Record 3 is step 2, layer 2, whose values start at 10 * 2 = 20 and grow by 1 per cell, so
      // the second cell holds 21.
      EXPECT_EQ(full.values[3][1], 21.0f);

      const std::vector<std::size_t>& ends = w.boundaries();
      // The cuts run from 1 byte to one less than the whole, which was read above.
      for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "markers " << markers << " doubles " << doubles << " cut " << cut);
        File part = memory_file(bytes.substr(0, cut));
        HookCapture::errors().clear();
        const Walk cut_walk = walk_stream(part.get(), "cut.hds", ArrayKind::Head, Grid{2, 1, 2}, oxu::Reporter::hooks());
        // Counts the records that end at or before the cut, the most a walk may return.
        std::size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut) ++complete;
        // A cut exactly at a record's end leaves a shorter but sound file, which the reader cannot
        // tell from a complete one. A cut at ends[1] therefore gives 2 headers and no error.
        if (complete > 0 && ends[complete - 1] == cut) {
          EXPECT_TRUE(cut_walk.detected);
          EXPECT_FALSE(cut_walk.failed);
          EXPECT_EQ(cut_walk.headers.size(), complete);
          EXPECT_TRUE(HookCapture::errors().empty());
        } else {
          // A cut early in the first record can already defeat detection; a later one shows up as
          // a failed read. Either way one message is due, and the broken record is not counted.
          EXPECT_TRUE(!cut_walk.detected || cut_walk.failed);
          EXPECT_LE(cut_walk.headers.size(), complete);
          ASSERT_EQ(HookCapture::errors().size(), 1u);
          // rfind with position 0 matches only at the start, so the message must begin with these
          // words.
          EXPECT_EQ(HookCapture::errors()[0].rfind("Binary file [", 0), 0u);
        }
      }
    }
  }
}

}  // namespace
