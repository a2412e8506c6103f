/*
 * Holds the colour map and the camera parameters of one convertor and hands out copies of them.
 * The map comes either from SetRGBMap or, at creation, from _Init, which reads a local cache file
 * if asked to and otherwise the sensor. The parameters are set separately by SetRGBCalcParam. A
 * map obtained from GetRGBMapData belongs to the caller and goes back through ReleaseRGBMapData.
 */
#include "hardware/QxXilinxPointConvertor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "device/QxMapCacheFile.h"
#include "kernel/QxLogUtils.h"

// Creates a convertor without a map; GetRGBMapData reports that there is no data until SetRGBMap
// succeeds.
bool CQxXilinxPointConvertor::CreateInstance(CQxXilinxPointConvertor** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxPointConvertor(), out);
}

void CQxXilinxPointConvertor::SetRGBCalcParam(const float intrinsics[4], const float extrinsics[12]) {
    // The sizes come from the members, because an array parameter is only a pointer and its sizeof
    // would be the pointer's.
    std::memcpy(m_fIntrinsics, intrinsics, sizeof(m_fIntrinsics));
    std::memcpy(m_fExtrinsics, extrinsics, sizeof(m_fExtrinsics));
}

void CQxXilinxPointConvertor::GetRGBCalcParam(float intrinsics[4], float extrinsics[12]) const {
    std::memcpy(intrinsics, m_fIntrinsics, sizeof(m_fIntrinsics));
    std::memcpy(extrinsics, m_fExtrinsics, sizeof(m_fExtrinsics));
}

bool CQxXilinxPointConvertor::SetRGBMap(uint32_t width, uint32_t height, const SQxLv2DPointShortU* map) {
    // The old map is dropped before the arguments are checked, so a refused call leaves the
    // convertor empty. The source must hold width x height entries.
    m_vecMap.clear();
    m_nWidth = m_nHeight = 0;
    if (!map || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
    m_vecMap.assign(map, map + size_t(width) * height);
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

bool CQxXilinxPointConvertor::CreateInstance(IQxRGBCamera* camera, IQxDeviceCalibDataOpera* calib,
                                             CQxXilinxPointConvertor** out, uint8_t useLocalCache,
                                             const SQxLvEyeDeviceInfoEx* info) {
    return QxHandOut(new (std::nothrow) CQxXilinxPointConvertor(), out,
                     [&](CQxXilinxPointConvertor* p) { return p->_Init(camera, calib, useLocalCache, info); });
}

bool CQxXilinxPointConvertor::_Init(IQxRGBCamera* camera, IQxDeviceCalibDataOpera* calib, uint8_t useLocalCache,
                                    const SQxLvEyeDeviceInfoEx* info) {
    SQxVideoResolution res{0, 0};
    if (!camera || !calib || camera->GetResolution(res) != 0) return false;
    // The map is addressed by 16-bit pixels; a larger image cannot have one.
    if (res.nWidth == 0 || res.nHeight == 0 || res.nWidth > 0xFFFF || res.nHeight > 0xFFFF) return false;
    // Filled as a local and moved into the member at the very end, so the members change only when
    // everything has succeeded.
    std::vector<SQxLv2DPointShortU> map;
    try {
        map.assign(size_t(res.nWidth) * res.nHeight, SQxLv2DPointShortU{0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint64_t bytes64 = uint64_t(map.size()) * sizeof(SQxLv2DPointShortU);
    // Sizes are passed on as 32-bit byte counts. An image of 65535 x 65535 passes the pixel check,
    // but its byte count would not fit, hence the 64-bit product above.
    if (bytes64 > 0x7FFFFFF0) return false;
    const uint32_t bytes = uint32_t(bytes64);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(map.data());
    // The colour map from the sensor; erased storage (every byte alike) is
    // no map: it would paint every point with one pixel.
    auto fromSensor = [&](const char* failure) {
        // Expects failure to be a format with one %d for the result code. A refused map turns r
        // into an error too, so it is neither kept nor written to the cache.
        int r = calib->ReadRGBMap(buffer, bytes);
        if (r != 0) {
            QxLogUtils::PrintLog(1, failure, r);
        } else if (std::all_of(buffer, buffer + bytes, [&](uint8_t b) { return b == buffer[0]; })) {
            QxLogUtils::PrintLog(1, "CQxXilinxPointConvertor::_Init(): Colour Map Refused");
            r = keErrorCode_NoMapData;
        }
        return r;
    };
    int rc = 0;
    // Exactly 1 selects the cache; any other value reads from the sensor and writes no file.
    if (useLocalCache == 1) {
        // A missing directory is only logged, since the sensor can still supply the map.
        if (int d = QxMapCacheFile::EnsureDir())
            QxLogUtils::PrintLog(1, "CQxXilinxPointConvertor::_Init(): CreateDir Failed: %d", d);
        char path[256] = {};
        const bool named = info && QxMapCacheFile::MakePath(info->szDeviceID, "_RMap.dat", path);
        // Without a device ID there is no path, so the file is neither read nor written. A
        // successful cache read leaves rc at 0 and skips the sensor.
        if (!named || QxMapCacheFile::Read(path, &buffer, &bytes, 1) != 0) {
            rc = fromSensor("CQxXilinxPointConvertor::_Init(): ReadRGBMap: Failed: nRet: %d");
            // The result is ignored on purpose: the map is already in memory, and a failed write
            // does not affect this object.
            if (rc == 0 && named) (void)QxMapCacheFile::Write(path, &buffer, &bytes, 1);
        }
    } else {
        rc = fromSensor("CQxXilinxPointConvertor::_Init(): ReadRGBMap From Device: Failed: nRet: %d");
    }
    if (rc != 0) return false;
    m_vecMap = std::move(map);
    m_nWidth = res.nWidth;
    m_nHeight = res.nHeight;
    return true;
}

int CQxXilinxPointConvertor::GetRGBMapData(SQxVideoResolution* resolution, SQxLv2DPointShortU** map) const {
    if (!resolution || !map) {
        QxLogUtils::PrintLog(1, "CQxXilinxPointConvertor::GetRGBMapData: InPut para is nullptr!");
        return keErrorCode_NullParam;
    }
    *resolution = {0, 0};
    *map = nullptr;
    if (m_vecMap.empty()) {
        QxLogUtils::PrintLog(1, "CQxXilinxPointConvertor::GetRGBMapData: No MapData!");
        return keErrorCode_NoMapData;
    }
    const size_t bytes = m_vecMap.size() * sizeof(SQxLv2DPointShortU);
    // Allocated with malloc to match the free in ReleaseRGBMapData; delete must not be used on it.
    // The copy stays valid when the convertor changes its map or goes away.
    auto* copy = static_cast<SQxLv2DPointShortU*>(std::malloc(bytes));
    if (!copy) {
        QxLogUtils::PrintLog(1, "CQxXilinxPointConvertor::GetRGBMapData: No Memory!");
        return keErrorCode_NoMemory;
    }
    std::memcpy(copy, m_vecMap.data(), bytes);
    *resolution = {m_nWidth, m_nHeight};
    *map = copy;
    return 0;
}

void CQxXilinxPointConvertor::ReleaseRGBMapData(SQxLv2DPointShortU** map) {
    // Accepts null at both levels, and the pointer is cleared after the free, so a second call
    // with the same variable does nothing.
    if (map && *map) {
        std::free(*map);
        *map = nullptr;
    }
}
