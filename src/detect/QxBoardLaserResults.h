// Control-board result memory as library results: the window on a board's
// data block, the board laser block that looks like a sensor's laser result
// block, and the board's laser line, peak/valley and laser-object results.
// Every parse goes through QxBoardRecords (bounds checked in 64 bits).
#pragma once
#include <cstdint>
#include <vector>

#include "detect/QxBoardRecords.h"
#include "detect/QxBoardShapeResults.h"
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxMemBlock.h"

// A window (offset, length) on a memory block that holds a board's result.
class IQxNubraResultDataMemBlock : public IQxUnknown {
public:
    // Locks the block; the lock's data moves forward by the offset and its
    // size becomes the window's length. False (lock cleared) when the block
    // refuses or the window does not lie inside the block.
    virtual bool LockMemory(SQxLockMemory& lock) = 0;
    virtual void UnLockMemory() = 0;
};

// A new window on block (a reference is added); false and *out untouched
// for a null block or out.
bool QxCreateNubraDataMemBlock(IQxMemBlock* block, uint32_t offset, uint32_t length, IQxNubraResultDataMemBlock** out);

// What a laser line of a board needs besides its data.
struct SQxBoardLaserParam {
    SQxLvROIRect sLeftROI{};
    SQxLvROIRect sRightROI{};
    double dQ[16] = {};
    uint64_t nTimeStamp = 0;
    uint64_t nFrameIndex = 0;
    uint32_t nProjection = 0;  // handed to the projection as its fixed disparity
};

// The board's laser points after processing: projected, corrected, offset,
// filtered and flipped as the record asks, kept points packed from the start.
// 0, or the parse's code.
int QxProcessBoardLaserPoints(const QxBoardRecords::SQxLaserBlockView& view, const SQxBoardLaserParam& prm,
                              const SQxLaserResultAfterProcParam& after, std::vector<SQxLv3DPosition>& out3D,
                              std::vector<SQxLv2DPosition>& out2D);

// The board's laser block (not pooled): parses on demand for the asked
// layout, at most 2048 points.
class CQxNubraDetectLaserBlock final : public IQxLumoResultBlock {
public:
    static constexpr uint32_t kMaxPoints = 2048;
    CQxNubraDetectLaserBlock() = default;
    int SetResultData(IQxRandomMemBlockPool* memPool, IQxNubraResultDataMemBlock* data, IQxSurfacePool* surfaces,
                      const SQxBoardLaserParam& prm);

    // IQxBaseDataBlock
    bool QuerySurface(IQxSurface** left, IQxSurface** right) override;
    void QueryColorSurface(IQxSurface**) override {}
    uint64_t GetFrameIndex() override { return m_prm.nFrameIndex; }
    uint64_t GetTimeStamp() override { return m_prm.nTimeStamp; }
    // IQxLumoResultBlock
    void ProcessData(const SQxLaserResultAfterProcParam& param) override;
    uint32_t GetOriTimeStamp() override { return uint32_t(m_prm.nTimeStamp); }
    uint32_t GetOriFrameIndex() override { return uint32_t(m_prm.nFrameIndex); }
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& present) override {
        present = false;
        return 0.0f;
    }
    void SetEndOnceScan(uint8_t) override {}
    uint8_t IsEndOnceScan() override { return 0; }
    uint8_t IsEndAngle() override { return 0; }
    int32_t GetXOffset(double& xOffset, double& frameOffset) override;
    const void* Get3DResult(EQxResultDataType type, int32_t& count) override;
    const void* Get2DResult(EQxResultDataType type, int32_t& count) override;
    int32_t GetResult(EQxResultDataType, void*, void*, int32_t&) override { return -1; }
    uint8_t IsValidFrameIndex() override { return 1; }
    uint32_t QuerySaveDataTotleSize() override { return 0; }
    int SaveData(const char*, double, IQxDebugSaveProgress*) override { return keErrorCode_NotSupported; }
    uint32_t GetOriPointCount() override { return m_nCount; }
    void GetVolume(SQxCoalBlockData*, float*) override {}
    uint16_t GetBlockID() override { return 0; }
    uint8_t IsLastLine() override { return 0; }
    // Own
    void GetDesc(char* desc);
    void ValidResult() {}
    int IsValidResult() { return 1; }
    double GetDValue() { return -1; }
    uint32_t GetFrameIdx() { return 0xFFFFFFFFu; }
    void ClearResource();
    // The code of the last parse (0 when it succeeded).
    int LastParseCode() const { return m_nLastCode; }

private:
    ~CQxNubraDetectLaserBlock() override;
    int _Parse(int32_t type);

    CQxRef<IQxRandomMemBlockPool> m_pMemPool;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxNubraResultDataMemBlock> m_pData;
    SQxBoardLaserParam m_prm;
    SQxLaserResultAfterProcParam m_after;
    bool m_bReparse = true;
    int32_t m_nType = -1;
    int m_nLastCode = 0;
    CQxRef<IQxMemBlock> m_pBuffer;
    const void* m_p3D = nullptr;
    const void* m_p2D = nullptr;
    uint32_t m_nCount = 0;
    CQxRef<IQxSurface> m_pLeft, m_pRight;
};

// A laser line from a board data block (pooled; parses on demand, layout 0).
class CQxDetectLaserResult final : public IQxDetectLaserResult {
public:
    int SetResultData(IQxNubraResultDataMemBlock* data, IQxSurfacePool* surfaces, const SQxBoardLaserParam& prm);
    // IQxDetectResult
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_prm.nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_prm.nFrameIndex; }
    void GetDesc(char* desc) override;
    void ClearResource() override;
    // IQxDetectLaserResult
    int ProcessResult(const SQxLaserResultAfterProcParam& param) override;
    void QueryColorSurface(IQxSurface**) override {}
    const void* Get3DResult(EQxResultDataType type, int& count) override;
    const void* Get2DResult(EQxResultDataType type, int& count) override;
    void GetOffsetValue(double& xOffset, double& frameOffset) override;
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& valid) override {
        valid = false;
        return 0.0f;
    }
    bool IsEndOnceScan() override { return false; }
    void ClearSourceData() override {}
    void Dump(const char*) override {}
    // Own
    virtual void ValidResult() {}
    virtual int IsValidResult() { return 1; }
    virtual double GetDValue() { return -1; }
    virtual int64_t GetFrameIdx() { return -1; }
    virtual void GetVolume(SQxCoalBlockData*, float*) {}
    int LastParseCode() const { return m_nLastCode; }

private:
    int _Parse(int type);

    CQxRef<IQxNubraResultDataMemBlock> m_pData;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    SQxBoardLaserParam m_prm;
    SQxLaserResultAfterProcParam m_after;
    bool m_bReparse = true;
    int m_nType = -1;
    int m_nLastCode = 0;
    std::vector<SQxLv3DPosition> m_vec3D;
    std::vector<SQxLv2DPosition> m_vec2D;
    CQxRef<IQxSurface> m_pLeft, m_pRight;
};

// Peaks and valleys found by a board.
class CQxDetectLaserPeakValleyResult final : public CQxBoardResultBase<IQxDetectLaserPeakValleyResult> {
public:
    // 0; keErrorCode_InvalidParam (null data, length 0), keErrorCode_ParseFailed.
    int SetResultData(const uint8_t* data, uint64_t length);
    void GetDesc(char* desc) override;
    void ClearResource() override;
    const SQxLv3DPosition* Get3DPeakResult(int& count) override { return Head(m_vec3DPeaks, count); }
    const SQxLv3DPosition* Get3DValleyResult(int& count) override { return Head(m_vec3DValleys, count); }
    const SQxLv2DPosition* Get2DPeakResult(int& count) override { return Head(m_vec2DPeaks, count); }
    const SQxLv2DPosition* Get2DValleyResult(int& count) override { return Head(m_vec2DValleys, count); }

private:
    std::vector<SQxLv3DPosition> m_vec3DPeaks, m_vec3DValleys;
    std::vector<SQxLv2DPosition> m_vec2DPeaks, m_vec2DValleys;
};

// One line of an object.
struct SQxLv3DLaserLine {
    const SQxLv3DPosition* pPoints;
    uint32_t nCount;
    uint64_t nTimeStamp;
};

class IQxDetectLaserObjectResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return 2; }
    virtual void PushLaserResult(IQxDetectLaserResult* line) = 0;
    virtual const SQxLv3DLaserLine* Get3DLaserLineResult(int& count) = 0;
    virtual void setGroundHeight(double height) = 0;
};

// A run of laser lines that rise above the ground height: one object.
class CQxDetectLaserObjectResult final : public IQxDetectLaserObjectResult {
public:
    static constexpr size_t kMaxLines = 8000;
    ~CQxDetectLaserObjectResult() override { ClearResource(); }
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char* desc) override;
    void ClearResource() override;
    void PushLaserResult(IQxDetectLaserResult* line) override;
    const SQxLv3DLaserLine* Get3DLaserLineResult(int& count) override;
    void setGroundHeight(double height) override { m_dGround = height; }
    virtual void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }
    virtual void ValidResult(uint8_t valid) { m_bValid = valid; }
    virtual uint8_t IsValidResult() { return m_bValid; }

private:
    std::vector<CQxRef<IQxDetectLaserResult>> m_vecLines;
    std::vector<SQxLv3DLaserLine> m_vecOut;
    double m_dGround = 0;
    uint32_t m_nTimeStamp = 0;
    uint8_t m_bValid = 1;
    bool m_bInProgress = false;
};
