// Encoder count -> running distance along the scan.
#pragma once
#include <string>

#include "detect/QxDetectSuites.h"

// Holds the step parameters of one encoder, the step derived from them, and the running state of a
// scan: the last raw value and the count total. The getters return the parameters as stored, while
// GetEncodeStep adds the direction sign.
class CQxEncoderSuite final : public IQxEncoderSuite {
public:
    explicit CQxEncoderSuite(const char* name);

    void SetEncodeParamType(EQxEncodeParamType t) override;
    EQxEncodeParamType GetEncodeParamType() override { return m_eParamType; }
    void SetRollerRadius(double r) override;
    double GetRollerRadius() override { return m_dRollerRadius; }
    void SetResolution(uint32_t n) override;
    uint32_t GetResolution() override { return m_nResolution; }
    void SetEncodeDistancePerPulse(double d) override;
    double GetEncodeDistancePerPulse() override { return m_dDistancePerPulse; }
    int SetMaxEncoderNo(uint32_t n) override;
    uint32_t GetMaxEncoderNo() override { return m_nMaxEncoderNo; }
    void SetRunDirection(EQxObjRunDirect d) override { m_eRunDirection = d; }
    EQxObjRunDirect GetRunDirection() override { return m_eRunDirection; }
    void Clear() override;
    double GetEncodeStep() override;
    void BeginConvertEncodeData() override { Clear(); }
    double ConvertEncodeData(uint32_t raw) override;
    void EndConvertEncodeData() override {}

private:
    void _UpdateStep();

    // Marks that no raw value has come in since Clear.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    double m_dRollerRadius = 0.0;
    // Starts at 1 because _UpdateStep divides by it; SetResolution refuses 0 for the same reason.
    uint32_t m_nResolution = 1;
    uint32_t m_nMaxEncoderNo = 65535;
    double m_dDistancePerPulse = 0.0;
    uint32_t m_nLastEncoderNo = kNone;
    // Derived by _UpdateStep for the selected parameter type, without the direction sign.
    double m_dStep = 0.0;
    // Wider than the raw counts, so the total can go on past their wraps.
    uint64_t m_nCount = 0;
    std::string m_strName;
    EQxObjRunDirect m_eRunDirection = keObjRunDirect_Forward;
    EQxEncodeParamType m_eParamType = keEncodeParamType_RollerRadius;
};
