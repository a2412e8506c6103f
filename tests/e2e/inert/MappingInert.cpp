// Rows of the inert-export test: lines mapped onto images, stereo pixel pairs.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// lines mapped onto images: one point onto a small colour image (the colour
// camera's, or the right sensor's), its result freed.
int MapOneLine(void* h, bool rightSensor) {
    uint8_t px[16 * 16 * 3] = {};
    const SQxLvImageData img{px, sizeof(px), 0, 0, 16, 16, 1, 8, 3};
    const SQxLvPointXYZRGBA pt{0, 0, 500, 0};
    SQxLaserLineData line{};
    line.p3DPoints = &pt;
    line.nPointCount = 1;
    SQxLvImageData* out = nullptr;
    uint32_t n = 0;
    void* p = nullptr;
    const int rc =
        rightSensor
            ? QxLv_GetMappedLRImageAndPointCloud(h, 1, &img, keResultDataType_PointXYZRGBA, 1, &line, 1, &out, &n, &p)
            : QxLv_GetMappedRGBImageAndPointCloud(h, &img, keResultDataType_PointXYZRGBA, 1, &line, 0, &out, &n, &p);
    QxLv_ReleaseImageAndPointCloudMappedResult(&out, &p);
    return rc;
}

Rows MappingRows() {
    using H = void*;
    return {
        // lines mapped onto images, stereo pixel pairs
        {"QxLv_GetMappedRGBImageAndPointCloud", "", [](H h) { return MapOneLine(h, false); }},
        {"QxLv_GetMappedLRImageAndPointCloud", "", [](H h) { return MapOneLine(h, true); }},
        {"QxLv_Cal3DPointsFromStereo2DPoints", "",
         [](H h) {
             const SQxLv2DLRPoint pair{{100, 10}, {40, 10}};
             SQxLv3DPoint p{};
             return QxLv_Cal3DPointsFromStereo2DPoints(h, 1, &pair, &p);
         }},
    };
}
const CQxFamily kMapping{3100, "mapping", MappingRows};

}  // namespace
}  // namespace qxinert
