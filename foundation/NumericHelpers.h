// Numeric helpers shared by the library and the player: pi (computed once per process), degree
// and radian conversion, rounding to decimal places, the blend that drives timed view
// animations, and the reading of azimuth, elevation and scale out of a view transform.
#pragma once

class Sk4X4Matrix;

extern "C" {
// Pi by Machin's formula, computed on first use and kept for the life of the process.
double PI();
double rad_to_deg(double radians);
double deg_to_rad(double degrees);
// Rounds half away from zero to `places` decimal places (negative places round to tens,
// hundreds, ...).
double RoundDouble(double value, int places);
}

// The blend of a and b at t (0 gives a, 1 gives b). cosine eases in and out; logScale treats a
// and b as decimal exponents and blends between the powers.
double blend_vals(double a, double b, double t, bool logScale, bool cosine);

// Reads azimuth, elevation (degrees), scale and the rotation about y (degrees) out of the view
// transform m, normalising m in place; a and b give the view's scale factor k = -a / b. Prints
// two debug lines. Always true. (Defined in AzElSettings.cpp, beside the matrices.)
bool GetAzElSettings(double a, double b, Sk4X4Matrix& m, double& azimuth, double& elevation,
                     double& scale, double& yRotation);
