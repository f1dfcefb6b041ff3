// Picture output: the view's picture captured into a field and written to an image file, either
// the file the user chose ("Screen Capture") or a temporary bitmap that is printed.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/kernel/om.h"
#include "player/modules/ObjectHandle.h"

// Turns a captured picture (rows from the bottom up, four bytes a pixel: A, R, G, B) into the
// image writer's form: rows from the top down, three bytes a pixel (B, G, R), packed. Takes
// width x height pixels; false (and `out` empty) when `bytes` holds fewer.
bool ConvertCapturedPicture(const unsigned char* argb, std::size_t bytes, int width, int height,
                            std::vector<unsigned char>& out);

// Makes the view capture into the module's `view_data` and writes the picture to `path`. 1 when
// the file was written; 0 when no picture could be fetched or the file could not be written.
int WriteViewImage(const ObjectHandle& module, const char* path);

// The update method of WriteToImage.OXUSaveViewToImage: writes `filename` and says how it went in
// a message box. Returns 1.
int OXUSaveTAVOToImage(OMobj_id id, int mask, int seq);
// Prints the view's picture through the helper library's bitmap printing. Returns 1.
int OXUPrintImage(OMobj_id id, int mask, int seq);
