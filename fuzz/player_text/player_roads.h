// The roads of the player's text fuzz target, for its seed program's checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace playerfuzz {

// The network's playback application, under which the roads' effects lie.
extern const std::string kPlayback;

// Runs the input (its first byte the road); for a journal the number of units read, else 0.
int RunInput(const std::uint8_t* data, std::size_t size);

// The real, respectively the text, of the network value at the path ("" or NaN when missing).
double Real(const std::string& path);
std::string Text(const std::string& path);
void SetReal(const std::string& path, double value);

}  // namespace playerfuzz
