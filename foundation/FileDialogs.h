// The file dialogs of the library for programs that load it. Chosen names come back as C
// strings allocated with new[] (a pointer array of new[] strings for the open dialog); the
// caller releases them with delete[]. The window argument is not used: the dialogs have no
// owner. `filter` is a Windows-style filter text ("Description|*.ext;*.ext2|...||"),
// `fileName` the initial file name and `defaultExt` the extension added to a typed name
// without one.
#pragma once

class QWidget;

extern "C" {

// The open dialog. Without multiSelect one existing file is chosen (count 1). With it several
// may be, and with `sequences` each chosen numbered file is followed in `names` by the files
// that follow it on disk (frame0007.tif, frame0008.tif, ...). 1 after OK with count and names
// set; 0 after cancel (count and names untouched).
int OXUOpenFileDialog(QWidget* window, int multiSelect, int sequences, int& count, char**& names,
                      const char* filter, const char* fileName, const char* defaultExt);

// The save dialog (asks before overwriting a file). 1 after OK with *name set to the chosen
// path; 0 after cancel.
int OXUSaveFileDialog(QWidget* window, char** name, const char* filter, const char* fileName,
                      const char* defaultExt);
}
