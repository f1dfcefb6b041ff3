// gfagen: writes GFA fixture files.
//   gfagen flipbook OUT [--gzip] [--trailer TEXT] [--frames N] [--geometries N] [--side N]
//   gfagen records OUT MEGABYTES [--gzip]
//   gfagen corpus DIR          (the seed corpus of the record fuzz target)
//   gfagen files DIR           (the seed corpus of the whole-file fuzz target)
//   gfagen model OUT [--frames N] [--gzip]   (the bundled example model)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/gfa/gfa_fixture.h"
#include "tools/gfa/gfa_corpus.h"
#include "tools/gfa/gfa_flipbook.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: gfagen flipbook OUT [--gzip] [--trailer TEXT] [--frames N] [--geometries N] [--side N]\n"
               "       gfagen records OUT MEGABYTES [--gzip]\n"
               "       gfagen corpus DIR\n"
               "       gfagen files DIR\n"
               "       gfagen model OUT [--frames N] [--gzip]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string mode = argv[1], out = argv[2];
  bool gz = false;
  std::string trailer;
  gfafix::FlipbookShape shape;
  size_t megabytes = 0;
  int first_option = 3;
  if (mode == "model") shape.frames = 24;
  if (mode == "records") {
    if (argc < 4) return usage();
    megabytes = std::strtoul(argv[3], nullptr, 10);
    first_option = 4;
  }
  for (int i = first_option; i < argc; ++i) {
    std::string a = argv[i];
    auto number = [&](int& field) {
      if (i + 1 >= argc) return false;
      field = std::atoi(argv[++i]);
      return true;
    };
    if (a == "--gzip") {
      gz = true;
    } else if (a == "--trailer" && i + 1 < argc) {
      trailer = argv[++i];
    } else if (!((a == "--frames" && number(shape.frames)) || (a == "--geometries" && number(shape.geometries)) ||
                 (a == "--side" && number(shape.mesh_side)))) {
      return usage();
    }
  }
  if (mode == "corpus") return gfafix::write_corpus(out) ? 0 : 1;
  if (mode == "files") return gfafix::write_file_corpus(out) ? 0 : 1;
  std::string bytes;
  if (mode == "flipbook")
    bytes = gfafix::flipbook(shape);
  else if (mode == "model")
    bytes = gfafix::example_model(shape.frames);
  else if (mode == "records")
    bytes = gfafix::record_stream(megabytes << 20);
  else
    return usage();
  if (gz || !trailer.empty()) bytes = gfafix::gzip_with_trailer(bytes, trailer);
  if (!gfafix::write_file(out, bytes)) {
    std::perror(out.c_str());
    return 1;
  }
  return 0;
}
