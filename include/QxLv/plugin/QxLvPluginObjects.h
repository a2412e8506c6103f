// The objects a device plug-in hands to the library or receives from it:
// signals, data blocks and laser frames (IQxLumoResultBlock) with their
// after-processing record, the receiver of pushed frames
// (IQxEyeDeviceDataCallBack), and the results a control board hands out
// (IQxDetectResult, IQxDetectLaserResult, IQxDetectInfraredMarkResult), with
// the pool element they derive from. Part of the plug-in interface
// (QxLvPluginInterface.h); the declarations are the library's own, in
// virtual-table order: never reorder. The after-processing record's
// constructor and comparison are the library's: a plug-in receives the record
// (by reference) and does not make one.
#pragma once
#include <atomic>
#include <cstdint>

#include "QxLv/plugin/QxLvPluginMemory.h"
#include "QxLv/plugin/QxLvUnknown.h"
#include "QxLvDetect.h"

enum EQxSignalWait : int {
    keSignalWait_Signaled = 1,
    keSignalWait_Closed = 2,
    keSignalWait_Pending = 3,
};

// Sticky signal: once fired a wait answers fired; once closed, closed; closed
// wins over fired.
class IQxSignal : public IQxUnknown {
public:
    virtual void Fire() = 0;
    virtual void Close() = 0;
    virtual int Wait(uint32_t ms) = 0;  // EQxSignalWait
};

class IQxDataBlock : public IQxUnknown {};

class IQxBaseDataBlock : public IQxDataBlock {
public:
    // True with both images handed out (a reference each) when the block has
    // a left and a right image; false, touching neither, otherwise.
    virtual bool QuerySurface(IQxSurface** left, IQxSurface** right) = 0;
    // The frame's colour image with an added reference, or null.
    virtual void QueryColorSurface(IQxSurface** color) = 0;
    virtual uint64_t GetFrameIndex() = 0;
    virtual uint64_t GetTimeStamp() = 0;
};

// The reference laser line: 13 doubles (104 bytes, stored as is by the laser
// standard record). A cleared line is all zeros.
struct SQxReferenceLaserLine {
    double dRotate[9];     // 3 x 3, row-major, sensor (x, y, z) -> reference frame
    double dRefX;          // x' of the laser plane; centre of the fake-point test
    double dZBase;         // height origin of the mapping
    double dZScale;        // measured -> real height units
    double dMaxDeviation;  // fake-point tolerance around dRefX
};
static_assert(sizeof(SQxReferenceLaserLine) == 104, "reference line is 104 bytes");

struct SQxLaserResultAfterProcParam {
    uint8_t bIsCalibration;  // 1: map through sRefLaserLine and test fake points
    SQxReferenceLaserLine sRefLaserLine;
    uint32_t nFilterFlags;
    double dZRange[2];  // {low, high}
    double dYRange[2];
    double dXRange[2];          // Reset leaves it as it is
    double dFrameOffset;        // scan distance of this frame (not applied)
    double dXOffset;            // added to every x, x of tear points
    uint32_t nFlip;             // exactly 1: y = -y
    uint32_t nCaptureInterval;  // keep every n-th slot; 0 behaves as 1
    uint8_t bFillPoint;         // one slot per left-image row
    int32_t nFillBeginRow;
    int32_t nFillEndRow;      // exclusive
    uint8_t bKeepFrontPoint;  // fill: 1 keeps the smaller z of one row, 0 the larger

    SQxLaserResultAfterProcParam();
    void Reset();
    // Equal when decoding with either record gives the same points: every
    // enabled range and the keep-front flag take part. "Close" doubles differ
    // by at most 1e-8; the rotation is compared bit for bit.
    bool operator==(const SQxLaserResultAfterProcParam& o) const;
    bool operator!=(const SQxLaserResultAfterProcParam& o) const { return !(*this == o); }
};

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

// Receiver of a stream's results; held by the device without a reference.
// Called on the device's processing thread, in receive order; the callee adds
// its own reference when it keeps a block.
class IQxEyeDeviceDataCallBack {
public:
    virtual void OnOutputSurface(IQxSurface* left, IQxSurface* right, const SQxOutputFrameProps& props) = 0;
    virtual void OnOutputResultBlock(IQxDataBlock* block) = 0;

protected:
    ~IQxEyeDeviceDataCallBack() = default;
};

class IQxPoolElement;

// A pool that takes its elements back.
class IQxPoolUnknown : public IQxUnknown {
public:
    virtual bool RecoveryResource(IQxPoolElement* element) = 0;
};

// A reference-counted object that a pool may recycle: when only the pool's
// reference is left (count falls from 2 to 1) it goes back to its pool.
class IQxPoolElement : public IQxUnknown {
public:
    // The pool is read before the decrement: once our reference is gone,
    // another holder may delete the element.
    uint32_t Release() override {
        IQxPoolUnknown* pool = m_pParentPool;
        uint32_t before = m_nRef.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 2 && pool)
            pool->RecoveryResource(this);
        else if (before == 1)
            delete this;
        return before - 1;
    }
    virtual void ClearResource() = 0;
    virtual void SetParent(IQxPoolUnknown* pool) { m_pParentPool = pool; }

protected:
    IQxPoolUnknown* m_pParentPool = nullptr;  // no reference held
};

class IQxDetectResult : public IQxPoolElement {
public:
    virtual uint32_t GetType() = 0;
    virtual bool GetSurface(IQxSurface** left, IQxSurface** right) = 0;
    virtual uint64_t GetTimeStamp() = 0;
    virtual uint64_t GetFrameIndex() = 0;
    virtual void GetDesc(char* desc) = 0;
    virtual bool IsFinish() { return true; }
    virtual bool QueryAdditionData(IQxUnknown** /*out*/) { return false; }
};

// Debug dump of the data behind a result (mix-in, no destructor entries).
class IQxDetectResultDebug {
public:
    virtual uint32_t QuerySaveDataTotleSize() { return 0; }
    // 0 when the data was written, else the write's code; a result without
    // data to save answers keErrorCode_NotSupported.
    virtual int SaveData(const char* /*path*/, double /*reportMs*/, IQxDebugSaveProgress* /*progress*/) {
        return keErrorCode_NotSupported;
    }

protected:
    ~IQxDetectResultDebug() = default;
};

class IQxDetectLaserResult : public IQxDetectResult, public IQxDetectResultDebug {
public:
    uint32_t GetType() override { return keDetectType_Laser; }
    virtual int ProcessResult(const SQxLaserResultAfterProcParam& param) = 0;
    virtual void QueryColorSurface(IQxSurface** color) = 0;
    virtual const void* Get3DResult(EQxResultDataType type, int& count) = 0;
    virtual const void* Get2DResult(EQxResultDataType type, int& count) = 0;
    virtual void GetOffsetValue(double& xOffset, double& frameOffset) = 0;
    virtual uint64_t GetEncodeNo() = 0;
    virtual float GetSwingAngle(bool& valid) = 0;
    virtual bool IsEndOnceScan() = 0;
    virtual void ClearSourceData() = 0;
    virtual void Dump(const char* file) = 0;
};

class IQxDetectInfraredMarkResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return keDetectType_InfraredMark1; }
    virtual const void* GetMarkPos(int& count) = 0;
    // 0 when the file was written, else the write's code.
    virtual int SaveFile(const char* path) = 0;
};
