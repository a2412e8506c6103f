// A self-contained laser line filled point by point (after-processed lines).
#pragma once
#include <vector>

#include "detect/QxHostLaserResult.h"

// Holds its own copies of the points, so it needs no device block behind it.
class CQxDetectLaserProcResult final : public CQxHostLaserResult {
public:
    CQxDetectLaserProcResult() = default;

    void BeginPushData(int count, uint64_t timeStamp, uint64_t frameIndex, double xOffset, double frameOffset,
                       IQxSurface* left, IQxSurface* right);
    // Pushes to both vectors, so index i means the same point in each and their counts stay equal.
    // Going past the reserved count is allowed, but the reallocation invalidates arrays already
    // handed out.
    void PushData(const SQxLv3DPosition& p3, const SQxLv2DPosition& p2) {
        m_vec3D.push_back(p3);
        m_vec2D.push_back(p2);
    }
    // Nothing is left to finish, as each point is complete once pushed.
    void EndPushData() {}

    // IQxDetectResult
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrameIndex; }
    void ClearResource() override;
    // IQxDetectLaserResult
    const void* Get3DResult(EQxResultDataType, int& count) override;
    const void* Get2DResult(EQxResultDataType, int& count) override;
    // Own
    virtual void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }

private:
    ~CQxDetectLaserProcResult() override = default;

    std::vector<SQxLv3DPosition> m_vec3D;
    std::vector<SQxLv2DPosition> m_vec2D;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIndex = 0;
};
