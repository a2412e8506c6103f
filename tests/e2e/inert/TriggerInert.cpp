// Rows of the inert-export test: trigger.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// No lambda captures anything: each call builds its own arguments and out-parameters, so rows
// share no state here and none depends on another having run first. A setter and its getter are
// therefore two independent calls on whatever handle is passed, not a round trip.
Rows TriggerRows() {
    using H = void*;
    // The second string is kept by hand, because cutting the QxLv_ prefix doesn't give it:
    // QxLv_GenerateTriggerSignal has Trigger, QxLv_SetTriggerPolar has TriggerPolar, and
    // QxLv_IsTriggerOutOnSignal has a note in brackets instead of a name. Getters wrapped in
    // Code(...) pass on the int written through e, while unwrapped rows pass on the export's
    // return value.
    return {
        // - trigger
        {"QxLv_SetTriggerMode", "SetTriggerMode", [](H h) { return QxLv_SetTriggerMode(h, 0); }},
        {"QxLv_GetTriggerMode", "GetTriggerMode", Code([](H h, int* e) { QxLv_GetTriggerMode(h, e); })},
        {"QxLv_SetTriggerPolar", "TriggerPolar", [](H h) { return QxLv_SetTriggerPolar(h, 0); }},
        {"QxLv_GetTriggerPolar", "GetTriggerPolar", Code([](H h, int* e) { QxLv_GetTriggerPolar(h, e); })},
        {"QxLv_SetTriggerDivCoe", "SetTriggerDivCoe", [](H h) { return QxLv_SetTriggerDivCoe(h, 1); }},
        {"QxLv_GetTriggerDivCoe", "GetTriggerDivCoe", Code([](H h, int* e) { QxLv_GetTriggerDivCoe(h, e); })},
        {"QxLv_GenerateTriggerSignal", "Trigger", [](H h) { return QxLv_GenerateTriggerSignal(h); }},
        {"QxLv_IgnoreTriggerExtSignal", "IgnoreExtSignal", [](H h) { return QxLv_IgnoreTriggerExtSignal(h, 0); }},
        {"QxLv_IsIgnoreTriggerExtSignal", "IsIgnoreExtSignal",
         Code([](H h, int* e) { QxLv_IsIgnoreTriggerExtSignal(h, e); })},
        {"QxLv_EnableTriggerHwExtEn", "EnableHwExtEn", [](H h) { return QxLv_EnableTriggerHwExtEn(h, 0); }},
        {"QxLv_IsEnableTriggerHwExtEn", "IsEnableHwExtEn",
         Code([](H h, int* e) { QxLv_IsEnableTriggerHwExtEn(h, e); })},
        {"QxLv_GenerateTriggerSoftExtEn", "GenSoftExtEn", [](H h) { return QxLv_GenerateTriggerSoftExtEn(h, 0); }},
        {"QxLv_SetStrobeTriggerOutMode", "SetStrobeTriggerMode",
         [](H h) { return QxLv_SetStrobeTriggerOutMode(h, 0); }},
        {"QxLv_GetStrobeTriggerOutMode", "GetStrobeTriggerMode",
         Code([](H h, int* e) { QxLv_GetStrobeTriggerOutMode(h, e); })},
        {"QxLv_GenerateTriggerOutSignal", "EnableStrobeTriggerOn",
         [](H h) { return QxLv_GenerateTriggerOutSignal(h, 0); }},
        {"QxLv_IsTriggerOutOnSignal", "(the export itself)",
         Code([](H h, int* e) { QxLv_IsTriggerOutOnSignal(h, e); })},
        {"QxLv_SetTriggerDelay", "SetTriggerDelay", [](H h) { return QxLv_SetTriggerDelay(h, 2, 10); }},
        {"QxLv_GetTriggerDelay", "GetTriggerDelay",
         [](H h) {
             // The delay lands in d and is dropped; the row reports the return value. Selector 2
             // is the one the QxLv_SetTriggerDelay row uses as well.
             uint32_t d = 0;
             return QxLv_GetTriggerDelay(h, 2, &d);
         }},
        {"QxLv_SetTriggerDebounce", "SetTriggerDebounce", [](H h) { return QxLv_SetTriggerDebounce(h, 3); }},
        {"QxLv_GetTriggerDebounce", "GetTriggerDebounce", Code([](H h, int* e) { QxLv_GetTriggerDebounce(h, e); })},
        {"QxLv_SwapTriggerSignal", "SwapTriggerSignal", [](H h) { return QxLv_SwapTriggerSignal(h, 0); }},
        {"QxLv_IsSwapTriggerSignal", "IsSwapTriggerSignal", Code([](H h, int* e) { QxLv_IsSwapTriggerSignal(h, e); })},
        {"QxLv_IsSupportBiPhaseEncoder", "IsSupportBiphaseEncoder",
         Code([](H h, int* e) { QxLv_IsSupportBiPhaseEncoder(h, e); })},
        {"QxLv_SetEnInPointSignal", "SetEnInPointSignal", [](H h) { return QxLv_SetEnInPointSignal(h, 1); }},
        {"QxLv_GetEnInPointSignal", "GetEnInPointSignal", Code([](H h, int* e) { QxLv_GetEnInPointSignal(h, e); })},
        {"QxLv_HasTriggerSignalToCamera", "HasTriggerSignal",
         Code([](H h, int* e) { QxLv_HasTriggerSignalToCamera(h, e); })},
        {"QxLv_GetCameraTriggerEncoderData", "GetTriggerSignalEncodeNo",
         [](H h) {
             // The braces zero the structure, so the export never gets indeterminate fields; its
             // contents are not looked at afterwards.
             SQxEncoderData e{};
             return QxLv_GetCameraTriggerEncoderData(h, &e);
         }},
    };
}
// Holds the function rather than a finished table. The object has internal linkage, so its
// construction alone carries the trigger rows out of this file, and a new row needs only an entry
// in TriggerRows.
const CQxFamily kTrigger{800, "trigger", TriggerRows};

}  // namespace
}  // namespace qxinert
