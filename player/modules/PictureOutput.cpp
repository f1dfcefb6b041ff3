#include "player/modules/PictureOutput.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kit/gd/fld.h"
#include "kit/kernel/err.h"
#include "platform/MessageBox.h"
#include "platform/image/ImageWrite.h"
#include "player/modules/Console.h"
#include "player/modules/SettingsFile.h"
#include "player/shell/Oxu4AVBinding.h"

namespace {

// The field a reference leads to, through references to references.
OMobj_id resolve_field(OMobj_id id) {
  for (int i = 0; i < 16 && !OMis_null_obj(id); ++i) {
    OMobj_id target = id;
    if (OMget_obj_val(id, &target) != 1 || OMequal_objs(target, id)) break;
    id = target;
  }
  return id;
}

void write_pushed(const ObjectHandle& h, const char* sub, int value) {
  OMpush_ctx(h.object, 0, 0, 0);
  h.set_int(sub, value);
  OMpop_ctx(h.object);
}

// The view's capture is switched off again and the captured picture released, so that later
// redraws of the view do not capture.
void end_capture(const ObjectHandle& h) {
  h.set_int("output", 0);
  h.set_int("clear", 1);
}

// A private folder for the temporary print bitmap, removed again with it.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    std::string pattern = base + "/tavo-print-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
  }
  ~PrivateFolder() {
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

bool ConvertCapturedPicture(const unsigned char* argb, std::size_t bytes, int width, int height,
                            std::vector<unsigned char>& out) {
  out.clear();
  if (width <= 0 || height <= 0) return true;  // an empty picture
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (argb == nullptr || w * h > bytes / 4) return false;
  out.resize(w * h * 3);
  for (std::size_t row = 0; row < h; ++row) {
    const unsigned char* in = argb + (h - 1 - row) * w * 4;
    unsigned char* to = out.data() + row * w * 3;
    for (std::size_t x = 0; x < w; ++x, in += 4, to += 3) {
      to[0] = in[3];
      to[1] = in[2];
      to[2] = in[1];
    }
  }
  return true;
}

namespace {

// 1 written; 0 with the reason in `why`.
int write_view_image(const ObjectHandle& h, const char* path, bool private_file, std::string& why) {
  const ObjectHandle data = h.child("view_data", true, false);
  const int width = h.get_int("width");
  const int height = h.get_int("height");
  write_pushed(h, "output", 1);
  write_pushed(h, "refresh", 1);

  const OMobj_id field = resolve_field(data.object);
  int nodes = 0;
  if (FLDget_nnodes(field, &nodes) != 1 || nodes == 0) {
    why = "the view gave no picture";
    end_capture(h);
    return 0;
  }
  int type = 0, size = 0;
  char* bytes = nullptr;
  std::vector<unsigned char> picture;
  const bool fetched = FLDget_node_data(field, 0, &type, &bytes, &size, 0) == 1;
  const bool converted = fetched && type == OM_TYPE_BYTE && size >= 0 &&
                         ConvertCapturedPicture(reinterpret_cast<unsigned char*>(bytes), static_cast<std::size_t>(size),
                                                width, height, picture);
  if (fetched) ARRfree_f(bytes);
  if (!converted) {
    ERRerror(OMret_obj_name(OMret_obj_parent(h.object)), 1, 2, "Unable to fetch node data");
    why = "the view gave no picture";
    end_capture(h);
    return 0;
  }
  std::string reason;
  const bool written = platform::write_image_bgr24(path, width, height, picture.data(), private_file, &reason);
  if (!written) {
    ConsolePrintf("[%s] %s: %s\n", h.name.c_str(), path, reason.c_str());
    why = reason;
  }
  end_capture(h);
  return written ? 1 : 0;
}

}  // namespace

int WriteViewImage(const ObjectHandle& h, const char* path) {
  std::string why;
  return write_view_image(h, path, false, why);
}

int OXUSaveTAVOToImage(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet
  const String path = h.get_filename("filename");
  std::string why;
  if (write_view_image(h, path.c_str(), false, why) == 0) {
    const std::string text = std::string("Error writing to file \"") + path.c_str() + "\":\n" + why + ".";
    platform::message_box(text.c_str(), "Error!");
  } else {
    // Success is said on the console only (when it is on), not on standard error. The save
    // dialog starts in the picture's folder next time, in this run or a later one.
    std::error_code error;
    String text;
    text.Format("File Written [%s]", path.c_str());
    ConsolePrintf("Done.: %s\n", text.c_str());
    KeepPictureFolder(std::filesystem::absolute(path.c_str(), error).parent_path().string());
    // The box does not wait for its OK: files handed over meanwhile open at once.
    platform::notice_box(text.c_str(), "Done.");
  }
  return 1;
}

int OXUPrintImage(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet
  // The bitmap is written into a folder of the user's own, never to a fixed shared name.
  PrivateFolder folder;
  const std::string path = folder.path().empty() ? std::string() : folder.path() + "/___tmpbmp___.bmp";
  std::string why;
  if (path.empty() || write_view_image(h, path.c_str(), true, why) == 0) {
    platform::message_box("Error writing to temporary file.", "Error!");
  } else if (pPrintBitmapFile == nullptr || pPrintBitmapFile(path.c_str(), 1) == 0) {
    platform::message_box("Error initializing printing system.", "Error!");
  }
  if (!path.empty()) ::unlink(path.c_str());
  return 1;
}
