// Names of output files taken from a project's contents: a name is joined to the output folder
// only as one plain file name, so that no project can make a converter write outside it.
#pragma once

#include <string>
#include <string_view>

namespace oxu {

// The name with every '/', '\', ':' and control character replaced by '_'. Empty when what
// remains is empty, "." or "..": no output file may be called that.
std::string clean_output_name(std::string_view name);

}  // namespace oxu
