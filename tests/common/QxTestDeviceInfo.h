// The information record a sensor device is made with: a Lumotrix sensor
// at ip with a 1280 x 1024 image.
#pragma once
#include <cstdio>

#include "QxLvDetect.h"

namespace qxtest {

inline SQxLvEyeDeviceInfoEx LumotrixInfo(const char* ip) {
    SQxLvEyeDeviceInfoEx info{};
    info.nSize = sizeof(info);
    info.eDeviceType = keDeviceType_Lumotrix;
    std::snprintf(info.szIP, sizeof(info.szIP), "%s", ip);
    info.nWidth = 1280;
    info.nHeight = 1024;
    return info;
}

}  // namespace qxtest
