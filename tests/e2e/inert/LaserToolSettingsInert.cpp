// Rows of the inert-export test: laser-tool settings.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// No row here begins a tool, so the calls meet whatever tool state the families of lower rank left
// on the handle.
Rows LaserToolSettingsRows() {
    using H = void*;
    return {
        // laser-tool settings
        {"QxLv_SetLocalLaserMode", "", [](H h) { return QxLv_SetLocalLaserMode(h, 0); }},
        {"QxLv_EnableLocalDetect", "", [](H h) { return QxLv_EnableLocalDetect(h, 0); }},
        {"QxLv_SetCacheSize", "", [](H h) { return QxLv_SetCacheSize(h, 10); }},
        {"QxLv_SetLaserThres", "", [](H h) { return QxLv_SetLaserThres(h, 30); }},
        {"QxLv_GetLaserThres", "",
         [](H h) {
             int v = 0;
             return QxLv_GetLaserThres(h, &v);
         }},
        {"QxLv_LaserIsCalibration", "", Code([](H h, int* e) { QxLv_LaserIsCalibration(h, e); })},
        {"QxLv_SetLaserCaptureDistance", "", [](H h) { return QxLv_SetLaserCaptureDistance(h, 0.0); }},
        {"QxLv_GetLaserCaptureDistance", "",
         [](H h) {
             double d = 0;
             return QxLv_GetLaserCaptureDistance(h, &d);
         }},
        {"QxLv_EnablePointCloudCache", "", [](H h) { return QxLv_EnablePointCloudCache(h, 0); }},
        {"QxLv_IsEnablePointCloudCache", "", Code([](H h, int* e) { QxLv_IsEnablePointCloudCache(h, e); })},
        {"QxLv_GetCached3DPointBy2DPos", "",
         [](H h) {
             // Receives the point cached for position (1, 1); it is dropped, and only the code is
             // reported.
             SQxLv3DPoint p{};
             return QxLv_GetCached3DPointBy2DPos(h, SQxLv2DPoint{1, 1}, &p);
         }},
        {"QxLv_SetKeepFrontPoint", "", [](H h) { return QxLv_SetKeepFrontPoint(h, 0); }},
        {"QxLv_GetKeepFrontPoint", "",
         [](H h) {
             uint8_t v = 0;
             return QxLv_GetKeepFrontPoint(h, &v);
         }},
        {"QxLv_SetLaserFilterExceptYRange", "", [](H h) { return QxLv_SetLaserFilterExceptYRange(h, -10.0, 10.0); }},
        {"QxLv_SetLaserStandard", "",
         [](H h) {
             // One zeroed rectangle serves as both lists, each with a count of 1.
             SQxLvROIRect r{};
             return QxLv_SetLaserStandard(h, &r, 1, &r, 1, 0.0);
         }},
        {"QxLv_ClearLaserStandard", "", [](H h) { return QxLv_ClearLaserStandard(h); }},
        {"QxLv_SaveLaserResult", "",
         [](H h) {
             // The name has no folder, so a file written under it lands in the working directory.
             // The call's outcome is not read; the row answers 0 once it returns.
             QxLv_SaveLaserResult(h, "inert-laser-result.dat");
             return 0;
         }},
        {"QxLv_PointCloudSnapShort", "",
         [](H h) {
             // The three outputs start as null or 0 because the release below runs whatever the
             // snapshot answered.
             SQxLvImageData* img = nullptr;
             int n = 0;
             void* p = nullptr;
             // Kept in rc so the release can come before the return without replacing the
             // snapshot's code.
             const int rc = QxLv_PointCloudSnapShort(h, keResultDataType_Position, 0, 0, 0, &img, &n, &p);
             QxLv_ReleasePointCloudSnapShortResult(&img, &p);
             return rc;
         }},
    };
}
// Rank 3000 is after the laser tool (1300) and logistics (2200).
const CQxFamily kLaserToolSettings{3000, "laser tool settings", LaserToolSettingsRows};

}  // namespace
}  // namespace qxinert
