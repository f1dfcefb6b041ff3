// The nine builders of the project converter, one per kind of project data. Each kind's own
// conversion replaces its Write_File here as it is built; until then a builder reports that
// its kind is not converted yet.
#pragma once

#include "project/FileBuilder.h"

#define OXU_DECLARE_BUILDER(Name)      \
  class Name : public FileBuilder {    \
   public:                             \
    bool Write_File() override;        \
  };

OXU_DECLARE_BUILDER(MODFLOWbuilder)
OXU_DECLARE_BUILDER(MT3Dbuilder)
OXU_DECLARE_BUILDER(FEMWbuilder)
OXU_DECLARE_BUILDER(IMAGEbuilder)
OXU_DECLARE_BUILDER(SCAT3Dbuilder)
OXU_DECLARE_BUILDER(SCAT2Dbuilder)
OXU_DECLARE_BUILDER(GRID2Dbuilder)
OXU_DECLARE_BUILDER(TINbuilder)
OXU_DECLARE_BUILDER(BOREbuilder)

#undef OXU_DECLARE_BUILDER
