// Settings of a control board: each export hands its arguments to one
// operation of the board and returns the board's code.
#include "capi/QxLvBareCall.h"
#include "capi/QxLvFrameHelpers.h"

using namespace QxLvFrame;

namespace {
using Board = Device<IQxNubraDevice>;

// The frame of the board family: a handle without a board keeps -80000.
SQxFrame F(const char* name) { return {name}; }
// The bare rows: no library or handle check; no board gives -79995.
SQxFrame Bare(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NullHandle}; }

// Template for the exports that use the standard board frame: fn gets the board and returns its
// code, and args are the export's arguments, handed on to the frame.
template <class Fn, class... A>
int OnBoard(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    return Call<Board>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}
// A flag read by op(bool&) and widened into *flag.
template <class Op>
int ReadFlag(const char* name, void* handle, int* flag, Op&& op) {
    // The null check has to stay in this list, because the lambda writes through flag without
    // testing it.
    return OnBoard(
        name, handle, {{!flag, keErrorCode_InvalidParam}},
        [&](IQxNubraDevice* b) {
            // The board fills a bool while the export offers an int, so a local stands between
            // them. It starts as false and is copied out whatever rc is, so after a failure *flag
            // is 0 unless op had already set on.
            bool on = false;
            const int rc = op(b, on);
            *flag = on ? 1 : 0;
            return rc;
        },
        flag);
}
// A flag returned by op(board, int* code) with its code.
template <class Op>
int FlagWithCode(const char* name, void* handle, int* code, Op&& op) {
    // Here the flag is the return value and the board's code leaves through c, the reverse of
    // ReadFlag, where the code is returned and the flag goes through a pointer.
    return Get<Board>(F(name), handle, code, 0, [&](IQxNubraDevice* b, int& c) { return int(op(b, &c)); });
}
}  // namespace

QXLV_API int QxLv_ConfigThres(QxLvDeviceHandle handle, const uint32_t* thresholds) {
    // Two elements are read, so thresholds must point to at least two uint32_t values; only a null
    // pointer is detected.
    return OnBoard(
        __func__, handle, {{!thresholds, keErrorCode_InvalidParam}},
        [&](IQxNubraDevice* b) { return b->ConfigThres(thresholds[0], thresholds[1]); }, thresholds);
}
QXLV_API int QxLv_GetDetectThres(QxLvDeviceHandle handle, void* first, void* second) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->GetDetectThres(first, second); }, first, second);
}
QXLV_API int QxLv_EnableEyeROI(QxLvDeviceHandle handle, int enable) {
    // Any nonzero int enables, 256 included, because the value is compared with 0 and not narrowed
    // to a byte.
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->EnableEyeROI(enable != 0); }, enable);
}
QXLV_API int QxLv_IsEnableEyeROI(QxLvDeviceHandle handle, int* flag) {
    return ReadFlag(__func__, handle, flag, [](IQxNubraDevice* b, bool& on) { return b->IsEnableEyeROI(on); });
}
QXLV_API int QxLv_EnableEdgeImage(QxLvDeviceHandle handle, int enable) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->EnableEdgeImage(enable != 0); }, enable);
}
QXLV_API int QxLv_IsEnableEdgeImage(QxLvDeviceHandle handle, int* flag) {
    return ReadFlag(__func__, handle, flag, [](IQxNubraDevice* b, bool& on) { return b->IsEnableEdgeImage(on); });
}
QXLV_API int QxLv_SetExposeThres(QxLvDeviceHandle handle, int first, int second) {
    // The signed arguments are reinterpreted as unsigned without a range check: -1 reaches the
    // board as 4294967295.
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->SetExposeThres(uint32_t(first), uint32_t(second)); },
        first, second);
}
QXLV_API int QxLv_GetExposeThres(QxLvDeviceHandle handle, void* first, void* second) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->GetExposeThres(first, second); }, first, second);
}
QXLV_API int QxLv_ConfigEyeNetWork(QxLvDeviceHandle handle, const void* ip, const void* mask, const void* gateway) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->ConfigNetWork(ip, mask, gateway); }, ip, mask,
        gateway);
}
QXLV_API int QxLv_GetConfigEyeNetWork(QxLvDeviceHandle handle, void* ip, void* mask, void* gateway) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->GetConfigNetWork(ip, mask, gateway); }, ip, mask,
        gateway);
}
QXLV_API int QxLv_ConfigThridNetWorkInfo(QxLvDeviceHandle handle, const void* address, int value, int flag) {
    // value is passed as unsigned, so a negative number wraps, and flag is reduced to true or
    // false.
    return OnBoard(
        __func__, handle, {},
        [&](IQxNubraDevice* b) { return b->ConfigThridNetWorkInfo(address, uint32_t(value), flag != 0); }, address,
        value, flag);
}
QXLV_API int QxLv_GetConfigThridNetWorkInfo(QxLvDeviceHandle handle, void* address, void* value, int* flag) {
    // Only the flag takes the way through ReadFlag's local bool and null check; address and value
    // are handed straight to the board, which fills them itself.
    return ReadFlag(__func__, handle, flag,
                    [&](IQxNubraDevice* b, bool& on) { return b->GetConfigThridNetWorkInfo(address, value, on); });
}
QXLV_API int QxLv_ConfigWifiInfo(QxLvDeviceHandle handle, const void* a, const void* b, const void* c, const void* d) {
    // The board parameter is called n here because b is already one of the caller's pointers, and
    // a lambda parameter of that name would hide it.
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* n) { return n->ConfigWifiInfo(a, b, c, d); }, a, b, c, d);
}
QXLV_API int QxLv_GetConfigWifiInfo(QxLvDeviceHandle handle, void* a, void* b, void* c, void* d) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* n) { return n->GetConfigWifiInfo(a, b, c, d); }, a, b, c, d);
}
QXLV_API int QxLv_ConfigNubraNetWorkAdapterIP(QxLvDeviceHandle handle, int adapter, const void* address) {
    // adapter is not range-checked here; a negative one wraps, so -1 arrives as 4294967295.
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->ConfigNetWorkAdapterIP(uint32_t(adapter), address); },
        adapter, address);
}
QXLV_API int QxLv_GetNubraNetWorkAdapterIP(QxLvDeviceHandle handle, int adapter, void* address) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->GetNetWorkAdapterIP(uint32_t(adapter), address); },
        adapter, address);
}
QXLV_API int QxLv_SetNubraDebugCode(QxLvDeviceHandle handle, double code) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->SetDebugCode(code); }, code);
}
QXLV_API int QxLv_SetNubraLogType(QxLvDeviceHandle handle, int type) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->SetLogType(uint32_t(type)); }, type);
}
QXLV_API int QxLv_SetCounterDetectMode(QxLvDeviceHandle handle, int mode) {
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->SetCounterDetectMode(uint32_t(mode)); }, mode);
}
QXLV_API int QxLv_EnableEnhancedDetection(QxLvDeviceHandle handle, int enable) {
    // Unlike the enable != 0 exports, the low byte itself is sent: 2 stays 2, and 256 becomes 0.
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->EnableEnhancedDetection(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_IsEnableEnhancedDetection(QxLvDeviceHandle handle, int* code) {
    // The return value is the flag, so the board's error can be seen only through code.
    return FlagWithCode(__func__, handle, code,
                        [](IQxNubraDevice* b, int* c) { return b->IsEnableEnhancedDetection(c); });
}
QXLV_API int QxLv_EnableDetectLowLevelLaser(QxLvDeviceHandle handle, int enable) {
    // Narrowed to the low byte as in QxLv_EnableEnhancedDetection, so a caller should pass 0 or 1
    // and not some other nonzero int.
    return OnBoard(
        __func__, handle, {}, [&](IQxNubraDevice* b) { return b->EnableDetectLowLevelLaser(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_IsEnableDetectLowLevelLaser(QxLvDeviceHandle handle, int* code) {
    return FlagWithCode(__func__, handle, code,
                        [](IQxNubraDevice* b, int* c) { return b->IsEnableDetectLowLevelLaser(c); });
}
QXLV_API int QxLv_SetRobotCalibParam(QxLvDeviceHandle handle, const double* matrix16) {
    // BareCall takes no list of checks, so matrix16 goes to the board exactly as the caller gave
    // it.
    return BareCall<Board>(
        Bare(__func__), handle, [&](IQxNubraDevice* b) { return b->SetRobotCalibParam(matrix16); }, matrix16);
}
QXLV_API int QxLv_GetRobotCalibParam(QxLvDeviceHandle handle, double* matrix16) {
    return BareCall<Board>(
        Bare(__func__), handle, [&](IQxNubraDevice* b) { return b->GetRobotCalibParam(matrix16); }, matrix16);
}
QXLV_API int QxLv_ResetRobotCalibParam(QxLvDeviceHandle handle) {
    // There is no separate reset operation: the identity is written through the same
    // SetRobotCalibParam call that QxLv_SetRobotCalibParam uses, so it replaces the stored matrix.
    return BareCall<Board>(Bare(__func__), handle, [](IQxNubraDevice* b) {
        double identity[16] = {};
        // In a flat 4x4 array the diagonal lies 5 elements apart, so the ones land at 0, 5, 10 and
        // 15. The result is the same whether the matrix is read by rows or by columns.
        for (int i = 0; i < 4; ++i) identity[i * 5] = 1.0;
        return b->SetRobotCalibParam(identity);
    });
}
QXLV_API int QxLv_Get3399FrameRate(QxLvDeviceHandle handle, int* rate) {
    return BareCall<Board>(
        Bare(__func__), handle,
        [&](IQxNubraDevice* b) {
            // The null test sits inside the lambda because BareCall has no check list. It
            // therefore runs only once a board was found, and a handle without a board gets the
            // frame's code even when rate is null.
            if (!rate) return int(keErrorCode_InvalidParam);
            uint16_t r = 0;
            // The board fills a 16-bit local that is then widened, so *rate lies within 0 to
            // 65535. It is assigned before rc is returned, which means a failed read overwrites
            // the caller's value too, with 0 if the board stored nothing.
            const int rc = b->GetFrameRate(r);
            *rate = r;
            return rc;
        },
        rate);
}
QXLV_API int QxLv_SetGangueTargetCount(QxLvDeviceHandle handle, int count) {
    // A negative count is not refused here; it wraps, so -1 becomes 4294967295.
    return BareCall<Board>(
        Bare(__func__), handle, [&](IQxNubraDevice* b) { return b->SetGangueTargetCount(uint32_t(count)); }, count);
}
QXLV_API int QxLv_SetDeviceGap(QxLvDeviceHandle handle, int gap) {
    // The handle is taken as the common IQxDevice because two device kinds support this setting;
    // asking for Device<Board> types would shut one of them out.
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {},
        [&](IQxDevice* d) {
            // The casts pick the device kind, the sensor first. The gap is cut to 16 bits on both
            // paths: 65536 becomes 0 and -1 becomes 65535.
            if (auto* l = dynamic_cast<IQxLumoDevice*>(d)) return l->SetGap(uint16_t(gap));
            if (auto* b = dynamic_cast<IQxNubraDevice*>(d)) return b->SetDeviceGap(uint16_t(gap));
            // The cast to int is needed because a lambda without a stated return type must return
            // the same type everywhere, and the device calls return int.
            return int(keErrorCode_NotSupported);
        },
        gap);
}
QXLV_API int QxLv_EnableTransPicMode(QxLvDeviceHandle handle, int enable) {
    // The frame carries the same two codes as Bare, but the call goes through Call, so it is not
    // one of the bare rows.
    return Call<Device<IQxDevice>>(
        {__func__, keErrorCode_NullHandle, keErrorCode_NullHandle}, handle, {},
        [&](IQxDevice* d) {
            // The reported device type decides first and the cast only confirms it, whereas
            // QxLv_SetDeviceGap goes by the casts alone. A device that reports some other type is
            // refused even if one of the casts would succeed.
            const uint32_t t = d->GetDeviceType();
            if (t == keDeviceType_Nubra) {
                if (auto* b = dynamic_cast<IQxNubraDevice*>(d)) return b->EnableTransPicMode(uint8_t(enable));
            } else if (t == keDeviceType_Lumo || t == keDeviceType_Lumotrix) {
                if (auto* l = dynamic_cast<IQxLumoDevice*>(d)) return l->EnableTransPicMode(uint8_t(enable));
            }
            // Reached both for a type not listed above and for a listed type whose cast gave null.
            return int(keErrorCode_NotSupported);
        },
        enable);
}
