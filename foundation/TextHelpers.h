// Text and file helpers: taking a text apart line by line, dropping comment lines, reading a
// whole file into one String and writing one back, resolving a file name, splitting a C string
// into a table of fixed-width words, testing that a file exists, keeping numbered backups of a
// file, and changing the case of a C string.
#pragma once

#include "foundation/String.h"

// The first line of text (with its line feed when keepNewline), removed from text.
String StripLineFromString(String& text, bool keepNewline);
// Drops comment lines ("#" first) and trims every kept line; empty lines stay as single line
// feeds when keepEmptyLines.
void RemoveCommentLinesFromString(String& text, bool keepEmptyLines);
// The whole file (plain or gzip-compressed) with CR LF read as LF; the empty text when it cannot
// be opened.
String ReadStringFromFile(const char* path);
// Writes the text; in text mode every bare LF is written as CR LF.
void WriteStringToFile(const char* text, const char* path, bool textMode);
// The name with its path variables resolved and blanks trimmed.
String MakeFilename(const char* name);

extern "C" {
// Splits text into words (a table of maxWords slots of wordLength characters) at ", \t\n\r";
// the number of words.
int StrToWords(const char* text, char* words, int maxWords, int wordLength);
int StrToWordsDelim(const char* delimiters, const char* text, char* words, int maxWords,
                    int wordLength);
// 1 when a file or folder matches the path (wildcards allowed), 0 otherwise.
int FileExists(const char* path);
// Moves the file to "<path>.backup" after shifting older backups to ".backup1" ...
// ".backup10"; non-zero when the file was moved. Nothing moves when the file does not exist.
int BackupFile(const char* path);
void l2u(char* text);
void u2l(char* text);
}
