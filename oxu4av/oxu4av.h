// The run-time helper library: message and flash windows, bitmap printing, date numbers and
// texts. Every entry point is a C function; integers are 32-bit, texts NUL-terminated.
#pragma once

extern "C" {
void* GetApplication();
int CaptureDCToFile(void* dc, const char* path);
int PrintBitmapFile(const char* path, int showDialog);
int TimeStrToNumber(const char* text, double* number);
int NumberToTimeStr(char* out, double number);
int NumberToTimeStrFormat(char* out, double number, const char* format, char* second);
int DatePartsToNumber(double* number, int month, int day, int year);
int NumbersToString(char* out, const double* numbers, int count);
int StringToNumber(const char* text, double* number);
int TimeToSeason(double number);
double CurrentDate();
int ReadFromINI(const char* file, const char* section, const char* key, char* out, int size);
int WriteToINI(const char* file, const char* section, const char* key, const char* value);
int ShowSplash(const char* path);
int HideSplash();
int SetCaption(const char* text);
int GetMenuedWindowHeight();
int FlashMessage(int x, int y, int width, int height, int milliseconds, const char* text);
int ShowMessage(int x, int y, int width, int height, int progress, int percent, const char* text);
int HideMessage();
}
