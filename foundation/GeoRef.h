// GeoRef: a planar transform between a source system (model or world x, y) and a target system
// (texture or image u, v), fitted to ground control points; projects both ways, reports the
// fit's error and writes the world file and the control-point file that carry the fit beside an
// image. Flat GeoRef_ functions over a handle serve callers that cannot use the class.
#pragma once

#include <vector>

#include "foundation/SkMatrix.h"
#include "foundation/String.h"

class GeoRef {
 public:
  // n control points copied from the arrays (a null array gives zeros); both fits start as zero
  // 3 x 4 matrices, so projections give (0, 0) until the first process_type.
  GeoRef(int n, const double* sx, const double* sy, const double* tx, const double* ty);
  GeoRef(const GeoRef& other);
  GeoRef& operator=(const GeoRef& other);
  ~GeoRef();

  // Control point i maps (sx, sy) to (tx, ty). 1, or 0 when i is outside the points.
  int set_gcp_values(int i, double sx, double sy, double tx, double ty);
  int get_gcp_values(int i, double& sx, double& sy, double& tx, double& ty) const;
  int get_num_gcps() const { return nGCP; }

  // Fits both equations with the requested type (1 translation, 2 rotation and uniform scale,
  // 3 scale and offset per axis, 4 affine, 5 quadratic, 6 cubic, 7 quartic), limited to 1..7 and
  // by the number of control points. Types 1 and 2 are fitted with the source y axis reversed.
  void process_type(int requestedType);
  void project_point(double x, double y, double& u, double& v) const;
  // Target to source, through a temporary fit in the other direction.
  void reverse_project_point(double u, double v, double& x, double& y) const;
  // Distance of control point i's target from its projection (0 for an unknown point).
  double rms_error(int i) const;
  // Root mean square of the distances over all points (0 without points).
  double rms_tot_error() const;

  // The world file (six values) and the control-point file (one mapping a line). 1, or 0 after a
  // message when the file cannot be opened.
  int write_world(const char* path) const;
  int write_GCP(const char* path) const;
  void debug_print() const;

 protected:
  double error_squared(int i) const;
  // The inverse fit R (target to source) built from the corners of the source points' box.
  GeoRef corner_inverse() const;
  void load_fixed_fit(double c0, double c1, double c2, double d0, double d1, double d2);
  void fit_translation();
  void fit_least_squares();

  SkMatrix xFit{3, 4};  // coefficients of the u equation, last column
  SkMatrix yFit{3, 4};  // coefficients of the v equation, last column
  int nGCP = 0;
  int type = 1;
  std::vector<double> sourceX, sourceY, targetX, targetY;
};

// The name of the image's world file: first beside the image, then in the current folder; an
// empty text when there is none.
String getWorldFile(const char* imagePath);

// Mappings (4 values each: target x, negated target y, source x, source y) of the control-point
// file stem + "gcp"; *rows receives new[]-allocated rows. The count, or 0 (rows untouched). When
// pathOut is not null it receives the file's name (at most pathOutSize bytes with the NUL; the
// form without a size assumes 1024).
int parseGCPFile(const char* stem, char* pathOut, double*** rows);
int parseGCPFile(const char* stem, char* pathOut, int pathOutSize, double*** rows);
// The three mappings (upper-left, lower-right, lower-left pixel) of the image's world file
// stem + world extension; 3, or 0.
int parseWorldFile(const char* stem, char* pathOut, const char* imageExtension, double*** rows,
                   int width, int height);
int parseWorldFile(const char* stem, char* pathOut, int pathOutSize, const char* imageExtension,
                   double*** rows, int width, int height);

extern "C" {
GeoRef* GeoRef_new(int n);
void GeoRef_delete(GeoRef* handle);
int GeoRef_set_gcp_values(GeoRef* handle, int i, double sx, double sy, double tx, double ty);
int GeoRef_process_type(GeoRef* handle, int type);
int GeoRef_project_point(GeoRef* handle, double x, double y, double* u, double* v);
int GeoRef_reverse_project_point(GeoRef* handle, double u, double v, double* x, double* y);
double GeoRef_rms_error(GeoRef* handle, int i);
double GeoRef_rms_total_error(GeoRef* handle);
// Write the world file (stem + first and last letter of the extension + "w") or the
// control-point file (stem + "gcp") named after the image, moving an existing file of that name
// aside first, and put the name written into the caller's buffer. The forms without a size
// replace the buffer's text only when the name is no longer than it; the _n forms take the
// buffer's size and return 1 when the file was written and its name fits, else 0.
void GeoRef_write_world(GeoRef* handle, char* imagePath);
void GeoRef_write_gcp(GeoRef* handle, char* imagePath);
int GeoRef_write_world_n(GeoRef* handle, char* imagePath, int pathSize);
int GeoRef_write_gcp_n(GeoRef* handle, char* imagePath, int pathSize);
// The image's mappings from its control-point file, else from its world file; 0 (and *rows
// null) when there are none. Free them with GeoRef_free_gcp_mappings.
int GeoRef_load_gcp_mappings(double*** rows, const char* imagePath, int width, int height);
int GeoRef_get_gcp_mapping(double*** rows, int i, double& a, double& b, double& c, double& d);
int GeoRef_free_gcp_mappings(double*** rows, int n);
}
