/*
 * Packs three signed values into a framed record and unpacks them again. Both directions use the
 * same little-endian layout: head, payload length, the values, CRC, tail.
 */
#include "device/QxFeatureRecord.h"

#include <cstring>

#include "kernel/QxVerifyUtils.h"

namespace {
// Low byte first, the head is stored as 55 AA and the tail as AA 55.
constexpr uint16_t kHead = 0xAA55;
constexpr uint16_t kTail = 0x55AA;

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
}  // namespace

namespace QxFeatureRecord {

int SerializeFeature(const FeatureData& data, uint8_t* out) {
    if (!out) return -1;
    WriteU16(out, kHead);
    WriteU16(out + 2, 6);
    WriteU16(out + 4, uint16_t(data.nLead));
    WriteU16(out + 6, uint16_t(data.nFlags));
    WriteU16(out + 8, uint16_t(data.nPupilDistance));
    // Covers bytes 4 to 9, so the three values must be written before it.
    WriteU16(out + 10, QxVerifyUtils::CalcCRC16(out + 4, 6));
    WriteU16(out + 12, kTail);
    return int(kiRecordSize);
}

int DeserializeFeature(const uint8_t* in, int32_t length, FeatureData& data) {
    if (!in || length <= 13) return -1;
    if (ReadU16(in) != kHead) return -1;
    uint64_t payload = ReadU16(in + 2);
    // The 8 bytes are head, length, CRC and tail: a payload of 6 needs 14.
    if (payload + 8 > uint64_t(length)) return -1;
    data.nLead = int16_t(ReadU16(in + 4));
    data.nFlags = int16_t(ReadU16(in + 6));
    data.nPupilDistance = int16_t(ReadU16(in + 8));
    // The CRC covers the stated payload, which lies inside the record
    // because payload + 8 <= length was checked above.
    if (QxVerifyUtils::CalcCRC16(in + 4, payload) != ReadU16(in + 10)) return -1;
    if (ReadU16(in + 12) != kTail) return -1;
    return 0;
}

}  // namespace QxFeatureRecord
