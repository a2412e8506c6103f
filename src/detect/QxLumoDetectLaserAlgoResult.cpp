#include "detect/QxLumoDetectLaserAlgoResult.h"

#include <cstring>

#include "blocks/QxLumoInnerUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
// Object list layout of the scan library: an object's first point at byte
// 584, the next object at 592; a point's image coordinates at 8/16 and 32/40,
// x, y, z at 56/64/72 and the next point at 104.
template <class T>
T Field(const void* rec, size_t at) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(rec) + at, sizeof(T));
    return v;
}
const void* FirstPoint(const void* obj) { return Field<const void*>(obj, 584); }
const void* NextObject(const void* obj) { return Field<const void*>(obj, 592); }
const void* NextPoint(const void* pt) { return Field<const void*>(pt, 104); }

// An image coordinate of the library as a whole pixel: NaN gives 0, values
// beyond the int range are clamped (no undefined conversion).
int32_t Pixel(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// The library's chains are walked at most this far (a looped or runaway
// chain ends here): objects, and points of all objects together.
constexpr size_t kMaxObjects = 4096;
constexpr size_t kMaxPoints = size_t(1) << 20;

// Calls f(point) for every point of the capped chains; the number of points.
template <class F>
size_t ForEachPoint(const void* objects, F&& f) {
    size_t n = 0, objs = 0;
    for (const void* o = objects; o && objs < kMaxObjects; o = NextObject(o), ++objs)
        for (const void* p = FirstPoint(o); p && n < kMaxPoints; p = NextPoint(p), ++n) f(p);
    return n;
}
}  // namespace

int CQxLumoDetectLaserAlgoResult::SetResultData(const qx3D_Object* objects, IQxSurface* left, IQxSurface* right,
                                                uint64_t timeStamp, const SQxLaserResultAfterProcParam* param) {
    m_nTimeStamp = timeStamp;
    m_pLeft = CQxRef<IQxSurface>::Share(left);
    m_pRight = CQxRef<IQxSurface>::Share(right);
    m_nCount = 0;
    if (!objects) return 0;
    m_dFrameOffset = param ? param->dFrameOffset : 0.0;
    m_dXOffset = param ? param->dXOffset : 0.0;

    const size_t total = ForEachPoint(objects, [](const void*) {});
    if (total >= kMaxPoints) QxLogUtils::PrintLog(2, "Laser Scan: object list cut at %zu points", total);
    m_vec3D.assign(total, SQxLv3DPosition{});
    m_vec2D.assign(total, SQxLv2DPosition{});

    ForEachPoint(objects, [&](const void* p) {
        SQxLv3DPosition& d3 = m_vec3D[m_nCount];
        SQxLv2DPosition& d2 = m_vec2D[m_nCount];
        d3.nIndex = int32_t(m_nCount);
        d3.x = Field<double>(p, 56);
        d3.y = Field<double>(p, 64);
        d3.z = Field<double>(p, 72);
        d2.nIndex = int32_t(m_nCount);
        d2.left = {Pixel(Field<double>(p, 8)), Pixel(Field<double>(p, 16))};
        d2.right = {Pixel(Field<double>(p, 32)), Pixel(Field<double>(p, 40))};
        if (param) {
            if (param->bIsCalibration) QxLumoInnerUtils::CalibLaser3DPoints(d3, param->sRefLaserLine, 0.0);
            d3.x += param->dXOffset;
            if (QxLumoInnerUtils::IsFilter3DPoint(*param, d3)) return;  // the slot is reused
            if (param->nFlip == 1) d3.y = -d3.y;
        }
        ++m_nCount;
    });
    return 0;
}

bool CQxLumoDetectLaserAlgoResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    if (!left) return false;
    *left = QxSafeAddRef(m_pLeft.get());
    if (right) *right = QxSafeAddRef(m_pRight.get());
    return *left != nullptr;
}

void CQxLumoDetectLaserAlgoResult::ClearResource() {
    m_nCount = 0;
    m_vec2D.clear();
    m_vec3D.clear();
    m_nTimeStamp = 0;
    m_pLeft.reset();
    m_pRight.reset();
    m_dXOffset = m_dFrameOffset = 0.0;
}

const void* CQxLumoDetectLaserAlgoResult::Get3DResult(EQxResultDataType, int& count) {
    count = int(m_nCount);
    return m_nCount ? m_vec3D.data() : nullptr;
}

const void* CQxLumoDetectLaserAlgoResult::Get2DResult(EQxResultDataType, int& count) {
    count = int(m_nCount);
    return m_nCount ? m_vec2D.data() : nullptr;
}
