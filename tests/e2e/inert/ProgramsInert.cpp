// Rows of the inert-export test: system programs and sensor sub-interfaces.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Exercises program selection, the LenType setting, chip information and the centre sensor's image
// type on one handle. The two reads that only pass an int pointer on are wrapped in Code; the
// other rows return a value of their own.
Rows ProgramsRows() {
    using H = void*;
    return {
        // system programs and sensor sub-interfaces
        {"QxLv_GetSystemPrjArray", "QueryPgmList",
         [](H h) {
             int n = 0;
             // The count is read after the call because && finishes its left side first. A
             // non-null array with n = 3 gives 0; a null one, or n still 0, gives -1.
             return QxLv_GetSystemPrjArray(h, &n) && n > 0 ? 0 : -1;
         }},
        {"QxLv_GetCurrentSystemPrj", "GetCurPgm", [](H h) { return QxLv_GetCurrentSystemPrj(h); }},
        {"QxLv_SwitchSystemPrj", "SetCurPgm", [](H h) { return QxLv_SwitchSystemPrj(h, 0); }},
        {"QxLv_SetSensorLenType", "SetSensorLenType", [](H h) { return QxLv_SetSensorLenType(h, 1); }},
        {"QxLv_GetSensorLenType", "GetSensorLenType", Code([](H h, int* e) { QxLv_GetSensorLenType(h, e); })},
        {"QxLv_HasCalibToolCap", "QueryFSBLCapability", [](H h) { return QxLv_HasCalibToolCap(h); }},
        {"QxLv_QueryChipInfo", "QueryChipInfo",
         [](H h) {
             float a = 0, b = 0, c = 0;
             return QxLv_QueryChipInfo(h, 1, &a, &b, &c);
         }},
        {"QxLv_SetCenterSensorImageType", "SetGrayMode", [](H h) { return QxLv_SetCenterSensorImageType(h, 0); }},
        {"QxLv_GetCenterSensorImageType", "IsGrayMode", Code([](H h, int* e) { QxLv_GetCenterSensorImageType(h, e); })},
    };
}
const CQxFamily kPrograms{2800, "programs", ProgramsRows};

}  // namespace
}  // namespace qxinert
