// Camera control of the player's Az-El panel: `Handle_AzEl` turns the panel's azimuth,
// elevation, roll, scale, top-view, re-centre and seek requests into settings of the scene
// editors' transform and camera editors and writes the resulting values back to the panel; two
// small generic modules serve the panel (`UIwdgtPalFltMUX`, `OXUcopy_if_different`).
#pragma once

#include "player/modules/ObjectHandle.h"

// The ranges of the panel's values, as its fields and slider allow them (degrees, and a factor
// for the scale). The azimuth spans five turns, -720 up to 1080, so that the ring's labels
// (the angles of the turn the azimuth is in) read whole; the roll one turn either way.
constexpr double kAzimuthMin = -720.0, kAzimuthMax = 1080.0;
constexpr double kElevationMin = -90.0, kElevationMax = 90.0;
constexpr double kScaleMin = 0.01, kScaleMax = 25.0;
constexpr double kRollMin = -360.0, kRollMax = 360.0;
// The camera's eye distance (`from_z`, in the view's normalised units), as the Eye Distance field
// of the camera editor allows it, and the farthest a fly-through's path point may lie from the
// origin on each axis (the range of the transform editor's fields).
constexpr double kEyeDistanceMin = 0.01, kEyeDistanceMax = 10000.0;
constexpr double kPathPointMax = 1.0e9;

// Holds the panel's values to their ranges: azimuth and roll by whole turns (the same pose),
// elevation and scale at the nearest limit; a value that is not finite takes the panel's first
// value (180, 90, 1, 0). True when any of them changed.
bool HoldPanelValues(double& azimuth, double& elevation, double& scale, double& roll);

// Registered methods.
int Handle_AzEl(OMobj_id id, int mask, int seq);
int UIwdgtPalFltMUX(OMobj_id id, int mask, int seq);
int OXUcopy_if_different(OMobj_id id, int mask, int seq);

// The steps of Handle_AzEl; `player` is the player's main group (the base of every path).
// Selects the top object with the view's redraws held; gives the previous selection.
int SelectTopObject(const ObjectHandle& player);
// Selects `index` again and lets the view redraw.
void RestoreSelectedObject(const ObjectHandle& player, int index);
// Resets, normalises and centres the top object's transform through the track editor; gives the
// centre it found and, when asked, the translation that brings that centre to the origin.
void ResetTrackXform(const ObjectHandle& player, double* center, double* translation);
// Places the top object: centre `center`, translation `translation` (null: -center), the track
// editor's scale times `scale`, then the turns for azimuth, elevation and roll.
void SetTrackXform(const ObjectHandle& player, const ObjectHandle& module, const double center[3],
                   const double* translation, double azimuth, double elevation, double scale, double roll);
// Writes the values back to the panel with the module's guard `suppress_draw` raised.
void SetAzElValues(const ObjectHandle& player, const double center[3], const double* translation,
                   double azimuth, double elevation, double scale, double roll);
// With the top object selected: its pose, however it was set (a drag, a view script's
// quaternion), goes into the panel's values (azimuth, elevation, roll, scale and the centre that
// keeps the object where it is), and the object is placed by them (the same placement), so that
// the panel shows the pose and its next change continues from it.
void TakeTopObjectPose(const ObjectHandle& player, const ObjectHandle& module);
// After a drag or a zoom of the view's track interactor (the track editor's `track_end`): when
// the track editor moved the top object, its pose goes into the panel's values
// (TakeTopObjectPose).
void TakeTrackedPose(const ObjectHandle& player, const ObjectHandle& module);
// After a model is read: the model is centred and fitted in the turn its top object has (the
// model file's own pose) and the panel shows that turn, its first (azimuth 0 up to 360) whatever
// the previous model was turned to.
void ShowModelPose(const ObjectHandle& player);
