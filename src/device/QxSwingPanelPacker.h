// Swing-panel calibration records and their packed form, as the sensor
// keeps them in its record register (0x300400).
//
// Packed form, little-endian, no padding:
//   0   uint32  magic 0x4C505351 ("QSPL")
//   4   uint16  version, 1
//   6   uint16  bytes per record, 20
//   8   uint32  count of records, 1 .. kSwingPanelMaxRecords
//   12  float   the table's value (the caller's; passed through)
//   16  count records: float angle, float plane[4]
//   end uint16  CRC-16/MODBUS of every byte before it, uint16 its complement
// A record that was erased (0xFF), cleared (0x00), of another version or
// damaged is refused whole: no record of it is handed out.
#pragma once
#include <cstdint>
#include <vector>

// One calibrated laser plane of the swing: at the swing angle fAngle
// (degrees) the laser plane is fPlane[0] x + fPlane[1] y + fPlane[2] z +
// fPlane[3] = 0 (sensor frame, millimetres).
struct SQxPanelCalibData {
    float fAngle;
    float fPlane[4];
};

namespace QxSwingPanelPacker {
inline constexpr uint32_t kMagic = 0x4C505351;
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kHeadSize = 16, kRecordSize = 20, kTailSize = 4;
inline constexpr uint32_t kSwingPanelMaxRecords = 3200;  // keeps a packed table under 64 KiB

// Packs count records and value. With a null buffer only size is set (the
// bytes needed); with a buffer, size is its capacity on entry and the bytes
// written on return. keErrorCode_InvalidParam (and a log line) for null
// records, a count of 0 or above kSwingPanelMaxRecords, a value or record
// that is not finite, or a capacity below the packed size.
int Package(const SQxPanelCalibData* records, uint32_t count, float value, uint8_t* buffer, uint32_t& size);

// Parses length bytes of a packed table into records and value (both left
// as they were on failure). Codes, each with a log line: keErrorCode_ParseFailed
// for a short, erased, cleared, foreign, other-version or oddly sized table
// or a value that is not finite, keErrorCode_EmptyData for a table without
// records, keErrorCode_ChecksumMismatch for damaged bytes.
int Parse(const uint8_t* bytes, uint64_t length, float& value, std::vector<SQxPanelCalibData>& records);
}  // namespace QxSwingPanelPacker
