/*
 * Sums, line by line, the base area minus the line area times the distance moved.
 * ResetStreamVolume must follow any change of base or Y band, since it alone derives the base area
 * and threshold that UpdateLineData uses.
 */
#include "algo/QxLaserLineIntegralMeter.h"

#include <algorithm>

bool QxCreateLaserLineIntegralMeter(IQxLaserLineIntegralMeter** out) {
    return QxHandOut(new (std::nothrow) CQxLaserLineIntegralMeter(), out);
}

// Trapezoids between the points, with the outer heights held flat to the band's edges. Band 0 to
// 10 with points (y 2, z 5) and (y 8, z 7) gives 10 + 36 + 14 = 60.
double CQxLaserLineIntegralMeter::LineArea(SQxLv3DPosition* p, size_t n, double min, double max) {
    if (!p || n == 0) return 0;
    std::sort(p, p + n, [](const SQxLv3DPosition& a, const SQxLv3DPosition& b) { return a.y < b.y; });
    size_t i = 0;
    while (i < n && !(p[i].y > min)) ++i;
    if (i == n) return 0;
    double area = p[i].z * (p[i].y - min);
    while (i + 1 < n && p[i + 1].y <= max) {
        area += (p[i].z + p[i + 1].z) * (p[i + 1].y - p[i].y) / 2;
        ++i;
    }
    return area + p[i].z * (max - p[i].y);
}

void CQxLaserLineIntegralMeter::SettingBasicLine(SQxLv3DPosition* points, int count) {
    m_bFlatBase = false;
    m_vecBasicLine.assign(points, points + (points && count > 0 ? count : 0));
}

void CQxLaserLineIntegralMeter::ResetStreamVolume(double volume) {
    m_dStreamVolume = volume;
    const double width = m_dMaxY - m_dMinY;
    m_dAreaThreshold = width * 0.2;
    m_dBasicArea =
        m_bFlatBase ? width * m_dBasicHeight : LineArea(m_vecBasicLine.data(), m_vecBasicLine.size(), m_dMinY, m_dMaxY);
}

double CQxLaserLineIntegralMeter::UpdateLineData(SQxLv3DPosition* points, int count, double distance) {
    // Works on a copy because LineArea sorts its input.
    std::vector<SQxLv3DPosition> line(points, points + (points && count > 0 ? count : 0));
    double a = std::max(m_dBasicArea - LineArea(line.data(), line.size(), m_dMinY, m_dMaxY), 0.0);
    // Drops differences below a mean height of 0.2 over the band: a width of 100 ignores areas
    // under 20.
    if (a < m_dAreaThreshold) a = 0;
    m_dStreamVolume += a * distance;
    return m_dStreamVolume;
}
