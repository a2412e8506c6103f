/* Point records of laser lines, images and point clouds.
 *
 * The 3D records are the output layouts of EQxResultDataType; a layout's
 * decoder writes only the members named in the comments, the others keep
 * whatever the caller's (or the library's) array held.
 *
 * Coordinate frame and units: 3D points are in the sensor's calibrated frame
 * (for a multi-device group: the master sensor's frame). y runs along the
 * laser line, z is the measured distance/height the sensor reports, and x is
 * the sensor's own x (0 for single-eye sensors) plus the line's X offset
 * (SQxLaserLineData.dXOffset: begin offset plus the travel from speed and
 * time, encoder pulses or the fixed step). The length unit is the unit of the
 * sensor's calibration; the sensor does not state it (wire values are 1/256
 * of that unit in compressed frames). A flip of 1 at the start mirrors y.
 * 2D records are image pixels (column x, row y) of the left and right image.
 *
 * Invalid points: the sensor's records with z not above 1e-7 (or negative z)
 * are dropped, so a line carries only valid points and its count says how
 * many. With point filling on (QxLv_EnableFillLaserPoint) every image row has
 * a slot, and rows without a point are all-zero records (x = y = z = 0, zero
 * colour and image positions): test z == 0 to find them. */
#ifndef QXLVPOINTS_H
#define QXLVPOINTS_H
#include "QxLvPlatform.h"
#include <stdint.h>

/* Image positions (pixels). */
typedef struct SQxLv2DPoint {
    int32_t x;
    int32_t y;
} SQxLv2DPoint;

typedef struct SQxLv2DPointF {
    float x;
    float y;
} SQxLv2DPointF;

typedef struct SQxLv2DPointD {
    double x;
    double y;
} SQxLv2DPointD;

typedef struct SQxLv2DPointShortU {
    uint16_t x;
    uint16_t y;
} SQxLv2DPointShortU;

/* One point seen in the left and in the right image (layouts 1 to 6). */
typedef struct SQxLv2DLRPoint {
    SQxLv2DPoint left;
    SQxLv2DPoint right;
} SQxLv2DLRPoint;

/* Image positions with the point index (layout 0). */
typedef struct SQxLv2DPosition {
    int32_t nIndex;
    SQxLv2DPoint left;
    SQxLv2DPoint right;
} SQxLv2DPosition;

/* The same with sub-pixel positions (layout 7, internal). */
typedef struct SQxLv2DPositionF {
    int32_t nIndex;
    SQxLv2DPointF left;
    SQxLv2DPointF right;
} SQxLv2DPositionF;

typedef struct SQxLv3DPoint {
    double x;
    double y;
    double z;
} SQxLv3DPoint;

/* Layout 1. */
typedef struct SQxLv3DPointF {
    float x;
    float y;
    float z;
} SQxLv3DPointF;

/* Layout 2; nReserved is not written. */
typedef struct SQxLvPointXYZ {
    float x;
    float y;
    float z;
    uint32_t nReserved;
} SQxLvPointXYZ;

/* Layout 3: colour word, byte 0 red, byte 1 green, byte 2 blue. */
typedef struct SQxLvPointXYZRGBA {
    float x;
    float y;
    float z;
    uint32_t rgba;
} SQxLvPointXYZRGBA;

/* Layout 4: gray word, filled by the colour-word rules. */
typedef struct SQxLvPointXYZGray {
    float x;
    float y;
    float z;
    uint32_t gray;
} SQxLvPointXYZGray;

/* Layout 5: colour word and intensity; the reserved members are not written. */
typedef struct SQxLvPointXYZI {
    float x;
    float y;
    float z;
    uint32_t rgba;
    float intensity;
    float fReserved[3];
} SQxLvPointXYZI;

/* Layout 6: double coordinates and colour word; nReserved is not written. */
typedef struct SQxLvPointRGBA_D {
    double x;
    double y;
    double z;
    uint32_t rgba;
    uint32_t nReserved;
} SQxLvPointRGBA_D;

/* Layouts 0 and 7: point index (its output slot) and double coordinates. */
typedef struct SQxLv3DPosition {
    int32_t nIndex;
    double x;
    double y;
    double z;
} SQxLv3DPosition;

QXLV_STATIC_ASSERT(sizeof(SQxLv2DPoint) == 8, "SQxLv2DPoint is 8 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DPointF) == 8, "SQxLv2DPointF is 8 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DPointD) == 16, "SQxLv2DPointD is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DPointShortU) == 4, "SQxLv2DPointShortU is 4 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DLRPoint) == 16, "SQxLv2DLRPoint is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DPosition) == 20, "SQxLv2DPosition is 20 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DPositionF) == 20, "SQxLv2DPositionF is 20 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DPoint) == 24, "SQxLv3DPoint is 24 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DPointF) == 12, "SQxLv3DPointF is 12 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvPointXYZ) == 16, "SQxLvPointXYZ is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvPointXYZRGBA) == 16, "SQxLvPointXYZRGBA is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvPointXYZGray) == 16, "SQxLvPointXYZGray is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvPointXYZI) == 32, "SQxLvPointXYZI is 32 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvPointRGBA_D) == 32, "SQxLvPointRGBA_D is 32 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DPosition) == 32, "SQxLv3DPosition is 32 bytes");
#undef QXLV_POINTS_ASSERT

#endif
