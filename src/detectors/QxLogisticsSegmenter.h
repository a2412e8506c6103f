// The object of the segmentation package "parcelcutlinux" as the logistics
// tool drives it, for sensors that leave cutting the stream into parcels to
// the host (capability bit 0x20). The tool hands it the raw logistics lines
// and object maps the capture delivers; the object answers every line it
// takes with a laser result (IQxDetectLaserResult) carrying logistics
// addition data (IQxLogisticsAdditionData: work status 1, 2 or 3, and on a
// status-3 line the measured objects), given to the capture callback's
// OnCaptureResultData on the thread that called InputLaserBlock, exactly like
// the lines of a sensor that segments on its own. Operations in slot order.
//
// Threads: the inputs come on the device's delivery thread, the other
// operations on callers' threads; Stop may be called from inside a delivery
// (a callback stopping detection), Start and Stop while lines come in.
#pragma once
#include <cstdint>

#include "detect/QxDetectInterfaces.h"
#include "device/QxLogisticsDataBlocks.h"

class IQxLogisticsSegmenter : public IQxUnknown {
public:
    // The longest object in lines (0: no limit); a longer one is cut there.
    virtual void SetScanMaxLine(uint32_t lines) = 0;
    // The belt's z (output unit, mm) from the belt calibration.
    virtual void SetBasePlaneHeight(double z) = 0;
    // The receiver of the results; held with a reference until the next
    // call, Stop or the object's end.
    virtual void SetCaptureCallBack(IQxDataCaptureCallBack* cb) = 0;
    // Forgets any object begun and takes lines from now on.
    virtual void Start() = 0;
    virtual void InputLaserBlock(IQxLogisticsLaserDataBlock* block) = 0;
    virtual void InputObjInfoBlock(IQxLogisticsObjInfoDataBlock* block) = 0;
    // Takes no more lines; drops an object begun and the receiver.
    virtual void Stop() = 0;
};
