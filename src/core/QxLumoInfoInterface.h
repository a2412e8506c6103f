// Answers, for a device handle of the C interface, the Q matrix and the fixed
// distance (fixed disparity of the stereo pair), both as in use and as kept
// by the calibration, and packs and unpacks the 14-byte camera feature
// record. A plain object without a reference count; the application that
// receives one (object id 50003) deletes it. Holds no data; any thread.
#pragma once
#include <cstdint>

#include "device/QxFeatureRecord.h"

class IQxLumoInfoInterface {
public:
    virtual int QueryQMatrix(void* handle, double q[4][4]) = 0;
    virtual int QueryOriQMatrix(void* handle, double q[4][4]) = 0;
    virtual int QueryFixedDistance(void* handle, int32_t& distance) = 0;
    virtual int QueryOriFixedDistance(void* handle, int32_t& distance) = 0;
    virtual int SerializeFeature(const FeatureData& data, uint8_t* out) = 0;
    virtual int DeserializeFeature(const uint8_t* in, int32_t length, FeatureData& data) = 0;
    virtual ~IQxLumoInfoInterface() = default;
};

class CQxLumoInfoInterface : public IQxLumoInfoInterface {
public:
    // -79995 for a handle that does not give a device; else the device's code.
    int QueryQMatrix(void* handle, double q[4][4]) override;
    int QueryOriQMatrix(void* handle, double q[4][4]) override;
    // 0 for device types 2 and 4 (the record's fixed disparity); else -1.
    int QueryFixedDistance(void* handle, int32_t& distance) override;
    // The calibration's parallax offset, or the record's value for type 2; else -1.
    int QueryOriFixedDistance(void* handle, int32_t& distance) override;
    int SerializeFeature(const FeatureData& data, uint8_t* out) override {
        return QxFeatureRecord::SerializeFeature(data, out);
    }
    int DeserializeFeature(const uint8_t* in, int32_t length, FeatureData& data) override {
        return QxFeatureRecord::DeserializeFeature(in, length, data);
    }
};
