// Fuzz target over whole flipbook files: the file reader's block loop from the header to the
// end block, into a view with a 3-D and a 2-D camera. The first input byte chooses how the
// rest is read: bit 0 gzips it first (so that the reader's gzip path sees every body), bit 1
// reads with the full render cache; plain and gzip files alike go through the reader's
// automatic detection.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "flipbook/view/GFAFileRead.h"
#include "fuzz/flipbook_file/FileTarget.h"
#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "tools/gfa/gfa_fixture.h"

namespace {

void quiet(const char*, int, const char*) {}

const bool g_setup = [] {
  ERRset_handler(&quiet);
  uruzuzu::set_status_handler([](int, const char*) {});
  return true;
}();

}  // namespace

int& flipbookfile_target::FramesRead() {
  static int frames = 0;
  return frames;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)g_setup;
  flipbookfile_target::FramesRead() = -1;
  if (size == 0) return 0;
  const int mode = data[0];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode & 1) body = gfafix::gzip(body, 1);
  int fd = memfd_create("gfa-file-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (!body.empty() && ::write(fd, body.data(), body.size()) != ssize_t(body.size())) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  GDview* view = GDview_create();
  GDcamera_create(view, GD_CAMERA_3D);
  GDcamera_create(view, GD_CAMERA_2D);
  {
    GFAFileRead reader(view);
    reader.file.fd = fd;  // closed with the reader
    if (reader.file.Open(nullptr, 0, 1)) reader.ReadBlocks(mode & 2 ? 1 : 0);
  }
  const GDflipbook* book = view->ncameras > 0 && view->cameras[0] ? view->cameras[0]->flipbook : nullptr;
  flipbookfile_target::FramesRead() = book ? book->nframes : 0;
  GDview_delete(view);
  return 0;
}
