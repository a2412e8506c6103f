// One filtered laser line of the aggregate detector with its batch status and
// X offsets, as the result sink and the aggregate algorithm read it. Made one
// by one (no pool); the last release deletes it.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"

class IQxDetectAggregateResult : public IQxDetectResult {
public:
    virtual EQxAggerateLaserStatus GetStatus() = 0;
    virtual SQxLv3DPosition* GetLaser3DResult(int& count) = 0;
};

class CQxDetectAggregateResult final : public IQxDetectAggregateResult {
public:
    CQxDetectAggregateResult() = default;

    // Copies count points (and count 2D points when points2D is not null).
    void SetResult(const SQxLv3DPosition* points, const SQxLv2DPosition* points2D, int count, uint64_t timeStamp,
                   uint64_t frameIndex, double xOffset, double frameOffset);
    void SetBeginStatus(EQxAggerateLaserStatus status) { m_eStatus = status; }

    EQxAggerateLaserStatus GetStatus() override { return m_eStatus; }
    SQxLv3DPosition* GetLaser3DResult(int& count) override;
    virtual SQxLv2DPosition* Get2DResult(int& count);
    virtual void GetOffsetValue(double& xOffset, double& frameOffset);
    virtual void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }

    uint32_t GetType() override { return keDetectType_Aggregate; }
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrameIndex; }
    void GetDesc(char*) override {}
    // Empties the points and zeroes time, frame and offsets; the status stays.
    void ClearResource() override;

private:
    ~CQxDetectAggregateResult() override = default;

    std::vector<SQxLv3DPosition> m_vecPoints;
    std::vector<SQxLv2DPosition> m_vec2DPoints;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIndex = 0;
    double m_dXOffset = 0.0;
    double m_dFrameOffset = 0.0;
    EQxAggerateLaserStatus m_eStatus = keAggerateLaserStatus_Unknown;
};
