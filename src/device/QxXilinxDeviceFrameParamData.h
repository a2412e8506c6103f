// Per-device conversion data that every decoded frame needs: the Q matrix,
// the back-transformation (inverse RT), the output transformation (result
// RT), the fixed disparity, the reference point, the calibration ROIs in use
// and the stereo-to-left conversion. The device writes it; result blocks
// read it through a pointer.
//
// Plain data without a lock. The device writes it while no stream runs
// (open, capture start); a matrix replaced while a stream runs may be read
// half-written by a block decoding at that moment, so such a writer stops the
// stream first or accepts one line converted with a mixed matrix.
#pragma once
#include <cstdint>

#include "QxLv/QxLvTypes.h"

class CQxXilinxDeviceFrameParamData {
public:
    CQxXilinxDeviceFrameParamData();

    void UpdateQMatrix(const double* q);
    double* QueryQMatrix() { return m_dQMatrix; }
    const double* QueryQMatrix() const { return m_dQMatrix; }

    // The positive flag is set when m is the identity (no back-transformation).
    void SetInverseRT(const double* m);
    double* GetInverseRT() { return m_dInverseRT; }
    const double* GetInverseRT() const { return m_dInverseRT; }
    bool IsPositiveMatrix() const { return m_bPositive; }

    // The need-result flag is set when m is not the identity.
    void SetResultRT(const double* m);
    double* GetResultRT() { return m_dResultRT; }
    const double* GetResultRT() const { return m_dResultRT; }
    bool NeedResultMatrix() const { return m_bNeedResult; }

    void SetFixedDisparity(int value) { m_nFixedDisparity = value; }
    int GetFixedDisparity() const { return m_nFixedDisparity; }

    void SetRefPoint(int x, int y, int z);
    void GetRefPoint(int& x, int& y, int& z) const;

    void UpdateUsingCalibROI(const SQxLvROIRect& left, const SQxLvROIRect& right);
    void GetUsingCalibROI(SQxLvROIRect& left, SQxLvROIRect& right) const;

    void SetCMode(bool on) { m_bCMode = on; }
    bool GetCMode() const { return m_bCMode; }

    void EnableStereo2LeftConvert(uint8_t on) { m_bStereo2Left = on != 0; }
    bool IsEnableStereo2LeftConvert() const { return m_bStereo2Left; }
    void SetStereo2LeftMatrix(const double* m);
    double* GetStereo2LeftMatrix() { return m_dStereo2Left; }
    const double* GetStereo2LeftMatrix() const { return m_dStereo2Left; }

private:
    double m_dQMatrix[16];
    double m_dInverseRT[16];
    bool m_bPositive = false;
    double m_dResultRT[16];
    bool m_bNeedResult = false;
    bool m_bCMode = false;
    int32_t m_nFixedDisparity = 0;
    int32_t m_nRefPoint[3];
    SQxLvROIRect m_sLeftROI;
    SQxLvROIRect m_sRightROI;
    bool m_bStereo2Left = false;
    double m_dStereo2Left[16];
};
