// Pseudo-colour top views of point clouds and the way back from their pixels
// to the cloud's points. Plain functions without state; the exported C
// functions of the point-cloud family are thin frames around them.
#ifndef QXPOINTCLOUDIMAGE_H
#define QXPOINTCLOUDIMAGE_H
#include <cstdint>
#include <vector>

#include "QxLv/QxLvPointCloud.h"

namespace QxPointCloudImage {

// Largest width or height of an image made here (pixels).
constexpr int64_t kMaxSide = 16384;

// The colour of height z with gradient g: bytes blue, green, red.
void ColourOfHeight(int gradient, double z, uint8_t bgr[3]);

// A cloud read into doubles. index[i] is the element that point i came from
// (elements with a non-finite coordinate are left out).
struct SCloud {
    std::vector<SQxLv3DPoint> points;
    std::vector<uint32_t> index;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};
// Size of one element of a layout (0 to 6), 0 for any other layout.
size_t ElementSize(int type);
// Reads count elements; codes: keErrorCode_PCBadPointType, keErrorCode_PCEmptyInput
// when no finite point is left.
int ReadCloud(int type, int count, const void* elements, SCloud& cloud);

int ToFixedSizeImage(int type, int count, const void* points, int width, int height, int gradient, uint32_t margin,
                     SQxLvImageData* image, SQxLvPointCloudImageConvertInfo* info);
int ToFixedResolutionImage(int type, int count, const void* points, float resolution, int gradient, uint32_t margin,
                           SQxLvImageData* image, SQxLvPointCloudImageConvertInfo* info);
int ReleaseImage(SQxLvImageData* image);
int PointsFromPixels(const SQxLvImageData* image, int type, int count, const void* points,
                     const SQxLvPointCloudImageConvertInfo* info, int method, double search, int n2D,
                     const SQxLv2DPoint* pixels, SQxLv3DPoint* out);
int PointsInPixelRect(const SQxLvImageData* image, int type, int count, const void* points,
                      const SQxLvPointCloudImageConvertInfo* info, uint32_t* outCount, const SQxLv2DPoint corners[4],
                      void** list);
int ReleaseList(uint32_t* count, void** list);
// The crossing test of (x, y) against the quadrilateral c[0..3].
bool InQuad(double x, double y, const SQxLv3DPoint c[4]);

}  // namespace QxPointCloudImage

#endif
