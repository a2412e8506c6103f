/* Laser files: laser lines written to a file on the host and read back, and
 * the current result of a device's laser or circle-mark tool saved to a file.
 *
 * A laser file holds one point layout (an EQxResultDataType, chosen when the
 * file is opened for writing) and any number of lines. Each line keeps its
 * SQxLaserLineData fields (point count, X offsets, frame index, time stamp,
 * encoder count, swing angle, end-of-scan flag), its 3D points and its 2D
 * points in that layout.
 *
 * Format of keLaserFileType_Binary ("qxl"), little-endian:
 *   file head:  "QXLF", u32 version 1, u32 layout (0..6), u32 description
 *               length D (at most 256), D bytes of description, u16 CRC-16
 *               (MODBUS) of the head before it;
 *   each line:  "LINE", u32 point count n (at most 1048576), f64 X offset,
 *               f64 frame offset, u64 frame index, u64 time stamp, u32
 *               encoder count, f32 swing angle, u8 end-of-scan flag, three
 *               zero bytes, n 3D points, n 2D points, u16 CRC-16 of the line
 *               before it.
 *   3D point sizes by layout: 32 bytes (0, 5, 6), 12 (1), 16 (2, 3, 4);
 *   2D point sizes: 20 bytes (layout 0, SQxLv2DPosition), 16 otherwise.
 * A file whose head or line does not check out, or ends inside a line, is
 * refused with a code and nothing of the bad line is handed out. */
#ifndef QXLV_LASER_FILE_H
#define QXLV_LASER_FILE_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvDetection.h"
#include "QxLvTypes.h"

/* A laser-file object; created by QxLv_CreateLaserFile, released by
 * QxLv_CloseLaserFile. */
typedef void* QxLvLaserFile;

/* The file types. */
typedef enum EQxLaserFileType {
    keLaserFileType_Binary = 1, /* the binary format above, type text "qxl" */
} EQxLaserFileType;

/* The open modes of QxLv_OpenLaserFile. */
typedef enum EQxLaserFileMode {
    keLaserFileMode_Read = 0,  /* an existing file, read from its first line */
    keLaserFileMode_Write = 1, /* a new file (an existing one is replaced) */
} EQxLaserFileMode;

/* The parameters of QxLv_SetLaserFileParam. */
typedef enum EQxLaserFileParam {
    /* the description written into the file head (a file opened for writing
     * after this call): data = the bytes, size = their count (0 to 256) */
    keLaserFileParam_Description = 1,
} EQxLaserFileParam;

/* Whether a file type text is supported: 1 for "qxl" (any case, with or
 * without a leading dot), else 0 (also for a null text). Needs no QxLv_Init. */
QXLV_API int QxLv_IsSupportLaserType(const char* type);
/* Creates a closed laser-file object of the type (EQxLaserFileType); null for
 * an unknown type. The caller owns the object and releases it with
 * QxLv_CloseLaserFile. Needs no QxLv_Init. */
QXLV_API QxLvLaserFile QxLv_CreateLaserFile(int type);
/* Sets a parameter of the file (EQxLaserFileParam id, its data and its size
 * in bytes; the data is copied). Codes: keErrorCode_NullLaserFile (null
 * file), keErrorCode_InvalidParam (unknown id, data null with a size, size
 * above 256). */
QXLV_API int QxLv_SetLaserFileParam(QxLvLaserFile file, uint32_t id, const void* data, uint32_t size);
/* Opens the file at path (the caller's path, used as it is). layout: the
 * EQxResultDataType of the lines, 0 to 6 (read mode: ignored, the file's own
 * layout applies); mode: EQxLaserFileMode. A file open before is closed
 * first. Codes: keErrorCode_NullLaserFile, keErrorCode_NullParam (null
 * path), keErrorCode_InvalidParam (mode or layout out of range),
 * keErrorCode_FileOpenFailed, keErrorCode_WriteFailed (head not written),
 * keErrorCode_FileReadIncomplete (file shorter than its head),
 * keErrorCode_BadRecord (not a laser file, another version or layout),
 * keErrorCode_ChecksumMismatch (damaged head). */
QXLV_API int QxLv_OpenLaserFile(QxLvLaserFile file, const char* path, int layout, int mode);
/* Appends one line (the points are read from line->p3DPoints and
 * line->p2DPoints in the file's layout; both may be null only with a count of
 * 0) to a file opened for writing. Codes: keErrorCode_NullLaserFile,
 * keErrorCode_NullLaserFileData (null line), keErrorCode_InvalidParam (not
 * open for writing, count above 1048576, null points with a count),
 * keErrorCode_WriteFailed. */
QXLV_API int QxLv_WriteLaserFile(QxLvLaserFile file, const SQxLaserLineData* line);
/* Reads the next line of a file opened for reading into *line; its point
 * pointers point into the file object and stay valid until the next read or
 * QxLv_CloseLaserFile. 0 for a null file or line (nothing read). On a failure
 * *line is left as it was and the file stays at the bad line. Codes:
 * keErrorCode_NoData (no further line), keErrorCode_InvalidParam (not open
 * for reading), keErrorCode_FileReadIncomplete (the file ends inside the
 * line), keErrorCode_BadRecord (no line mark, count above 1048576),
 * keErrorCode_ChecksumMismatch (damaged line). */
QXLV_API int QxLv_ReadLaserFile(QxLvLaserFile file, SQxLaserLineData* line);
/* Closes the file (a written file is flushed) and releases the object; the
 * pointer must not be used afterwards. Codes: keErrorCode_NullLaserFile. */
QXLV_API int QxLv_CloseLaserFile(QxLvLaserFile file);

/* Saves the current result of the handle's laser tool (the line of its last
 * single detection) as the sensor's frame dump under path (the caller's path:
 * its directory and file-name part; see QxLv_SaveLaserResult). Returns the
 * save's own code. Codes: keErrorCode_NullParam (null path),
 * keErrorCode_NoResult (before QxLv_Init, a null or stale handle, no laser
 * tool bound, or no current line), keErrorCode_InvalidParam (a path without a
 * usable file name), keErrorCode_FileOpenFailed (a file of the dump could not
 * be written). */
QXLV_API int QxLv_SaveLaserFile(QxLvDeviceHandle handle, const char* path);
/* Saves the images of the current result of the handle's circle-mark tool
 * (detection type 18) as "<path>_L.bmp" and "<path>_R.bmp" with their pixel
 * dumps (the caller's path). Returns the save's own code. Codes:
 * keErrorCode_NullParam (null path), keErrorCode_NoResult (before QxLv_Init, a
 * null or stale handle, no circle-mark tool bound, or no current result),
 * keErrorCode_BadRecord (an image file could not be written),
 * keErrorCode_NotSupported (a result without images, as a board's). */
QXLV_API int QxLv_SaveCircleMarkFile(QxLvDeviceHandle handle, const char* path);

#endif
