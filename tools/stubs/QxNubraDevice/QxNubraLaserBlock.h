// A laser frame of the stand-in board as a sensor hands it out: the belt's
// profile of one frame (QxBoardStub::BeltProfile) in the point layout of data
// type 0 (those of the board's laser line), with the frame number and a time
// stamp in microseconds. The board's
// single laser frames and its pushed laser stream are such blocks.
#pragma once
#include "QxNubraScene.h"

namespace QxBoardStub {

class CQxBoardLaserBlock final : public IQxLumoResultBlock {
public:
    CQxBoardLaserBlock(uint64_t timeStamp, uint64_t frame, const std::vector<SQxLv3DPosition>& points);
    bool QuerySurface(IQxSurface**, IQxSurface**) override { return false; }
    void QueryColorSurface(IQxSurface** color) override {
        if (color) *color = nullptr;
    }
    uint64_t GetFrameIndex() override { return m_line.GetFrameIndex(); }
    uint64_t GetTimeStamp() override { return m_line.GetTimeStamp(); }
    void ProcessData(const SQxLaserResultAfterProcParam& param) override { m_line.ProcessResult(param); }
    uint32_t GetOriTimeStamp() override { return uint32_t(m_line.GetTimeStamp()); }
    uint32_t GetOriFrameIndex() override { return uint32_t(m_line.GetFrameIndex()); }
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& present) override { return present = false, 0.0f; }
    void SetEndOnceScan(uint8_t) override {}
    uint8_t IsEndOnceScan() override { return 0; }
    uint8_t IsEndAngle() override { return 0; }
    int32_t GetXOffset(double& xOffset, double& frameOffset) override {
        m_line.GetOffsetValue(xOffset, frameOffset);
        return 0;
    }
    const void* Get3DResult(EQxResultDataType type, int32_t& count) override { return m_line.Get3DResult(type, count); }
    const void* Get2DResult(EQxResultDataType type, int32_t& count) override { return m_line.Get2DResult(type, count); }
    int32_t GetResult(EQxResultDataType type, void* points3D, void* points2D, int32_t& count) override;
    uint8_t IsValidFrameIndex() override { return 1; }
    uint32_t QuerySaveDataTotleSize() override { return 0; }
    int SaveData(const char*, double, IQxDebugSaveProgress*) override { return keErrorCode_NotSupported; }
    uint32_t GetOriPointCount() override {
        int n = 0;
        m_line.Get3DResult(keResultDataType_Position, n);
        return uint32_t(n);
    }
    void GetVolume(SQxCoalBlockData*, float*) override {}
    uint16_t GetBlockID() override { return 0; }
    uint8_t IsLastLine() override { return 0; }

private:
    CQxBoardLaserLine m_line;  // the points and their placement
};

}  // namespace QxBoardStub
