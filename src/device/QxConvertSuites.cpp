/*
 * Turns raw 32-bit counter readings that wrap around into steadily growing 64-bit totals. Both
 * suites add the step since the previous reading to a sum; the time stamp suite also scales the
 * sum and can log uneven steps. BeginConvert restarts the sum but keeps the configured limits.
 */
#include "device/QxConvertSuites.h"

#include <string>

#include "kernel/QxLogUtils.h"

namespace {

// Step from last to raw on a counter that wraps after maxValue.
uint64_t WrapStep(uint32_t raw, uint32_t last, uint32_t maxValue) {
    // With maxValue 255, going from 250 to 5 gives 5 + 255 - 250 + 1 = 11 steps. Only one wrap
    // between readings can be seen.
    return raw >= last ? uint64_t(raw - last) : uint64_t(raw) + maxValue - last + 1;
}

class CQxValueConvertSuite : public IQxValueConvertSuite {
public:
    explicit CQxValueConvertSuite(const char* name) : m_Name(name ? name : "") {}
    void SetMaxValue(uint32_t v) override { m_nMax = v; }
    void SetMaxDelta(uint32_t v) override { m_nMaxDelta = v; }
    void BeginConvert() override {
        m_bHaveLast = false;
        m_nSum = 0;
    }
    uint64_t Convert(uint32_t raw) override {
        // The first reading counts as a whole step, so the total starts at raw rather than 0.
        uint64_t step = m_bHaveLast ? WrapStep(raw, m_nLast, m_nMax) : raw;
        // A large step is only logged; it is still added to the sum.
        if (m_bHaveLast && step > m_nMaxDelta) QxLogUtils::PrintLog(3, "%s Delta %d", m_Name.c_str(), int(step));
        m_nSum += step;
        m_nLast = raw;
        m_bHaveLast = true;
        return m_nSum;
    }
    void EndConvert() override {}

private:
    std::string m_Name;
    uint32_t m_nMax = 0xFFFFFFFF, m_nMaxDelta = 0xFFFFFFFF, m_nLast = 0;
    bool m_bHaveLast = false;
    uint64_t m_nSum = 0;
};

class CQxTimeStampConvertSuite : public IQxTimeStampConvertSuite {
public:
    explicit CQxTimeStampConvertSuite(const char* name) : m_Name(name ? name : "") {}
    void EnableAutoCheck(uint8_t on) override { m_bAutoCheck = on != 0; }
    void SetMaxTimeStamp(uint32_t v) override { m_nMax = v; }
    void SetConvertFactor(double f) override { m_dFactor = f; }
    void BeginConvert() override {
        m_bHaveLast = false;
        m_bHaveStep = false;
        m_nSum = 0;
    }
    // Call this after BeginConvert, which would discard the start value. It also sets the factor
    // to 0.01, so any other factor has to be set afterwards.
    void SetStartTimeStamp(uint64_t t) override {
        m_nLast = uint32_t(t);
        m_bHaveLast = true;
        m_nSum = t;
        m_bHaveStep = false;
        m_dFactor = 0.01;
    }
    uint64_t Convert(uint32_t raw) override {
        uint64_t step = m_bHaveLast ? WrapStep(raw, m_nLast, m_nMax) : raw;
        if (m_bAutoCheck && m_bHaveStep) {
            uint64_t diff = step > m_nLastStep ? step - m_nLastStep : m_nLastStep - step;
            // With a reference step of 100, a step of 160 differs by more than 50, so it is logged
            // and becomes the new reference; a step of 140 passes and the reference stays 100.
            if (diff > m_nLastStep / 2) {
                QxLogUtils::PrintLog(2, "%s TimeStamp Delta %u %u [%u,%u]", m_Name.c_str(), unsigned(step),
                                     unsigned(m_nLastStep), raw, m_nLast);
                m_nLastStep = step;
            }
        } else if (m_bHaveLast) {
            m_nLastStep = step;
            m_bHaveStep = true;
        }
        m_nSum += step;
        m_nLast = raw;
        m_bHaveLast = true;
        // Scaling the total instead of each step keeps rounding losses from adding up: at 0.01,
        // two steps of 150 give 1 and then 3, not 2.
        return uint64_t(double(m_nSum) * m_dFactor);
    }
    void EndConvert() override {}

private:
    std::string m_Name;
    bool m_bAutoCheck = false, m_bHaveLast = false, m_bHaveStep = false;
    uint32_t m_nMax = 0xFFFFFFFF, m_nLast = 0;
    uint64_t m_nLastStep = 0, m_nSum = 0;
    double m_dFactor = 1.0;
};

}  // namespace

bool QxCreateValueConvertSuite(const char* name, IQxValueConvertSuite** out) {
    if (!out) return false;
    *out = new CQxValueConvertSuite(name);
    return true;
}

bool QxCreateTimeStampConvertSuite(const char* name, IQxTimeStampConvertSuite** out) {
    if (!out) return false;
    *out = new CQxTimeStampConvertSuite(name);
    return true;
}
