// The laser-line integral meter: the running volume of a stream of laser
// lines across a belt or channel. For each line the area between a base (a
// flat height or a recorded empty profile) and the line within a band of Y is
// measured and multiplied by the distance moved since the previous line.
// Units are those of the points (millimetres for the sensor's lines): areas
// in mm^2, volumes in mm^3. Uses no device; not locked (one caller at a time).
#pragma once
#include <vector>

#include "QxLvDetect.h"
#include "kernel/QxUnknown.h"

class IQxLaserLineIntegralMeter : public IQxUnknown {
public:
    virtual void SettingBasicHeight(double height) = 0;
    virtual void SettingRangeY(double min, double max) = 0;
    virtual void SettingBasicLine(SQxLv3DPosition* points, int count) = 0;
    virtual void ResetStreamVolume(double volume) = 0;
    virtual double UpdateLineData(SQxLv3DPosition* points, int count, double distance) = 0;
};

bool QxCreateLaserLineIntegralMeter(IQxLaserLineIntegralMeter** out);

class CQxLaserLineIntegralMeter : public IQxLaserLineIntegralMeter {
public:
    void SettingBasicHeight(double height) override { m_dBasicHeight = height; }
    void SettingRangeY(double min, double max) override {
        m_dMinY = min;
        m_dMaxY = max;
    }
    void SettingBasicLine(SQxLv3DPosition* points, int count) override;
    void ResetStreamVolume(double volume) override;
    double UpdateLineData(SQxLv3DPosition* points, int count, double distance) override;

    // The area of a line within [min, max] (sorts the points by y). A line
    // with no point above min has the area 0.
    static double LineArea(SQxLv3DPosition* points, size_t count, double min, double max);

private:
    double m_dStreamVolume = 0;
    double m_dMinY = 0, m_dMaxY = 0;
    double m_dAreaThreshold = 0;
    bool m_bFlatBase = true;
    double m_dBasicHeight = 0;
    double m_dBasicArea = 0;
    std::vector<SQxLv3DPosition> m_vecBasicLine;
};
