// Seeds of the path target: an image with a control-point file and one with a world file, a tags
// file with names to resolve, command lines of the player and blocks that later starts leave; and
// its four roads with the values their sound seeds must give.
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "fuzz/path_inputs/PathInputsTarget.h"
#include "platform/NamedObjects.h"
#include "player/shell/SingleInstance.h"

using fuzzbundle::Pack;

namespace {

const std::string kGcp = Pack(0x40, {{"site.tif", "II*"}, {"site.gcp", "# target x, -y, source x, y\n"
                                                                     "10 -20 0 0\n110 -20 100 0\r10 -120 0 100\n"}});
const std::string kWorld = Pack(0x44, {{"photo.jpg", ""}, {"photo.jgw", "0.5\n0\n0\n-0.5\n1000.25\n2000\n"}});
const std::string kTags = Pack(1, {{"file_tags.txt", "$DATA> /srv/data\n$OUT>,$DATA>/out\nlonely\n$LOOP> $LOOP>x\n"},
                                   {"names", "$OUT>/a.txt\nC:\\dir\\B.TXT\n$XP_PATH<0>/x\n$LOOP>/y\n$none>/z.Gz\n"}});
// Command lines are argument vectors, each word ended by a NUL byte.
const std::string kCommandLine = std::string("\2/opt/oxu/bin/oxu_ikv\0-showconsole\0/data/my site.kd", 51);
const std::string kRelative = std::string("\2/opt/oxu/bin/oxu_ikv\0-dev\0../shared/./site-development.kd", 58);

// The shared block of a queue that holds `lines`, as later starts leave it.
std::string QueueImage(const std::vector<std::string>& lines) {
  const std::string id = new_uuid_string();
  SingleInstanceData queue(id);
  for (const std::string& line : lines) queue.Write(line);
  platform::SharedBlock block(SingleInstanceData::ObjectName(id, "Data-Mapping-File"), SingleInstanceData::kBlockSize);
  std::string bytes = "\3";
  if (block.valid()) bytes.append(block.data(), block.size());
  queue.unlink();
  return bytes;
}

const std::string& Block() {
  static const std::string image = QueueImage({"\"/opt/oxu/bin/oxu_ikv\" /data/site.kd", "\"oxu_ikv\""});
  return image;
}

std::string Expect(const std::string& want) {
  const std::string& got = pathinputs_target::Outcome();
  return got.compare(0, want.size(), want) == 0 ? std::string() : "gave [" + got + "], not [" + want + "...]";
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  return {kGcp,
          kWorld,
          Pack(0x80, {{"site.png", ""}, {"site.gcp", "1 2 3 4\n5 6 7 8\n"}, {"site.pgw", "1\n0\n0\n-1\n0\n0\n"}}),
          kTags,
          kCommandLine,
          std::string("\2oxu_ikv\0site.kd\0q\"x.kd", 23),
          kRelative,
          std::string("\2/opt/oxu/bin/oxu_ikv\0-dev\0-showconsoleverbose", 46),
          Block(),
          "\3oxu_ikv\t\"my journal.akd\""};
}

std::vector<fuzzbundle::Road> Roads() {
  return {
      {"control-point file", kGcp, [] { return Expect("3 10,0 110,100 10,0"); }},
      {"world file", kWorld, [] { return Expect("3 0,1000.25 4,1002.25 0,1000.25"); }},
      {"file tags", kTags, [] { return Expect("/srv/data/out/a.txt\nC:/dir/B.TXT\n"); }},
      {"command line", kCommandLine,
       [] { return Expect("\n\"/opt/oxu/bin/oxu_ikv\" -silent -vcp\n/data/my site.kd\n/data/my site.kd"); }},
      {"relative file at a first start and handed over", kRelative,
       [] {
         return Expect(
             "\n\"/opt/oxu/bin/oxu_ikv\" -silent -novcp\n/home/user/shared/./site-development.kd\n"
             "/home/user/shared/./site-development.kd");
       }},
      {"forwarded block", Block(), [] { return Expect("/data/site.kd\n\n"); }},
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

bool FuzzRoadsAlive() { return fuzzbundle::RoadsAlive(Roads(), &LLVMFuzzerTestOneInput); }
