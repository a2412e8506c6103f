// A self-contained laser line filled point by point (after-processed lines).
#pragma once
#include <vector>

#include "detect/QxDetectInterfaces.h"

class CQxDetectLaserProcResult final : public IQxDetectLaserResult {
public:
    CQxDetectLaserProcResult() = default;

    void BeginPushData(int count, uint64_t timeStamp, uint64_t frameIndex, double xOffset, double frameOffset,
                       IQxSurface* left, IQxSurface* right);
    void PushData(const SQxLv3DPosition& p3, const SQxLv2DPosition& p2) {
        m_vec3D.push_back(p3);
        m_vec2D.push_back(p2);
    }
    void EndPushData() {}

    // IQxDetectResult
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrameIndex; }
    void GetDesc(char*) override {}
    void ClearResource() override;
    // IQxDetectLaserResult
    int ProcessResult(const SQxLaserResultAfterProcParam&) override { return 0; }
    void QueryColorSurface(IQxSurface**) override {}
    const void* Get3DResult(EQxResultDataType, int& count) override;
    const void* Get2DResult(EQxResultDataType, int& count) override;
    void GetOffsetValue(double& xOffset, double& frameOffset) override {
        xOffset = m_dXOffset;
        frameOffset = m_dFrameOffset;
    }
    uint64_t GetEncodeNo() override { return 0; }
    float GetSwingAngle(bool& valid) override {
        valid = false;
        return 0.0f;
    }
    bool IsEndOnceScan() override { return false; }
    void ClearSourceData() override {}
    void Dump(const char*) override {}
    // Own
    virtual void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }
    virtual void SetEndOnceScan(uint8_t) {}
    virtual void GetVolume(SQxCoalBlockData*, float*) {}

private:
    ~CQxDetectLaserProcResult() override;

    std::vector<SQxLv3DPosition> m_vec3D;
    std::vector<SQxLv2DPosition> m_vec2D;
    double m_dXOffset = 0.0;
    double m_dFrameOffset = 0.0;
    IQxSurface* m_pLeft = nullptr;
    IQxSurface* m_pRight = nullptr;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIndex = 0;
};
