// IMAGEbuilder: copies a project's georeferenced image into the image folder, with its world
// file, or reads an image description file and writes the ground-control-point file of each
// image it names.
#include "project/builders/ImageBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "converters/Hdf5.h"
#include "foundation/GeoRef.h"
#include "converters/ModelPath.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"
#include "platform/image/ImageFile.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/OutputName.h"
#include "converters/formats/TextOut.h"

namespace {

const char* const kNoImages = "Project contains no  IMAGE data, conversion complete.\n";
// The most entries of an image group's "Name" table that are read (only the first is used).
constexpr std::uint64_t kMaxNames = 1u << 16;

// The folder part of a path on disk ("" for a bare name).
std::string folder_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Copies a file into the image folder under its own name (cleaned, lower case) and reports it as
// `what` ("Copied IMAGE file : %s\n" and the like). The copy's path, or "" when the file could
// not be copied (reported).
std::string copy_into(const std::string& source, const std::string& name, const std::string& folder,
                      const char* what) {
  const std::string clean = oxu::clean_output_name(name);
  if (clean.empty()) {
    report_error("Image : Write_File - No usable output name for [%s]\n", source.c_str());
    return {};
  }
  const std::string target = GMStoOXU::output_path(folder, clean);
  if (oxu::copy_file_over(source, target) == oxu::CopyOutcome::Failed) {
    report_error("Image : Write_File - Unable to copy [%s] to [%s]\n", source.c_str(), target.c_str());
    return {};
  }
  report_status(what, clean.c_str());
  return target;
}

// The image's world file, copied beside the copy of the image. Only a world file in the image's
// own folder belongs to it.
void copy_world_file(const SkFile& image, const std::string& folder) {
  const String world = getWorldFile(image.DiskPath());
  if (world.size() == 0) return;
  const std::string found = world.c_str();
  if (folder_of(found) != folder_of(image.DiskPath())) return;
  const SkFile worldFile(found.c_str());
  copy_into(found, worldFile.GetFileName().c_str(), folder, "Copied IMAGE world file : %s\n");
}

// Reads an image description file: each "JPEG" or "TIFF" line copies its image and starts that
// image's control-point file, each "PT1", "PT2", "PT3" line adds one control point to it.
class DescriptionReader {
 public:
  DescriptionReader(const SkFile& description, std::string folder)
      : description_(description), folder_(std::move(folder)) {}

  bool run() {
    SkFileReader reader;
    if (!reader.Open(description_.DiskPath())) {
      report_error("Image : Write_File - Error opening project file [%s]!\n", description_.GetFilePath().c_str());
      return false;
    }
    while (!reader.isEOF()) {
      if (oxu::read_model_line(reader) <= 0) continue;
      const std::string key = reader.GetWord(0).c_str();
      if (key == "JPEG" || key == "TIFF") {
        if (!start_image(reader.GetWord(1))) return false;
      } else if (key == "PT1" || key == "PT2" || key == "PT3") {
        double v[4] = {};
        for (int i = 0; i < 4; ++i) {
          if (!reader.WordToDouble(i + 1, v[i])) {
            report_error("Image : Write_File - Error reading %s\n", key.c_str());
            finish_file();
            return false;
          }
        }
        add_point(key, v);
      }
    }
    report_status("Writing IMAGE Output files : \n");
    report_status("   %s", title_.c_str());
    finish_file();
    return true;
  }

 private:
  enum class Rows { NoFile, Open, Skipped };

  // False when the image's control-point file cannot be created (reported).
  bool start_image(const String& word) {
    finish_file();  // an earlier image's control points are complete
    // A Windows path that does not exist here falls back to its name beside the description.
    const SkFile image = oxu::ResolveModelPath(description_.GetDirectoryName(), word.c_str());
    const std::string copy = copy_into(image.DiskPath(), image.GetFileName().c_str(), folder_, "Copied IMAGE file : %s\n");
    if (copy.empty()) {
      rows_ = Rows::Skipped;
      return true;
    }
    int width = 0;
    if (!get_image_size(copy.c_str(), width, height_)) {
      report_error("Image : Write_File - Unable to read the size of image [%s]\n", image.GetFileName().c_str());
      rows_ = Rows::Skipped;
      return true;
    }
    name_ = oxu::clean_output_name(std::string(image.GetFileTitle().c_str()) + ".gcp");
    path_ = GMStoOXU::output_path(folder_, name_);
    if (!gcp_.open(path_, false)) {
      report_error("Image : Write_File - Error Opening file [%s]\n", name_.c_str());
      return false;
    }
    title_ = name_.substr(0, name_.size() - 4);
    rows_ = Rows::Open;
    return true;
  }

  // Image x and y become the pixel centre, y counted down from the top row (negative).
  void add_point(const std::string& key, const double* v) {
    if (rows_ == Rows::Skipped) return;  // the image's failure was reported once
    if (rows_ == Rows::Open) {
      gcp_.lf(v[0] - 0.5).text("\t").lf(0.5 - (height_ - v[1])).text("\t").lf(v[2]).text("\t").lf(v[3]).end();
      if (!gcp_.failed()) return;
    }
    if (key == "PT2")
      report_error("Error writing [%s] to file [%s]\n", name_.c_str(), path_.c_str());
    else
      report_error("Image : Write_File - Error writing [%s] to file [%s]\n", name_.c_str(), path_.c_str());
    gcp_.close();
    rows_ = Rows::NoFile;
  }

  void finish_file() {
    if (rows_ == Rows::Open) {
      gcp_.close();
      if (gcp_.failed())
        report_error("Image : Write_File - Error writing [%s] to file [%s]\n", name_.c_str(), path_.c_str());
    }
    rows_ = Rows::NoFile;
  }

  const SkFile& description_;
  const std::string folder_;
  oxu::formats::TextOut gcp_;
  Rows rows_ = Rows::NoFile;
  int height_ = 0;
  std::string name_, path_, title_;
};

}  // namespace

bool get_image_size(const char* path, int& width, int& height) {
  platform::ImageHandle* image = platform::image_create();
  bool ok = false;
  if (image != nullptr && platform::image_read(path, 0, image) == platform::kImageOk) {
    int w = 0, h = 0;
    ok = platform::image_get_info(image, &w, &h, nullptr, nullptr) == platform::kImageOk;
    if (ok) {
      width = w;
      height = h;
    }
  }
  platform::image_free(image);
  return ok;
}

namespace oxu {

CopyOutcome copy_file_over(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (in < 0) return CopyOutcome::Failed;
  struct stat from {};
  if (::fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) {
    ::close(in);
    return CopyOutcome::Failed;
  }
  // Opened without truncation: the identity test comes first.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (out < 0) {
    ::close(in);
    return CopyOutcome::Failed;
  }
  struct stat to {};
  CopyOutcome outcome = CopyOutcome::Copied;
  if (::fstat(out, &to) != 0 || !S_ISREG(to.st_mode)) {
    outcome = CopyOutcome::Failed;
  } else if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
    outcome = CopyOutcome::SameFile;
  } else if (::ftruncate(out, 0) != 0) {
    outcome = CopyOutcome::Failed;
  } else {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        outcome = CopyOutcome::Failed;
        break;
      }
      ssize_t done = 0;
      while (done < n) {
        const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += w;
      }
      if (done < n) {
        outcome = CopyOutcome::Failed;
        break;
      }
    }
  }
  ::close(in);
  if (::close(out) != 0 && outcome == CopyOutcome::Copied) outcome = CopyOutcome::Failed;
  return outcome;
}

}  // namespace oxu

bool IMAGEbuilder::Write_File() {
  report_status("%s\n\n", std::string(60, '_').c_str());
  report_status("Converting Image data to GCP and Image Files\n");
  GMStoOXU& c = *converter;

  SkFile image;
  if (c.hdf5_project) {
    if (c.hdf5_group < 0) {
      report_status("Invalid Model Data.\n");
      return false;
    }
    // The image's name: the first entry of the group's "Name" table, beside the project file.
    std::vector<std::string> names;
    std::string why;
    const oxu::h5::StringLimits limits{-1, kMaxNames, 4096};
    if (!oxu::h5::ReadStrings(c.hdf5_group, "Name", names, limits, why)) {
      report_error("Image : Write_File - Unable to read the image name: %s\n", why.c_str());
      return false;
    }
    if (names.empty()) {
      report_status("%s", kNoImages);
      return true;
    }
    image = oxu::ResolveModelPath(c.project_file.GetDirectoryName(), names.front().c_str());
  } else {
    if (files.empty()) {
      report_status("%s", kNoImages);
      return true;
    }
    image.SetFile(files.front().c_str());
  }

  const std::string folder = c.output_folder("IMAGES");
  const std::string extension = image.GetFileExtension().c_str();
  if (extension == "jpg" || extension == "tif") {
    if (copy_into(image.DiskPath(), image.GetFileName().c_str(), folder, "Copied IMAGE file : %s\n").empty())
      return false;
    copy_world_file(image, folder);
    return true;
  }
  return DescriptionReader(image, folder).run();
}
