// Mapping of laser lines onto an image: the colour camera's image (RGB tool)
// or the left or right image sensor's (LR tool).
//
// Each point of the lines is projected into the image at its place in the
// sensor's frame (its x less the line's X offset):
//   colour camera: (X, Y, Z) = RT (x, y, z, 1) with the 3 x 4 RT row by row;
//     only Z > 0 projects; u = trunc(fx X / Z + cx), v = trunc(fy Y / Z + cy);
//     with a colour map (one entry per camera pixel, column by column: entry
//     u x height + v) the pixel becomes the map's entry (an entry outside
//     the map's size: no pixel);
//   left / right sensor: QxMatrixUtils::Calc2DFrom3D with the Q matrix and
//     the fixed disparity, its left or right pixel.
// A pixel counts only inside the image (0 <= u < width, 0 <= v < height).
//
// The colour of a pixel: RGB24, BGR24 and RGBA32 their red, green and blue;
// Mono16 its high byte, every other type its first byte, as a grey.
//
// Mapped points: every point with finite coordinates, in the lines' layout,
// in line order. A point that hits the image takes the pixel's colour: the
// colour word of layouts 3, 5 and 6 becomes red | green << 8 | blue << 16,
// the grey word of layout 4 (R x 77 + G x 150 + B x 29) >> 8; layouts 0 to 2
// have no colour and are copied as they are. With clip only the points that
// hit the image are handed out, without it all of them (those outside keep
// their colour).
//
// Mapped image: without clip the whole image; with clip the rectangle from
// the smallest to the largest pixel hit (both included), none when no point
// hits. Rows are not padded (pitch = width x bytes per pixel).
//
// Not thread-safe: one caller at a time.
#pragma once
#include <cstdint>

#include "QxLv/QxLvDetection.h"
#include "QxLv/QxLvPoints.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"

class IQxImageAndPointCloudMapTool : public IQxUnknown {
public:
    // The image the points are mapped onto (the tool keeps a reference) and
    // the layout (0 to 6) of the lines' 3D points. keErrorCode_InvalidParam
    // for a null image, keErrorCode_BadDataType for another layout.
    virtual int SetImage(IQxSurface* image, int dataType) = 0;
    // LR tool: 0 the left sensor, 1 the right one (keErrorCode_InvalidParam
    // otherwise). The RGB tool answers keErrorCode_NotSupported.
    virtual int SetSensor(uint8_t sensor) = 0;
    // RGB tool: the colour camera's fx, cx, fy, cy (pixels) and RT (12
    // floats, row by row, millimetres); map (may be null) holds mapWidth x
    // mapHeight entries and is copied. The LR tool answers
    // keErrorCode_NotSupported.
    virtual int SetCamera(const float intrinsics[4], const float rt[12], uint32_t mapWidth, uint32_t mapHeight,
                          const SQxLv2DPointShortU* map) = 0;
    // LR tool: the Q matrix (16 doubles, row by row) and the fixed
    // disparity (pixels). The RGB tool answers keErrorCode_NotSupported.
    virtual int SetStereo(const double q[16], int32_t fixedDisparity) = 0;
    // The lines (not copied: they must stay valid until Map returns).
    virtual int SetLaserLines(uint32_t count, const SQxLaserLineData* lines) = 0;
    // Projects and colours. keErrorCode_NullParam without image or lines;
    // keErrorCode_NoMemory when the points exceed one memory block.
    virtual int Map() = 0;
    // The result of the last Map: *image a new surface (null when clip
    // leaves nothing) with its origin in the input image, *points a block of
    // *count mapped points (null when there are none).
    virtual int GetMappedResult(bool clip, IQxSurface** image, SQxLv2DPoint& origin, IQxMemBlock** points,
                                uint32_t& count) = 0;
};

// New tools drawing their memory from the pools; false when a pool is null.
bool QxCreateRGBImageAndPointCloudMapTool(IQxRandomMemBlockPool* memPool, IQxSurfacePool* surfacePool,
                                          IQxImageAndPointCloudMapTool** out);
bool QxCreateLRImageAndPointCloudMapTool(IQxRandomMemBlockPool* memPool, IQxSurfacePool* surfacePool,
                                         IQxImageAndPointCloudMapTool** out);
