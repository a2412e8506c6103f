// Rows of the inert-export test: calibration data, encoder, grey source and colour calibration.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds the rows for calibration data, laser filters, encoder, grey source, colour calibration,
// status callbacks and the eye image. The lambdas call one export each, with the image row also
// releasing what it was given. Some exports do not answer with a plain status, so their lambdas
// translate the result into 0 for the expected outcome. The two callbacks above the builder do
// nothing but return 0; as plain functions they stay valid after the row that registers them has
// returned.
int OnStatus(EQxDeviceWorkStatus, void*) { return 0; }
// Differs from OnStatus by a byte pointer and a uint32_t before the user pointer. The signatures
// are distinct types, so the two cannot be swapped between the notify rows.
int OnStatusEx(EQxDeviceWorkStatus, unsigned char*, uint32_t, void*) { return 0; }

Rows CalibrationRows() {
    using H = void*;
    return {
        // calibration data, encoder, grey source and colour calibration
        {"QxLv_ReadColorCalibInfo", "ReadCalibData",
         [](H h) {
             unsigned char b[4];
             const int rc = QxLv_ReadColorCalibInfo(h, b, 4);
             // Only -1 is turned into 0; other codes pass through unchanged, so -2 stays -2 and
             // still shows up as a result.
             return rc == -1 ? 0 : rc;  // the simulated sensor holds no record
         }},
        {"QxLv_Read3DRef", "ReadRef3D",
         [](H h) {
             SQxLv3DPoint p{};
             return QxLv_Read3DRef(h, &p);
         }},
        {"QxLv_Write3DRef", "WriteRef3D",
         [](H h) {
             // The braces zero the point, so the write sends defined coordinates.
             SQxLv3DPoint p{};
             return QxLv_Write3DRef(h, &p);
         }},
        {"QxLv_IsDownloadMap", "IsDownloadMap", Code([](H h, int* e) { QxLv_IsDownloadMap(h, e); })},
        {"QxLv_WriteSparseMapData", "WriteSparseMapData",
         [](H h) {
             // The final 8 in the call is the size of this array; the read row below uses the same
             // arguments and the same length.
             unsigned char b[8] = {};
             return QxLv_WriteSparseMapData(h, 0, 1, b, 8);
         }},
        {"QxLv_ReadSparseMapData", "ReadSparseMapData",
         [](H h) {
             unsigned char b[8];
             return QxLv_ReadSparseMapData(h, 0, 1, b, 8);
         }},
        {"QxLv_SetLaserFilterYData", "SetLaserFilterYData", [](H h) { return QxLv_SetLaserFilterYData(h, range); }},
        {"QxLv_GetLaserFilterYData", "GetLaserFilterYData",
         [](H h) {
             double v[2];
             return QxLv_GetLaserFilterYData(h, v);
         }},
        {"QxLv_SetLaserFilterZData", "SetLaserFilterZData", [](H h) { return QxLv_SetLaserFilterZData(h, range); }},
        {"QxLv_GetLaserFilterZData", "GetLaserFilterZData",
         [](H h) {
             double v[2];
             return QxLv_GetLaserFilterZData(h, v);
         }},
        {"QxLv_QueryInverseRT", "GetCalibMatrix",
         [](H h) {
             // Sixteen doubles for a 4 x 4 matrix, passed without a length.
             double m[16];
             return QxLv_QueryInverseRT(h, m);
         }},
        {"QxLv_IsSupportIntensityData", "IsSupportIntensityData",
         Code([](H h, int* e) { QxLv_IsSupportIntensityData(h, e); })},
        {"QxLv_SetGraySource", "SetGraySource", [](H h) { return QxLv_SetGraySource(h, 0); }},
        {"QxLv_GetGraySource", "GetGraySource", Code([](H h, int* e) { QxLv_GetGraySource(h, e); })},
        {"QxLv_GetEncoderStatus", "GetEncoderStatus",
         [](H h) {
             uint32_t s[3];
             return QxLv_GetEncoderStatus(h, s);
         }},
        {"QxLv_ResetEncoder", "ResetEncoder", [](H h) { return QxLv_ResetEncoder(h); }},
        {"QxLv_SetRGBCalibCamInfo", "SetRGBCalibCamInfo",
         [](H h) {
             const float v[4] = {1000, 320, 1000, 240};
             return QxLv_SetRGBCalibCamInfo(h, v);
         }},
        {"QxLv_GetRGBCalibCamInfo", "GetRGBCalibCamInfo",
         [](H h) {
             float v[4];
             return QxLv_GetRGBCalibCamInfo(h, v);
         }},
        {"QxLv_SetRGBCalibRTMatrixData", "SetRGBCalibRTMatrixData",
         [](H h) {
             // Read as three rows of four, the ones sit at indexes 0, 5 and 10: an identity
             // rotation with zeros in the last column, so a valid transform that moves nothing.
             const float v[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
             return QxLv_SetRGBCalibRTMatrixData(h, v);
         }},
        {"QxLv_GetRGBCalibRTMatrixData", "GetRGBCalibRTMatrixData",
         [](H h) {
             float v[12];
             return QxLv_GetRGBCalibRTMatrixData(h, v);
         }},
        {"QxLv_SetRGBDPostFrameNum", "SetPostFrameNum", [](H h) { return QxLv_SetRGBDPostFrameNum(h, 2); }},
        {"QxLv_GetRGBDPostFrameNum", "GetPostFrameNum", Code([](H h, int* e) { QxLv_GetRGBDPostFrameNum(h, e); })},
        {"QxLv_SetRGBDFineTune", "SetFineTune", [](H h) { return QxLv_SetRGBDFineTune(h, 0.5f); }},
        {"QxLv_GetRGBDFineTune", "GetFineTune", Code([](H h, int* e) { QxLv_GetRGBDFineTune(h, e); })},
        {"QxLv_SetRGBASyncParamData", "SetRGBASyncParamData",
         [](H h) {
             // Both arrays hold two entries, and the last argument 2 counts entries per array, not
             // the four floats together.
             const float p[2] = {1, 2}, q[2] = {3, 4};
             return QxLv_SetRGBASyncParamData(h, 0.5f, p, q, 2);
         }},
        {"QxLv_GetRGBASyncParamData", "GetRGBASyncParamData",
         [](H h) {
             // Room for two entries in each array, the count the set row above sends. If that
             // count grows, these arrays must grow with it.
             float a = 0, p[2], q[2];
             uint32_t n = 0;
             return QxLv_GetRGBASyncParamData(h, &a, p, q, &n);
         }},
        {"QxLv_CalcRGBUV", "CalcRGBUV",
         [](H h) {
             const SQxLv3DPointF pt{0, 0, 100};
             // This export answers with a truth value, the reverse of a status where 0 is good.
             // True becomes 0 and false becomes kNS; passing it on directly would make a success
             // look like an error.
             return QxLv_CalcRGBUV(h, &pt, 1) ? 0 : kNS;
         }},
        {"QxLv_IsSupportAsyncRGB", "IsSupportAsyncRGBD", [](H h) { return QxLv_IsSupportAsyncRGB(h) >= 0 ? 0 : -1; }},
        {"QxLv_SetDeviceStatusNotify", "SetNotify",
         [](H h) { return QxLv_SetDeviceStatusNotify(h, OnStatus, nullptr); }},
        {"QxLv_SetDeviceStatusNotifyEx", "SetNotify",
         [](H h) { return QxLv_SetDeviceStatusNotifyEx(h, OnStatusEx, nullptr); }},
        {"QxLv_GetResolution", "GetResolution",
         [](H h) {
             SQxVideoResolution v{};
             return QxLv_GetResolution(h, &v);
         }},
        {"QxLv_GetEyeImage", "GetImage",
         [](H h) {
             // Both pointers start as null so that the checks below can tell whether an image was
             // delivered, even when the call fails early.
             SQxLvImageData *a = nullptr, *b = nullptr;
             int rc = QxLv_GetEyeImage(h, &a, &b, 2000);
             // Each image is released on its own, whatever rc says, so a call that delivers just
             // one does not leak it. rc was stored first and is not changed by the release.
             if (a) QxLv_ReleaseImage(&a);
             if (b) QxLv_ReleaseImage(&b);
             return rc;
         }},
    };
}
// Rank 200 is the lowest among the families here, ahead of capture mode at 400.
const CQxFamily kCalibration{200, "calibration", CalibrationRows};

}  // namespace
}  // namespace qxinert
