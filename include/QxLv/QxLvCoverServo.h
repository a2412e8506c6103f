/* Camera cover, IO control, camera servo and linear actuator of a sensor, and
 * two sensor settings kept beside them (anti-reflection gain type, image types
 * of the left and right image sensors).
 *
 * The cover in front of the cameras is moved either by a servo that the sensor
 * drives with a pulse width, or by a linear actuator behind the sensor's swing
 * motor controller. The servo values go to the sensor at once; the cover
 * settings of the actuator are kept by the motor controller.
 *
 * Every function runs on the caller's thread and calls nothing back. Setters
 * return a result code. Is* functions and getters of one value return the
 * value and write their result code into the optional trailing int*; on
 * failure they return the default named beside them (0 unless stated). Flags
 * come back as 0 or 1; flag arguments use their low byte. */
#ifndef QXLVCOVERSERVO_H
#define QXLVCOVERSERVO_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvTypes.h"

/* Automatic cover control at the start of a laser stream: after the cover
 * opened, the colour camera's exposure is given nStepMs steps, at most
 * nLimitMs in all, until it changes by less than nThresholdPercent percent
 * from one step to the next. Defaults 500, 2000, 10. */
typedef struct SQxAutoCoverControlParam {
    uint32_t nStepMs;           /* ms */
    uint32_t nLimitMs;          /* ms */
    uint32_t nThresholdPercent; /* percent */
} SQxAutoCoverControlParam;
QXLV_STATIC_ASSERT(sizeof(SQxAutoCoverControlParam) == 12, "SQxAutoCoverControlParam is 12 bytes");

/* ---- cover, IO control, automatic cover control ---- */
/* Returns 1 when the sensor can move a camera cover (a servo is installed, or a linear actuator or swing motor
 * is there), else 0. error: optional; receives 0 once the handle was accepted, else the guard's code. */
QXLV_API int QxLv_IsSupportCoverCamera(QxLvDeviceHandle handle, int* error);
/* Closes (flag non-zero) or opens (0) the camera cover. With a servo the cover ramps through move-count steps
 * and blocks the caller for up to move count x wait time ms (about 0.55 s with the defaults); every step is
 * sent even after a failed one, and the first failure is returned. Codes: keErrorCode_SwingCapturing (a
 * linear actuator while a swing scan runs), keErrorCode_InvalidParam (servo move count 0, or a covered pulse
 * width below the open one), the cover codes of the motor controller. */
QXLV_API int QxLv_CoverCamera(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the camera cover is closed: with a servo, when its pulse width is the covered width; with a
 * linear actuator, the state its last successful move reached. 0 on failure. error: optional; receives the
 * result code; a null handle gives keErrorCode_NullHandle even before QxLv_Init. */
QXLV_API int QxLv_IsCoverCamera(QxLvDeviceHandle handle, int* error);
/* Switches the automatic cover control on (1) or off (0), stored on the sensor: on, the laser streams open
 * the cover when they start and close it when they stop. */
QXLV_API int QxLv_EnableAutoCoverControl(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the automatic cover control is on, else 0. error: optional; receives 0 once the handle was
 * accepted (a null handle: keErrorCode_NullHandle even before QxLv_Init). */
QXLV_API int QxLv_IsEnableAutoCoverControl(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor answers its IO-control switch, else 0. error: optional; receives 0 once the handle
 * was accepted (a null handle: keErrorCode_NullHandle even before QxLv_Init). */
QXLV_API int QxLv_IsSupportIOControl(QxLvDeviceHandle handle, int* error);
/* Switches the sensor's IO control of the cover on (1) or off (0). */
QXLV_API int QxLv_EnableIOControl(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the IO control is on (the low byte of the sensor's switch), else 0. error: optional; receives
 * the result code (a null handle: keErrorCode_NullHandle even before QxLv_Init). */
QXLV_API int QxLv_IsEnableIOControl(QxLvDeviceHandle handle, int* error);
/* Sets the debounce threshold of the IO input (unit not stated by the sensor), sent as an unsigned 32-bit
 * value. */
QXLV_API int QxLv_SetIOControlDbcTh(QxLvDeviceHandle handle, int threshold);
/* Returns the debounce threshold of the IO input (unit not stated by the sensor); 1000 on failure. error:
 * optional; receives the result code (a null handle: keErrorCode_NullHandle even before QxLv_Init). */
QXLV_API int QxLv_GetIOControlDbcTh(QxLvDeviceHandle handle, int* error);
/* Stores servo installed (1) or not (0) on the sensor. */
QXLV_API int QxLv_InstallServoMotor(QxLvDeviceHandle handle, int flag);
/* Returns 1 when a servo is stored as installed, else 0. error: optional; receives 0 once the handle was
 * accepted, else the guard's code. */
QXLV_API int QxLv_IsInstallServoMotor(QxLvDeviceHandle handle, int* error);
/* Stores the automatic cover-control parameters on the sensor (record passed by value; see
 * SQxAutoCoverControlParam). */
QXLV_API int QxLv_SetAutoCoverControlParam(QxLvDeviceHandle handle, SQxAutoCoverControlParam param);
/* Copies the automatic cover-control parameters into *param (required, the caller's). Codes:
 * keErrorCode_InvalidParam (null param, after the handle check). */
QXLV_API int QxLv_GetAutoCoverControlParam(QxLvDeviceHandle handle, SQxAutoCoverControlParam* param);
/* Sets the anti-reflection gain type of the image sensors (values as the sensor numbers them). */
QXLV_API int QxLv_SetAntiReflectGainType(QxLvDeviceHandle handle, int type);
/* Returns the anti-reflection gain type; 1 on failure. error: optional; receives the result code. */
QXLV_API int QxLv_GetAntiReflectGainType(QxLvDeviceHandle handle, int* error);

/* ---- camera servo ---- */
/* Sets the servo's polarity (as the sensor numbers it). */
QXLV_API int QxLv_SetCameraServoPola(QxLvDeviceHandle handle, int polarity);
/* Reads the servo's polarity into *polarity (required; written on success only). Codes:
 * keErrorCode_InvalidParam (null polarity). */
QXLV_API int QxLv_GetCameraServoPola(QxLvDeviceHandle handle, uint32_t* polarity);
/* Sets the pulse width of a servo status (status 0 covered, 1 open; pulse width in the sensor's timer units,
 * default 200000 covered and 50000 open) and sends the servo record. Codes: keErrorCode_NullParam (status
 * other than 0 or 1, before the sensor is asked). */
QXLV_API int QxLv_SetCameraServoStatusPlusWidth(QxLvDeviceHandle handle, int status, int width);
/* Copies the pulse width of a servo status (0 covered, 1 open) into *width (required). Codes:
 * keErrorCode_NullParam (status other than 0 or 1), keErrorCode_InvalidParam (null width). */
QXLV_API int QxLv_GetCameraServoStatusPlusWidth(QxLvDeviceHandle handle, int status, uint32_t* width);
/* Sets the servo period (sensor timer units, default 2000000), sent to the servo and kept in its record. */
QXLV_API int QxLv_SetCameraServoSpeedCycle(QxLvDeviceHandle handle, int cycle);
/* Copies the servo period into *cycle (required). Codes: keErrorCode_InvalidParam (null cycle). */
QXLV_API int QxLv_GetCameraServoSpeedCycle(QxLvDeviceHandle handle, uint32_t* cycle);
/* Sets the pause between two steps at both ends of a cover movement (ms, default 10); the pause shrinks
 * towards 2 ms at mid-travel. */
QXLV_API int QxLv_SetCameraServoWaitTime(QxLvDeviceHandle handle, int time);
/* Copies the pause at the ends of a cover movement (ms) into *time (required). Codes: keErrorCode_InvalidParam
 * (null time). */
QXLV_API int QxLv_GetCameraServoWaitTime(QxLvDeviceHandle handle, uint32_t* time);
/* Sets the number of steps of one cover movement (1 or more, default 100). Codes: keErrorCode_InvalidParam
 * (0). */
QXLV_API int QxLv_SetCameraServoMoveCount(QxLvDeviceHandle handle, int count);
/* Copies the number of steps of one cover movement into *count (required). Codes: keErrorCode_InvalidParam
 * (null count). */
QXLV_API int QxLv_GetCameraServoMoveCount(QxLvDeviceHandle handle, uint32_t* count);
/* Sends one pulse width to the servo at once (sensor timer units); the cover moves there without a ramp. */
QXLV_API int QxLv_SetCameraServoPlusWidth(QxLvDeviceHandle handle, int width);
/* Sets the servo's default pulse width (sensor timer units), the one it takes on power-up. */
QXLV_API int QxLv_SetCameraServoDefaultPlusWidth(QxLvDeviceHandle handle, int width);
/* Reads the servo's default pulse width into *width (required; written on success only). Codes:
 * keErrorCode_InvalidParam (null width). */
QXLV_API int QxLv_GetCameraServoDefaultPlusWidth(QxLvDeviceHandle handle, uint32_t* width);

/* ---- linear actuator ---- */
/* Marks the linear actuator of the motor controller as fitted (flag non-zero) or not (0). Codes: the motor
 * controller's codes; keErrorCode_NotSupported without a swing motor controller. */
QXLV_API int QxLv_SetSupportLinearActuatorDevice(QxLvDeviceHandle handle, int flag);
/* Lets the linear actuator search its zero position. Codes: the motor controller's codes;
 * keErrorCode_NotSupported without a swing motor controller. */
QXLV_API int QxLv_LinearActuatorFindZero(QxLvDeviceHandle handle);
/* Lets the linear actuator search its zero position in the controller's second (manual) way. Codes: the motor
 * controller's codes; keErrorCode_NotSupported without a swing motor controller. */
QXLV_API int QxLv_LinearActuatorMFindZero(QxLvDeviceHandle handle);
/* Switches the cover of the linear actuator on (flag non-zero) or off (0) and returns the controller's code.
 * Codes: keErrorCode_NotSupported without a swing motor controller. */
QXLV_API int QxLv_EnableLinearActuatorCover(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the cover of the linear actuator is switched on, else 0. error: optional; receives 0 once the
 * handle was accepted, else the guard's code. */
QXLV_API int QxLv_IsEnableLinearActuatorCover(QxLvDeviceHandle handle, int* error);
/* Lets the linear actuator keep its current position as the closed position. Codes: the motor controller's
 * codes; keErrorCode_NotSupported without a swing motor controller. */
QXLV_API int QxLv_LinearActuatorSaveClosePos(QxLvDeviceHandle handle);
/* Returns 1 when the sensor has a linear actuator that its motor controller reports as fitted, else 0. error:
 * optional; receives 0 once the handle was accepted, else the guard's code. */
QXLV_API int QxLv_IsSupportLinearActuatorCover(QxLvDeviceHandle handle, int* error);
/* Sets the image types (EQxLvImageType) of the left and right image sensors and returns the sensor's code. */
QXLV_API int QxLv_SetLRSensorImageType(QxLvDeviceHandle handle, int left, int right);

#endif
