// Rows of the inert-export test: library services and device data channels.
#include "e2e/inert/InertRows.h"
#include "kernel/QxUnknown.h"

namespace qxinert {
namespace {

// Several rows turn the export's result into 0 for expected and -1 for not, since what they expect
// is a pointer, null or a certain error code. The multi-device write rows must stay above the read
// rows, which check for the values written.
Rows LibraryServicesRows() {
    using H = void*;
    // For QxLv_QueryHandle a pointer is the pass and null gives -1; for QxLv_QueryEyeHandle and
    // QxLv_QueryAlgoCore it is the reverse, null giving 0.
    return {
        // library services and device data channels (algorithm library ground)
        {"QxLv_QueryHandle", "",
         [](H h) {
             void* d = QxLv_QueryHandle(h);
             // Gives back the reference the query handed out. After this d is only compared with
             // null, not dereferenced.
             if (d) static_cast<IQxUnknown*>(d)->Release();
             return d ? 0 : -1;
         }},
        {"QxLv_QueryEyeHandle", "", [](H h) { return QxLv_QueryEyeHandle(h) ? -1 : 0; }},
        {"QxLv_QueryDeviceData", "",
         [](H h) {
             void* r = nullptr;
             const int c = QxLv_QueryDeviceData(h, &r);
             if (r) static_cast<IQxUnknown*>(r)->Release();
             return c;
         }},
        {"QxLv_QueryAIObject", "",
         [](H h) {
             void* o = nullptr;
             // The unknown package must be refused with this one code: any other answer, success
             // included, becomes -1.
             return QxLv_QueryAIObject(h, "no-such-package", &o) == keErrorCode_ZeroDataLength ? 0 : -1;
         }},
        {"QxLv_QueryAIObjectEx", "",
         [](H h) {
             void* o = nullptr;
             char block[64];
             return QxLv_QueryAIObjectEx(h, "no-such-package", &o, block) == keErrorCode_ZeroDataLength ? 0 : -1;
         }},
        {"QxLv_QueryAlgoCore", "", [](H h) { return QxLv_QueryAlgoCore(h, 0) ? -1 : 0; }},
        {"QxLv_EnableAutoChangeSwingROI", "",
         [](H h) {
             QxLv_EnableAutoChangeSwingROI(h, 0);
             return 0;
         }},
        {"QxLv_ResetDevice", "(the export itself)", [](H h) { return QxLv_ResetDevice(h); }},
        {"QxLv_SendDataToPeta", "SendDataToPeta",
         [](H h) {
             const unsigned char d[3] = {1, 2, 3};
             return QxLv_SendDataToPeta(h, d, 3);
         }},
        {"QxLv_ActivePetaLinux", "ActivePetaLinux", [](H h) { return QxLv_ActivePetaLinux(h, 0x101); }},
        {"QxLv_EnablePetaLinux", "ActivePetaLinux", [](H h) { return QxLv_EnablePetaLinux(h, 1); }},
        {"QxLv_ActivePSChannel", "ActivePSChannel", [](H h) { return QxLv_ActivePSChannel(h, 1); }},
        {"QxLv_SendCustomDataToPS", "SendCustomTransData",
         [](H h) {
             const unsigned char d[5] = {5, 4, 3, 2, 1};
             return QxLv_SendCustomDataToPS(h, d, 5);
         }},
        {"QxLv_SendCoalSpecialCommand", "SendEyeCmd",
         [](H h) {
             const unsigned char d[2] = {9, 9};
             // Only kNS is passed on as it is; any other code, an error included, counts as 0.
             const int c = QxLv_SendCoalSpecialCommand(h, 1, d, 2);
             return c == kNS ? c : 0;  // the sensor's own answer to message 100
         }},
        {"QxLv_GetCoalSpecialCommand", "SendEyeCmd",
         [](H h) {
             unsigned char reply[16];
             const int c = QxLv_GetCoalSpecialCommand(h, 1, reply, 16);
             return c == kNS ? c : 0;
         }},
        {"QxLv_WriteCustomData", "(the export itself)",
         [](H h) {
             const unsigned char d[4] = {};
             return QxLv_WriteCustomData(h, d, 4);
         }},
        {"QxLv_ReadCustomData", "(the export itself)",
         [](H h) {
             unsigned char d[4];
             // Holds the length of d, passed by address, and must follow it.
             unsigned int n = 4;
             return QxLv_ReadCustomData(h, d, &n);
         }},
        {"QxLv_SetCustomCommand", "SetCustomCommand", [](H h) { return QxLv_SetCustomCommand(h, 1, 2, 3); }},
        {"QxLv_GetCustomCommand", "ReadCustomCommand",
         [](H h) {
             unsigned int v = 0;
             return QxLv_GetCustomCommand(h, 1, 2, &v);
         }},
        {"QxLv_SetSPICustomData", "WriteSPICustomData",
         [](H h) {
             const unsigned char d[2] = {};
             return QxLv_SetSPICustomData(h, d, 2);
         }},
        {"QxLv_SetDeviceID", "WriteDeviceID", [](H h) { return QxLv_SetDeviceID(h, "ID-0001"); }},
        {"QxLv_RenameDeviceName", "RenameDeviceName", [](H h) { return QxLv_RenameDeviceName(h, "inert"); }},
        {"QxLv_WriteMultiDevData", "WriteCustomData",
         [](H h) {
             // A 3 by 4 identity, with ones at [0][0], [1][1] and [2][2], plus the range -5 to 5.
             // The read row below expects index 1 and r[1] equal to 5, so change both rows
             // together.
             double t[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, r[2] = {-5, 5};
             return QxLv_WriteMultiDevData(h, 1, t, r);
         }},
        {"QxLv_WriteMultiDevOrder", "WriteCustomData", [](H h) { return QxLv_WriteMultiDevOrder(h, 2); }},
        {"QxLv_ReadMultiDevData", "ReadCustomData",
         [](H h) {
             int index = 0;
             double t[3][4], r[2];
             const int c = QxLv_ReadMultiDevData(h, &index, t, r);
             // && binds tighter than ?:, so the whole check picks the branch. With c = 0, index =
             // 1 and r[1] = 5 the row answers 0; with c = 0 and index = 0 it answers -1; with c =
             // 7 it answers 7. r is uninitialised until the export fills it, and is read only when
             // c is 0.
             return c == 0 && index == 1 && r[1] == 5 ? 0 : (c ? c : -1);
         }},
        {"QxLv_ReadMultiDevOrder", "ReadCustomData",
         [](H h) {
             int order = 0;
             const int c = QxLv_ReadMultiDevOrder(h, &order);
             // Expects the 2 that QxLv_WriteMultiDevOrder sent; another value with a code of 0
             // gives -1, so a wrong read is not taken for success.
             return c == 0 && order == 2 ? 0 : (c ? c : -1);
         }},
    };
}
// Rank 1200 runs these rows before the laser tool is begun at 1300.
const CQxFamily kLibraryServices{1200, "library services", LibraryServicesRows};

}  // namespace
}  // namespace qxinert
