/* Relay boards attached through a USB serial port: search, configuration, open and close, channel states.
 * This library drives no such board: every function answers a fixed value (keErrorCode_NotSupported, or 1 for
 * QxLv_IsUSBSerialRelayOpen), also before QxLv_Init and for null pointers, never reads or writes through its
 * pointers and has no side effect. No function calls back; nothing is allocated or taken over. */
#ifndef QXLV_USBRELAY_H
#define QXLV_USBRELAY_H
#include "QxLvPlatform.h"
#include <stdint.h>

/* Would search the relay boards: list and count are not touched. Returns keErrorCode_NotSupported. */
QXLV_API int QxLv_SearchUSBSerialRelay(void* list, void* count);
/* Would read the configuration of a relay board: relay and para are not touched. Returns
 * keErrorCode_NotSupported. */
QXLV_API int QxLv_GetUSBSerialRelayCfgPara(void* relay, void* para);
/* Would tell whether relay is open: not touched. Returns 1. */
QXLV_API int QxLv_IsUSBSerialRelayOpen(void* relay);
/* Would open relay: not touched. Returns keErrorCode_NotSupported. */
QXLV_API int QxLv_OpenUSBSerialRelay(void* relay);
/* Would close relay: not touched. Returns keErrorCode_NotSupported. */
QXLV_API int QxLv_CloseUSBSerialRelay(void* relay);
/* Would list the open relay boards: list and count are not touched. Returns keErrorCode_NotSupported. */
QXLV_API int QxLv_GetOpenedUSBSerialRelayList(void* list, void* count);
/* Would read the on/off state of one channel (channel: the board's channel number) into state: not touched.
 * Returns keErrorCode_NotSupported. */
QXLV_API int QxLv_GetUSBSerialRelayChannelOnOffState(void* relay, int channel, void* state);
/* Would switch one channel (one byte) on or off (state): relay and result are not touched. Returns
 * keErrorCode_NotSupported. */
QXLV_API int QxLv_SetUSBSerialRelayChannelOnOff(void* relay, uint8_t channel, int state, void* result);
/* Would read the on/off states of all channels into state: not touched. Returns keErrorCode_NotSupported. */
QXLV_API int QxLv_GetUSBSerialRelayAllChannelOnOffState(void* relay, void* state);
/* Would switch all channels on or off (state, one byte): relay and result are not touched. Returns
 * keErrorCode_NotSupported. */
QXLV_API int QxLv_SetUSBSerialRelayAllChannelOnOff(void* relay, uint8_t state, void* result);

#endif
