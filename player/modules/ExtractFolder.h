// The private folder of this process into which the model loader extracts a model's view
// scripts and soundtrack: made with mkdtemp (mode 0700) under $TMPDIR, emptied at each load and
// removed with its files when the process ends. The folder records its owner's process id and
// start time in a file "owner".
#pragma once

#include "foundation/String.h"

// The folder's path with a final "/"; made (again) when it does not exist. Empty when it cannot
// be made.
String ExtractFolder();
// Deletes the extracted scripts ("*.kdv") and soundtracks ("soundtrack.*") of the folder.
void DeleteExtractedFiles();
// Removes this user's folders of ended players under $TMPDIR ("tavo-XXXXXX", a real folder owned
// by the user, whose recorded owner process is gone or was started at another time); a folder
// without a whole owner record may be one being made right now and is kept. Answers how many went.
int RemoveStaleExtractFolders();
// A file name made from a text of a model file: separators, '$' (which would start a path
// variable) and control characters become '_', so that the name stays inside the folder.
String ExtractedFileName(const String& text);
