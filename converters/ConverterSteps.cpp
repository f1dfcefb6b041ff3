// The reading and writing steps of ConverterFactory whose readers and writers are not built
// yet: each does nothing until its own file takes it over.
#include "converters/ConverterFactory.h"

void ConverterFactory::write_MT3D(SkFile&, SkFile&, bool, int, Results&, SkArray<double>&) {}
void ConverterFactory::parseMT3D_CCF_data() {}
void ConverterFactory::parseMT3D_CCF_datapos() {}
void ConverterFactory::parseMTS() {}
int ConverterFactory::parseConcentration(SkArray<double>&, float&) { return 0; }
