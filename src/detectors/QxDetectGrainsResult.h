// One laser line of the grain detector: its kept points (z below the filter
// height, renumbered from 0, X offset included), all its points with the X
// offset taken out again, whether it shows material, its batch status and,
// on the line that ends a batch, the grain records. Made one by one (no
// pool); the last release deletes it.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"

class IQxDetectGrainsResult : public IQxDetectResult {
public:
    virtual EQxGrainLaserStatus GetStatus() = 0;
    virtual SQxLaserGrainsData* GetGrainsResult(int& count) = 0;
    virtual SQxLv3DPosition* GetLaser3DResult(int& count) = 0;
    virtual SQxLv3DPosition* GetProcess3DResult(int& count) = 0;
};

class CQxLumoDetectGrainsResult final : public IQxDetectGrainsResult {
public:
    CQxLumoDetectGrainsResult() = default;

    // Fills the result from a line: the kept points are those with z below
    // threshold; the line shows material when the mean z of all its points
    // lies below threshold.
    void SetResultData(IQxDetectLaserResult* line, double threshold);
    // Stores what SetResultData works out: the kept points, all points
    // without the X offset and the material flag.
    void SetResult(std::vector<SQxLv3DPosition> kept, std::vector<SQxLv3DPosition> laser, bool canUse);
    bool CanUse() const { return m_bCanUse; }
    void SetBeginStatus(EQxGrainLaserStatus status) { m_eStatus = status; }
    void SetCaliResult(const std::vector<SQxLaserGrainsData>& grains) { m_vecGrains = grains; }

    EQxGrainLaserStatus GetStatus() override { return m_eStatus; }
    SQxLaserGrainsData* GetGrainsResult(int& count) override;
    SQxLv3DPosition* GetLaser3DResult(int& count) override;
    SQxLv3DPosition* GetProcess3DResult(int& count) override;
    virtual void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }
    virtual void ValidResult(bool) {}
    virtual bool IsValidResult() { return true; }

    uint32_t GetType() override { return keDetectType_Grain; }
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    // Empties the three lists; status 0, shows material.
    void ClearResource() override;

private:
    ~CQxLumoDetectGrainsResult() override = default;

    std::vector<SQxLv3DPosition> m_vecPoints;
    std::vector<SQxLv3DPosition> m_vecLaserPoints;
    std::vector<SQxLaserGrainsData> m_vecGrains;
    uint32_t m_nTimeStamp = 0;
    EQxGrainLaserStatus m_eStatus = keGrainLaserStatus_Unknown;
    bool m_bCanUse = false;
};
