/* Swing motor of a sensor: switching it and its laser, speeds, angles and
 * limits, scan mode, rotations, status and version, the working-distance
 * range, thresholds, and the controller's maintenance operations; and the
 * dust cover that the swing controller drives.
 *
 * Angles are in degrees (the controller keeps tenths of a degree), speeds in
 * the controller's angle-speed units (its range comes from
 * QxLv_GetSwingAngleSpeedRange), times in milliseconds, distances in mm.
 * Every function is called on the caller's thread and may wait for the
 * motor: a command that needs the motor idle waits up to 8 s for it
 * (keErrorCode_SwingWaitTimeout after that). No function calls back.
 *
 * Common codes of every function with a device handle: keErrorCode_NotInitialized
 * before QxLv_Init, keErrorCode_NullHandle for a null or closed handle,
 * keErrorCode_NotSupported for a device without a swing motor (or not a
 * laser-eye device); the motor's own codes pass through:
 * keErrorCode_OutOfRange (a value outside the motor's range),
 * keErrorCode_Busy (refused while detecting), keErrorCode_SwingWaitTimeout,
 * keErrorCode_SwingDriverError, keErrorCode_SwingEncoderError,
 * keErrorCode_SwingDriverProtect, keErrorCode_SwingMotorError (status word of
 * the motor), keErrorCode_CommandTimeout (the controller did not answer this
 * request) or the sensor's own code. Getters of one value return it and
 * write their code into the optional trailing int*; on failure they return
 * the default named beside them (0 unless stated). Out pointers are written
 * only on success. */
#ifndef QXLVSWINGMOTOR_H
#define QXLVSWINGMOTOR_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* The swing motor's limits and current settings (36 bytes); angles in degrees. */
typedef struct SQxSwingMotorDevInfo {
    int32_t nSensorMaxAngle; /* largest angle of the sensor */
    int32_t nMotorMaxAngle;  /* the usable maximum angle */
    int32_t nMinAngleSpeed;  /* slowest angle speed */
    int32_t nMaxAngleSpeed;  /* fastest angle speed */
    int32_t nStartAngle;     /* scan start angle */
    int32_t nEndAngle;       /* scan end angle */
    int32_t nAngleSpeed;     /* the speed last set on the controller, 0 unknown */
    int32_t nStopAngle;      /* where the motor rests while the swing is off */
    float fEndAngleThres;    /* closeness to an end angle that ends a back-and-forth pass, degrees */
} SQxSwingMotorDevInfo;
QXLV_STATIC_ASSERT(sizeof(SQxSwingMotorDevInfo) == 36, "SQxSwingMotorDevInfo is 36 bytes");

/* ---- switches and laser ---- */
/* Returns 1 when the device has a swing motor, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportSwingMotor(QxLvDeviceHandle handle, int* error);
/* Switches the swing on (1) or off (0); the motor then turns to its rest position. Refused with
 * keErrorCode_Busy while detecting. */
QXLV_API int QxLv_EnableSwingMotor(QxLvDeviceHandle handle, int flag);
/* The same with the second flag of the motor passed as given (it has no effect on this sensor family). */
QXLV_API int QxLv_EnableSwingMotorEx(QxLvDeviceHandle handle, int flag, int flag2);
/* Returns 1 when the swing is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableSwingMotor(QxLvDeviceHandle handle, int* error);
/* Switches the motor's laser on (1) or off (0) and waits up to 1 s for the motor to report it
 * (keErrorCode_SwingWaitTimeout when it does not). */
QXLV_API int QxLv_EnableLaserLight(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the motor reports its laser on, else 0 (also on any failure; the code is not reported). */
QXLV_API int QxLv_IsEnableLaserLight(QxLvDeviceHandle handle);
/* Sets the motor's laser level, 0..1000 (keErrorCode_OutOfRange above). */
QXLV_API int QxLv_SetLaserLight(QxLvDeviceHandle handle, int level);
/* Returns the motor's laser level, 0..1000. error: optional; receives the result code. */
QXLV_API int QxLv_GetLaserLight(QxLvDeviceHandle handle, int* error);
/* Keeps the controller's settings in its flash (1) or not (0). */
QXLV_API int QxLv_EnableSaveSwingParam(QxLvDeviceHandle handle, int flag);

/* ---- speeds ---- */
/* Sets the scan's angle speed and keeps it in the sensor's storage; 1..192 while the speed check is on
 * (newer controllers), else the motor's range. */
QXLV_API int QxLv_SetSwingAngleSpeed(QxLvDeviceHandle handle, int speed);
/* Writes the scan's angle speed into *speed. */
QXLV_API int QxLv_GetSwingAngleSpeed(QxLvDeviceHandle handle, int* speed);
/* Writes the accepted angle-speed range into *minimum and *maximum. */
QXLV_API int QxLv_GetSwingAngleSpeedRange(QxLvDeviceHandle handle, int* minimum, int* maximum);
/* Sets the angle speed of return rotations (kept in the sensor's storage; nothing is sent to the motor). */
QXLV_API int QxLv_SetSwingBackAngleSpeed(QxLvDeviceHandle handle, int speed);
/* Writes the return-rotation angle speed into *speed; the sensor's storage code when none was stored. */
QXLV_API int QxLv_GetSwingBackAngleSpeed(QxLvDeviceHandle handle, int* speed);
/* Switches the 1..192 check of SetSwingAngleSpeed on (1) or off (0). */
QXLV_API int QxLv_EnableCheckSwingAngleSpeed(QxLvDeviceHandle handle, int flag);
/* Writes 1 into *on when the speed check is on, else 0. Codes: keErrorCode_NullParam for a null out
 * (before any other check). */
QXLV_API int QxLv_IsEnableCheckSwingAngleSpeed(QxLvDeviceHandle handle, uint8_t* on);
/* Sets the motor's speed factor (sent in units of 1/1024); keErrorCode_InvalidParam when not finite. */
QXLV_API int QxLv_SetSwingSpeedFactor(QxLvDeviceHandle handle, float factor);

/* ---- angles and positions ---- */
/* Sets the scan's start and end angle, degrees, 0..the motor's maximum angle, end at least 10 above start. */
QXLV_API int QxLv_SetSwingMotorAngle(QxLvDeviceHandle handle, int startAngle, int endAngle);
/* Writes the scan's start and end angle, degrees, into *startAngle and *endAngle. */
QXLV_API int QxLv_GetSwingMotorAngle(QxLvDeviceHandle handle, int* startAngle, int* endAngle);
/* Makes the motor's present position the scan's start angle (it must lie below the end angle). */
QXLV_API int QxLv_SetSwingCurPosToMotorStartPos(QxLvDeviceHandle handle);
/* Makes the motor's present position the scan's end angle (it must lie above the start angle). */
QXLV_API int QxLv_SetSwingCurPosToMotorEndPos(QxLvDeviceHandle handle);
/* Writes the motor's limits and settings into *info. */
QXLV_API int QxLv_GetSwingMotorInfo(QxLvDeviceHandle handle, SQxSwingMotorDevInfo* info);
/* Turns the motor to angle (degrees, up to the motor's maximum angle; keErrorCode_InvalidParam when not
 * finite) and waits until it stands. */
QXLV_API int QxLv_RotateSwing(QxLvDeviceHandle handle, float angle);
/* Turns the motor to the angle a scan starts from and waits until it stands. */
QXLV_API int QxLv_RotateSwingToStartPos(QxLvDeviceHandle handle);
/* Returns the motor's present angle, degrees. error: optional; receives the result code. */
QXLV_API float QxLv_GetSwingCurAngle(QxLvDeviceHandle handle, int* error);
/* Sets the rest angle of the motor while the swing is off, degrees (up to the motor's maximum angle). */
QXLV_API int QxLv_SetSwingStopAngle(QxLvDeviceHandle handle, int angle);
/* Returns the rest angle, degrees. error: optional; receives the result code. */
QXLV_API int QxLv_GetSwingStopAngle(QxLvDeviceHandle handle, int* error);
/* Sets the direction a scan runs in (0 from the start angle; any other value from the end angle); the motor
 * turns to the new rest position. Returns the code of reaching the motor. */
QXLV_API int QxLv_SetSwingRotateDirect(QxLvDeviceHandle handle, int direction);
/* Writes the scan direction into *direction. Codes: keErrorCode_NullParam for a null out (before any other
 * check). */
QXLV_API int QxLv_GetSwingRotateDirect(QxLvDeviceHandle handle, int* direction);
/* Sets the closeness to an end angle that ends one pass of a back-and-forth scan, degrees, 0..the scan's
 * span. */
QXLV_API int QxLv_SetSwingEndAngleThres(QxLvDeviceHandle handle, float threshold);
/* Returns that closeness, degrees. error: optional; receives the result code. */
QXLV_API float QxLv_GetSwingEndAngleThres(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor supports the end-angle threshold (static panel calibration), else 0. error:
 * optional; 0, or keErrorCode_NotSupported without a swing motor. */
QXLV_API int QxLv_IsSupportEndAngleThres(QxLvDeviceHandle handle, int* error);
/* Sets how far from its rest position the motor may stand before it is turned back, degrees (>= 0). */
QXLV_API int QxLv_SetRoateAngleThres(QxLvDeviceHandle handle, float threshold);
/* Returns that distance, degrees. error: optional; receives the result code. */
QXLV_API float QxLv_GetRoateAngleThres(QxLvDeviceHandle handle, int* error);

/* ---- scan mode, stops, moves and limits ---- */
/* Sets the scan mode: 1 one pass from start to end angle, 2 back and forth. Refused with
 * keErrorCode_Busy while detecting. */
QXLV_API int QxLv_SetSwingScanMode(QxLvDeviceHandle handle, int mode);
/* Returns the scan mode (1 or 2); 0 on any failure (no code). */
QXLV_API int QxLv_GetSwingScanMode(QxLvDeviceHandle handle);
/* Sets the motor's pause at the end angles, ms, 500 or more. */
QXLV_API int QxLv_SetSwingStopTime(QxLvDeviceHandle handle, int ms);
/* Moves the motor one step (one degree) left and waits until it stands. */
QXLV_API int QxLv_SwingMoveLeft(QxLvDeviceHandle handle);
/* Moves the motor one step (one degree) right and waits until it stands. */
QXLV_API int QxLv_SwingMoveRight(QxLvDeviceHandle handle);
/* Makes the motor's present position its zero position. */
QXLV_API int QxLv_SetSwingZeroPos(QxLvDeviceHandle handle);
/* Makes the motor's present position its left limit. */
QXLV_API int QxLv_SetSwingLeftLimit(QxLvDeviceHandle handle);
/* Makes the motor's present position its right limit. */
QXLV_API int QxLv_SetSwingRightLimit(QxLvDeviceHandle handle);

/* ---- working range, status and version ---- */
/* Sets the working-distance range, mm (0 < nearDistance < farDistance), and the detect ROI that covers it.
 * Codes: keErrorCode_NullParam when the range lies outside the sensor's maximum working range (when one is
 * set); keErrorCode_NullHandle for a device of another kind; keErrorCode_Busy while detecting. */
QXLV_API int QxLv_SetSwingMotorWorkRange(QxLvDeviceHandle handle, double nearDistance, double farDistance);
/* Writes the working-distance range, mm, into *nearDistance and *farDistance. */
QXLV_API int QxLv_GetSwingMotorWorkRange(QxLvDeviceHandle handle, double* nearDistance, double* farDistance);
/* Returns the motor's raw status word (bit 15 valid, bits 13..14 moving, bit 1 laser on, others errors). On
 * a failure to reach the motor returns that code, which error also receives. error: optional. */
QXLV_API int QxLv_QuerySwingStatus(QxLvDeviceHandle handle, int* error);
/* Returns the motor's zero reference as the controller reports it. error: optional; keErrorCode_NotSupported
 * for controllers of version 310 or older. */
QXLV_API int QxLv_QueryMotorZero(QxLvDeviceHandle handle, int* error);
/* Returns the controller's firmware version; 0 on any failure (no code). */
QXLV_API int QxLv_GetSwingVersionCode(QxLvDeviceHandle handle);
/* Returns 1 when the sensor finds its swing motor, else 0. error: optional; receives the result code. A null
 * handle gives keErrorCode_NullHandle also before QxLv_Init. */
QXLV_API int QxLv_FindSwing(QxLvDeviceHandle handle, int* error);

/* ---- controller maintenance ---- */
/* Sets the speed loop's P and I, 0..255 each. */
QXLV_API int QxLv_SetSpeedPI(QxLvDeviceHandle handle, int p, int i);
/* Writes the speed loop's P and I into *p and *i. */
QXLV_API int QxLv_GetSpeedPI(QxLvDeviceHandle handle, uint8_t* p, uint8_t* i);
/* Sets the current loop's P and I, 0..255 each. */
QXLV_API int QxLv_SetCurrentPI(QxLvDeviceHandle handle, int p, int i);
/* Writes the current loop's P and I into *p and *i. */
QXLV_API int QxLv_GetCurrentPI(QxLvDeviceHandle handle, uint8_t* p, uint8_t* i);
/* Switches the controller's loop adjustment on (1) or off (0). */
QXLV_API int QxLv_EnableSwingAdjustPI(QxLvDeviceHandle handle, int flag);
/* Sends the controller firmware in the file at path (read by the library; at most 16 MiB) in chunks of 32
 * bytes. Codes: keErrorCode_DataVerifyFailed when the controller refuses a chunk; file codes. */
QXLV_API int QXLV_UpdateSwing(QxLvDeviceHandle handle, const char* path);
/* Resets the motor controller (its settings stay). */
QXLV_API int QXLV_ResetSwing(QxLvDeviceHandle handle);
/* Turns the motor to its end angle and restarts the controller. */
QXLV_API int QxLv_RebootSwing(QxLvDeviceHandle handle);
/* Lets the motor search its zero position on the controller. */
QXLV_API int QXLV_FindMotorZero(QxLvDeviceHandle handle);
/* Starts the motor's self check on the controller. */
QXLV_API int QXLV_MotorSelfCheck(QxLvDeviceHandle handle);
/* Checks the link between sensor and controller. Codes: keErrorCode_SwingSPICheckFailed. */
QXLV_API int QxLv_CheckSwingSPIComm(QxLvDeviceHandle handle);
/* Copies the controller's log (at most *length bytes) into the caller's buffer dst (may be null) and writes
 * the log's length into *length. Codes: keErrorCode_NullData for a null length; keErrorCode_NotSupported for
 * controllers of version 29 or older. */
QXLV_API int QxLv_GetSwingDevLog(QxLvDeviceHandle handle, unsigned char* dst, uint32_t* length);

/* ---- dust cover (driven by the swing controller) ---- */
/* Stores the present cover servo settings as dust-cover configuration kind 0..2 in the sensor. Codes:
 * keErrorCode_InvalidParam for another kind. */
QXLV_API int QxLv_SaveDustCoverConfigType(QxLvDeviceHandle handle, int kind);
/* Applies the stored dust-cover configuration kind 0..2 (only once every write succeeded). Codes:
 * keErrorCode_InvalidParam for another kind. */
QXLV_API int QxLv_ApplyDustCoverConfigType(QxLvDeviceHandle handle, int kind);
/* Returns the dust-cover configuration kind saved or applied last. error: optional; receives the result
 * code. A null handle gives keErrorCode_NullHandle also before QxLv_Init. */
QXLV_API int QxLv_QueryDustCoverConfigType(QxLvDeviceHandle handle, int* error);
/* Returns 1 when a dust-cover configuration kind can be read back, else 0. error: optional; 0 after a
 * successful conversion of the handle. A null handle gives keErrorCode_NullHandle also before QxLv_Init. */
QXLV_API int QxLv_IsSupportApplyDustCoverConfig(QxLvDeviceHandle handle, int* error);
/* Sets the cover's opening turns, -100..-1 (keErrorCode_NullData outside). */
QXLV_API int QxLv_SetOpenCoverRound(QxLvDeviceHandle handle, int round);
/* Returns the cover's opening turns; -1 on failure. error: optional. A null handle gives
 * keErrorCode_NullHandle also before QxLv_Init. */
QXLV_API int QxLv_GetOpenCoverRound(QxLvDeviceHandle handle, int* error);
/* Sets the cover's opening angle, 1..100 (keErrorCode_NullData outside). */
QXLV_API int QxLv_SetDustOpenAngle(QxLvDeviceHandle handle, int angle);
/* Returns the cover's opening angle; -1 on failure. error: optional. A null handle gives
 * keErrorCode_NullHandle also before QxLv_Init. */
QXLV_API int QxLv_GetDustOpenAngle(QxLvDeviceHandle handle, int* error);
/* Sets the cover's closing offset, -32768..32767 (keErrorCode_InvalidParam outside). */
QXLV_API int QxLv_SetCloseCoverOffset(QxLvDeviceHandle handle, int offset);
/* Returns the cover's closing offset; -1 on failure. error: optional. A null handle gives
 * keErrorCode_NullHandle also before QxLv_Init. */
QXLV_API int QxLv_GetCloseCoverOffset(QxLvDeviceHandle handle, int* error);

#endif
