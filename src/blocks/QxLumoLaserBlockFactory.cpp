/*
 * Builds a laser result block from a received frame and its parsed description, and registers the
 * block makers with the device services. The frame is locked for the whole build, its described
 * areas are checked against the locked size, and the points are passed on as a window instead of a
 * copy made here. A second window over the entire frame is then attached to the finished block.
 * Every path after a successful lock ends in an unlock.
 */
#include "blocks/QxLumoLaserBlockFactory.h"

#include "blocks/QxLogisticsAdditionData.h"  // logistics

#include "QxLv/QxLvErrors.h"
#include "blocks/QxLumoIRMarkDataBlock.h"
#include "blocks/QxXilinxLumoResultBlock.h"
#include "device/QxDeviceServices.h"
#include "device/QxXilinxLumoMemBlock.h"
#include "kernel/QxLogUtils.h"

namespace {
// Written with a subtraction so that no sum can wrap. For offset 90, size 20 and length 100 the
// first test passes, but 20 <= 10 fails.
inline bool Inside(uint64_t off, uint64_t size, uint64_t len) { return off <= len && size <= len - off; }

// A window [offset, offset + size) on the locked memory `mem` of parent; the
// window pins the parent whenever it is locked.
bool CreateFrameWindow(IQxMemBlock* parent, const SQxLockMemory& mem, uint64_t offset, uint64_t size,
                       IQxMemBlock** out) {
    *out = nullptr;
    // Checked before the pointer is formed, since mem.data + offset has to stay within the locked
    // memory.
    if (!Inside(offset, size, mem.size)) return false;
    return CQxXilinxLumoMemBlock::CreateInstance(parent, mem.data + offset, uint32_t(size), true, out) && *out;
}
}  // namespace

// Needs the info that was parsed from this same frame, because its offsets are applied to the
// frame's memory. On success *out holds the block; the early failures leave it null.
int32_t QxCreateLumoLaserBlock(IQxMemBlock* frame, const SQxLumoLaserFrameInfo& info, const SQxLumoBlockSource& src,
                               IQxDataBlock** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    SQxLockMemory mem;
    const bool locked = frame && frame->LockMemory(mem);
    if (!locked || !mem.data) {
        // A lock that succeeded but gave no data still has to be paired with an unlock; a failed
        // lock must not be.
        if (locked) frame->UnLockMemory();
        QxLogUtils::PrintLog(1, "Laser Frame: cannot lock the frame");
        return keErrorCode_NoData;
    }
    const uint64_t len = mem.size;
    // Absent points or an absent tear area are skipped, so their offsets are not looked at. The
    // header area is required in each case.
    const bool ok = Inside(info.nHeaderOffset, 40, len) &&
                    (!info.bHasPoints || Inside(info.nPointOffset, info.nPointBytes, len)) &&
                    (!info.bHasTear || Inside(info.nTearOffset, kQxLumoTearAreaSize, len));
    CQxRef<IQxMemBlock> window;
    int32_t rc = 0;
    if (!ok) {
        QxLogUtils::PrintLog(1, "Laser Frame: frame does not hold its parsed areas");
        rc = keErrorCode_NoData;
    } else if (info.bHasPoints && !CreateFrameWindow(frame, mem, info.nPointOffset, info.nPointBytes, window.put())) {
        rc = keErrorCode_NoData;
    } else {
        // With a raw encoder of 1000 and a resolution of 0.01 the angle is 10. Without the angle
        // flag it is 0, and the flag itself is passed along so that the block can tell the two
        // cases apart.
        const float angle = info.bAnglePresent ? float(info.nRawEncoder) * src.fAngleResolution : 0.0f;
        // The block reads its header fields at the 3D header (H), not at the
        // offset table, so the prefixed push form reads the same bytes.
        if (!CQxXilinxLumoResultBlock::CreateInstance(
                src.pLeft, src.pRight, src.pColor, window.get(), src.bBinMode, info.bCMode, src.bGrayAttr,
                info.nRawTimeStamp, info.nRawFrameIndex, info.nRawEncoder, src.nTimeStamp, src.nFrameIndex,
                src.nEncoder, info.bAnglePresent, angle, info.bLastLine, info.bSingleEye, info.nPointCount,
                mem.data + info.nHeaderOffset, info.bHasTear ? mem.data + info.nTearOffset : nullptr, nullptr,
                src.pPool, src.nCapacity,
                info.bDelta ? CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Delta
                            : CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Raw,
                src.bColor2D, src.pConvertor, src.pColorLookup, src.pZComp, src.nZComp, src.pFrameParam, out))
            rc = keErrorCode_AllocFailed;
        // The whole frame stays readable for the block's debug save.
        CQxRef<IQxMemBlock> whole;
        // Runs only once a block exists. If this window cannot be made, the result stays 0 and the
        // block simply gets no frame data. An absent image is reported with 0 bytes.
        if (rc == 0 && CreateFrameWindow(frame, mem, 0, len, whole.put()))
            if (auto* b = dynamic_cast<CQxXilinxLumoResultBlock*>(*out))
                b->SetFrameData(whole.get(), info.nTableOffset, info.nHeaderOffset,
                                info.sLeft.bPresent ? info.sLeft.nBytes : 0,
                                info.sRight.bPresent ? info.sRight.nBytes : 0);
    }
    window.reset();  // before the frame is unlocked
    frame->UnLockMemory();
    return rc;
}

// The laser and mark makers are handed over as function addresses, the logistics ones as the
// address of an object returned by reference.
void QxInstallBlockFactory() {
    QxDeviceServices::SetLaserBlockFactory(&QxCreateLumoLaserBlock);
    // infrared marks
    QxDeviceServices::SetInfraredMarkFactories(&QxCreateInfraredMarkFrameBlock, &QxCreateInfraredTraceBlock);
    // logistics
    QxDeviceServices::SetLogisticsFactories(&QxLogisticsBlockFactories());
}
