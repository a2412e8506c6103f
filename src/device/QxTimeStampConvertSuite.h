// Wrapping 32-bit sensor time stamp -> running, scaled 64-bit time.
#pragma once
#include <string>

#include "device/QxConvertSuites.h"
#include "kernel/QxLogUtils.h"

// Set the maximum and factor first, then call BeginConvert, then Convert once per stamp in stream
// order.
class CQxTimeStampConvertSuite final : public IQxTimeStampConvertSuite {
public:
    explicit CQxTimeStampConvertSuite(const char* name) : m_strName(name ? name : "") {}

    void EnableAutoCheck(uint8_t on) override { m_bAutoCheck = on != 0; }
    void SetMaxTimeStamp(uint32_t max) override { m_nMaxTimeStamp = max; }
    void SetConvertFactor(double factor) override { m_dFactor = factor; }
    void BeginConvert() override;
    void SetStartTimeStamp(uint64_t start) override;
    uint64_t Convert(uint32_t raw) override;
    void EndConvert() override {}
    uint64_t FormatConvert(uint32_t raw) override;

private:
    // Marks both "no stamp yet" and "no step yet".
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Applied to the whole total rather than to each step, so the fractions cut off here do not
    // add up over a stream.
    uint64_t _Scale(uint64_t v) const { return uint64_t(double(v) * m_dFactor); }

    // The highest raw value before the counter returns to 0, not the number of values.
    uint32_t m_nMaxTimeStamp = 0;
    double m_dFactor = 1.0;
    uint32_t m_nLastTimeStamp = kNone;
    // Unscaled ticks.
    uint64_t m_nValue = 0;
    bool m_bAutoCheck = false;
    uint32_t m_nLastDelta = kNone;
    std::string m_strName;
    CQxLogRateLimit m_WarnLimit;  // an irregular stream warns once a second, not once a frame
};
