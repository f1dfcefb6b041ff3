// What the last input of the whole-file flipbook target gave, for the seed program's road checks.
#pragma once

namespace flipbookfile_target {
// The frames of the 3-D camera's flipbook after the read (-1 before any).
int& FramesRead();
}  // namespace flipbookfile_target
