// 3D-to-colour-image point convertor: the pixel of the colour image that
// shows a laser point. The point goes through the colour camera's 3 x 4
// extrinsic matrix and its intrinsics (fx, cx, fy, cy) to a pixel, which the
// RGB map (one SQxLv2DPointShortU per pixel, stored column by column: entry
// u * height + v) corrects into the pixel of the delivered colour image.
// Anything that falls outside gives (-1, -1).
//
// The device makes one when colour 2D points are switched on: it reads the
// colour camera's resolution and the colour map, from the local map cache
// file ("./MapData/<id>_RMap.dat", QxMapCacheFile.h) when that is switched on
// and usable, else from the sensor's calibration data (and then writes the
// cache). No lock: the map is written only while the object is made.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "QxLv/QxLvPoints.h"
#include "device/QxDeviceServices.h"
#include "device/QxHardwareInterfaces.h"
#include "kernel/QxUnknown.h"

class CQxXilinxPointConvertor : public IQxUnknown {
public:
    // An empty convertor (no map: every look-up gives (-1, -1)).
    static bool CreateInstance(CQxXilinxPointConvertor** out);
    // The device's convertor: camera gives the colour resolution, calib the
    // colour map (width x height x 4 bytes); useLocalCache 1 goes through the
    // cache file named by info's sensor id. False (and *out null) when the
    // map cannot be had.
    static bool CreateInstance(IQxRGBCamera* camera, IQxDeviceCalibDataOpera* calib, CQxXilinxPointConvertor** out,
                               uint8_t useLocalCache, const SQxLvEyeDeviceInfoEx* info);

    void SetRGBCalcParam(const float intrinsics[4], const float extrinsics[12]);
    void GetRGBCalcParam(float intrinsics[4], float extrinsics[12]) const;
    // Copies width x height map entries; false (map emptied) when map is null
    // or the size is 0 or above 65535 in either direction.
    bool SetRGBMap(uint32_t width, uint32_t height, const SQxLv2DPointShortU* map);
    // A copy of the colour map (malloc'ed; free it with ReleaseRGBMapData)
    // and its resolution. keErrorCode_NullParam, keErrorCode_NoMapData (no
    // map: resolution 0 x 0, *map null) or keErrorCode_NoMemory.
    int GetRGBMapData(SQxVideoResolution* resolution, SQxLv2DPointShortU** map) const;
    static void ReleaseRGBMapData(SQxLv2DPointShortU** map);

    void CalcColor2DFrom3D(const SQxLv3DPoint& p, SQxLv2DPoint& out) const { _CalcColor2D<double>(p, out); }
    void CalcColor2DFrom3D(const SQxLv3DPointF& p, SQxLv2DPoint& out) const { _CalcColor2D<float>(p, out); }
    void CalcColor2DFrom3D(const SQxLvPointXYZ& p, SQxLv2DPoint& out) const { _CalcColor2D<float>(p, out); }
    void CalcColor2DFrom3D(const SQxLvPointXYZRGBA& p, SQxLv2DPoint& out) const { _CalcColor2D<float>(p, out); }
    void CalcColor2DFrom3D(const SQxLvPointXYZGray& p, SQxLv2DPoint& out) const { _CalcColor2D<float>(p, out); }
    void CalcColor2DFrom3D(const SQxLvPointXYZI& p, SQxLv2DPoint& out) const { _CalcColor2D<float>(p, out); }
    void CalcColor2DFrom3D(const SQxLvPointRGBA_D& p, SQxLv2DPoint& out) const { _CalcColor2D<double>(p, out); }

private:
    CQxXilinxPointConvertor() = default;
    bool _Init(IQxRGBCamera* camera, IQxDeviceCalibDataOpera* calib, uint8_t useLocalCache,
               const SQxLvEyeDeviceInfoEx* info);

    // Double points form the sums in double and take them as floats.
    template <class V, class T>
    void _CalcColor2D(const T& p, SQxLv2DPoint& out) const {
        out.x = out.y = -1;
        const float* e = m_fExtrinsics;
        const V x = V(p.x), y = V(p.y), z = V(p.z);
        const float X = float(V(e[0]) * x + V(e[1]) * y + V(e[2]) * z + V(e[3]));
        const float Y = float(V(e[4]) * x + V(e[5]) * y + V(e[6]) * z + V(e[7]));
        const float Z = float(V(e[8]) * x + V(e[9]) * y + V(e[10]) * z + V(e[11]));
        if (!(Z > 0.0f) || !std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) return;  // behind the camera
        const float fu = X / Z * m_fIntrinsics[0] + m_fIntrinsics[1];
        const float fv = Y / Z * m_fIntrinsics[2] + m_fIntrinsics[3];
        // Compared before the integer conversion, so NaN and huge values stay out.
        if (!(fu > -1.0f && fu < float(m_nWidth) && fv > -1.0f && fv < float(m_nHeight))) return;
        const int32_t u = int32_t(fu), v = int32_t(fv);  // toward zero
        if (u < 0 || v < 0) return;
        const SQxLv2DPointShortU m = m_vecMap[size_t(u) * m_nHeight + size_t(v)];
        if (m.x < m_nWidth && m.y < m_nHeight) {
            out.x = m.x;
            out.y = m.y;
        }
    }

    float m_fIntrinsics[4] = {0, 0, 0, 0};
    float m_fExtrinsics[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    std::vector<SQxLv2DPointShortU> m_vecMap;
};

// The device's way to a convertor: holds one reference on it and forwards.
class CQxXilinxPointConvertorAccess : public IQxColourPointConvertor {
public:
    // Takes one more reference on convertor (not null).
    explicit CQxXilinxPointConvertorAccess(CQxXilinxPointConvertor* convertor) : m_pConvertor(convertor) {
        m_pConvertor->AddRef();
    }
    ~CQxXilinxPointConvertorAccess() override { m_pConvertor->Release(); }
    void CalcColor2DFrom3D(const SQxLv3DPoint& p, SQxLv2DPoint& out) const override {
        m_pConvertor->CalcColor2DFrom3D(p, out);
    }
    void GetRGBCalcParam(float intrinsics[4], float extrinsics[12]) const override {
        m_pConvertor->GetRGBCalcParam(intrinsics, extrinsics);
    }
    int GetRGBMapData(SQxVideoResolution* res, SQxLv2DPointShortU** map) const override {
        return m_pConvertor->GetRGBMapData(res, map);
    }
    void ReleaseRGBMapData(SQxLv2DPointShortU** map) const override { CQxXilinxPointConvertor::ReleaseRGBMapData(map); }

private:
    CQxXilinxPointConvertor* m_pConvertor;
};
