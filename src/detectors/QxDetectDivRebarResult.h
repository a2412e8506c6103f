// One block of the divided-rebar tool: the laser lines of one bar, their
// points in two arrays from the pool (capacity x 32 bytes of SQxLv3DPosition,
// capacity x 20 of SQxLv2DPosition) and at most kMaxLines line records
// pointing into them. Filled and emptied on the device's delivery thread; the
// sink reads it while the tool hands it on.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxMemBlock.h"

class IQxDetectDivRebarResult : public IQxDetectResult {
public:
    // The block's line records (count of them), valid until the block is
    // emptied.
    virtual SQxLaserLineData* QueryLaserLine(uint32_t& count) = 0;
};

class CQxDetectDivRebarResult final : public IQxDetectDivRebarResult {
public:
    static constexpr uint32_t kMaxLines = 5000;
    // False and a null *out for a null pool.
    static bool CreateInstance(IQxRandomMemBlockPool* pool, IQxDetectResult** out);

    SQxLaserLineData* QueryLaserLine(uint32_t& count) override;
    // New point arrays when n exceeds the capacity (false, capacity 0 and no
    // arrays when the pool cannot give them); then empties the block.
    bool ReAllocMem(uint32_t capacity);
    void ResetMem();
    // The next line record with room for k points (its arrays set), or null
    // when the lines or the points are used up.
    SQxLaserLineData* QueryCurSpace(uint32_t points);
    // Takes k points and one line; returns the points used.
    uint32_t UseSpace(uint32_t points);
    uint32_t GetCapacity() const { return m_nCapacity; }

    uint32_t GetType() override { return keDetectType_DivRebar; }
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return 0; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    void ClearResource() override { ResetMem(); }

private:
    CQxDetectDivRebarResult() = default;
    ~CQxDetectDivRebarResult() override = default;

    CQxRef<IQxRandomMemBlockPool> m_pPool;
    std::vector<SQxLaserLineData> m_Lines = std::vector<SQxLaserLineData>(kMaxLines);
    CQxRef<IQxMemBlock> m_p3DBlock, m_p2DBlock;
    SQxLv3DPosition* m_p3DBase = nullptr;
    SQxLv2DPosition* m_p2DBase = nullptr;
    SQxLv3DPosition* m_p3DCursor = nullptr;
    SQxLv2DPosition* m_p2DCursor = nullptr;
    uint32_t m_nCapacity = 0;
    uint32_t m_nUsedPoints = 0;
    uint32_t m_nUsedLines = 0;
};
