/*
 * Corrects a logistics sensor's calibration for the angle of the belt, measured on an object.
 * BeginCalibObj makes the sensor calibrate and reads the result, CalibObj derives the angle from
 * laser lines that carry an object, and EndCalibObj turns the matrix by it and writes it back. The
 * calls must come in that order, and the angle range and step must be set before the lines arrive.
 */
#include "detectors/QxLogisticsCalibrator.h"

#include <cmath>
#include <cstring>

#include "QxLvDetect.h"
#include "device/QxLogisticsDataBlocks.h"
#include "detectors/QxLogisticsInnerUtils.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxParcelGeometry.h"

namespace U = QxLogisticsInnerUtils;

bool CQxLogisticsCalibrator::CreateInstance(IQxLumoDevice* device, CQxLogisticsCalibrator** out) {
    if (!device) return false;
    return QxHandOut(new (std::nothrow) CQxLogisticsCalibrator(device), out);
}

CQxLogisticsCalibrator::CQxLogisticsCalibrator(IQxLumoDevice* device) : m_pDevice(QxShare(device)) {}

int CQxLogisticsCalibrator::BeginCalibObj() {
    IQxLumoDevice* d = m_pDevice.get();
    if (int rc = U::SendLogisticsSpecialCommand(d, keLogisticsCmd_ClearCalibration, nullptr, 0)) return rc;
    if (int rc = U::SendLogisticsSpecialCommand(d, keLogisticsCmd_Calibrate, nullptr, 0)) return rc;
    // Read into a copy, so a failed read leaves the kept result as it was.
    SQxLogisticsCalibResult r = m_sResult;
    if (int rc =
            U::GetLogisticsSpecialCommand(d, keLogisticsCmd_GetCalibResult, reinterpret_cast<uint8_t*>(&r), sizeof r))
        return rc;
    m_sResult = r;
    // Forgets the angle of an earlier run, so EndCalibObj fails until a new object has been
    // measured.
    m_bAngleFound = false;
    m_bCalibrating = true;
    return 0;
}

void CQxLogisticsCalibrator::CalibObj(IQxDetectLaserResult* line) {
    if (!line || !m_bCalibrating) return;
    CQxRef<IQxUnknown> extra;
    if (!line->QueryAdditionData(extra.put()) || !extra) return;
    auto* add = dynamic_cast<IQxLogisticsAdditionData*>(extra.get());
    if (!add || add->GetWorkStatus() != IQxLogisticsAdditionData::keLogisticsStatus_ObjResult) return;
    int count = 0;
    const SQxLogisticsObjInfo* objs = add->GetLogisticsResult(&count);
    if (!objs || count <= 0) return;
    SQxLv2DPointD limits[4];
    if (!QxMatrixUtils::CalcEllipseLimitPoint(objs[0].pPoints, objs[0].nPointCount, limits)) {
        QxLogUtils::PrintLog(2, "Logistics Calib: Object Without A Footprint");
        return;
    }
    // Only the first object of a line is used, and each later line with a usable footprint
    // replaces the angle, so the last one counts.
    m_dAngle = QxMatrixUtils::SearchBeltAngle(limits, m_dMinAngle, m_dMaxAngle, m_dStep);
    m_bAngleFound = true;
}

int CQxLogisticsCalibrator::EndCalibObj() {
    if (!m_bCalibrating || !m_bAngleFound) return -1;
    const double angle = m_dAngle;
    QxLogUtils::PrintLog(3, "Logistics Calib Angle:%lf", angle);
    double turned[16];
    QxMatrixUtils::TurnByBeltAngle(m_sResult.dMatrix, angle, turned);
    // The angle is in degrees. At 60 the cosine is about 0.5, so a dValue0 of 100 is sent as about
    // 50.
    const double c = std::cos(angle / 180 * 3.1415926);
    uint8_t msg[144];
    const double lead[2] = {m_sResult.dValue0 * c, m_sResult.dValue1 * c};
    // The message is 16 matrix doubles (128 bytes) followed by the two scaled values (16 bytes),
    // 144 in all.
    std::memcpy(msg, turned, 128);
    std::memcpy(msg + 128, lead, 16);
    // Cleared before the write, so after a failed write the sequence has to start again with
    // BeginCalibObj.
    m_bCalibrating = false;
    m_bAngleFound = false;
    // The kept result follows the sensor: turned only when the sensor took it.
    const int rc =
        U::SendLogisticsSpecialCommand(m_pDevice.get(), keLogisticsCmd_SetTurnedCalibration, msg, sizeof msg);
    if (rc != 0) {
        QxLogUtils::PrintLog(1, "Logistics Calib: Writing The Turned Matrix Failed %d", rc);
        return rc;
    }
    std::memcpy(m_sResult.dMatrix, turned, sizeof turned);
    return 0;
}

bool CQxLogisticsCalibrator::QueryCalibResult(SQxLogisticsCalibResult& out) {
    out = m_sResult;
    return true;
}

void CQxLogisticsCalibrator::SetCalibAngleRange(double minimum, double maximum) {
    m_dMinAngle = minimum;
    m_dMaxAngle = maximum;
}

int CQxLogisticsCalibrator::SetCalibAngleStep(double step) {
    // Written as a negation so that NaN is refused along with 0 and negative steps; the previous
    // step then stays in force.
    if (!(step > 0) || !std::isfinite(step)) {
        QxLogUtils::PrintLog(1, "Logistics Calib: Angle Step %lf Refused", step);
        return keErrorCode_InvalidParam;
    }
    m_dStep = step;
    return 0;
}
