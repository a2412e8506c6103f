// Rows of the inert-export test: gangue.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// The rows follow a session on one handle: begin, settings and results, automatic detection, then
// end. The two threshold rows carry kBoardOp as their second string, unlike the others here, so
// keep it when editing them.
Rows GangueRows() {
    using H = void*;
    // The base height filter query is the one Code row in this list, and its lambda returns the
    // export's value instead of dropping it. The other getters are plain lambdas that return the
    // code directly.
    return {
        // gangue (a sensor gets no tool; the threshold is the board's)
        {"QxLv_BeginDetectGangue", "", [](H h) { return QxLv_BeginDetectGangue(h); }},
        {"QxLv_SetGangueThres", kBoardOp, [](H h) { return QxLv_SetGangueThres(h, 10); }},
        {"QxLv_GetGangueThres", kBoardOp,
         [](H h) {
             // The threshold read is dropped; the set row's 10 is not expected back.
             int t = 0;
             return QxLv_GetGangueThres(h, &t);
         }},
        {"QxLv_DetectGangue", "", [](H h) { return QxLv_DetectGangue(h, 0); }},
        {"QxLv_GetGangueResultPointCount", "", [](H h) { return QxLv_GetGangueResultPointCount(h); }},
        {"QxLv_GetGangue2DResult", "",
         [](H h) {
             // Two entries, matching the count below.
             SQxLv2DPosition p[2];
             // Tells the call how many entries p has, and can be changed by it. It must not exceed
             // the array length.
             int n = 2;
             return QxLv_GetGangue2DResult(h, p, &n);
         }},
        {"QxLv_GetGangue3DResult", "",
         [](H h) {
             // Uses the 3D type with the same pairing of array length and count.
             SQxLv3DPosition p[2];
             int n = 2;
             return QxLv_GetGangue3DResult(h, p, &n);
         }},
        {"QxLv_GetGangueImageResult", "",
         [](H h) {
             SQxLvImageData *l = nullptr, *r = nullptr;
             return QxLv_GetGangueImageResult(h, &l, &r);
         }},
        {"QxLv_SetGangueDetectParam", "",
         [](H h) {
             // All fields are zero, so the call gets a defined structure, though not a tuned set
             // of parameters.
             SQxDetectGangueParam p{};
             return QxLv_SetGangueDetectParam(h, &p);
         }},
        {"QxLv_GetGangueDetectParam", "",
         [](H h) {
             // Independent of the structure in the set row, so nothing read here can be left over
             // from it.
             SQxDetectGangueParam p{};
             return QxLv_GetGangueDetectParam(h, &p);
         }},
        {"QxLv_CalibrationGangue", "", [](H h) { return QxLv_CalibrationGangue(h); }},
        {"QxLv_SetGanguePLCNetwork", "",
         [](H h) {
             // Sixteen bytes hold the longest dotted IPv4 text, 15 characters plus the terminator.
             // The loopback text uses nine, and the rest of the array is zero.
             char a[16] = "127.0.0.1";
             return QxLv_SetGanguePLCNetwork(h, a);
         }},
        {"QxLv_GetGanguePLCNetwork", "",
         [](H h) {
             // The same size as in the set row, so a full-length address with its terminator fits.
             char a[16] = {};
             return QxLv_GetGanguePLCNetwork(h, a);
         }},
        {"QxLv_SetGanguePointInterval", "", [](H h) { return QxLv_SetGanguePointInterval(h, 1); }},
        {"QxLv_GetGanguePointInterval", "",
         [](H h) {
             // Receives the interval, while the row yields the return code.
             int n = 0;
             return QxLv_GetGanguePointInterval(h, &n);
         }},
        {"QxLv_SetGangueConveyorBeltSpeed", "", [](H h) { return QxLv_SetGangueConveyorBeltSpeed(h, 1.0); }},
        {"QxLv_GetGangueConveyorBeltSpeed", "",
         [](H h) {
             double v = 0;
             return QxLv_GetGangueConveyorBeltSpeed(h, &v);
         }},
        {"QxLv_EnableGangueFilterBaseHeight", "", [](H h) { return QxLv_EnableGangueFilterBaseHeight(h, 1); }},
        {"QxLv_IsEnableGangueFilterBaseHeight", "",
         Code([](H h, int* c) { return QxLv_IsEnableGangueFilterBaseHeight(h, c); })},
        {"QxLv_GetGangueObjResult", "",
         [](H h) {
             // A count of 0 goes with the null result array in the call, which says that there is
             // no room for objects. Raise it only together with a real array.
             int n = 0;
             return QxLv_GetGangueObjResult(h, nullptr, &n);
         }},
        {"QxLv_StartAutoDetectGangue", "", [](H h) { return QxLv_StartAutoDetectGangue(h, 0, OnPoints, nullptr); }},
        {"QxLv_StopAutoDetectGangue", "", [](H h) { return QxLv_StopAutoDetectGangue(h); }},
        {"QxLv_EndDetectGangue", "",
         [](H h) {
             // The row ends with a constant 0 and takes no result from the call.
             QxLv_EndDetectGangue(h);
             return 0;
         }},
    };
}
// Built from the function's address, so changes to the list need no change here.
const CQxFamily kGangue{3800, "gangue", GangueRows};

}  // namespace
}  // namespace qxinert
