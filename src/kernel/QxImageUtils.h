// Image helpers of the base layer: padding an image to a given size and
// writing an image as a PNG file.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "kernel/QxSurface.h"

namespace QxImageUtils {

// A surface of size (same image type) from the pool holding image at (0, 0),
// zero elsewhere; the part of image outside size is cut off. An image that
// already has the size is handed out itself. The caller owns *out (one
// reference). False for null arguments, a failed lock or allocation.
bool FillImage(IQxSurface* image, IQxSurfacePool* pool, const SQxVideoResolution& size, IQxSurface** out);

// Writes image as a PNG file (8-bit grey for monochrome and Bayer images,
// 8-bit RGB for the 24-bit colour types). An image larger than limit in
// either direction is refused. 0, or keErrorCode_NullParam,
// keErrorCode_NotSupported (other image types, too large), keErrorCode_BadRecord
// (the file cannot be written).
int SaveImage(IQxSurface* image, const char* path, const SQxVideoResolution& limit);

}  // namespace QxImageUtils
