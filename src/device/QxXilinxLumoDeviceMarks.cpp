// Infrared marks of the sensor's mark program: mark frames (push 5 and the
// single shot of type 18) and trace results (push 10005) into their blocks.
#include "QxLv/QxLvErrors.h"
#include "device/QxBlockView.h"
#include "device/QxDeviceServices.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxLogUtils.h"

// A mark frame has the head of a pushed laser frame: the kind word, the
// offset table (left image, right image, marks), the 40-byte 3D header at
// 132 (kind 4, the mark count at its byte 28) and both image headers. Its
// images are made as those of a laser frame; the marks are the block's.
int CQxXilinxLumoDevice::_CreateInfraredMarkBlock(IQxMemBlock* block, IQxDataBlock** out) {
    *out = nullptr;
    QxInfraredMarkFrameFactory create = QxDeviceServices::GetInfraredMarkFrameFactory();
    if (!create) return keErrorCode_NotSupported;
    CQxBlockView v(block);
    if (!v.Ok()) return keErrorCode_NoData;
    SQxLumoFrameFormat fmt = _FrameFormat(true);
    fmt.nHeadSize = 256;  // the mark frame's head is fixed
    fmt.nHeadTail = 104;
    fmt.nProjectType = 1;  // 40-byte 3D header
    fmt.nCapability = 0;   // 16-byte records, no tear area, no delta
    SQxLumoLaserFrameInfo info;
    int rc = QxParseLumoLaserFrame(v.Data(), v.Size(), fmt, info);
    CQxRef<IQxSurface> left, right;
    if (rc == 0 && info.sLeft.bPresent)
        rc = _CreateSurfaceFromResult(info.sLeft, block, v.Data(), v.Size(), true, left.put());
    if (rc == 0 && info.sRight.bPresent)
        rc = _CreateSurfaceFromResult(info.sRight, block, v.Data(), v.Size(), false, right.put());
    if (rc == 0) rc = create(v.Data(), v.Size(), left.get(), right.get(), m_pSurfacePool.get(), out);
    if (rc != 0) QxLogUtils::PrintLog(3, "Sensor %s: Bad Infrared Mark Frame %d", m_pDeviceInfo->szIP, rc);
    return rc;
}

int CQxXilinxLumoDevice::_CreateInfraredTraceBlock(IQxMemBlock* block, IQxDataBlock** out) {
    *out = nullptr;
    QxInfraredTraceFactory create = QxDeviceServices::GetInfraredTraceFactory();
    if (!create) return keErrorCode_NotSupported;
    CQxBlockView v(block);
    if (!v.Ok() || v.Size() < 4) return keErrorCode_NoData;
    return create(v.Data() + 4, v.Size() - 4, out);
}
