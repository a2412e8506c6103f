// Rows of the inert-export test: control-board settings.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds the rows for control-board settings: detection thresholds, image switches, network and
// wifi data, robot calibration and a few single values. Each lambda calls one export with fixed
// sample data or with local room for the answer. Setters and getters do not depend on each other's
// results, since a getter's output is dropped and only the status leaves the row.
Rows BoardSettingsRows() {
    using H = void*;
    // All rows but the last two share kBoardOp as their second name; QxLv_SetDeviceGap and
    // QxLv_EnableTransPicMode name a function of their own. A new row needs the one that fits its
    // export.
    return {
        // control-board settings
        {"QxLv_ConfigThres", kBoardOp,
         [](H h) {
             // Two different values, 1 and 2, go in as one array, while the read row below takes
             // them back through two separate pointers.
             uint32_t t[2] = {1, 2};
             return QxLv_ConfigThres(h, t);
         }},
        {"QxLv_GetDetectThres", kBoardOp,
         [](H h) {
             uint32_t a = 0, b = 0;
             return QxLv_GetDetectThres(h, &a, &b);
         }},
        {"QxLv_EnableEyeROI", kBoardOp, [](H h) { return QxLv_EnableEyeROI(h, 1); }},
        {"QxLv_IsEnableEyeROI", kBoardOp,
         [](H h) {
             int f = 0;
             return QxLv_IsEnableEyeROI(h, &f);
         }},
        {"QxLv_EnableEdgeImage", kBoardOp, [](H h) { return QxLv_EnableEdgeImage(h, 1); }},
        {"QxLv_IsEnableEdgeImage", kBoardOp,
         [](H h) {
             int f = 0;
             return QxLv_IsEnableEdgeImage(h, &f);
         }},
        {"QxLv_SetExposeThres", kBoardOp, [](H h) { return QxLv_SetExposeThres(h, 1, 2); }},
        {"QxLv_GetExposeThres", kBoardOp,
         [](H h) {
             uint32_t a = 0, b = 0;
             return QxLv_GetExposeThres(h, &a, &b);
         }},
        {"QxLv_ConfigEyeNetWork", kBoardOp,
         [](H h) {
             // The loopback address, first octet first. One array can serve all three parameters
             // because the row only supplies input.
             uint8_t a[4] = {127, 0, 0, 1};
             return QxLv_ConfigEyeNetWork(h, a, a, a);
         }},
        {"QxLv_GetConfigEyeNetWork", kBoardOp,
         [](H h) {
             // Three arrays, unlike the set row: these are outputs, and a shared one would let a
             // later result overwrite an earlier one.
             uint8_t a[4], b[4], c[4];
             return QxLv_GetConfigEyeNetWork(h, a, b, c);
         }},
        {"QxLv_ConfigThridNetWorkInfo", kBoardOp,
         [](H h) {
             uint8_t a[4] = {127, 0, 0, 1};
             return QxLv_ConfigThridNetWorkInfo(h, a, 80, 1);
         }},
        {"QxLv_GetConfigThridNetWorkInfo", kBoardOp,
         [](H h) {
             uint8_t a[4];
             uint32_t v = 0;
             // An int for the flag and a uint32_t for the number before it; the pointer types must
             // match the export's, as no conversion applies to them.
             int f = 0;
             return QxLv_GetConfigThridNetWorkInfo(h, a, &v, &f);
         }},
        {"QxLv_ConfigWifiInfo", kBoardOp, [](H h) { return QxLv_ConfigWifiInfo(h, "a", "b", "c", "d"); }},
        {"QxLv_GetConfigWifiInfo", kBoardOp,
         [](H h) {
             // Four separate strings of 32 chars, 128 bytes in all. Each w[i] decays to a char
             // pointer, so the export sees no length. The one-letter strings of the set row need
             // two bytes each, with the terminator.
             char w[4][32];
             return QxLv_GetConfigWifiInfo(h, w[0], w[1], w[2], w[3]);
         }},
        {"QxLv_ConfigNubraNetWorkAdapterIP", kBoardOp,
         [](H h) {
             uint8_t a[4] = {127, 0, 0, 1};
             return QxLv_ConfigNubraNetWorkAdapterIP(h, 0, a);
         }},
        {"QxLv_GetNubraNetWorkAdapterIP", kBoardOp,
         [](H h) {
             uint8_t a[4];
             return QxLv_GetNubraNetWorkAdapterIP(h, 0, a);
         }},
        {"QxLv_SetNubraDebugCode", kBoardOp, [](H h) { return QxLv_SetNubraDebugCode(h, 1.0); }},
        {"QxLv_SetNubraLogType", kBoardOp, [](H h) { return QxLv_SetNubraLogType(h, 1); }},
        {"QxLv_SetCounterDetectMode", kBoardOp, [](H h) { return QxLv_SetCounterDetectMode(h, 1); }},
        {"QxLv_EnableEnhancedDetection", kBoardOp, [](H h) { return QxLv_EnableEnhancedDetection(h, 1); }},
        {"QxLv_IsEnableEnhancedDetection", kBoardOp,
         Code([](H h, int* c) { return QxLv_IsEnableEnhancedDetection(h, c); })},
        {"QxLv_EnableDetectLowLevelLaser", kBoardOp, [](H h) { return QxLv_EnableDetectLowLevelLaser(h, 1); }},
        {"QxLv_IsEnableDetectLowLevelLaser", kBoardOp,
         Code([](H h, int* c) { return QxLv_IsEnableDetectLowLevelLaser(h, c); })},
        {"QxLv_SetRobotCalibParam", kBoardOp,
         [](H h) {
             // Sixteen doubles, the size of a 4 x 4 matrix, all zeroed by the braces so that
             // defined values are sent. The read row below offers the same room.
             double m[16] = {};
             return QxLv_SetRobotCalibParam(h, m);
         }},
        {"QxLv_GetRobotCalibParam", kBoardOp,
         [](H h) {
             double m[16];
             return QxLv_GetRobotCalibParam(h, m);
         }},
        {"QxLv_ResetRobotCalibParam", kBoardOp, [](H h) { return QxLv_ResetRobotCalibParam(h); }},
        {"QxLv_Get3399FrameRate", kBoardOp,
         [](H h) {
             int r = 0;
             return QxLv_Get3399FrameRate(h, &r);
         }},
        {"QxLv_SetGangueTargetCount", kBoardOp, [](H h) { return QxLv_SetGangueTargetCount(h, 2); }},
        {"QxLv_SetDeviceGap", "SetGap", [](H h) { return QxLv_SetDeviceGap(h, 70000); }},
        {"QxLv_EnableTransPicMode", "EnableTransPicMode", [](H h) { return QxLv_EnableTransPicMode(h, 0); }},
    };
}
// Rank 3300 puts these rows after the algorithm registers at 2700 and before the circle rows at
// 3900.
const CQxFamily kBoardSettings{3300, "board settings", BoardSettingsRows};

}  // namespace
}  // namespace qxinert
