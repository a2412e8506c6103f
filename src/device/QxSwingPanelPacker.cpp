/*
 * Turns a swing panel calibration table into one self-checking byte block and back: a head, the
 * packed records, then a CRC16 with its complement. Package checks all its input before it writes
 * a byte, and Parse checks the block from the head inward before it hands out a result. Both
 * refuse non-finite floats and counts that are zero or above the limit. A refusal logs its reason,
 * returns an error code and leaves the caller's outputs as they were.
 */
#include "device/QxSwingPanelPacker.h"

#include <cmath>
#include <cstring>

#include "QxLvDetect.h"
#include "device/QxLumoBytes.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxVerifyUtils.h"

namespace QxSwingPanelPacker {
namespace {
bool Finite(const SQxPanelCalibData& r) {
    return std::isfinite(r.fAngle) && std::isfinite(r.fPlane[0]) && std::isfinite(r.fPlane[1]) &&
           std::isfinite(r.fPlane[2]) && std::isfinite(r.fPlane[3]);
}
uint64_t PackedSize(uint64_t count) { return kHeadSize + count * kRecordSize + kTailSize; }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
int Refuse(int code, const char* why) {
    QxLogUtils::PrintLog(1, "Swing panel table refused: %s", why);
    return code;
}
}  // namespace

int Package(const SQxPanelCalibData* records, uint32_t count, float value, uint8_t* buffer, uint32_t& size) {
    if (!records || count == 0 || count > kSwingPanelMaxRecords)
        return Refuse(keErrorCode_InvalidParam, "no records or too many");
    if (!std::isfinite(value)) return Refuse(keErrorCode_InvalidParam, "value not finite");
    for (uint32_t i = 0; i < count; ++i)
        if (!Finite(records[i])) return Refuse(keErrorCode_InvalidParam, "record not finite");
    const uint32_t need = uint32_t(PackedSize(count));
    // A null buffer only asks for the size, but the records must already be valid. With a buffer,
    // size brings its capacity in and takes the bytes written out.
    if (!buffer) {
        size = need;
        return 0;
    }
    if (size < need) return Refuse(keErrorCode_InvalidParam, "buffer too small");
    Put32(buffer, kMagic);
    Put16(buffer + 4, kVersion);
    Put16(buffer + 6, uint16_t(kRecordSize));
    Put32(buffer + 8, count);
    PutF(buffer + 12, value);
    uint8_t* p = buffer + kHeadSize;
    for (uint32_t i = 0; i < count; ++i, p += kRecordSize) {
        PutF(p, records[i].fAngle);
        // The four plane values follow the angle, at offsets 4, 8, 12 and 16 of the record.
        for (int k = 0; k < 4; ++k) PutF(p + 4 + 4 * k, records[i].fPlane[k]);
    }
    // p now stands just past the last record, so the CRC covers head and records but not the tail.
    const uint16_t crc = QxVerifyUtils::CalcCRC16(buffer, size_t(p - buffer));
    Put16(p, crc);
    // A CRC of 0x1234 is stored with 0xEDCB, so a tail of all zeros can never pass.
    Put16(p + 2, uint16_t(~crc));
    size = need;
    return 0;
}

int Parse(const uint8_t* bytes, uint64_t length, float& value, std::vector<SQxPanelCalibData>& records) {
    using namespace QxLumoBytes;
    // Without this minimum the head reads and the tail offset below could leave the block.
    if (!bytes || length < kHeadSize + kTailSize) return Refuse(keErrorCode_ParseFailed, "shorter than its head");
    const uint32_t magic = U32(bytes);
    if (magic == 0xFFFFFFFFu) return Refuse(keErrorCode_ParseFailed, "erased");
    if (magic == 0) return Refuse(keErrorCode_ParseFailed, "cleared");
    if (magic != kMagic) return Refuse(keErrorCode_ParseFailed, "not a swing panel table");
    if (U16(bytes + 4) != kVersion) return Refuse(keErrorCode_ParseFailed, "another version");
    if (U16(bytes + 6) != kRecordSize) return Refuse(keErrorCode_ParseFailed, "record size");
    const uint64_t count = U32(bytes + 8);
    if (count == 0) return Refuse(keErrorCode_EmptyData, "no records");
    // The length must match exactly, which keeps the record loop inside the block and refuses
    // trailing bytes.
    if (count > kSwingPanelMaxRecords || PackedSize(count) != length)
        return Refuse(keErrorCode_ParseFailed, "count does not match its length");
    const uint8_t* tail = bytes + (length - kTailSize);
    const uint16_t crc = QxVerifyUtils::CalcCRC16(bytes, size_t(length - kTailSize));
    if (U16(tail) != crc || U16(tail + 2) != uint16_t(~crc)) return Refuse(keErrorCode_ChecksumMismatch, "checksum");
    const float v = F32(bytes + 12);
    if (!std::isfinite(v)) return Refuse(keErrorCode_ParseFailed, "value not finite");
    // Filled aside and swapped in after the last check, so a bad record cannot leave the caller
    // with half a table.
    std::vector<SQxPanelCalibData> out(static_cast<size_t>(count));
    const uint8_t* p = bytes + kHeadSize;
    for (auto& r : out) {
        r.fAngle = F32(p);
        for (int k = 0; k < 4; ++k) r.fPlane[k] = F32(p + 4 + 4 * k);
        if (!Finite(r)) return Refuse(keErrorCode_ParseFailed, "record not finite");
        p += kRecordSize;
    }
    value = v;
    records.swap(out);
    return 0;
}
}  // namespace QxSwingPanelPacker
