// The image builder's helpers: the pixel size of an image file, and a file copy that replaces
// its target but never copies a file onto itself.
#pragma once

#include <string>

// Width and height of the image file at path, read from its header. False, with both outputs
// untouched, when the file is missing or is no readable JPEG, PNG, BMP, GIF or TIFF image.
bool get_image_size(const char* path, int& width, int& height);

namespace oxu {

// Failed: the source could not be read; NotWritten: the copy could not be written.
enum class CopyOutcome { Copied, SameFile, Failed, NotWritten };

// Copies the regular file `source` to `target`, replacing the target's contents. When both
// names lead to the same file (same device and inode: the same path, a hard link or a symbolic
// link), nothing is written and SameFile is returned, so the file is never truncated. The copy
// takes the target's name only once it is complete; on failure `why` (when given) receives the
// file and the reason.
CopyOutcome copy_file_over(const std::string& source, const std::string& target, std::string* why = nullptr);

}  // namespace oxu
