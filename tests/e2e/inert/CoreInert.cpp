// Rows of the inert-export test: identity, core.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Mixes plain lambdas, which return the export's code, with Code wrappers, which see only the int
// written through e.
Rows CoreRows() {
    using H = void*;
    return {
        // identity, core
        {"QxLv_GetDeviceInfo", "GetDeviceInfo",
         [](H h) {
             // Zeroed before the call, so no field holds stack leftovers if nothing is written.
             SQxLvNubraInfo i{};
             return QxLv_GetDeviceInfo(h, &i);
         }},
        {"QxLv_GetVersion", "GetVersion",
         [](H h) {
             SQxLvVersionInfo v{};
             return QxLv_GetVersion(h, &v);
         }},
        {"QxLv_GetFixDisparity", "GetDeviceInfo",
         [](H h) {
             // Written out instead of using Code, so the row yields the export's return code and
             // not the value v.
             int v = 0;
             return QxLv_GetFixDisparity(h, &v);
         }},
        {"QxLv_GetImageCalibMatrix", "QueryOriQMatrix",
         [](H h) {
             // Sixteen doubles, enough for a 4 by 4 matrix, used only as output.
             double m[16];
             return QxLv_GetImageCalibMatrix(h, m);
         }},
        {"QxLv_IsCapturing", "", Code([](H h, int* e) { QxLv_IsCapturing(h, e); })},
        {"QxLv_EnableCalibROI", "EnableCalibROI", [](H h) { return QxLv_EnableCalibROI(h, 1); }},
        {"QxLv_IsEnableCalibROI", "IsEnableCalibROI", Code([](H h, int* e) { QxLv_IsEnableCalibROI(h, e); })},
    };
}
const CQxFamily kCore{100, "core", CoreRows};

}  // namespace
}  // namespace qxinert
