// Rows of the inert-export test: emulation and left-eye calibration.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Some rows pass an export straight to Code, which works where its parameters are already just the
// handle and an int pointer. Others need a lambda to drop the return value or to fix an extra
// argument: the environment level range query, for example, binds 1 between the handle and e.
Rows EmulationRows() {
    using H = void*;
    // The first row turns a yes or no answer into a code. A return of 1 becomes 0, and anything
    // else, such as 0, 2 or a negative number, becomes -1. Without this a supported mode would
    // come out of the row as 1.
    return {
        // emulation and left-eye calibration
        {"QxLv_IsSupportEmulationMode", "IsSupportEmulationMode",
         [](H h) { return QxLv_IsSupportEmulationMode(h) == 1 ? 0 : -1; }},
        {"QxLv_EnableEmulationMode", "EnableEmulationMode", [](H h) { return QxLv_EnableEmulationMode(h, 0); }},
        {"QxLv_IsEnableEmulationMode", "IsEnableEmulationMode", Code(QxLv_IsEnableEmulationMode)},
        {"QxLv_ConfigEmulationResolution", "ConfigEmulationResolution",
         [](H h) {
             // Two unsigned values in one array, 64 then 32. The array decays to a pointer, so the
             // call is not told its length and both elements must be present.
             unsigned wh[2] = {64, 32};
             return QxLv_ConfigEmulationResolution(h, wh);
         }},
        {"QxLv_GetEmulationResolution", "GetEmulationResolution",
         [](H h) {
             // The same two-element layout, zeroed, for reading back. The values are not compared
             // with 64 and 32.
             unsigned wh[2] = {};
             return QxLv_GetEmulationResolution(h, wh);
         }},
        {"QxLv_ConfigEmulationParam", "ConfigEmulationParam",
         [](H h) { return QxLv_ConfigEmulationParam(h, ".", ".", "none"); }},
        {"QxLv_PushEmulationDetectImageData", "PushDetectImageData",
         [](H h) { return QxLv_PushEmulationDetectImageData(h, "none"); }},
        {"QxLv_EmulationDetectLaser", "PushDetectImageData", [](H h) { return QxLv_EmulationDetectLaser(h, "none"); }},
        {"QxLv_EnableLeftEyeOrigin", "EnableLeftEyeOrigin", [](H h) { return QxLv_EnableLeftEyeOrigin(h, 0); }},
        {"QxLv_IsEnableLeftEyeOrigin", "IsEnableLeftEyeOrigin", Code(QxLv_IsEnableLeftEyeOrigin)},
        {"QxLv_SaveLeftEyeCalibData", "SaveLeftEyeCalibData",
         [](H h) {
             // The length comes from the interface constant, so the buffer follows if that
             // constant changes. The empty braces set all elements to 0.0, so the save is given
             // defined data.
             double d[QXLV_LEFT_EYE_CALIB_DOUBLES] = {};
             return QxLv_SaveLeftEyeCalibData(h, d);
         }},
        {"QxLv_QueryLeftEyeCalibData", "QueryLeftEyeCalibData",
         [](H h) {
             // Uses the same constant as the save row, which keeps the two buffers the same
             // length.
             double d[QXLV_LEFT_EYE_CALIB_DOUBLES] = {};
             return QxLv_QueryLeftEyeCalibData(h, d);
         }},
        {"QxLv_SaveLeftEye2StereoMatrix", "SaveLeftEye2StereoMatrix",
         [](H h) {
             // A 4 by 4 identity stored flat: the ones are at index 0, 5, 10 and 15, that is row *
             // 4 + column with row equal to column. The constant must be at least 16 or the
             // initialiser does not compile, and elements beyond 16 would become 0.
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             return QxLv_SaveLeftEye2StereoMatrix(h, m);
         }},
        {"QxLv_SaveStereo2LeftEyeMatrix", "SaveStereo2LeftEyeMatrix",
         [](H h) {
             // The identity is its own inverse, so using it for both directions keeps the two
             // saved transforms consistent. If either matrix is changed, the other has to become
             // its inverse to keep that.
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             return QxLv_SaveStereo2LeftEyeMatrix(h, m);
         }},
        {"QxLv_QueryLeftEye2StereoMatrix", "QueryLeftEye2StereoMatrix",
         [](H h) {
             // Output only, so it has no initial values. No element is read here, and the row
             // returns the call's code.
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES];
             return QxLv_QueryLeftEye2StereoMatrix(h, m);
         }},
        {"QxLv_QueryStereo2LeftEyeMatrix", "QueryStereo2LeftEyeMatrix",
         [](H h) {
             // A buffer of its own, so this row cannot pass on a matrix that the opposite query
             // wrote.
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES];
             return QxLv_QueryStereo2LeftEyeMatrix(h, m);
         }},
        {"QxLv_IsSupportLowExp", "IsSupportLowExp", Code([](H h, int* e) { QxLv_IsSupportLowExp(h, e); })},
        {"QxLv_EnableLowExp", "EnableLowExp", [](H h) { return QxLv_EnableLowExp(h, 0); }},
        {"QxLv_IsEnableLowExp", "IsEnableLowExp", Code([](H h, int* e) { QxLv_IsEnableLowExp(h, e); })},
        {"QxLv_EnableISPAWB", "EnableISPAWB", [](H h) { return QxLv_EnableISPAWB(h, 1); }},
        {"QxLv_IsEnableISPAWB", "IsEnableISPAWB", Code([](H h, int* e) { QxLv_IsEnableISPAWB(h, e); })},
        {"QxLv_EnableISPCCM", "EnableISPCCM", [](H h) { return QxLv_EnableISPCCM(h, 1); }},
        {"QxLv_IsEnableISPCCM", "IsEnableISPCCM", Code([](H h, int* e) { QxLv_IsEnableISPCCM(h, e); })},
        {"QxLv_EnableISPBeautify", "EnableISPBeautify", [](H h) { return QxLv_EnableISPBeautify(h, 0); }},
        {"QxLv_IsEnableISPBeautify", "IsEnableISPBeautify", Code([](H h, int* e) { QxLv_IsEnableISPBeautify(h, e); })},
        {"QxLv_IsSupportTimeStamp", "IsSupportTimeStamp", Code([](H h, int* e) { QxLv_IsSupportTimeStamp(h, e); })},
        {"QxLv_EnableTimeStamp", "EnableTimeStamp", [](H h) { return QxLv_EnableTimeStamp(h, 1); }},
        {"QxLv_IsEnableTimeStamp", "IsEnableTimeStamp", Code([](H h, int* e) { QxLv_IsEnableTimeStamp(h, e); })},
        {"QxLv_GetTimeStamp", "GetTimeStamp", Code([](H h, int* e) { QxLv_GetTimeStamp(h, e); })},
        {"QxLv_ConfigDetectEnvLevel", "ConfigDetectEnvLevel", [](H h) { return QxLv_ConfigDetectEnvLevel(h, 1, 2); }},
        {"QxLv_GetConfigDetectEnvLevel", "GetConfigDetectEnvLevel",
         Code([](H h, int* e) { QxLv_GetConfigDetectEnvLevel(h, e); })},
        {"QxLv_GetDetectEnvLevelRange", "GetDetectEnvLevelRange",
         Code([](H h, int* e) { QxLv_GetDetectEnvLevelRange(h, 1, e); })},
        {"QxLv_EnableCompress", "EnableCompress", [](H h) { return QxLv_EnableCompress(h, 1); }},
        {"QxLv_IsEnableCompress", "IsEnableCompress", Code([](H h, int* e) { QxLv_IsEnableCompress(h, e); })},
        {"QxLv_IsSupportHighFrequenceFallingEdge", "IsSupportHighFrequenceFallingEdge",
         Code([](H h, int* e) { QxLv_IsSupportHighFrequenceFallingEdge(h, e); })},
    };
}
// The title and number belong to the whole list, which also holds the ISP, time stamp, environment
// level and compression rows, not just emulation.
const CQxFamily kEmulation{500, "emulation", EmulationRows};

}  // namespace
}  // namespace qxinert
