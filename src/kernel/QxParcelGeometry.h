// Geometry of parcels on a conveyor: the inverse of a calibration matrix,
// the four limit points of a parcel's footprint, the angle of the belt's run
// found from them, and the rectangle a parcel covers in the colour image.
// Matrices are 4 x 4 doubles row by row.
#pragma once
#include <cstdint>

#include "QxLv/QxLvPoints.h"
#include "QxLv/QxLvTypes.h"

namespace QxMatrixUtils {

// The inverse of the transform m (a rigid rotation and translation, or any
// invertible 4 x 4 matrix, such as a rigid one turned by the belt angle).
// A singular matrix (or null) gives the identity; false then.
bool GetInverseRT(const double* m, double* out);

// Four limit points of the footprint (x, y) of count points, taken from the
// ellipse with the footprint's mean and second moments (a filled ellipse of
// the same spread): out[0] its point of smallest x, out[1] of largest x,
// out[2] of smallest y, out[3] of largest y. Non-finite points are skipped.
// False (out untouched) for a null argument, fewer than three usable points
// or a footprint without extent in x or y.
bool CalcEllipseLimitPoint(const SQxLv3DPoint* points, uint64_t count, SQxLv2DPointD out[4]);

// The angle in degrees in [minimum, maximum) by step that best aligns the
// four limit points with the axes (u = y sin a + x, v = y cos a; the score
// |v at smallest u - v at largest u| + |u at smallest v - u at largest v|);
// the first angle of the lowest score from the minimum upward, 0 when the
// range is empty. A step <= 0 or not finite searches nothing (0).
double SearchBeltAngle(const SQxLv2DPointD p[4], double minimum, double maximum, double step);

// The calibration matrix turned by angle degrees: m' = m x R, R the identity
// with R[0][1] = sin a and R[1][1] = cos a. m and out may be the same.
void TurnByBeltAngle(const double* m, double angle, double* out);

// The colour camera as the logistics tool sees it: the sensor's Q matrix q
// (f = q[11], centre -q[3], -q[7]), pixel offsets tu, tv in units of f, and an
// optional colour map (one SQxLv2DPointShortU per pixel of a mapWidth x
// mapHeight image, column by column: entry u * mapHeight + v) that corrects
// a pixel into the delivered colour image.
struct SQxColourView {
    const double* q = nullptr;
    float tu = 0, tv = 0;
    const uint8_t* map = nullptr;
    uint32_t mapHeight = 0, mapWidth = 0;
};

// The rectangle {left, right, top, bottom} (pixels, right and bottom
// exclusive) of the colour image that the count points cover once the
// parcel has moved by shift along x: each point (x - shift, y, z) goes
// through inverse (the inverse calibration matrix) into the sensor's
// coordinates (X, Y, Z) and to the pixel u = f (X / Z + tu) - q[3], v = f
// (Y / Z + tv) - q[7], then through the map when useMap and a map is given
// (pixels outside the map, or mapped to nothing, are left out). All zero when
// no point lands in front of the camera.
SQxLvROIRect GetRectFromPoints(const SQxLv3DPoint* points, uint64_t count, double shift, const double* inverse,
                               const SQxColourView& view, bool useMap);

}  // namespace QxMatrixUtils

namespace QxMatrixUtils {
// The window cut from a width x height image for the rectangle r {left,
// right, top, bottom}: left aligned down to 4 and top to 2 (remainders toward
// zero), width a multiple of 4 and height of 2 (one step more when already
// aligned), cut to the image, then moved inside it keeping its size. False
// for an empty rectangle or image.
bool FitClipWindow(const SQxLvROIRect& r, uint32_t width, uint32_t height, SQxLvROIRect& window);
}  // namespace QxMatrixUtils
