#include "hardware/QxXilinxPointConvertor.h"

#include <cstring>
#include <new>

bool CQxXilinxPointConvertor::CreateInstance(CQxXilinxPointConvertor** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxPointConvertor(), out);
}

void CQxXilinxPointConvertor::SetRGBCalcParam(const float intrinsics[4], const float extrinsics[12]) {
    std::memcpy(m_fIntrinsics, intrinsics, sizeof(m_fIntrinsics));
    std::memcpy(m_fExtrinsics, extrinsics, sizeof(m_fExtrinsics));
}

void CQxXilinxPointConvertor::GetRGBCalcParam(float intrinsics[4], float extrinsics[12]) const {
    std::memcpy(intrinsics, m_fIntrinsics, sizeof(m_fIntrinsics));
    std::memcpy(extrinsics, m_fExtrinsics, sizeof(m_fExtrinsics));
}

bool CQxXilinxPointConvertor::SetRGBMap(uint32_t width, uint32_t height, const SQxLv2DPointShortU* map) {
    m_vecMap.clear();
    m_nWidth = m_nHeight = 0;
    if (!map || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
    m_vecMap.assign(map, map + size_t(width) * height);
    m_nWidth = width;
    m_nHeight = height;
    return true;
}
