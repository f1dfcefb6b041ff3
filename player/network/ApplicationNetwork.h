// The player's application network: its template libraries and the Application macro with every
// object, value, control, link, expression and method of the player, as network text.
#pragma once

#include <string>

// The whole network text, restored under the kit's instance root at start-up.
const std::string& application_network_text();
