// The multi-device records kept in the last block of a sensor's algorithm
// data area: the sensor's index in the group with its transform into the
// master's frame, origin offset and Y range (bytes 0-2047), and the label
// record whose label 1 holds the sensor's order (bytes 2048-4095).
// Little-endian; every field is checked against the bytes actually there.
#pragma once
#include <cstddef>
#include <cstdint>

struct SQxCameraCalibrationExtData {
    int32_t nDeviceIdx = -1;  // -1: no multi-device data
    double dMatrix[12] = {};  // 3 x 4, row-major, into the master's frame
    double dOriOffset[3] = {};
    double dYRange[2] = {};  // minimum, maximum
};

namespace QxMulDevRecord {
constexpr uint32_t kBlockAddress = 0x3FF000;  // custom-data address of block 1023
constexpr uint32_t kBlockSize = 4096;
constexpr uint32_t kLabelOffset = 2048;
constexpr uint32_t kLabelSize = 2048;
constexpr uint32_t kOrderLabelId = 1;
constexpr uint8_t kVersion = 3;

// Decodes the record at the start of data. 0 when it decodes, -1 otherwise;
// out keeps the fields decoded before a failure.
int ReadMultiDevInfo(const uint8_t* data, size_t length, SQxCameraCalibrationExtData& out);
// Encodes the record (version 3) at the start of block; the rest is kept.
// -1 when it does not fit.
int WriteMultiDevInfo(const SQxCameraCalibrationExtData& rec, uint8_t* block, size_t length);
// Decodes the label record; `found` tells whether label 1 held a 4-byte
// order. Other labels are skipped. 0 when the record decodes, -1 otherwise.
int ReadMultiDevOrder(const uint8_t* data, size_t length, bool& found, int32_t& order);
// Encodes a label record holding label 1 = order into the window. -1 when it
// does not fit.
int WriteMultiDevOrder(int32_t order, uint8_t* data, size_t length);
}  // namespace QxMulDevRecord
