// Pseudo-colour images of point clouds and their conversions back to points:
// free functions that need no device and no initialised library.
#include "capi/QxLvCallFrame.h"
#include "kernel/QxPointCloudImage.h"

using namespace QxLvFrame;
namespace P = QxPointCloudImage;

// Forwards pseudo-colour image work to the QxPointCloudImage functions, each call wrapped in Free
// with keErrorCode_PCNoMemory. A caller first turns a cloud into an image, which also fills a
// convert info record, and then passes image, info and the same points back to find the 3D points
// behind chosen pixels. Images and point lists each have their own release function. No state is
// kept here, so the caller has to keep those pieces together.
QXLV_API int QxLv_PointCloudTo2DFixedSizeImage(EQxResultDataType type, int count, const void* points, int width,
                                               int height, int gradient, uint32_t margin, SQxLvImageData* image,
                                               SQxLvPointCloudImageConvertInfo* info) {
    return Free(
        __func__, int(keErrorCode_PCNoMemory),
        [&] { return P::ToFixedSizeImage(type, count, points, width, height, gradient, margin, image, info); },
        int(type), count, width, height, gradient, margin);
}
// Takes a resolution where the fixed-size variant takes width and height, so the image's size is
// not an input here.
QXLV_API int QxLv_PointCloudTo2DFixedResolutionImage(EQxResultDataType type, int count, const void* points,
                                                     float resolution, int gradient, uint32_t margin,
                                                     SQxLvImageData* image, SQxLvPointCloudImageConvertInfo* info) {
    return Free(
        __func__, int(keErrorCode_PCNoMemory),
        [&] { return P::ToFixedResolutionImage(type, count, points, resolution, gradient, margin, image, info); },
        int(type), count, resolution, gradient, margin);
}
// Frees an image made by either conversion above; point lists go through their own release
// function.
QXLV_API int QxLv_PointCloudTo2DImageRelease(SQxLvImageData* image) {
    return Free(
        __func__, int(keErrorCode_PCNoMemory), [&] { return P::ReleaseImage(image); }, image);
}
// Writes to the caller's out array, so there is no list to release, unlike the rectangle variant
// below.
QXLV_API int QxLv_Get3DPointsFrom2DPseudoColorImagePoints(const SQxLvImageData* image, EQxResultDataType type,
                                                          int count, const void* points,
                                                          const SQxLvPointCloudImageConvertInfo* info, int method,
                                                          double search, int n2D, const SQxLv2DPoint* points2D,
                                                          SQxLv3DPoint* out) {
    return Free(
        __func__, int(keErrorCode_PCNoMemory),
        [&] { return P::PointsFromPixels(image, type, count, points, info, method, search, n2D, points2D, out); },
        int(type), count, method, search, n2D);
}
// Hands out a list through outCount and list, which the caller returns with
// QxLv_2DPseudoColorImage3DPointListRelease.
QXLV_API int QxLv_Get3DPointListFrom2DPseudoColorImageRect(const SQxLvImageData* image, EQxResultDataType type,
                                                           int count, const void* points,
                                                           const SQxLvPointCloudImageConvertInfo* info,
                                                           uint32_t* outCount, SQxLv2DPoint c0, SQxLv2DPoint c1,
                                                           SQxLv2DPoint c2, SQxLv2DPoint c3, void** list) {
    // The C interface takes the corners by value; they are gathered into an array in the order
    // given, without sorting or checking.
    const SQxLv2DPoint corners[4] = {c0, c1, c2, c3};
    return Free(
        __func__, int(keErrorCode_PCNoMemory),
        [&] { return P::PointsInPixelRect(image, type, count, points, info, outCount, corners, list); }, int(type),
        count);
}
// Takes the count's address as well as the list's, so both parts of the result go to ReleaseList
// together.
QXLV_API int QxLv_2DPseudoColorImage3DPointListRelease(uint32_t* count, void** list) {
    return Free(
        __func__, int(keErrorCode_PCNoMemory), [&] { return P::ReleaseList(count, list); }, list);
}
