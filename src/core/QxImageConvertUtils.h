// Conversion of surfaces into the caller's image type and size, and the
// description of a surface as a public image record.
//
// Supported sources: Mono8, Mono16, RGB24, BGR24, RGBA32 (other types are
// left as they are). Targets: Mono8, RGB24, BGR24, RGBA32, Mono16. Scaling is
// nearest-neighbour. Colour to mono uses (R*77 + G*150 + B*29) >> 8.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "kernel/QxSurface.h"

namespace QxImageConvertUtils {
// True with a new surface in out when the surface had to change (type or
// size) and could be converted; false, touching nothing, otherwise. A target
// type of 0 keeps the surface's type; a zero target size keeps its size.
bool ConvertImage(uint32_t imageType, IQxSurfacePool* pool, IQxSurface* surface, const SQxVideoResolution& target,
                  IQxSurface** out);
// Describes the surface in record; pData points into the surface's memory,
// valid while the surface is held.
bool Surface2NlImage(IQxSurface* surface, SQxLvImageData& record);
// A new record that owns a copy of the pixels (freed by QxLv_ReleaseImage).
bool CreateImageData(IQxSurface* surface, SQxLvImageData** out);
void ReleaseImageData(SQxLvImageData** image);
}  // namespace QxImageConvertUtils
