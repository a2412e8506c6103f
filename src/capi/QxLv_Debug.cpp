// Service and diagnosis through the sensor's debug interface. Most exports
// skip the library and handle checks: a handle that yields no debug
// interface gives keErrorCode_NotSupported.
#include "capi/QxLvBareCall.h"

using namespace QxLvFrame;

namespace {
using G = IQxDeviceDebugInterface;
using Debug = Sub<IQxLumotrixDevice, G, &IQxLumotrixDevice::QueryDebugInterface>;

constexpr int kNS = keErrorCode_NotSupported;
constexpr int kNH = keErrorCode_NullHandle;

// Keeps two failures apart: a null handle, and a handle that yields no debug interface.
SQxFrame Fr(const char* name) { return {name, kNH, kNS}; }

// Capability word of the free frame rate: bits 8 and 128 always, bit 2 when
// the free frame rate is off.
constexpr uint32_t kCapFixed = 0x88, kCapFrameRateFixed = 0x2;

// V is deduced from both op and value, so each caller must cast its int to exactly the parameter
// type of the method, or the call does not compile. arg carries the uncast argument for the frame.
template <class V>
int Send(const char* fn, void* handle, int (G::*op)(V), V value, int arg) {
    return BareCall<Debug>(
        Fr(fn), handle, [&](G* g) { return (g->*op)(value); }, arg);
}
}  // namespace

QXLV_API int QxLv_SetTestPatten(QxLvDeviceHandle handle, int pattern) {
    return Send(__func__, handle, &G::SetTestPatten, uint32_t(pattern), pattern);
}
QXLV_API int QxLv_EnableFreeFrameRate(QxLvDeviceHandle handle, int enable) {
    return Call<Debug>(
        Fr(__func__), handle, {},
        [&](G* g) {
            // The remaining fields are sent as zero. Enabled gives 0x88, disabled gives 0x88 | 0x2
            // = 0x8A. Only the low byte of enable counts, so 256 is taken as off.
            SQxDebugCapParam cap{};
            cap.nMode = kCapFixed | (uint8_t(enable) != 0 ? 0 : kCapFrameRateFixed);
            return g->SetDebugCap(cap);
        },
        enable);
}
QXLV_API int QxLv_EnableCModeImage(QxLvDeviceHandle handle, int enable) {
    return Call<Debug>(
        Fr(__func__), handle, {}, [&](G* g) { return g->EnableShowCModeImage(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_SetEthSendDataLength(QxLvDeviceHandle handle, int length) {
    // The cast keeps the bits, so a length of -1 is sent as 4294967295.
    return Send(__func__, handle, &G::SetEthSendDataLength, uint32_t(length), length);
}
QXLV_API int QxLv_GetSwingInterruptInfo(QxLvDeviceHandle handle, unsigned* counters) {
    return BareCall<Debug>(
        Fr(__func__), handle, [&](G* g) { return g->GetInterruptTimes(counters); }, counters);
}
QXLV_API int QxLv_EnableSwingLog(QxLvDeviceHandle handle, int enable) {
    return Send(__func__, handle, &G::EnableSwingLog, uint8_t(enable), enable);
}
QXLV_API void QxLv_PrintSwingLog(QxLvDeviceHandle handle) {
    // BareCall expects a code from the lambda, hence the 0. The export returns nothing, so a
    // missing debug interface goes unnoticed by the caller.
    BareCall<Debug>(Fr(__func__), handle, [](G* g) {
        g->PrintSwingLog();
        return 0;
    });
}
QXLV_API int QxLv_GetSwingLogCount(QxLvDeviceHandle handle) {
    // No code pointer is passed, so a count of 0 can mean an empty log or a handle without a debug
    // interface.
    return BareGet<Debug>(Fr(__func__), handle, nullptr, 0, [](G* g, int& c) {
        c = 0;
        return int(g->GetSwingLogCount());
    });
}
QXLV_API int QxLv_GetPSSwingLog(QxLvDeviceHandle handle, int index, char* text) {
    return BareCall<Debug>(
        Fr(__func__), handle, [&](G* g) { return g->GetSwingLog(index, text); }, index, text);
}
QXLV_API int QxLv_GetRTCStatus(QxLvDeviceHandle handle, int* code) {
    // The query writes the code itself through &c, unlike the other getters here, which set it to
    // 0.
    return BareGet<Debug>(Fr(__func__), handle, code, 0, [](G* g, int& c) { return int(g->QueryRTCStatus(&c)); });
}
QXLV_API int QxLv_EnterDebugMode(QxLvDeviceHandle handle, int enable) {
    return BareCall<Debug>(
        Fr(__func__), handle,
        [&](G* g) {
            // The result is always 0 once the interface was reached, whatever the device makes of
            // the request.
            g->EnterDebugMode(uint8_t(enable));
            return 0;
        },
        enable);
}
QXLV_API int QxLv_IsEnterDebugMode(QxLvDeviceHandle handle, int* code) {
    return BareGet<Debug>(Fr(__func__), handle, code, 0, [](G* g, int& c) {
        // The flag call supplies no code, so 0 is set here. Callers need code to tell a mode that
        // is off from a failed lookup, as both return 0.
        c = 0;
        return int(g->IsEnterDebugMode());
    });
}
QXLV_API int QxLv_EnableSwingDebugMode(QxLvDeviceHandle handle, int enable) {
    // Resolves the sensor itself and not its debug interface, because the method belongs to the
    // device.
    return BareCall<Device<IQxLumotrixDevice>>(
        Fr(__func__), handle,
        [&](IQxLumotrixDevice* d) {
            d->EnableSwingDebugMode(uint8_t(enable));
            return 0;
        },
        enable);
}
