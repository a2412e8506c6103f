// One raw laser line of the parcel program (push kind 4; layout in
// device/QxLogisticsDataBlocks.h): the header values the device decoded and
// the points, decoded on the first query after construction or after
// ProcessResult into a fresh 104448-byte block of the pool (3072 points of 32
// bytes, then their 16-bit flags). A line holds min(n, 3072, room) points,
// room being the whole records between the point offset and the payload's
// end. No lock: one thread at a time.
#pragma once
#include "device/QxLogisticsDataBlocks.h"
#include "kernel/QxUnknown.h"

class CQxLogisticsLaserDataBlock final : public IQxLogisticsLaserDataBlock {
public:
    // Keeps references to the pool and the block. False and a null *out
    // for a null block.
    static bool CreateInstance(IQxRandomMemBlockPool* pool, IQxMemBlock* block, uint64_t timeStamp, uint64_t frameIndex,
                               uint32_t encoder, uint32_t partIndex, unsigned char lastLine, unsigned char hasObject,
                               uint32_t headLength, uint32_t headTail, IQxDataBlock** out);

    int ProcessResult(const SQxLaserResultAfterProcParam& param) override;
    uint64_t GetFrameIndex() override { return m_nFrameIndex; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint32_t GetEncodeNo() override { return m_nEncoder; }
    bool IsLastLine() override { return m_bLastLine != 0; }
    bool HasObject() override { return m_bHasObject != 0; }
    uint32_t GetPartIndex() override { return m_nPartIndex; }
    // Null with count 0 when the pool had no block or the header is not
    // there (logged once per decode).
    const SQxLv3DPosition* Query3DPoint(int& count) override;
    const uint16_t* QueryPointFlag(int& count) override;
    void SetAdditionData(IQxUnknown* data) override { m_pAddition = QxShare(data); }
    bool QueryAdditionData(IQxUnknown** out) override;
    double QueryStep() override { return m_sParam.dFrameOffset; }

    // Bytes of the output block.
    static constexpr uint32_t kOutputBytes = kQxLogisticsMaxPoints * (32 + 2);

private:
    CQxLogisticsLaserDataBlock() = default;
    ~CQxLogisticsLaserDataBlock() override = default;
    void _Decode();

    CQxRef<IQxMemBlock> m_pSource;
    uint32_t m_nPartIndex = 0;
    unsigned char m_bLastLine = 0;
    unsigned char m_bHasObject = 0;
    uint32_t m_nEncoder = 0;
    CQxRef<IQxRandomMemBlockPool> m_pPool;
    CQxRef<IQxMemBlock> m_pOutput;
    unsigned char m_bDirty = 1;
    SQxLv3DPosition* m_pPoints = nullptr;
    uint32_t m_nKept = 0;
    uint16_t* m_pFlags = nullptr;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIndex = 0;
    CQxRef<IQxUnknown> m_pAddition;
    uint32_t m_nHeadLength = 256;
    uint32_t m_nHeadTail = 104;
    SQxLaserResultAfterProcParam m_sParam;
};
