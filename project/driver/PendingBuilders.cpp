// Builders whose conversion is not built yet: each says so through the error hook and gives up.
#include "project/Builders.h"
#include "project/HostHooks.h"

namespace {

bool not_yet(const char* kind, const FileBuilder& b) {
  report_error("%s : Write_File - %s data are not converted yet (%d input files)\n", kind, kind,
               static_cast<int>(b.files.size()));
  return false;
}

}  // namespace

bool SCAT3Dbuilder::Write_File() { return not_yet("SCAT3D", *this); }
bool SCAT2Dbuilder::Write_File() { return not_yet("SCAT2D", *this); }
bool GRID2Dbuilder::Write_File() { return not_yet("GRID2D", *this); }
bool TINbuilder::Write_File() { return not_yet("TIN", *this); }
