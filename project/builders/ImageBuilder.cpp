// IMAGEbuilder: copies a project's georeferenced image into the image folder, with its world
// file, or reads an image description file and writes the ground-control-point file of each
// image it names.
#include "project/builders/ImageBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/InputDamage.h"
#include "foundation/GeoRef.h"
#include "foundation/RegularFile.h"
#include "converters/ModelPath.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"
#include "platform/image/ImageFile.h"
#include "project/Builders.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/OutputName.h"
#include "converters/formats/TextOut.h"
#include "project/builders/BuilderSupport.h"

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
// not be copied (reported); `notWritten` is set when the copy itself failed (a full disk, say).
std::string copy_into(const std::string& source, const std::string& name, const std::string& folder,
                      const char* what, bool* notWritten = nullptr) {
  const std::string clean = oxu::clean_output_name(name);
  if (clean.empty()) {
    report_error("Image : Write_File - No usable output name for [%s]\n", source.c_str());
    return {};
  }
  const std::string target = GMStoOXU::output_path(folder, clean);
  std::string why;
  const oxu::CopyOutcome outcome = oxu::copy_file_over(source, target, &why);
  if (notWritten != nullptr) *notWritten = outcome == oxu::CopyOutcome::NotWritten;
  if (outcome == oxu::CopyOutcome::Failed || outcome == oxu::CopyOutcome::NotWritten) {
    report_error("Image : Write_File - Unable to copy [%s] to [%s]: %s\n", source.c_str(), target.c_str(), why.c_str());
    return {};
  }
  report_status(what, clean.c_str());
  return target;
}

// The image's world file: only one in the image's own folder belongs to it ("" for none).
std::string world_file_of(const SkFile& image) {
  const String world = getWorldFile(image.DiskPath());
  if (world.size() == 0) return {};
  const std::string found = world.c_str();
  return folder_of(found) == folder_of(image.DiskPath()) ? found : std::string();
}

// The name without its extension; the extension with its dot ("" for none).
std::string without_extension(const std::string& name) { return name.substr(0, name.rfind('.')); }
std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The picture's size read from its copy. A copy whose size cannot be read is no picture: it is
// told, whichever line named it, and false returned.
bool read_picture_size(const std::string& copy, const SkFile& image, int& height) {
  int width = 0;
  if (get_image_size(copy.c_str(), width, height)) return true;
  report_error("Image : Write_File - Unable to read the size of image [%s]\n", image.GetFileName().c_str());
  return false;
}

// The picture's copy in the image folder, made at its first naming in the run; `fresh` makes a
// new copy all the same. The copy and the files named after it (its control-point file, and its
// world file when it has one) take the picture's name, or that name with "_2", "_3", ... before
// the extension when a file of those names was taken by another picture in the run, so that a
// copy and its files keep one title. Null when the copy could not be written (reported); a
// picture that could not be read has no copy (reported) and no size.
IMAGEbuilder::Picture* copy_picture(IMAGEbuilder& builder, const SkFile& image, const std::string& world,
                                    const std::string& folder, bool fresh) {
  const std::string source = image.DiskPath();
  const auto known = builder.pictures.find(source);
  if (known != builder.pictures.end() && !fresh) return &known->second;
  const std::string name = image.GetFileName().c_str();
  std::vector<std::string> named = {name, without_extension(name) + ".gcp"};
  if (!world.empty()) named.push_back(without_extension(name) + extension_of(SkFile(world.c_str()).GetFileName().c_str()));
  const std::string suffix = builder.claims.pick([&](const std::string& s) {
    std::vector<oxu::builders::OutputFile> files;
    for (const std::string& n : named)
      files.push_back(oxu::builders::output_file(folder, oxu::clean_output_name(without_extension(n) + s + extension_of(n))));
    return files;
  });
  bool notWritten = false;
  const std::string copy =
      copy_into(source, without_extension(name) + suffix + extension_of(name), folder, "Copied IMAGE file : %s\n", &notWritten);
  if (notWritten) return nullptr;
  IMAGEbuilder::Picture picture;
  if (!copy.empty()) {
    picture.copy = copy.substr(copy.find_last_of('/') + 1);
    picture.sized = read_picture_size(copy, image, picture.height);
  }
  return &(builder.pictures[source] = std::move(picture));
}

// The image's world file, copied beside the copy of the image under the copy's title. False when
// it could not be copied (reported).
bool copy_world_file(const std::string& world, const IMAGEbuilder::Picture& picture, const std::string& folder) {
  if (world.empty()) return true;
  const std::string name = without_extension(picture.copy) + extension_of(SkFile(world.c_str()).GetFileName().c_str());
  return !copy_into(world, name, folder, "Copied IMAGE world file : %s\n").empty();
}

// Reads an image description file: each "JPEG" or "TIFF" line copies its image and starts that
// image's control-point file, each "PT1", "PT2", "PT3" line adds one control point to it.
class DescriptionReader {
 public:
  DescriptionReader(IMAGEbuilder& builder, const SkFile& description, std::string folder)
      : builder_(builder), description_(description), folder_(std::move(folder)) {}

  bool run() { return read(); }

 private:
  enum class Rows { NoFile, Open, Skipped };

  bool read() {
    SkFileReader reader;
    if (!reader.Open(description_.DiskPath())) {
      report_error("Image : Write_File - Error opening image description file [%s]: %s!\n", description_.DiskPath(),
                   oxu::builders::read_failure(description_).c_str());
      return false;
    }
    oxu::InputDamage damage(description_.DiskPath());
    bool images = false;  // a "JPEG" or "TIFF" line was met
    while (!reader.isEOF()) {
      if (oxu::read_model_line(reader) <= 0) continue;
      const std::string key = reader.GetWord(0).c_str();
      if (key == "JPEG" || key == "TIFF") {
        images = true;
        if (!start_image(reader.GetWord(1))) return false;
      } else if (key == "PT1" || key == "PT2" || key == "PT3") {
        double v[4] = {};
        for (int i = 0; i < 4; ++i) {
          if (!oxu::read_number(reader, i + 1, v[i], damage)) {
            // A control-point file is written whole or not at all.
            const bool open = rows_ == Rows::Open;
            if (open) gcp_.discard();
            rows_ = Rows::NoFile;
            report_error("Image : Write_File - Error reading %s at line %d of %s%s\n", key.c_str(),
                         reader.CurrentLineNumber(), damage.named().c_str(),
                         open ? (": [" + name_ + "] not written").c_str() : "");
            return false;
          }
        }
        if (rows_ == Rows::NoFile) {
          // A point before any image is said and the reading goes on.
          damage.add("point before image", key + " at line " + std::to_string(reader.CurrentLineNumber()) + " of " +
                                               damage.named() + " comes before any JPEG or TIFF line: not converted");
          continue;
        }
        if (!add_point(key, v)) return false;
      }
    }
    if (!images) {
      // A file of no image line is no description: what its lines hold is not told besides.
      damage.forget();
      discard_file();
      report_error("Image : Write_File - %s is not an image description: it has no JPEG or TIFF line%s\n",
                   damage.named().c_str(), picture_note().c_str());
      return false;
    }
    report_status("Writing IMAGE Output files : \n");
    report_status("   %s", title_.c_str());
    return finish_file() && !missed_;
  }

  void discard_file() {
    if (rows_ == Rows::Open) gcp_.discard();
    rows_ = Rows::NoFile;
  }

  // When the file is a picture, why it was not taken as one.
  std::string picture_note() const {
    int width = 0, height = 0;
    if (!get_image_size(description_.DiskPath(), width, height)) return {};
    return " (it is a picture: an IMAGE line converts a picture named .jpg or .tif, any other name is an image "
           "description)";
  }

  // False when the image's control-point file cannot be created (reported).
  bool start_image(const String& word) {
    if (!finish_file()) return false;  // an earlier image's control points are complete
    // A Windows path that does not exist here falls back to its name beside the description.
    const SkFile image = oxu::ResolveModelPath(description_.GetDirectoryName(), word.c_str());
    // A picture whose control points an earlier call wrote takes a copy of its own: that file is
    // not this call's to write again.
    const auto known = builder_.pictures.find(image.DiskPath());
    const bool fresh = known != builder_.pictures.end() && known->second.rowsWrite >= 0 &&
                       known->second.rowsWrite != builder_.writes;
    picture_ = copy_picture(builder_, image, {}, folder_, fresh);
    if (picture_ == nullptr) return false;
    if (picture_->copy.empty()) {
      // An image that cannot be read fails the conversion, as on a plain IMAGE line; the other
      // images of the file are still converted.
      missed_ = true;
      rows_ = Rows::Skipped;
      return true;
    }
    if (!picture_->sized) {
      rows_ = Rows::Skipped;
      return true;
    }
    height_ = picture_->height;
    name_ = oxu::clean_output_name(without_extension(picture_->copy) + ".gcp");
    path_ = GMStoOXU::output_path(folder_, name_);
    // A picture named again in the file: its control-point file is written again, whole, its
    // earlier rows first.
    if (picture_->rowsWrite == builder_.writes)
      oxu::formats::OutputRun::rewrite(path_);
    else
      picture_->points.clear();
    picture_->rowsWrite = builder_.writes;
    if (!gcp_.open(path_, false)) {
      report_error("Image : Write_File - Error Opening file [%s]: %s\n", name_.c_str(), gcp_.reason().c_str());
      return false;
    }
    for (std::size_t i = 0; i + 4 <= picture_->points.size(); i += 4) write_row(&picture_->points[i]);
    title_ = name_.substr(0, name_.size() - 4);
    rows_ = Rows::Open;
    return true;
  }

  // Image x and y become the pixel centre, y counted down from the top row (negative).
  void write_row(const double* v) {
    gcp_.lf(v[0] - 0.5).text("\t").lf(0.5 - (height_ - v[1])).text("\t").lf(v[2]).text("\t").lf(v[3]).end();
  }

  // False when the point could not be written (reported; the file is removed).
  bool add_point(const std::string& key, const double* v) {
    if (rows_ == Rows::Skipped) return true;  // the image's failure was reported once
    picture_->points.insert(picture_->points.end(), v, v + 4);
    write_row(v);
    if (!gcp_.failed()) return true;
    gcp_.discard();
    const std::string why = gcp_.error();
    if (key == "PT2")
      report_error("Error writing [%s] to file [%s]\n", name_.c_str(), why.c_str());
    else
      report_error("Image : Write_File - Error writing [%s] to file [%s]\n", name_.c_str(), why.c_str());
    rows_ = Rows::NoFile;
    return false;
  }

  // False when the control-point file could not be written whole (reported; it is removed).
  bool finish_file() {
    const bool open = rows_ == Rows::Open;
    rows_ = Rows::NoFile;
    if (open && !gcp_.close()) {
      report_error("Image : Write_File - Error writing [%s] to file [%s]\n", name_.c_str(), gcp_.error().c_str());
      return false;
    }
    return true;
  }

  IMAGEbuilder& builder_;
  const SkFile& description_;
  const std::string folder_;
  IMAGEbuilder::Picture* picture_ = nullptr;  // the picture of the open control-point file
  oxu::formats::TextOut gcp_;
  Rows rows_ = Rows::NoFile;
  int height_ = 0;
  bool missed_ = false;  // an image named could not be copied (reported)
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

CopyOutcome copy_file_over(const std::string& source, const std::string& target, std::string* why) {
  auto failed = [&](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return CopyOutcome::Failed;
  };
  const InputOpen input = OpenInput(source.c_str());
  if (!input.opened()) return failed(source + ": " + input.cause());
  const int in = input.fd;
  struct stat from {};
  if (::fstat(in, &from) != 0) {
    const std::string reason = source + ": " + std::strerror(errno);
    ::close(in);
    return failed(reason);
  }
  // The identity test comes first: a file is never copied onto itself.
  struct stat to {};
  if (::stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
    ::close(in);
    return CopyOutcome::SameFile;
  }
  // The copy takes the target's name only once it is complete.
  formats::StagedFile out;
  if (!out.open(target, false)) {
    ::close(in);
    failed(out.error());
    return CopyOutcome::NotWritten;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string reason = source + ": " + std::strerror(errno);
      ::close(in);
      return failed(reason);
    }
    if (!out.write(buffer, static_cast<std::size_t>(n))) break;
  }
  ::close(in);
  if (!out.commit()) {
    failed(out.error());
    return CopyOutcome::NotWritten;
  }
  return CopyOutcome::Copied;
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

  // An image named again in one conversion (by two image groups, say) is the same image: it is
  // converted once.
  if (!converted.insert(image.DiskPath()).second) {
    report_status("   %s converted already\n", image.GetFileName().c_str());
    return true;
  }
  ++writes;
  const std::string folder = c.output_folder("IMAGES");
  const std::string extension = image.GetFileExtension().c_str();
  if (extension == "jpg" || extension == "tif") {
    // The picture is checked as a description's pictures are: one whose size cannot be read is
    // told, and its copy and world file stay.
    const std::string world = world_file_of(image);
    const Picture* picture = copy_picture(*this, image, world, folder, false);
    return picture != nullptr && !picture->copy.empty() && copy_world_file(world, *picture, folder);
  }
  return DescriptionReader(*this, image, folder).run();
}
