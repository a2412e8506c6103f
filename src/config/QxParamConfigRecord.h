// The parameter-configuration record: a snapshot of a sensor's settings
// (and of the laser tool bound to its handle) plus the caller's own bytes,
// stored in the sensor's storage or in a file.
//
//   stored-record frame (QxStoredRecord.h), marker kszMarker, capacity 0x20000
//   body: sections 0 to 8 back to back, each a run of items
//         {int32 tag; int32 length; length bytes}; section N opens with tag
//         N*1000+1 and closes with (N+1)*1000 (both of length 0)
//     0 detection   1 work mode   2 swing motor   3 colour camera
//     4 peripherals (five sub-blocks: laser light, strobe, PWM, external
//       light, channel 3)   5 multi-device (empty)   6 algorithm registers
//       by name   7 other switches   8 caller data (item 8002)
//   tail: int32 section count (9), the record offset of each section's
//         begin item (int32 each)
//
// Reading checks the whole record first: the frame, every item header
// inside the body (no negative length, no item past the body's end, in 64
// bits), the section table and the closing marker. Only a record that
// passes is applied, so a damaged one changes nothing. Items whose length
// is not the one their tag has are skipped; tags a reader does not know are
// skipped. The device's answers to the setters are not results of the
// restore. Values are little-endian.
#pragma once
#include <cstdint>
#include <vector>

class IQxLumotrixDevice;
class IQxDetectLaser;

struct SQxConfigItem {
    int32_t nTag;
    uint32_t nLength;
    uint64_t nOffset;  // record offset of the value
};

namespace QxParamConfigRecord {
inline constexpr char kszMarker[] = "{8864A0D8-E6ED-4110-9BCF-CD3E6EC0C074}";
constexpr uint32_t kiCapacity = 0x20000;
constexpr int32_t kiSectionCount = 9;
constexpr int32_t kiCallerDataTag = 8002;

// Takes the snapshot of the sensor (and of the tool, which may be null) with
// the caller's bytes into `out` (the stored length). 0, or
// keErrorCode_InvalidParam (-59998) when the caller's bytes do not fit into
// the space the settings leave free.
int Write(IQxLumotrixDevice* device, IQxDetectLaser* tool, const void* extra, uint32_t extraLength,
          std::vector<uint8_t>& out);

// Checks a whole record and lists its items in record order: 0, or
// keErrorCode_BadRecord (-89997).
int Check(const uint8_t* data, uint64_t size, std::vector<SQxConfigItem>& items);

// Checks the record and, when it passes, applies it to the sensor (and the
// tool, which may be null). The caller data go to *extra (a new[] block of
// *extraLength bytes, released with delete[]) when both pointers are given
// and the data are not empty; otherwise *extra is null. 0, or -89997 with
// nothing applied.
int Restore(IQxLumotrixDevice* device, IQxDetectLaser* tool, const uint8_t* data, uint64_t size, void** extra,
            uint32_t* extraLength);
}  // namespace QxParamConfigRecord
