// A laser line made on the host, not by a sensor's block: no colour image,
// encoder number, swing angle or scan end; it keeps its two images (one
// reference each) and its offsets along the scan.
#pragma once
#include "detect/QxDetectInterfaces.h"

class CQxHostLaserResult : public IQxDetectLaserResult {
public:
    void GetDesc(char*) override {}
    int ProcessResult(const SQxLaserResultAfterProcParam&) override { return 0; }
    void QueryColorSurface(IQxSurface**) override {}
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
    virtual void SetEndOnceScan(uint8_t) {}
    virtual void GetVolume(SQxCoalBlockData*, float*) {}

protected:
    ~CQxHostLaserResult() override = default;

    CQxRef<IQxSurface> m_pLeft;
    CQxRef<IQxSurface> m_pRight;
    double m_dXOffset = 0.0;
    double m_dFrameOffset = 0.0;
};
