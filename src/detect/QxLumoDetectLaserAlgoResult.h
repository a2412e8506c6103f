// A laser line measured on the host by the scan library: its object list is
// copied into layout-0 records and after-processed at once.
#pragma once
#include <vector>

#include "detect/QxHostLaserResult.h"

struct qx3D_Object;  // produced and freed by the scan library

class CQxLumoDetectLaserAlgoResult final : public CQxHostLaserResult {
public:
    CQxLumoDetectLaserAlgoResult() = default;

    int SetResultData(const qx3D_Object* objects, IQxSurface* left, IQxSurface* right, uint64_t timeStamp,
                      const SQxLaserResultAfterProcParam* param);

    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    void ClearResource() override;
    const void* Get3DResult(EQxResultDataType, int& count) override;
    const void* Get2DResult(EQxResultDataType, int& count) override;
    virtual void ValidResult(bool) {}
    virtual bool IsValidResult() { return true; }
    virtual uint64_t GetFrameIdx() { return 0; }
    virtual void GetEncoderSpeed(double& a, double& b) { a = b = 0.0; }

private:
    ~CQxLumoDetectLaserAlgoResult() override = default;

    std::vector<SQxLv2DPosition> m_vec2D;
    std::vector<SQxLv3DPosition> m_vec3D;
    uint32_t m_nCount = 0;
    uint64_t m_nTimeStamp = 0;
};
