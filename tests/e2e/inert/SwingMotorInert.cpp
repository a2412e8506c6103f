// Rows of the inert-export test: swing motor and dust cover.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Drives the motor that turns a sensor, its laser light and its dust cover through one handle.
// State set by one row stays for the next, and several rows count on it: the checks on the laser
// light and the scan mode give 0 only for the value 1, which an earlier row sets. The angles also
// fit together: the rows turn to 12 to set the start and to 48 to set the end, and the later turn
// to 20 lies between them. Reordering rows or changing one number therefore means checking the
// rows that follow.
Rows SwingMotorRows() {
    using H = void*;
    // Setters return the code as it is, and reads wrapped in Code fill an int through a pointer.
    // Rows that get their answer as a return value compare it instead: QxLv_GetSwingVersionCode
    // needs more than 0, so 12 gives 0 and 0 gives -1, while QxLv_GetSwingScanMode must give
    // exactly 1, so 2 gives -1. Returning such an answer directly would make a good value look
    // like a failure.
    return {
        // swing motor and dust cover
        {"QxLv_IsSupportSwingMotor", "QuerySwingDevice", Code([](H h, int* e) { QxLv_IsSupportSwingMotor(h, e); })},
        {"QxLv_EnableSwingMotor", "IQxSwingMotorDevice::Enable", [](H h) { return QxLv_EnableSwingMotor(h, 0); }},
        {"QxLv_EnableSwingMotorEx", "IQxSwingMotorDevice::Enable",
         [](H h) { return QxLv_EnableSwingMotorEx(h, 0, 1); }},
        {"QxLv_IsEnableSwingMotor", "IsEnable", Code([](H h, int* e) { QxLv_IsEnableSwingMotor(h, e); })},
        {"QxLv_EnableLaserLight", "EnableLaserLight", [](H h) { return QxLv_EnableLaserLight(h, 1); }},
        {"QxLv_IsEnableLaserLight", "IsEnableLaserLight", [](H h) { return QxLv_IsEnableLaserLight(h) == 1 ? 0 : -1; }},
        {"QxLv_SetLaserLight", "SetLaserLight", [](H h) { return QxLv_SetLaserLight(h, 600); }},
        {"QxLv_GetLaserLight", "GetLaserLight", Code([](H h, int* e) { QxLv_GetLaserLight(h, e); })},
        {"QxLv_EnableSaveSwingParam", "EnableFlash", [](H h) { return QxLv_EnableSaveSwingParam(h, 1); }},
        {"QxLv_SetSwingAngleSpeed", "SetAngleSpeed", [](H h) { return QxLv_SetSwingAngleSpeed(h, 50); }},
        {"QxLv_GetSwingAngleSpeed", "GetAngleSpeed",
         [](H h) {
             // The speed comes back through the pointer, which leaves the return value free for
             // the code, so the row can return the call as it stands.
             int s = 0;
             return QxLv_GetSwingAngleSpeed(h, &s);
         }},
        {"QxLv_GetSwingAngleSpeedRange", "GetSwingAngleSpeedRange",
         [](H h) {
             // The range needs two outputs, one for each end; the row looks at neither and passes
             // on only the code.
             int a = 0, b = 0;
             return QxLv_GetSwingAngleSpeedRange(h, &a, &b);
         }},
        {"QxLv_SetSwingBackAngleSpeed", "SetSwingBackAngleSpeed",
         [](H h) { return QxLv_SetSwingBackAngleSpeed(h, 90); }},
        {"QxLv_GetSwingBackAngleSpeed", "GetSwingBackAngleSpeed",
         [](H h) {
             int s = 0;
             return QxLv_GetSwingBackAngleSpeed(h, &s);
         }},
        {"QxLv_EnableCheckSwingAngleSpeed", "EnableCheckSwingAngleSpeed",
         [](H h) { return QxLv_EnableCheckSwingAngleSpeed(h, 1); }},
        {"QxLv_IsEnableCheckSwingAngleSpeed", "IsEnableCheckSwingAngleSpeed",
         [](H h) {
             // A single byte, unlike the int that Code hands to other flag reads, because the
             // pointer type has to match the call's parameter.
             uint8_t on = 0;
             return QxLv_IsEnableCheckSwingAngleSpeed(h, &on);
         }},
        {"QxLv_SetSwingSpeedFactor", "SetSpeedFactor", [](H h) { return QxLv_SetSwingSpeedFactor(h, 1.5f); }},
        {"QxLv_SetSwingMotorAngle", "SetMotorAngle", [](H h) { return QxLv_SetSwingMotorAngle(h, 10, 50); }},
        {"QxLv_GetSwingMotorAngle", "GetMotorAngle",
         [](H h) {
             int a = 0, b = 0;
             return QxLv_GetSwingMotorAngle(h, &a, &b);
         }},
        {"QxLv_SetSwingCurPosToMotorStartPos", "SetCurPosToMotorStartPos",
         [](H h) {
             // The call below takes no angle, only the handle, so the row turns to 12 first to
             // give it a position to store. The code of the turn is dropped; the row reports only
             // the second call.
             QxLv_RotateSwing(h, 12.0f);
             return QxLv_SetSwingCurPosToMotorStartPos(h);
         }},
        {"QxLv_SetSwingCurPosToMotorEndPos", "SetCurPosToMotorEndPos",
         [](H h) {
             // Uses 48 where the start row uses 12, so that the two ends are not set from the same
             // position.
             QxLv_RotateSwing(h, 48.0f);
             return QxLv_SetSwingCurPosToMotorEndPos(h);
         }},
        {"QxLv_GetSwingMotorInfo", "GetSwingMotorInfo",
         [](H h) {
             // The braces give the struct defined contents before the call gets its address.
             SQxSwingMotorDevInfo i{};
             return QxLv_GetSwingMotorInfo(h, &i);
         }},
        {"QxLv_RotateSwing", "Rotate", [](H h) { return QxLv_RotateSwing(h, 20.0f); }},
        {"QxLv_RotateSwingToStartPos", "RotateToStartPos", [](H h) { return QxLv_RotateSwingToStartPos(h); }},
        {"QxLv_GetSwingCurAngle", "GetCurAngle", Code([](H h, int* e) { QxLv_GetSwingCurAngle(h, e); })},
        {"QxLv_SetSwingStopAngle", "SetStopAngle", [](H h) { return QxLv_SetSwingStopAngle(h, 25); }},
        {"QxLv_GetSwingStopAngle", "GetStopAngle", Code([](H h, int* e) { QxLv_GetSwingStopAngle(h, e); })},
        {"QxLv_SetSwingRotateDirect", "SetSwingRotateDirect", [](H h) { return QxLv_SetSwingRotateDirect(h, 0); }},
        {"QxLv_GetSwingRotateDirect", "GetSwingRotateDirect",
         [](H h) {
             int d = 0;
             return QxLv_GetSwingRotateDirect(h, &d);
         }},
        {"QxLv_SetSwingEndAngleThres", "SetEndAngleThres", [](H h) { return QxLv_SetSwingEndAngleThres(h, 4.0f); }},
        {"QxLv_GetSwingEndAngleThres", "GetEndAngleThres", Code([](H h, int* e) { QxLv_GetSwingEndAngleThres(h, e); })},
        {"QxLv_IsSupportEndAngleThres", "IsSupportStaticPanelCalib",
         Code([](H h, int* e) { QxLv_IsSupportEndAngleThres(h, e); })},
        {"QxLv_SetRoateAngleThres", "SetRoateAngleThres", [](H h) { return QxLv_SetRoateAngleThres(h, 2.5f); }},
        {"QxLv_GetRoateAngleThres", "GetRoateAngleThres", Code([](H h, int* e) { QxLv_GetRoateAngleThres(h, e); })},
        {"QxLv_SetSwingScanMode", "SetScanMode", [](H h) { return QxLv_SetSwingScanMode(h, 1); }},
        {"QxLv_GetSwingScanMode", "GetScanMode", [](H h) { return QxLv_GetSwingScanMode(h) == 1 ? 0 : -1; }},
        {"QxLv_SetSwingStopTime", "SetStopTime", [](H h) { return QxLv_SetSwingStopTime(h, 800); }},
        {"QxLv_SwingMoveLeft", "MoveLeft", [](H h) { return QxLv_SwingMoveLeft(h); }},
        {"QxLv_SwingMoveRight", "MoveRight", [](H h) { return QxLv_SwingMoveRight(h); }},
        {"QxLv_SetSwingZeroPos", "SetZeroPos", [](H h) { return QxLv_SetSwingZeroPos(h); }},
        {"QxLv_SetSwingLeftLimit", "SetLeftLimitPos", [](H h) { return QxLv_SetSwingLeftLimit(h); }},
        {"QxLv_SetSwingRightLimit", "SetRightLimitPos", [](H h) { return QxLv_SetSwingRightLimit(h); }},
        {"QxLv_SetSwingMotorWorkRange", "SetWorkDistanceRange",
         [](H h) { return QxLv_SetSwingMotorWorkRange(h, 300.0, 600.0); }},
        {"QxLv_GetSwingMotorWorkRange", "GetWorkDistanceRange",
         [](H h) {
             // Doubles, to match the 300.0 and 600.0 that the set row above passes.
             double a = 0, b = 0;
             return QxLv_GetSwingMotorWorkRange(h, &a, &b);
         }},
        {"QxLv_QuerySwingStatus", "QuerySwingStatus", Code([](H h, int* e) { QxLv_QuerySwingStatus(h, e); })},
        {"QxLv_QueryMotorZero", "QueryMotorZero", Code([](H h, int* e) { QxLv_QueryMotorZero(h, e); })},
        {"QxLv_GetSwingVersionCode", "GetSwingVersionCode",
         [](H h) { return QxLv_GetSwingVersionCode(h) > 0 ? 0 : -1; }},
        {"QxLv_FindSwing", "FindSwingMotor", Code([](H h, int* e) { QxLv_FindSwing(h, e); })},
        {"QxLv_SetSpeedPI", "SetSpeedPI", [](H h) { return QxLv_SetSpeedPI(h, 3, 4); }},
        {"QxLv_GetSpeedPI", "GetSpeedPI",
         [](H h) {
             // Each byte can hold 0 to 255, which covers the 3 and 4 set in the row above.
             uint8_t p = 0, i = 0;
             return QxLv_GetSpeedPI(h, &p, &i);
         }},
        {"QxLv_SetCurrentPI", "SetCurrentPI", [](H h) { return QxLv_SetCurrentPI(h, 5, 6); }},
        {"QxLv_GetCurrentPI", "GetCurrentPI",
         [](H h) {
             uint8_t p = 0, i = 0;
             return QxLv_GetCurrentPI(h, &p, &i);
         }},
        {"QxLv_EnableSwingAdjustPI", "EnableAdjustPID", [](H h) { return QxLv_EnableSwingAdjustPI(h, 1); }},
        {"QXLV_UpdateSwing", "Update",
         [](H h) {
             const char* path = "swing-update.bin";
             // Mode "wb" creates the file or empties an old one, so every run starts from the same
             // bytes. If opening fails, the block is skipped and the update call still gets the
             // path, so its code is the only sign of trouble the row can give.
             if (FILE* f = fopen(path, "wb")) {
                 // Item size 1 and count 65 ask for 65 bytes, and binary mode keeps them unchanged
                 // on Windows too.
                 fwrite("controller image 65 bytes long..................................", 1, 65, f);
                 // Closing flushes the buffered bytes to disk. The update call is given only the
                 // file's name, so this has to happen before it.
                 fclose(f);
             }
             return QXLV_UpdateSwing(h, path);
         }},
        {"QXLV_ResetSwing", "ResetMotor", [](H h) { return QXLV_ResetSwing(h); }},
        {"QxLv_RebootSwing", "Reboot", [](H h) { return QxLv_RebootSwing(h); }},
        {"QXLV_FindMotorZero", "FindMotorZero", [](H h) { return QXLV_FindMotorZero(h); }},
        {"QXLV_MotorSelfCheck", "MotorSelfCheck", [](H h) { return QXLV_MotorSelfCheck(h); }},
        {"QxLv_CheckSwingSPIComm", "CheckSPIComm", [](H h) { return QxLv_CheckSwingSPIComm(h); }},
        {"QxLv_GetSwingDevLog", "ReadSwingDevLog",
         [](H h) {
             unsigned char b[64];
             // Goes in as 64, the buffer's size in bytes, and is passed by address so the call can
             // change it. The sizeof works here because b is an array, not a pointer.
             uint32_t n = sizeof b;
             return QxLv_GetSwingDevLog(h, b, &n);
         }},
        {"QxLv_SaveDustCoverConfigType", "SaveDustCoverConfigType",
         [](H h) { return QxLv_SaveDustCoverConfigType(h, 1); }},
        {"QxLv_ApplyDustCoverConfigType", "LoadDustCoverConfigType",
         [](H h) { return QxLv_ApplyDustCoverConfigType(h, 1); }},
        {"QxLv_QueryDustCoverConfigType", "QueryDustCoverConfigType",
         Code([](H h, int* e) { QxLv_QueryDustCoverConfigType(h, e); })},
        {"QxLv_IsSupportApplyDustCoverConfig", "QueryDustCoverConfigType",
         Code([](H h, int* e) { QxLv_IsSupportApplyDustCoverConfig(h, e); })},
        {"QxLv_SetOpenCoverRound", "SetOpenCoverRound", [](H h) { return QxLv_SetOpenCoverRound(h, -20); }},
        {"QxLv_GetOpenCoverRound", "GetOpenCoverRound", Code([](H h, int* e) { QxLv_GetOpenCoverRound(h, e); })},
        {"QxLv_SetDustOpenAngle", "SetDustOpenAngle", [](H h) { return QxLv_SetDustOpenAngle(h, 40); }},
        {"QxLv_GetDustOpenAngle", "GetDustOpenAngle", Code([](H h, int* e) { QxLv_GetDustOpenAngle(h, e); })},
        {"QxLv_SetCloseCoverOffset", "SetCloseCoverOffset", [](H h) { return QxLv_SetCloseCoverOffset(h, -3); }},
        {"QxLv_GetCloseCoverOffset", "GetCloseCoverOffset", Code([](H h, int* e) { QxLv_GetCloseCoverOffset(h, e); })},
    };
}
// The name is local to this file, so adding a family elsewhere under the same name would not clash
// at link time.
const CQxFamily kSwingMotor{1500, "swing motor", SwingMotorRows};

}  // namespace
}  // namespace qxinert
