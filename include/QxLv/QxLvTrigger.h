/* Trigger settings of a device: the trigger mode, the external trigger input
 * (polarity, divider, debounce, delay, ignoring it, hardware and software
 * enable), the strobe output driven on a trigger, swapping the two trigger
 * signals, the encoder in-point signal and the encoder data of the last
 * camera trigger.
 *
 * Setters return a result code. Getters of one value return the value and
 * write their result code into the optional trailing int* (0 on success);
 * on failure they return the default named beside them. Before QxLv_Init
 * every function gives keErrorCode_NotInitialized, a null or closed handle
 * keErrorCode_NullHandle; a device without trigger settings, or of a type
 * the function does not serve, keErrorCode_NotSupported. Flags are passed
 * and returned as their low byte (0 or 1). No function calls back and none
 * allocates memory for the caller. Units of delays, debounce and the divider
 * are the sensor's own (not stated by the sensor). */
#ifndef QXLVTRIGGER_H
#define QXLVTRIGGER_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Encoder data latched by the last camera trigger: the low 16 bits of the
 * first two encoder words, the third encoder word, and two latched counts
 * (each multiplied by 10). */
typedef struct SQxEncoderData {
    uint32_t nEncoder0;
    uint32_t nEncoder1;
    uint32_t nEncoder2;
    uint32_t nLatch0;
    uint32_t nLatch1;
} SQxEncoderData;

/* Sets the trigger mode (sensor's mode numbers, 32 bits); laser-eye devices and built-in sensors only. */
QXLV_API int QxLv_SetTriggerMode(QxLvDeviceHandle handle, int mode);
/* Returns the trigger mode (laser-eye devices, built-in sensors and control boards); default -1. */
QXLV_API int QxLv_GetTriggerMode(QxLvDeviceHandle handle, int* code);
/* Sets the polarity of the external trigger input (low byte: 1 or 0). */
QXLV_API int QxLv_SetTriggerPolar(QxLvDeviceHandle handle, int polarity);
/* Returns the polarity of the external trigger input; default 0. */
QXLV_API int QxLv_GetTriggerPolar(QxLvDeviceHandle handle, int* code);
/* Sets the divider of the external trigger input (every n-th pulse triggers; 32 bits). */
QXLV_API int QxLv_SetTriggerDivCoe(QxLvDeviceHandle handle, int divider);
/* Returns the divider of the external trigger input; default 0. */
QXLV_API int QxLv_GetTriggerDivCoe(QxLvDeviceHandle handle, int* code);
/* Triggers one capture by software. */
QXLV_API int QxLv_GenerateTriggerSignal(QxLvDeviceHandle handle);
/* Ignores the external trigger signal (low byte 1) or follows it again (0). */
QXLV_API int QxLv_IgnoreTriggerExtSignal(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the external trigger signal is ignored, else 0; default 0. */
QXLV_API int QxLv_IsIgnoreTriggerExtSignal(QxLvDeviceHandle handle, int* code);
/* Switches the hardware enable of the external trigger on (low byte 1) or off (0). */
QXLV_API int QxLv_EnableTriggerHwExtEn(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the hardware enable of the external trigger is on, else 0; default 0. */
QXLV_API int QxLv_IsEnableTriggerHwExtEn(QxLvDeviceHandle handle, int* code);
/* Sets the software enable of the external trigger (low byte 1 on, 0 off). */
QXLV_API int QxLv_GenerateTriggerSoftExtEn(QxLvDeviceHandle handle, int flag);
/* Sets the mode of the strobe output driven on a trigger (sensor's mode numbers). */
QXLV_API int QxLv_SetStrobeTriggerOutMode(QxLvDeviceHandle handle, int mode);
/* Returns the mode of the strobe output driven on a trigger; default 0. */
QXLV_API int QxLv_GetStrobeTriggerOutMode(QxLvDeviceHandle handle, int* code);
/* Switches the strobe output driven on a trigger on (low byte 1) or off (0). */
QXLV_API int QxLv_GenerateTriggerOutSignal(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the strobe output driven on a trigger is on, else 0; default 0. Built-in sensors: returns 0
 * with keErrorCode_NotSupported (the sensor does not report it). */
QXLV_API int QxLv_IsTriggerOutOnSignal(QxLvDeviceHandle handle, int* code);
/* Sets the delay of a trigger kind (the built-in sensor accepts kinds 2, 3 and 9 and answers other kinds with
 * keErrorCode_NotSupported); built-in sensors only. */
QXLV_API int QxLv_SetTriggerDelay(QxLvDeviceHandle handle, int triggerType, int delay);
/* Writes the delay of a trigger kind to *delay (kinds as QxLv_SetTriggerDelay); built-in sensors only. Codes:
 * keErrorCode_InvalidParam for a null delay. */
QXLV_API int QxLv_GetTriggerDelay(QxLvDeviceHandle handle, int triggerType, uint32_t* delay);
/* Sets the debounce time of the external trigger input (32 bits); built-in sensors only. */
QXLV_API int QxLv_SetTriggerDebounce(QxLvDeviceHandle handle, int debounce);
/* Returns the debounce time of the external trigger input; default 0. */
QXLV_API int QxLv_GetTriggerDebounce(QxLvDeviceHandle handle, int* code);
/* Swaps the two trigger signals (low byte 1) or restores them (0); built-in sensors only. */
QXLV_API int QxLv_SwapTriggerSignal(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the two trigger signals are swapped, else 0; default 0; built-in sensors only (other handles
 * keErrorCode_NullHandle). */
QXLV_API int QxLv_IsSwapTriggerSignal(QxLvDeviceHandle handle, int* code);
/* Returns 1 when the sensor takes a bi-phase encoder, else 0; default 0; code 0 once asked; built-in sensors
 * only (other handles keErrorCode_NullHandle). */
QXLV_API int QxLv_IsSupportBiPhaseEncoder(QxLvDeviceHandle handle, int* code);
/* Sets the encoder in-point signal (32 bits); built-in sensors only. */
QXLV_API int QxLv_SetEnInPointSignal(QxLvDeviceHandle handle, int value);
/* Returns the encoder in-point signal; default 1 (also when the handle has no trigger settings:
 * keErrorCode_NotSupported). */
QXLV_API int QxLv_GetEnInPointSignal(QxLvDeviceHandle handle, int* code);
/* Returns 1 when a trigger signal reached the camera since it was last asked, else 0; default 0. */
QXLV_API int QxLv_HasTriggerSignalToCamera(QxLvDeviceHandle handle, int* code);
/* Copies the encoder data of the last camera trigger into *data (caller memory; a null data is refused by the
 * sensor with -1). */
QXLV_API int QxLv_GetCameraTriggerEncoderData(QxLvDeviceHandle handle, SQxEncoderData* data);

#endif /* QXLVTRIGGER_H */
