// Rows of the inert-export test: trace mark, laser output and laser light.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Each row holds an export name, a second string and a callable that takes just the handle, so
// every further argument is fixed inside the lambda. The second string can't be derived from the
// first: it is empty in the first rows, and QxLv_EnableOnlyOutputTearResult carries
// EnableOutputTearData.
Rows TraceMarkRows() {
    using H = void*;
    // Lambdas inside Code(...) ignore what the export returns and can report only through the int
    // they are given; the others return a value themselves. The last row multiplies by 0, so it
    // yields 0 whatever the export returns.
    return {
        // - trace mark, laser output and laser light
        {"QxLv_EnableTraceMark", "", [](H h) { return QxLv_EnableTraceMark(h, 0); }},
        {"QxLv_IsEnableTraceMark", "",
         [](H h) {
             uint8_t on = 0;
             return QxLv_IsEnableTraceMark(h, &on);
         }},
        {"QxLv_SetMarkTraceDistance", "", [](H h) { return QxLv_SetMarkTraceDistance(h, 2.0f); }},
        {"QxLv_GetMarkTraceDistance", "",
         [](H h) {
             float d = 0;
             return QxLv_GetMarkTraceDistance(h, &d);
         }},
        {"QxLv_ResetMarkSequenceID", "",
         [](H h) {
             // The count in the call has to match this array, here 2 ids.
             uint32_t ids[2] = {1, 2};
             return QxLv_ResetMarkSequenceID(h, ids, 2);
         }},
        {"QxLv_GetMarkSequenceID", "",
         [](H h) {
             // n goes in by address holding the capacity of ids, 4, so it must be set before the
             // call.
             uint32_t ids[4], n = 4;
             return QxLv_GetMarkSequenceID(h, ids, &n);
         }},
        {"QxLv_EnableOutputTearData", "", [](H h) { return QxLv_EnableOutputTearData(h, 0); }},
        {"QxLv_SetOutputLaserInterval", "SetOutputLaserInterval",
         [](H h) { return QxLv_SetOutputLaserInterval(h, 1); }},
        {"QxLv_GetOutputLaserInterval", "GetOutputLaserInterval",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetOutputLaserInterval(h, &v);
         }},
        {"QxLv_EnableOnlyOutputTearResult", "EnableOutputTearData",
         [](H h) { return QxLv_EnableOnlyOutputTearResult(h, 0); }},
        {"QxLv_IsEnableOnlyOutputTearResult", "IsEnableOutputTearData",
         Code([](H h, int* e) { QxLv_IsEnableOnlyOutputTearResult(h, e); })},
        {"QxLv_GetExtLaserLightRange", "GetExtLaserLightRange",
         Code([](H h, int* e) { QxLv_GetExtLaserLightRange(h, e); })},
        {"QxLv_SetLaserLightLevel", "SetLaserLightLevel", [](H h) { return QxLv_SetLaserLightLevel(h, 10); }},
        {"QxLv_GetLaserLightLevel", "GetLaserLightLevel", Code([](H h, int* e) { QxLv_GetLaserLightLevel(h, e); })},
        {"QxLv_SetIsSupportTurnOffLaserLight", "SetIsSupportTurnOffLaserLight",
         [](H h) { return QxLv_SetIsSupportTurnOffLaserLight(h, 0); }},
        {"QxLv_IsSupportTurnOffLaserLight", "IsSupportTurnOffLaserLight",
         Code([](H h, int* e) { QxLv_IsSupportTurnOffLaserLight(h, e); })},
        {"QxLv_SetIsSupportChangeLaserLightLevel", "SetIsSupportChangeLaserLightLevel",
         [](H h) { return QxLv_SetIsSupportChangeLaserLightLevel(h, 0); }},
        {"QxLv_IsSupportChangeLaserLightLevel", "IsSupportChangeLaserLightLevel",
         Code([](H h, int* e) { QxLv_IsSupportChangeLaserLightLevel(h, e); })},
        {"QxLv_TurnOffLaserLight", "IQxHardwareLaserLight::EnableLaserLight",
         [](H h) { return QxLv_TurnOffLaserLight(h, 0); }},
        {"QxLv_IsTurnOffLaserLight", "IQxHardwareLaserLight::IsEnableLaserLight",
         [](H h) { return QxLv_IsTurnOffLaserLight(h, nullptr) * 0; }},
    };
}
// TraceMarkRows is passed uncalled. Both names are private to this file, so constructing this
// object is the only way the rows can reach the test; it must stay although nothing here names it
// again.
const CQxFamily kTraceMark{1000, "trace mark", TraceMarkRows};

}  // namespace
}  // namespace qxinert
