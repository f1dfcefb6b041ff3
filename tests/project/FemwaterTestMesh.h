// Test fixture of the FEMWATER tests: a 3-D mesh of two stacked triangles (a prism) and a square
// pyramid beside it, 11 nodes whose ids are not in order, with a node after its END line.
#pragma once

inline constexpr const char* kFemwaterMesh =
    "MESH3D\n"
    "GN 6 0 0 0\nGN 1 1 0 0\nGN 2 0 1 0\nGN 3 0 0 1\nGN 4 1 0 1\nGN 5 0 1 1\n"
    "GN 7 5 5 0\nGN 8 6 5 0\nGN 9 6 6 0\nGN 10 5 6 0\nGN 11 5.5 5.5 1\n"
    "GE6 1 6 1 2 3 4 5 4\n"
    "E5P 2 7 8 9 10 11 7\n"
    "END\nGN 12 9 9 9\n";
