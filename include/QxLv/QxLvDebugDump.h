/* The device debug dump: the calibration and parameter data of a built-in sensor written as text and XML files
 * into a directory, for service work, with progress reports to the caller.
 *
 * Before QxLv_Init the functions give keErrorCode_NotInitialized (the size query 0), a null or closed handle
 * keErrorCode_NullHandle, a handle that is not a built-in sensor keErrorCode_NotSupported. The dump only reads
 * from the sensor; it changes nothing there. */
#ifndef QXLVDEBUGDUMP_H
#define QXLVDEBUGDUMP_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* The progress receiver of a dump, implemented by the caller: an interface with two operations in this order
 * and no destructor slot. OnSaveProgress receives the bytes done and the total (both as counted by the dump,
 * see QxLv_QueryDeviceDebugDataTotleSize); IsContinueSave answers true (1) to go on, false (0) to stop the
 * dump. In C it is a pointer to a table of the two functions, each receiving the interface itself first; the
 * answer is a byte, 1 or 0. Both are called on the thread that called QxLv_SaveDeviceDebugInfo, during that
 * call. */
#ifdef __cplusplus
class IQxDebugSaveProgress {
public:
    virtual void OnSaveProgress(uint32_t done, uint32_t total) = 0;
    virtual bool IsContinueSave() = 0;

protected:
    ~IQxDebugSaveProgress() = default;
};
#else
typedef struct IQxDebugSaveProgress IQxDebugSaveProgress;
typedef struct IQxDebugSaveProgressVtbl {
    void (*OnSaveProgress)(IQxDebugSaveProgress* self, uint32_t done, uint32_t total);
    uint8_t (*IsContinueSave)(IQxDebugSaveProgress* self);
} IQxDebugSaveProgressVtbl;
struct IQxDebugSaveProgress {
    const IQxDebugSaveProgressVtbl* lpVtbl;
};
#endif

/* Writes the sensor's debug data into the directory dir + "/" + the sensor's id (the id's characters other
 * than letters, digits, '.', '_' and '-' become '_'; an id of dots only, or none, is "device"), which is created
 * when missing: "ForeQMatrix.xml", "AlgoParamFile.txt", with a colour camera "ForwardMapDataCenter.txt",
 * "RGBCalibParam.txt" and "RGBASyncParam.txt", "ForwardMapDataLeft.txt" and "ForwardMapDataRight.txt", with
 * C-mode calibration "ForeCModeQMatrix.xml", "ForwardCModeMapDataLeft.txt" and "ForwardCModeMapDataRight.txt",
 * with sparse maps "fittingMapL_Intp.txt", "fittingMapR_Intp.txt", "fittingMapL.txt", "fittingMapR.txt",
 * "fittingCModeMapL.txt" and "fittingCModeMapR.txt", with a swing-plane table "AlgoSwingPlaneTable.txt", and
 * "Other.txt" (the bound laser tool's settings and the sensor's resolution). Map lines hold a cell's x and y in
 * pixels ("-1" for an invalid value); a map the sensor cannot hand out is left out.
 * progress: may be null (no reports); otherwise asked IsContinueSave and told OnSaveProgress after each step
 * once intervalMs milliseconds (0 or more; 0: every step) have passed since the last report, and once more at
 * the end with done equal to the total. A stop ends the dump with the files written so far and result 0.
 * Codes: keErrorCode_NameNotFound when dir does not exist (nothing written, no final report);
 * keErrorCode_InvalidParam when the dump directory's path would exceed 255 characters; the directory
 * creation's code; the colour camera's code when its asynchronous parameters cannot be read (the dump goes on).
 * Runs on the caller's thread and blocks it; files already written stay on failure. */
QXLV_API int QxLv_SaveDeviceDebugInfo(QxLvDeviceHandle handle, const char* dir, IQxDebugSaveProgress* progress,
                                      double intervalMs);
/* Returns the estimated number of bytes a dump of the sensor processes (the progress total): 128 for the Q
 * matrix, width x height x 4 with a colour camera, 2 x width x height x 8 for the forward maps, width x height x
 * 8 with C-mode calibration, height x 64 + ((height rounded down to a multiple of 4) + 4) x 16 with sparse maps
 * (width and height of the original image, in pixels); at most 4294967295. 0 before QxLv_Init, for a null
 * handle or a handle that is not a built-in sensor. */
QXLV_API uint32_t QxLv_QueryDeviceDebugDataTotleSize(QxLvDeviceHandle handle);

#endif /* QXLVDEBUGDUMP_H */
