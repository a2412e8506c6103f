// The 14-byte camera feature record kept at the start of the sensor's
// feature-data register; its check is CRC-16/MODBUS over the payload.
#pragma once
#include <cstdint>

// Three signed values: a leading value (written as 1), flags, pupil distance.
struct FeatureData {
    int16_t nLead;
    int16_t nFlags;
    int16_t nPupilDistance;
};

namespace QxFeatureRecord {
constexpr uint32_t kiRecordSize = 14;
// Writes the record; -1 for a null out, else 14.
int SerializeFeature(const FeatureData& data, uint8_t* out);
// 0 on success, -1 for a short, headless, tailless or corrupt record. The
// three values are copied before the CRC and tail are checked.
int DeserializeFeature(const uint8_t* in, int32_t length, FeatureData& data);
}  // namespace QxFeatureRecord
