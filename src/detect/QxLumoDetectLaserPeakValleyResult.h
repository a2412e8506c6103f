// Peaks and valleys of one laser line.
#pragma once
#include <vector>

#include "detect/QxDetectInterfaces.h"

class CQxLumoDetectLaserPeakValleyResult final : public IQxDetectLaserPeakValleyResult {
public:
    static bool CreateInstance(IQxDetectLaserResult* line, double minSlotDeep, IQxDetectLaserPeakValleyResult** out);
    // A laser tool's peak-valley result: the one in cache, else made from the
    // tool's last line and kept in cache. keErrorCode_InvalidParam for a null
    // out, -1 when there is no line yet; *out gets a reference of its own.
    static int FromLastLine(IQxDetectLaserResult* last, double minSlotDeep,
                            CQxRef<IQxDetectLaserPeakValleyResult>& cache, IQxDetectLaserPeakValleyResult** out);

    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_pLine ? m_pLine->GetTimeStamp() : 0; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    void ClearResource() override;
    const SQxLv3DPosition* Get3DPeakResult(int& count) override { return _Points(m_vecPeaks, count); }
    const SQxLv3DPosition* Get3DValleyResult(int& count) override { return _Points(m_vecValleys, count); }
    const SQxLv2DPosition* Get2DPeakResult(int& count) override { return count = 0, nullptr; }
    const SQxLv2DPosition* Get2DValleyResult(int& count) override { return count = 0, nullptr; }
    virtual void SetTimeStamp(uint32_t) {}
    virtual void ValidResult(bool v) { m_bValid = v; }
    virtual bool IsValidResult() { return m_bValid; }

    void SetDetectLaserResult(IQxDetectLaserResult* line, double minSlotDeep);

private:
    CQxLumoDetectLaserPeakValleyResult() = default;
    ~CQxLumoDetectLaserPeakValleyResult() override = default;
    static const SQxLv3DPosition* _Points(const std::vector<SQxLv3DPosition>& v, int& count) {
        count = int(v.size());
        return v.empty() ? nullptr : v.data();
    }

    CQxRef<IQxDetectLaserResult> m_pLine;
    std::vector<SQxLv3DPosition> m_vecPeaks;
    std::vector<SQxLv3DPosition> m_vecValleys;
    bool m_bValid = false;
};
