// Wrapping 32-bit counter (frame index, encoder number) -> running 64-bit value.
#pragma once
#include <string>

#include "device/QxConvertSuites.h"

// SetMaxValue must precede the first wrap; BeginConvert keeps both limits and clears only the
// running state.
class CQxValueConvertSuite final : public IQxValueConvertSuite {
public:
    explicit CQxValueConvertSuite(const char* name) : m_strName(name ? name : "") {}

    void SetMaxValue(uint32_t max) override { m_nMaxValue = max; }
    void SetMaxDelta(uint32_t max) override { m_nMaxDelta = max; }
    void BeginConvert() override;
    uint64_t Convert(uint32_t raw) override;
    void EndConvert() override {}

private:
    // As m_nLastValue, it makes the next value count from zero.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t m_nMaxValue = 0;
    uint32_t m_nLastValue = kNone;
    uint64_t m_nValue = 0;
    // No step can exceed this default, so nothing is logged until SetMaxDelta is called.
    uint32_t m_nMaxDelta = kNone;
    std::string m_strName;
};
