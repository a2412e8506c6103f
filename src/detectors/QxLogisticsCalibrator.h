// Calibration of a logistics belt: the sensor calibrates the belt plane
// (special commands 3, 1, then the result by query 22); the extended form
// then finds the angle between the belt's run and the sensor's axes from the
// footprint of one complete parcel, turns the calibration matrix by it and
// writes it back (special command 40).
//
// Threads: CalibObj runs on the tool's result thread; the other operations
// on the caller's thread of the calibration. The two flags are atomics; the
// angle is written before the angle-found flag is set.
#pragma once
#include <atomic>
#include <cstdint>

#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"

// The sensor's calibration result (reply of query 22, 152 bytes, little-endian).
#pragma pack(push, 1)
struct SQxLogisticsCalibResult {
    double dValue0;      // first leading value
    double dValue1;      // second leading value
    double dMatrix[16];  // calibration matrix, 4 x 4 row by row
    double dBasePlaneHeight;
};
#pragma pack(pop)
static_assert(sizeof(SQxLogisticsCalibResult) == 152);

class CQxLogisticsCalibrator final : public IQxUnknown {
public:
    // The angle search's defaults (degrees).
    static constexpr double kDefaultMinAngle = -20.0, kDefaultMaxAngle = 20.0, kDefaultAngleStep = 0.2;

    static bool CreateInstance(IQxLumoDevice* device, CQxLogisticsCalibrator** out);

    // Clears and calibrates the sensor's belt plane and reads its result;
    // the first non-zero status is returned. Armed on success.
    virtual int BeginCalibObj();
    // Takes the footprint of the first object of a complete line (status 3)
    // while armed.
    virtual void CalibObj(IQxDetectLaserResult* line);
    // -1 unless armed and an angle was found; otherwise disarms, turns the
    // matrix and writes it (special command 40): 0, or the command's status
    // (logged; the kept result is then not turned).
    virtual int EndCalibObj();
    virtual bool CanEndCalib() { return m_bAngleFound.load(); }
    virtual bool QueryCalibResult(SQxLogisticsCalibResult& out);
    virtual void SetCalibAngleRange(double minimum, double maximum);
    // A step <= 0 (or not a number) is refused with a log line: the search
    // keeps its step.
    virtual int SetCalibAngleStep(double step);

    double GetFoundAngle() const { return m_dAngle.load(); }

private:
    explicit CQxLogisticsCalibrator(IQxLumoDevice* device);
    ~CQxLogisticsCalibrator() override = default;

    CQxRef<IQxLumoDevice> m_pDevice;
    SQxLogisticsCalibResult m_sResult{};
    std::atomic<double> m_dMinAngle{kDefaultMinAngle}, m_dMaxAngle{kDefaultMaxAngle}, m_dStep{kDefaultAngleStep};
    std::atomic<double> m_dAngle{0};
    std::atomic<bool> m_bCalibrating{false}, m_bAngleFound{false};
};
