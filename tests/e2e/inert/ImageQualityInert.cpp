// Rows of the inert-export test: image quality.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds a fresh list on each call; the lambdas get the device handle only when a row is run. A
// setter's row returns the export's own result. Where Code() wraps a getter, the answer is the int
// the export writes; it starts at 12345, so an export that writes nothing cannot pass for one that
// answered 0.
Rows ImageQualityRows() {
    using H = void*;
    return {
        // - image quality
        {"QxLv_EnableLaserAccelerator", "(the export itself)", [](H h) { return QxLv_EnableLaserAccelerator(h, 0); }},
        {"QxLv_EnableDenoiseMode", "EnableDenoise", [](H h) { return QxLv_EnableDenoiseMode(h, 0); }},
        {"QxLv_IsEnableDenoiseMode", "(the export itself)", Code([](H h, int* e) { QxLv_IsEnableDenoiseMode(h, e); })},
        {"QxLv_ConfigImageQuality", "", [](H h) { return QxLv_ConfigImageQuality(h, 2); }},
        {"QxLv_ConfigDynamicROI", "(the export itself)", [](H h) { return QxLv_ConfigDynamicROI(h, 0); }},
        {"QxLv_IsConfigDynamicROI", "(the export itself)", Code([](H h, int* e) { QxLv_IsConfigDynamicROI(h, e); })},
        {"QxLv_ConfigExposureValue", "(the export itself)", [](H h) { return QxLv_ConfigExposureValue(h, 100); }},
        {"QxLv_DisableAWBInfo", "(the export itself)", [](H h) { return QxLv_DisableAWBInfo(h, 1.0); }},
        {"QxLv_EnableAWBInfo", "(the export itself)",
         [](H h) {
             // Static, so the 64 zero bytes stay valid after the call returns.
             static uint8_t awb[64] = {};
             return QxLv_EnableAWBInfo(h, awb);
         }},
        {"QxLv_EnableColorCortectMatrix", "(the export itself)",
         [](H h) { return QxLv_EnableColorCortectMatrix(h, 0); }},
        {"QxLv_ConfigColorCortectMatrix", "(the export itself)",
         [](H h) {
             // The identity matrix, with ones at indexes 0, 4 and 8; it reads the same by rows or
             // by columns.
             static float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
             return QxLv_ConfigColorCortectMatrix(h, m);
         }},
        {"QxLv_QueryParamRange", "QueryParamRange",
         [](H h) {
             uint32_t a = 0, b = 0;
             return QxLv_QueryParamRange(h, 1, &a, &b);
         }},
        {"QxLv_EnableLowPowerMode", "EnableLowPowerMode", [](H h) { return QxLv_EnableLowPowerMode(h, 0); }},
        {"QxLv_EnterLowPowerDuration", "EnterLowPowerDuration", [](H h) { return QxLv_EnterLowPowerDuration(h, 1.5); }},
        {"QxLv_EnableGauss", "EnableGaussModeEx", [](H h) { return QxLv_EnableGauss(h, 1, 0); }},
        {"QxLv_IsEnableGauss", "IsEnableGaussModeEx",
         [](H h) {
             // These flags are uint8_t, so Code(), which passes an int*, does not fit; the row
             // answers with the returned code and drops the flags.
             uint8_t a = 0, b = 0;
             return QxLv_IsEnableGauss(h, &a, &b);
         }},
    };
}
// Nothing names this object: its constructor adds the family to the registry during static
// initialisation. Rank 900 runs it after imaging (700).
const CQxFamily kImageQuality{900, "image quality", ImageQualityRows};

}  // namespace
}  // namespace qxinert
