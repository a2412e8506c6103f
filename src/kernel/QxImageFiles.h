// Image files of the base layer: PNG, BMP and TIFF images loaded into
// surfaces, and depth maps (grids of x, y, z points) saved and loaded as TIFF.
//
// Every file is outside input. It is read whole (at most kMaxImageFileBytes)
// and decoded from memory; sizes are checked in 64 bits before anything is
// allocated: at most kMaxImageSide pixels per side and kMaxImageFileBytes of
// decoded pixels. A file that fails a check is refused with a code and a log
// line, and nothing is handed out.
//
// Formats read (told apart by their first bytes):
//   PNG   every colour type and bit depth: grey 1-8 bits -> Mono8, grey 16
//         -> Mono16, grey + alpha -> grey (alpha dropped), palette -> RGB24
//         (RGBA32 with a transparency chunk), RGB -> RGB24 (its transparency
//         chunk ignored), RGBA -> RGBA32; 16-bit colour cut to 8 bits.
//   BMP   BI_RGB only: 8 bits with a palette (-> Mono8 when the palette is
//         the grey ramp 0..255, else RGB24), 24 bits -> RGB24, 32 bits ->
//         RGBA32 (fourth byte as alpha); bottom-up and top-down rows.
//   TIFF  first directory, strips, contiguous samples, unsigned integers:
//         8 bits x 1 (min-is-black) -> Mono8, 8 x 3 (RGB) -> RGB24, 8 x 4
//         (RGB + one extra sample) -> RGBA32, 16 x 1 -> Mono16.
// Depth map: TIFF, 3 samples of 32-bit IEEE floats (x, y, z) per pixel,
// contiguous, uncompressed strips, photometric RGB.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLv/QxLvPoints.h"
#include "kernel/QxSurface.h"

namespace QxImageUtils {

constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImageFileBytes = uint64_t(256) << 20;

// Decodes a whole image file held in memory into a new surface from pool
// (a plain block without one); the caller owns *out. 0, or
// keErrorCode_NullParam, keErrorCode_BadRecord, keErrorCode_BadDataType,
// keErrorCode_ImageSizeOutOfRange, keErrorCode_NoMemory.
int LoadImageFromMemory(const uint8_t* data, uint64_t size, IQxSurfacePool* pool, IQxSurface** out);
// The same for a file; keErrorCode_FileOpenFailed when it cannot be read,
// keErrorCode_ImageSizeOutOfRange when it is larger than the cap.
int LoadImage(const char* path, IQxSurfacePool* pool, IQxSurface** out);

// A depth map held in memory: its size and width x height points row by row.
// Codes of LoadImageFromMemory; keErrorCode_BadDataType for another TIFF.
int LoadDepthMapFromMemory(const uint8_t* data, uint64_t size, uint32_t& width, uint32_t& height,
                           std::vector<SQxLv3DPointF>& points);
// A depth map file into the caller's array: *count is the capacity on entry
// and width x height on return; the points are copied only when they fit
// (else keErrorCode_BufferTooSmall, also for null points).
int LoadDepthMapTiffImage(const char* path, uint32_t* width, uint32_t* height, SQxLv3DPointF* points, uint32_t* count);
// Saves width x height points of output layout type (0 to 6) as a depth map.
// 0, or keErrorCode_NullParam, keErrorCode_BadDataType,
// keErrorCode_ImageSizeOutOfRange, keErrorCode_WriteFailed.
int SaveDepthMapTiffImage(const char* path, uint32_t width, uint32_t height, int type, const void* points);

}  // namespace QxImageUtils
