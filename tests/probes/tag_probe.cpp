// A small program for the path-variable tests: the tests copy it into a temporary installation
// folder, so that "$XP_PATH<0>" and the tag file resolve there. Each argument is one request:
//   fix:<name>        prints the resolved name on a line of its own
//   tag:<tag>=<dir>   adds or changes a tag
//   ext:<name>        prints the extension
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/PathVariables.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("fix:", 0) == 0) {
      char buf[1024];
      std::snprintf(buf, sizeof buf, "%s", arg.c_str() + 4);
      FixFilenameString(buf);
      std::printf("%s\n", buf);
    } else if (arg.rfind("tag:", 0) == 0) {
      const auto eq = arg.find('=');
      SetFileTag(arg.substr(4, eq - 4).c_str(), arg.substr(eq + 1).c_str());
    } else if (arg.rfind("ext:", 0) == 0) {
      char out[1024];
      SetExtension(arg.c_str() + 4, out);
      std::printf("%s\n", out);
    }
  }
  return 0;
}
