// Test helper: a ConverterFactory whose protected operations the tests may call.
#pragma once

#include "converters/ConverterFactory.h"

class ConverterProbe : public ConverterFactory {
 public:
  using ConverterFactory::cell_center;
  using ConverterFactory::check_extents;
  using ConverterFactory::crop_cells;
  using ConverterFactory::parseBCF;
  using ConverterFactory::set_unit_stream;
  using ConverterFactory::get_cell_pos;
  using ConverterFactory::node_active;
  using ConverterFactory::parse_data;
  using ConverterFactory::parse_record;
  using ConverterFactory::read_word;
  using ConverterFactory::skip;
};
