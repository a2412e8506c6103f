// Rows of the inert-export test: camera cover, IO control, camera servo, linear actuator.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Covers four groups of calls on one handle. Getters that write an int use Code, and those that
// write a uint32_t need a lambda with a local of that type, because Code's lambdas are given an
// int pointer. The two forms also report differently: the plain lambda returns the export's code,
// while the Code lambdas here drop it and leave only the written int.
Rows CoverIoRows() {
    using H = void*;
    // Setters come before their getters, but the getters do not compare what they read with the
    // value just set. For example, the debounce setter passes 500 and the getter row after it
    // hands its int to Code with no mention of 500. Changing a setter's number therefore needs no
    // matching change in the getter row.
    return {
        // camera cover, IO control, camera servo, linear actuator
        {"QxLv_IsSupportCoverCamera", "IsSupportCameraServo",
         Code([](H h, int* e) { QxLv_IsSupportCoverCamera(h, e); })},
        {"QxLv_CoverCamera", "CoverCamera", [](H h) { return QxLv_CoverCamera(h, 0); }},
        {"QxLv_IsCoverCamera", "IsCameraCovered", Code([](H h, int* e) { QxLv_IsCoverCamera(h, e); })},
        {"QxLv_EnableAutoCoverControl", "EnableAutoCoverControl",
         [](H h) { return QxLv_EnableAutoCoverControl(h, 0); }},
        {"QxLv_IsEnableAutoCoverControl", "IsEnableAutoCoverControl",
         Code([](H h, int* e) { QxLv_IsEnableAutoCoverControl(h, e); })},
        {"QxLv_IsSupportIOControl", "IsSupportIOControl", Code([](H h, int* e) { QxLv_IsSupportIOControl(h, e); })},
        {"QxLv_EnableIOControl", "EnableIOControl", [](H h) { return QxLv_EnableIOControl(h, 1); }},
        {"QxLv_IsEnableIOControl", "IsEnableIOControl", Code([](H h, int* e) { QxLv_IsEnableIOControl(h, e); })},
        {"QxLv_SetIOControlDbcTh", "SetIODbdTh", [](H h) { return QxLv_SetIOControlDbcTh(h, 500); }},
        {"QxLv_GetIOControlDbcTh", "GetIODbdTh", Code([](H h, int* e) { QxLv_GetIOControlDbcTh(h, e); })},
        {"QxLv_InstallServoMotor", "InstallServoMotor", [](H h) { return QxLv_InstallServoMotor(h, 1); }},
        {"QxLv_IsInstallServoMotor", "IsInstallServoMotor", Code([](H h, int* e) { QxLv_IsInstallServoMotor(h, e); })},
        {"QxLv_SetAutoCoverControlParam", "SetAutoCoverControlParam",
         [](H h) {
             // The temporary is filled by position: 500, 2000 and 10 go to the first three fields
             // in declaration order. Reordering fields of the same type in the structure would
             // shift these values without a compile error.
             return QxLv_SetAutoCoverControlParam(h, SQxAutoCoverControlParam{500, 2000, 10});
         }},
        {"QxLv_GetAutoCoverControlParam", "GetAutoCoverControlParam",
         [](H h) {
             // Zeroed storage for the answer. Only the return code leaves the lambda, so the
             // values 500, 2000 and 10 are not checked.
             SQxAutoCoverControlParam p{};
             return QxLv_GetAutoCoverControlParam(h, &p);
         }},
        {"QxLv_SetAntiReflectGainType", "SetAntiReflectGainType",
         [](H h) { return QxLv_SetAntiReflectGainType(h, 1); }},
        {"QxLv_GetAntiReflectGainType", "GetAntiReflectGainType",
         Code([](H h, int* e) { QxLv_GetAntiReflectGainType(h, e); })},
        {"QxLv_SetCameraServoPola", "SetCameraServoPola", [](H h) { return QxLv_SetCameraServoPola(h, 0); }},
        {"QxLv_GetCameraServoPola", "GetCameraServoPola",
         [](H h) {
             // Unsigned local to match the pointer type of the export. It begins at 0, so it has a
             // defined value even if the call writes nothing.
             uint32_t v = 0;
             return QxLv_GetCameraServoPola(h, &v);
         }},
        {"QxLv_SetCameraServoStatusPlusWidth", "SetCameraServoStatusPlusWidth",
         [](H h) { return QxLv_SetCameraServoStatusPlusWidth(h, 1, 50000); }},
        {"QxLv_GetCameraServoStatusPlusWidth", "GetCameraServoStatusPlusWidth",
         [](H h) {
             // The same pattern as the polarity getter, for an export with one more argument
             // between handle and output.
             uint32_t v = 0;
             // Asks with 0, whereas the set row above passes 1 in that position with the width
             // 50000. The two rows therefore use different arguments, and a width of 50000 should
             // not be expected in v on their account.
             return QxLv_GetCameraServoStatusPlusWidth(h, 0, &v);
         }},
        {"QxLv_SetCameraServoSpeedCycle", "SetCameraServoSpeedCycle",
         [](H h) { return QxLv_SetCameraServoSpeedCycle(h, 2000000); }},
        {"QxLv_GetCameraServoSpeedCycle", "GetCameraServoSpeedCycle",
         [](H h) {
             // Holds the cycle that is read. The set row passes 2000000, which fits easily in 32
             // bits but would not fit in 16.
             uint32_t v = 0;
             return QxLv_GetCameraServoSpeedCycle(h, &v);
         }},
        {"QxLv_SetCameraServoWaitTime", "SetCameraServoWaitTime",
         [](H h) { return QxLv_SetCameraServoWaitTime(h, 3); }},
        {"QxLv_GetCameraServoWaitTime", "GetCameraServoWaitTime",
         [](H h) {
             // The value read is dropped. A result of 0 from this row would be the call's return
             // code, not a waiting time of 0.
             uint32_t v = 0;
             return QxLv_GetCameraServoWaitTime(h, &v);
         }},
        {"QxLv_SetCameraServoMoveCount", "SetCameraServoMoveCount",
         [](H h) { return QxLv_SetCameraServoMoveCount(h, 10); }},
        {"QxLv_GetCameraServoMoveCount", "GetCameraServoMoveCount",
         [](H h) {
             // Each getter has its own local, so a count left by one call cannot be mistaken for
             // the output of the next.
             uint32_t v = 0;
             return QxLv_GetCameraServoMoveCount(h, &v);
         }},
        {"QxLv_SetCameraServoPlusWidth", "SetServoPlusWidth",
         [](H h) { return QxLv_SetCameraServoPlusWidth(h, 50000); }},
        {"QxLv_SetCameraServoDefaultPlusWidth", "SetServoDefaultPlusWidth",
         [](H h) { return QxLv_SetCameraServoDefaultPlusWidth(h, 200000); }},
        {"QxLv_GetCameraServoDefaultPlusWidth", "GetServoDefaultPlusWidth",
         [](H h) {
             // Reads the default width, which has its own setter with 200000. The plain width
             // setter before it passes 50000 and has no getter row next to it.
             uint32_t v = 0;
             return QxLv_GetCameraServoDefaultPlusWidth(h, &v);
         }},
        {"QxLv_SetSupportLinearActuatorDevice", "Support",
         [](H h) { return QxLv_SetSupportLinearActuatorDevice(h, 1); }},
        {"QxLv_LinearActuatorFindZero", "FindZero", [](H h) { return QxLv_LinearActuatorFindZero(h); }},
        {"QxLv_LinearActuatorMFindZero", "MFindZero", [](H h) { return QxLv_LinearActuatorMFindZero(h); }},
        {"QxLv_EnableLinearActuatorCover", "EnableCover", [](H h) { return QxLv_EnableLinearActuatorCover(h, 1); }},
        {"QxLv_IsEnableLinearActuatorCover", "IsEnableCover",
         Code([](H h, int* e) { QxLv_IsEnableLinearActuatorCover(h, e); })},
        {"QxLv_LinearActuatorSaveClosePos", "SaveClosePos", [](H h) { return QxLv_LinearActuatorSaveClosePos(h); }},
        {"QxLv_IsSupportLinearActuatorCover", "IsSupport",
         Code([](H h, int* e) { QxLv_IsSupportLinearActuatorCover(h, e); })},
        {"QxLv_SetLRSensorImageType", "SetLRSensorImageType", [](H h) { return QxLv_SetLRSensorImageType(h, 7, 7); }},
    };
}
// Passes the function itself, so the list is created when it is called. The leading number differs
// from those of the neighbouring families; keep it so when copying this line for a new one.
const CQxFamily kCoverIo{1100, "cover io", CoverIoRows};

}  // namespace
}  // namespace qxinert
