// A small host of the project converter's C interface, for tests: installs hooks that print
// every message, converts one project, prints its outcome ("OUTCOME: SUCCEEDED|", "OUTCOME:
// FAILED|" or "OUTCOME: WITH_ERRORS|") and exits with 0 when it succeeded, 1 when it failed and 3
// when it went on past errors. With -peak it then prints the peak of its resident memory ("PEAK
// KB: <n>|"), its own alone (the high-water mark of this program's memory, not of the process
// that started it).
//
//   gmstooxu_host [-plain] [-subfolders] [-crop xmin ymin xmax ymax] [-types 111111111] [-peak]
//                 <project> <destination>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"

namespace {

void on_error(const char* text) { std::printf("ERROR: %s|\n", text); }
void on_status(const char* text) { std::printf("STATUS: %s|\n", text); }
void on_start(int start, int total) { std::printf("PROGRESS START: %d %d\n", start, total); }
void on_progress(int current) { std::printf("PROGRESS: %d\n", current); }
double on_prompt(const char* text) {
  std::printf("PROMPT: %s|\n", text);
  return 0.3;
}

// VmHWM of this program, in kB; -1 when it cannot be read.
long peak_kb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int usage() {
  std::fprintf(stderr,
               "usage: gmstooxu_host [-plain] [-subfolders] [-crop xmin ymin xmax ymax] [-types 111111111] [-peak] "
               "<project> <destination>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool plain = false, subfolders = false, crop = false, peak = false;
  double box[4] = {0, 0, 0, 0};
  int types[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const char* paths[2] = {nullptr, nullptr};
  int npaths = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-plain") == 0) {
      plain = true;
    } else if (std::strcmp(argv[i], "-peak") == 0) {
      peak = true;
    } else if (std::strcmp(argv[i], "-subfolders") == 0) {
      subfolders = true;
    } else if (std::strcmp(argv[i], "-crop") == 0 && i + 4 < argc) {
      crop = true;
      for (double& b : box) b = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "-types") == 0 && i + 1 < argc && std::strlen(argv[i + 1]) == 9) {
      ++i;
      for (int k = 0; k < 9; ++k) types[k] = argv[i][k] != '0';
    } else if (npaths < 2) {
      paths[npaths++] = argv[i];
    } else {
      return usage();
    }
  }
  if (npaths != 2) return usage();

  GMS_SetErrorFunc(on_error);
  GMS_SetStatusFunc(on_status);
  GMS_SetStartProgressFunc(on_start);
  GMS_SetProgressFunc(on_progress);
  GMS_SetPromptFunc(on_prompt);

  GMStoOXU* h = GMStoOXU_new();
  if (h == nullptr) return 1;
  GMStoOXU_Set_Project(h, paths[0]);
  GMStoOXU_Set_Destination(h, paths[1]);
  GMStoOXU_Compress(h, plain ? 0 : 1);
  GMStoOXU_Use_Subfolders(h, subfolders ? 1 : 0);
  GMStoOXU_Extents(h, crop ? 1 : 0, box[0], box[1], box[2], box[3]);
  GMStoOXU_Object_Types(h, types[0], types[1], types[2], types[3], types[4], types[5], types[6], types[7],
                        types[8]);
  GMStoOXU_parse_project(h);
  const int outcome = GMStoOXU_Last_Status(h);
  GMStoOXU_delete(h);
  const char* said = outcome == GMSTOOXU_SUCCEEDED ? "SUCCEEDED" : outcome == GMSTOOXU_WITH_ERRORS ? "WITH_ERRORS" : "FAILED";
  std::printf("OUTCOME: %s|\n", said);
  if (peak) std::printf("PEAK KB: %ld|\n", peak_kb());
  std::fflush(stdout);
  return outcome == GMSTOOXU_SUCCEEDED ? 0 : outcome == GMSTOOXU_WITH_ERRORS ? 3 : 1;
}
