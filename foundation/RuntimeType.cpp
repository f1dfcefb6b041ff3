/*
 * Keeps the program's edition as a code and a title in two process-wide variables. SetRuntimeType
 * fills both from one table row and the other functions only read them, so it has to run first.
 */
#include "foundation/RuntimeType.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

int g_code = 0;
char g_title[256] = "";

struct Edition {
  const char* edition_switch;
  int code;
  const char* title;
};

// Searched in this order; the first switch found anywhere in the text decides.
constexpr Edition kEditions[] = {
    {"-quillon", 7, "IKV Quillon"},
    {"-ikv", 1, "IKV"},
    {"-oxupro", 2, "OXU-Pro"},
    {"-tbk", 3, "TBK"},
    {"-oxu4av", 5, "OXU for ArcView"},
    {"-rhls", 6, "RHLS"},
    {"-tavo", 8, "TAVO Player"},
};
constexpr Edition kDefault = {"", 4, "OXU"};

}  // namespace

extern "C" void SetRuntimeType(const char* text) {
  // A null text counts as empty, matches no switch and ends as code 4, "OXU".
  std::string lower = text ? text : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Edition* chosen = &kDefault;
  // Table order wins over text order: "-tavo -TBK" gives code 3, since "-tbk" stands earlier in
  // the table.
  for (const Edition& e : kEditions) {
    if (lower.find(e.edition_switch) != std::string::npos) {
      chosen = &e;
      break;
    }
  }
  g_code = chosen->code;
  std::strncpy(g_title, chosen->title, sizeof g_title - 1);
  g_title[sizeof g_title - 1] = '\0';
}

extern "C" int GetCurrentVersion() { return g_code; }
// The pointer leads to the shared buffer, so a later SetRuntimeType changes the text behind it.
extern "C" char* GetTypeString() { return g_title; }
extern "C" int RunsDODIZA() { return g_code == 1 || g_code == 2 || g_code == 3 || g_code == 7; }
extern "C" int RunsTBK() { return g_code == 3; }
extern "C" int RunsIKV() { return g_code == 1 || g_code == 7; }
extern "C" int RunsQuillon() { return g_code == 7; }
extern "C" int RunsOXU4AV() { return g_code == 5; }
