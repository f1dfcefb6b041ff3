// Runs the fuzz entry over every file of the seed folder (a test of the regular build), then
// checks that the entry's road is alive: the settings seed's command text must change the
// network's values, a value set through a link must reach its source, and a network text must
// add its object.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kit/kernel/om.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Run(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

OMobj_id Player(const char* path) {
  return OMfind_str_subobj(OMinst_obj, (std::string("Application.Playback_TAVO.") + path).c_str(), 0);
}

// What the input left in the network (it stays until the next input is run).
bool Alive(const std::string& folder) {
  bool alive = true;
  auto expect = [&alive](bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "dead road: %s\n", what);
    alive = alive && ok;
  };
  Run(Read(folder + "/settings.txt"));
  double red = 0.0;
  int delay = 0;
  expect(OMget_rarray_val(Player("Iscene.View.View.back_col"), 0, &red) == 1 && red == 0.5,
         "command text: the background colour of the settings seed");
  Run("control_panelUI.delay.value = 0.25;\n");
  expect(OMget_int_val(Player("geom_player.georepParam.delay"), &delay) == 1 && delay == 250,
         ("command text: a delay set through its reverse link: " + std::to_string(delay)).c_str());
  Run("group Added { int n = 3; };\n");
  int n = 0;
  expect(OMget_int_val(Player("Added.n"), &n) == 1 && n == 3, "network text: a group added");
  return alive;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    Run(Read(entry.path()));
    ++count;
  }
  std::printf("%d seeds run\n", count);
  return count > 0 && Alive(argv[1]) ? 0 : 1;
}
