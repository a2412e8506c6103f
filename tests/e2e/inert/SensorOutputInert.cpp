// Rows of the inert-export test: sensor output, stream and status; sensor output, stream and status: the rest of the
// family.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds two separate row lists over one sensor handle, each handed to its own family object: a
// short one for stream, network, pupil distance and baud rate settings, and a longer one for user
// data, output switches, ROI offsets and image rotation. Setter rows return the export's code
// directly. Many reads go through Code, whose lambda receives an int pointer and passes it on,
// since their own return value is not used. A few other reads turn their answer into 0 or -1 in
// the row itself.
Rows SensorOutputRows() {
    using H = void*;
    // In this list each switch or value is set before it is read, for instance 60 for the pupil
    // distance and 9600 for the baud rate. Run in list order, a read finds what the row above
    // wrote, if that write took hold.
    return {
        // sensor output, stream and status
        {"QxLv_DisableStreamData", "DisableStream", [](H h) { return QxLv_DisableStreamData(h, 0); }},
        {"QxLv_IsDisableStreamData", "IsDisableStream", Code([](H h, int* e) { QxLv_IsDisableStreamData(h, e); })},
        {"QxLv_CheckNetworkSpeed", "CheckNetworkSpeed",
         [](H h) {
             // The array passes as a pointer, so the call is told no length and the two elements
             // have to be enough for it.
             unsigned s[2] = {};
             return QxLv_CheckNetworkSpeed(h, s);
         }},
        {"QxLv_SetPupilDistance", "SetPupilDistance", [](H h) { return QxLv_SetPupilDistance(h, 60); }},
        {"QxLv_GetPupilDistance", "GetPupilDistance", Code([](H h, int* e) { QxLv_GetPupilDistance(h, e); })},
        {"QxLv_SetModbusBaudRate", "SetModbusBaudRate", [](H h) { return QxLv_SetModbusBaudRate(h, 9600); }},
        {"QxLv_GetModbusBaudRate", "GetModbusBaudRate", Code([](H h, int* e) { QxLv_GetModbusBaudRate(h, e); })},
        {"QxLv_EnableQuickMode", "EnableQuickMode", [](H h) { return QxLv_EnableQuickMode(h, 0); }},
        {"QxLv_IsEnableQuickMode", "IsEnableQuickMode", Code([](H h, int* e) { QxLv_IsEnableQuickMode(h, e); })},
        {"QxLv_EnableLocalMapDataLoad", "EnableLocalMapDataLoad",
         [](H h) { return QxLv_EnableLocalMapDataLoad(h, 0); }},
        {"QxLv_IsEnableLocalMapDataLoad", "IsEnableLocalMapDataLoad",
         Code([](H h, int* e) { QxLv_IsEnableLocalMapDataLoad(h, e); })},
    };
}
// Passes the function rather than a finished list. The object has internal linkage, so no other
// file can reach it by name.
const CQxFamily kSensorOutput{2600, "sensor output", SensorOutputRows};

// Some rows here must reduce an answer to a code. QxLv_GetProjectType, QxLv_QueryStreamStatus,
// QxLv_IsSupportBin and QxLv_IsSupportRGBRotateType return their answer directly, and the row
// treats a negative one as failure, so 7 becomes 0 and -5 becomes -1. Without that step an
// ordinary positive answer would be passed on as a nonzero code.
Rows SensorOutputRestRows() {
    using H = void*;
    return {
        // sensor output, stream and status: the rest of the family
        {"QxLv_GetProjectType", "GetProjectType", [](H h) { return QxLv_GetProjectType(h) < 0 ? -1 : 0; }},
        {"QxLv_IsOnlyResult", "IsOnlyResult", Code([](H h, int* e) { QxLv_IsOnlyResult(h, e); })},
        {"QxLv_OnlyTransOriImage", "OnlyTransOriImage", [](H h) { return QxLv_OnlyTransOriImage(h, 0); }},
        {"QxLv_GetOriResolution", "GetOriResolution",
         [](H h) {
             SQxVideoResolution r{};
             return QxLv_GetOriResolution(h, &r);
         }},
        {"QxLv_GetSensorStatus", "GetSensorStatus",
         [](H h) {
             // Three bytes, left unset because the row only passes them to be filled and does not
             // read them.
             unsigned char s[3];
             return QxLv_GetSensorStatus(h, s);
         }},
        {"QxLv_WriteUserData", "WriteUserData",
         [](H h) {
             // The four bytes written here, with 0 as the second argument, match the four that the
             // next row asks for with the same 0.
             const unsigned char b[4] = {1, 2, 3, 4};
             return QxLv_WriteUserData(h, 0, b, 4);
         }},
        {"QxLv_ReadUserData", "ReadUserData",
         [](H h) {
             unsigned char b[4];
             return QxLv_ReadUserData(h, 0, b, 4);
         }},
        {"QxLv_GetSystemRuntime", "GetRuntime", Code([](H h, int* e) { QxLv_GetSystemRuntime(h, e); })},
        {"QxLv_EnableOutputLaserLine", "EnableOutputLaserLine", [](H h) { return QxLv_EnableOutputLaserLine(h, 1); }},
        {"QxLv_IsEnableOutputLaserLine", "IsEnableOutputLaserLine",
         Code([](H h, int* e) { QxLv_IsEnableOutputLaserLine(h, e); })},
        {"QxLv_EnableOutputCoalData", "EnableOutputCoalData", [](H h) { return QxLv_EnableOutputCoalData(h, 0); }},
        {"QxLv_IsEnableOutputCoalData", "IsEnableOutputCoalData",
         Code([](H h, int* e) { QxLv_IsEnableOutputCoalData(h, e); })},
        {"QxLv_QueryStreamStatus", "QueryStreamStatus", [](H h) { return QxLv_QueryStreamStatus(h) < 0 ? -1 : 0; }},
        {"QxLv_IsSupportBin", "IsSupportBin", [](H h) { return QxLv_IsSupportBin(h) < 0 ? -1 : 0; }},
        {"QxLv_IsEnableBinMode", "IsEnableBinMode", Code([](H h, int* e) { QxLv_IsEnableBinMode(h, e); })},
        {"QxLv_EnableTrans3DRGBImage", "EnableTrans3DRGBImage", [](H h) { return QxLv_EnableTrans3DRGBImage(h, 0); }},
        {"QxLv_IsEnableTrans3DRGBImage", "IsEnableTrans3DRGBImage",
         Code([](H h, int* e) { QxLv_IsEnableTrans3DRGBImage(h, e); })},
        {"QxLv_SetRGBOffsetDistance", "SetRGBDOffsetDistance", [](H h) { return QxLv_SetRGBOffsetDistance(h, 1.5f); }},
        {"QxLv_GetRGBOffsetDistance", "GetRGBDOffsetDistance",
         Code([](H h, int* e) { QxLv_GetRGBOffsetDistance(h, e); })},
        {"QxLv_SetROIOffsetAngle", "SetROIOffsetAngle", [](H h) { return QxLv_SetROIOffsetAngle(h, 0.0f, 0.0f); }},
        {"QxLv_GetROIOffsetAngle", "GetROIOffsetAngle",
         [](H h) {
             float a = 0, b = 0;
             return QxLv_GetROIOffsetAngle(h, &a, &b);
         }},
        {"QxLv_GetROITraceTableSize", "GetROITraceTableSize",
         [](H h) {
             unsigned n = 0;
             return QxLv_GetROITraceTableSize(h, &n);
         }},
        {"QxLv_GetROITraceTable", "GetROITraceTable",
         [](H h) {
             // Static storage keeps the two tables off the stack: 4096 elements each, 32 KB
             // together with a 4-byte unsigned. They are shared by every run of this row, and the
             // 4096 in the call is each array's length in elements, not bytes.
             static unsigned a[4096], b[4096];
             return QxLv_GetROITraceTable(h, a, b, 4096);
         }},
        {"QxLv_SetRgbImageRotate180", "SetRgbImageRotate180", [](H h) { return QxLv_SetRgbImageRotate180(h, 0); }},
        {"QxLv_IsRgbImageRotate180", "IsRgbImageRotate180", Code([](H h, int* e) { QxLv_IsRgbImageRotate180(h, e); })},
        {"QxLv_EnableRotateRGBImage", "EnableRotateRGBImage", [](H h) { return QxLv_EnableRotateRGBImage(h, 0); }},
        {"QxLv_IsEnableRotateRGBImage", "IsEnableRotateRGBImage",
         Code([](H h, int* e) { QxLv_IsEnableRotateRGBImage(h, e); })},
        {"QxLv_IsSupportRGBRotateType", "GetRGBImageRotateType",
         [](H h) { return QxLv_IsSupportRGBRotateType(h) < 0 ? -1 : 0; }},
        {"QxLv_SetRGBRotateType", "SetRGBImageRotateType", [](H h) { return QxLv_SetRGBRotateType(h, 0); }},
        {"QxLv_GetRGBRotateType", "GetRGBImageRotateType", Code([](H h, int* e) { QxLv_GetRGBRotateType(h, e); })},
        {"QxLv_EnableSaveOriData", "EnableSaveOriData", [](H h) { return QxLv_EnableSaveOriData(h, 0); }},
        {"QxLv_IsEnableSaveOriData", "IsEnableSaveOriData", Code([](H h, int* e) { QxLv_IsEnableSaveOriData(h, e); })},
    };
}
const CQxFamily kSensorOutputRest{2900, "sensor output: the rest", SensorOutputRestRows};

}  // namespace
}  // namespace qxinert
