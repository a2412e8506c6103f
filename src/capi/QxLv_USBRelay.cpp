// Relay boards on a USB serial port: the library drives none, so every
// function answers its fixed value without looking at its arguments.
#include "capi/QxLvCallFrame.h"

namespace {
int NoRelay(const char* name) {
    return QxLvFrame::Free(name, int(keErrorCode_NotSupported), [] { return int(keErrorCode_NotSupported); });
}
}  // namespace

QXLV_API int QxLv_SearchUSBSerialRelay(void*, void*) { return NoRelay(__func__); }
QXLV_API int QxLv_GetUSBSerialRelayCfgPara(void*, void*) { return NoRelay(__func__); }
QXLV_API int QxLv_IsUSBSerialRelayOpen(void*) {
    return QxLvFrame::Free(__func__, 1, [] { return 1; });
}
QXLV_API int QxLv_OpenUSBSerialRelay(void*) { return NoRelay(__func__); }
QXLV_API int QxLv_CloseUSBSerialRelay(void*) { return NoRelay(__func__); }
QXLV_API int QxLv_GetOpenedUSBSerialRelayList(void*, void*) { return NoRelay(__func__); }
QXLV_API int QxLv_GetUSBSerialRelayChannelOnOffState(void*, int, void*) { return NoRelay(__func__); }
QXLV_API int QxLv_SetUSBSerialRelayChannelOnOff(void*, uint8_t, int, void*) { return NoRelay(__func__); }
QXLV_API int QxLv_GetUSBSerialRelayAllChannelOnOffState(void*, void*) { return NoRelay(__func__); }
QXLV_API int QxLv_SetUSBSerialRelayAllChannelOnOff(void*, uint8_t, void*) { return NoRelay(__func__); }
