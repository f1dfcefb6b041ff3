// Binding of the run-time helper library: loaded from the program's own lib/ folder at start-up,
// all 20 entry points resolved at once.
#pragma once

#include <functional>
#include <string>

namespace oxu4av {
using ShowMessageFn = int (*)(int, int, int, int, int, int, const char*);
using HideMessageFn = int (*)();
using FlashMessageFn = int (*)(int, int, int, int, int, const char*);
using PrintBitmapFileFn = int (*)(const char*, int);
using DatePartsToNumberFn = int (*)(double*, int, int, int);
using NumberToTimeStrFormatFn = int (*)(char*, double, const char*, char*);
}  // namespace oxu4av

extern oxu4av::ShowMessageFn pShowMessage;
extern oxu4av::HideMessageFn pHideMessage;
extern oxu4av::FlashMessageFn pFlashMessage;
extern oxu4av::PrintBitmapFileFn pPrintBitmapFile;
extern oxu4av::DatePartsToNumberFn pDatePartsToNumber;
extern oxu4av::NumberToTimeStrFormatFn pNumberToTimeStrFormat;

// The folder of the running program file; "" when it cannot be read.
std::string ProgramFolder();
// Binds the library at `path`; returns 0 (library missing, or no path), -1 (an entry point
// missing; the library is released again) or 1.
int BindOxu4AV(const std::string& path);
// The start-up binding from <folder>/../lib/liboxu4av.so, where folder is the program's own
// (LoadOxu4AV) or the one given: returns 1, or shows the error box and ends the process with exit
// code -1; `before_failing` (when given) runs before the box is shown. With no folder (the
// program's cannot be read) nothing is looked for elsewhere: the library counts as missing.
int LoadOxu4AV(const std::function<void()>& before_failing = {});
int LoadOxu4AVFrom(const std::string& programFolder, const std::function<void()>& before_failing = {});
