// The compressed image of a control board's result: unpacked into a surface.
//
// Format (little-endian): "QXRL", u32 width, u32 height, u32 image type
// (EQxLvImageType), then runs until the pixels are complete: u8 n and one
// byte v stand for n + 1 bytes of value v. The pixel bytes are the rows one
// after the other without padding (width x bytes per pixel each). Width and
// height are 1 to 16384 and the pixels at most 64 MiB; the runs must give
// exactly the pixels' bytes and end with the data.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "kernel/QxSurface.h"

namespace QxImageUtils {
// Unpacks length bytes of data into a new surface from pool (one reference in
// *out). A size other than 0 x 0 must be the image's size. False (out
// untouched) for null arguments, bytes that do not follow the format, or a
// failed allocation.
bool CompressData2Surface(const uint8_t* data, uint64_t length, const SQxVideoResolution& size, IQxSurfacePool* pool,
                          IQxSurface** out);
// Packs width x height pixels of the type (rows without padding) in the
// format above.
std::vector<uint8_t> CompressPixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t imageType);
}  // namespace QxImageUtils
