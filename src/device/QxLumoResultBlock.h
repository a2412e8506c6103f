// A laser line delivered by a device: header values, images, and points that
// decode on demand into the output layouts of EQxResultDataType.
#pragma once
#include <cstdint>

#include "QxLv/QxLvTypes.h"
#include "device/QxBaseDataBlock.h"
#include "device/QxDebugSaveProgress.h"
#include "device/QxLaserResultAfterProcParam.h"

// Volume record of one frame (60 bytes); only value and count are written.
struct SQxCoalBlockData {
    float fValue;
    uint32_t nCount;
    uint8_t reserved[52];
};
static_assert(sizeof(SQxCoalBlockData) == 60, "volume record is 60 bytes");

class IQxLumoResultBlock : public IQxBaseDataBlock {
public:
    // Copies the record and marks the points stale when it differs.
    virtual void ProcessData(const SQxLaserResultAfterProcParam& param) = 0;
    virtual uint32_t GetOriTimeStamp() = 0;
    virtual uint32_t GetOriFrameIndex() = 0;
    virtual uint64_t GetEncodeNo() = 0;
    virtual float GetSwingAngle(bool& present) = 0;
    virtual void SetEndOnceScan(uint8_t end) = 0;
    virtual uint8_t IsEndOnceScan() = 0;
    virtual uint8_t IsEndAngle() = 0;
    // dXOffset and dFrameOffset of the block's after-processing record; 0.
    virtual int32_t GetXOffset(double& xOffset, double& frameOffset) = 0;
    // Points (or image positions) in the layout, in the block's own buffer;
    // valid while the block is held and until the next decode. Null with
    // count 0 when there are none.
    virtual const void* Get3DResult(EQxResultDataType type, int32_t& count) = 0;
    virtual const void* Get2DResult(EQxResultDataType type, int32_t& count) = 0;
    // With both arrays (each with room for GetCapacity records of the
    // layout) decodes into them; with neither into the block's buffer. 0.
    virtual int32_t GetResult(EQxResultDataType type, void* points3D, void* points2D, int32_t& count) = 0;
    virtual uint8_t IsValidFrameIndex() = 0;
    virtual uint32_t QuerySaveDataTotleSize() = 0;
    // 0 when the frame was written, else the write's code.
    virtual int SaveData(const char* path, double reportIntervalMs, IQxDebugSaveProgress* progress) = 0;
    virtual uint32_t GetOriPointCount() = 0;
    virtual void GetVolume(SQxCoalBlockData* out, float* unused) = 0;
    virtual uint16_t GetBlockID() = 0;
    virtual uint8_t IsLastLine() = 0;
    virtual void SetAdditionData(IQxUnknown* data) { (void)data; }
    virtual bool QueryAdditionData(IQxUnknown** out) {
        (void)out;
        return false;
    }
    virtual void Dump(const char* path) { (void)path; }
    // Decoding ahead, for devices that decode on worker threads. The layout
    // and record of the consumer's last request into the block's own buffer
    // (false when there was none).
    virtual bool QueryDecodeRequest(int32_t& type, SQxLaserResultAfterProcParam& param) {
        (void)type;
        (void)param;
        return false;
    }
    // Decodes layout `type` into the block's own buffer with `param` before
    // the block is handed on, so that a consumer asking for the same layout
    // and record finds the points ready; a consumer asking for anything else
    // gets a fresh decode. One thread at a time, like every other call.
    virtual void DecodeAhead(int32_t type, const SQxLaserResultAfterProcParam& param) {
        (void)type;
        (void)param;
    }
};
