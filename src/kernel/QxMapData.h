// The stereo calibration map of a sensor as the device uses it: for every
// cell of the rectified (calibration) image, the pixel of the left or right
// sensor image that it shows.
//
// A map is built by a map store made for the sensor's resolution
// (width x height pixels) and its integer map scale (sx, sy; 0 counts as
// 1): each of its two maps holds W x H entries, W = width / sx and
// H = height / sy, an entry being {int32 x, int32 y} in sensor pixels, row by
// row (entry j * W + i for column i and row j). The first map belongs to the
// left eye (eye index 1), the second to the right eye (eye index 0). The
// calibration image covers W * sx x H * sy pixels; its pixel (x, y) lies in
// cell (x / sx, y / sy).
//
// Everything in a map came from the sensor: a map block of any other size
// than W x H x 8 bytes, one whose bytes are all the same (erased storage,
// 0xFF or 0x00) or one without a single entry inside the sensor is refused
// and no map is made. Entries outside the sensor are ignored by the
// conversions.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxUnknown.h"

// What the detect-ROI logic needs of a map.
class IQxMapConversion {
public:
    // The sensor window that shows a calibration rectangle: the smallest
    // rectangle holding the sensor pixels of the cells along its border
    // (each widened by one cell of the scale). 0, or keErrorCode_InvalidParam
    // for an eye other than 0 or 1, a rectangle that is empty or outside the
    // calibration image, or one without a valid entry.
    virtual int ConvertROI(uint32_t eye, const SQxLvROIRect& calib, SQxLvROIRect& sensor) = 0;
    // The calibration resolution; false when there is none.
    virtual bool GetResolution(SQxVideoResolution& res) = 0;

protected:
    ~IQxMapConversion() = default;
};

class IQxMapData : public IQxUnknown, public IQxMapConversion {};

class IQxMapDataStore : public IQxUnknown {
public:
    // Makes a map from the two blocks (each keeps one reference of the map).
    // kind is kept for the sensor families that have more than one map
    // layout; this store has one. pool: not used (the blocks are kept as they
    // are). False, with *out null, when either block is refused.
    virtual bool CreateMapData(IQxMemBlock* first, IQxMemBlock* second, uint32_t kind, IQxRandomMemBlockPool* pool,
                               IQxMapData** out) = 0;
};

// A store for a sensor of width x height pixels and map scale sx, sy; false
// for a size of 0.
bool QxCreateMapStore(uint32_t width, uint32_t height, uint32_t scaleX, uint32_t scaleY, IQxMapDataStore** out);
