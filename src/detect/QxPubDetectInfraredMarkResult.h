// The infrared-mark results: one over a sensor's infrared-mark data block
// (every query is the block's), and one built from a control board's mark
// block (the detect factory draws it from a pool and fills it with
// SetResultData).
#pragma once
#include <vector>

#include "blocks/QxLumoIRMarkDataBlock.h"
#include "detect/QxDetectInterfaces.h"

class CQxPubDetectInfraredMarkResult final : public IQxDetectInfraredMarkResult {
public:
    // A result over block (a reference is added) with count 1 in *out;
    // false and nothing made for a null block.
    static bool CreateInstance(IQxXilinxInfraredMarkDataBlock* block, IQxDetectInfraredMarkResult** out);

    void ClearResource() override { m_pBlock.reset(); }
    bool GetSurface(IQxSurface** left, IQxSurface** right) override { return m_pBlock->QuerySurface(left, right); }
    uint64_t GetTimeStamp() override { return m_pBlock->GetTimeStamp(); }
    uint64_t GetFrameIndex() override { return m_pBlock->GetFrameIndex(); }
    void GetDesc(char*) override {}
    // The block's array (owned by the block) and its length.
    const void* GetMarkPos(int& count) override { return m_pBlock->QueryInfraredMarkCount(count); }
    int SaveFile(const char* path) override { return m_pBlock->SaveFile(path); }
    virtual void ValidResult(bool) {}
    virtual bool IsValidResult() { return true; }

private:
    explicit CQxPubDetectInfraredMarkResult(IQxXilinxInfraredMarkDataBlock* block);
    ~CQxPubDetectInfraredMarkResult() override = default;

    CQxRef<IQxXilinxInfraredMarkDataBlock> m_pBlock;
};

// The live result the infrared-mark tool makes from a block that reaches it
// in a stream: the same wrapper.
using CQxLumoInfraredMarkResult = CQxPubDetectInfraredMarkResult;

// A result of a control board's mark block. Layout read by SetResultData
// (little-endian): an optional prefix (a first u32 whose top byte is set is
// skipped, and 8 bytes more when its low 24 bits are 0), u32 n, n / 5 mark
// records of 176 bytes (sorted in mark order), then optionally u32 L and L
// bytes of the compressed left image, and the same for the right image.
class CQxDetectInfraredMarkResult final : public IQxDetectInfraredMarkResult {
public:
    CQxDetectInfraredMarkResult() = default;

    // 0, or keErrorCode_NullParam for null or empty data and
    // keErrorCode_ParseFailed (logged) when a count or length does not fit
    // the bytes; a refused block leaves the result empty. The compressed
    // images are checked against the bytes but not unpacked: nothing of this
    // result hands them out.
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool, const SQxLvROIRect& left,
                      const SQxLvROIRect& right, uint64_t timeStamp, uint64_t frameIndex);

    void ClearResource() override;
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrameIndex; }
    void GetDesc(char*) override {}
    const void* GetMarkPos(int& count) override;
    // A board result has no images to save.
    int SaveFile(const char*) override { return keErrorCode_NotSupported; }
    virtual void ValidResult(bool) {}
    virtual bool IsValidResult() { return true; }

private:
    ~CQxDetectInfraredMarkResult() override = default;

    std::vector<SQxCircleMarkPosInfo> m_Marks;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIndex = 0;
};
