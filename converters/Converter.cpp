#include "converters/Converter.h"

#include <cstdio>

#include "converters/HostHooks.h"
#include "converters/Reporter.h"
#include "foundation/SkFile.h"

void Converter::create_converter(ConverterFactory& factory, SkFile& project, int nporosities, double* porosities,
                                 bool compress, int* flags, bool crop, double xmin, double xmax, double ymin,
                                 double ymax) {
  std::printf("creating converter\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
  // Every problem a reader meets reaches the error hook as well as standard output; the writer
  // counts them to tell a whole conversion from one that went on past them.
  EchoErrors echo;
  CountErrors told;
  if (!project.FileExists()) {
    oxu::Reporter::console().error("Project file [%s] does not exist.\n", project.DiskPath());
    return;
  }
  factory.project_file = project;
  factory.xmin = xmin;
  factory.xmax = xmax;
  factory.ymin = ymin;
  factory.ymax = ymax;
  factory.compress = compress;
  factory.crop = crop;
  if (flags != nullptr) {
    bool* const outputs[] = {&factory.out_elevation_nodes, &factory.out_geo_layers, &factory.out_head_nodes,
                             &factory.out_ccf_cells,       &factory.out_elev_top,   &factory.out_elev_bottom,
                             &factory.out_material,        &factory.out_porosity,   &factory.out_head_cells,
                             &factory.out_flow_data,       &factory.out_mt3d};
    for (int i = 0; i < 11; ++i) *outputs[i] = flags[i] != 0;
  }
  if (porosities != nullptr && nporosities >= 1) {
    factory.layer_porosity.set_size(nporosities, 0.0);
    if (factory.layer_porosity.size == nporosities)
      for (int i = 0; i < nporosities; ++i) factory.layer_porosity.data[i] = porosities[i];
  }
  // No exception leaves the library: a conversion that runs out of memory stops with a message,
  // and the files it was writing are dropped.
  try {
    factory.parsePROJECT();
    factory.tell_input_damage();
    if (factory.nothing_to_convert) {
      std::printf("\nProject not written to OXU file formats: no time step to write.\n");
      return;
    }
    factory.write_to_OXU();
  } catch (...) {
    std::fputs("\n", stdout);
    oxu::Reporter::console().error("Project not written to OXU file formats: out of memory.\n");
  }
}
