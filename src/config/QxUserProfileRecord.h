// The user-profile record: a flat list of tagged settings of a sensor of the
// built-in family, framed as QxStoredRecord says, with the marker
// "{C2DC2A2B-4D41-43B8-9F47-3C1E09B3C423}". The body is an int32 item count
// followed by that many items {uint32 tag; uint32 length; value}.
//
// Write takes a snapshot of the live settings (sensor, its trigger and
// calibration sides, swing motor, colour camera, laser-algorithm registers,
// strobe outputs and, when given, the bound laser tool). Parse checks the
// whole record before anything is applied: the frame, the count, every item
// within the body, the items filling the body exactly, and every known tag
// carrying the length of its value; Apply then hands the values to the
// setters in record order (setter failures do not stop it).
#pragma once
#include <cstdint>
#include <vector>

class IQxLumotrixDevice;
class IQxDetectLaser;

namespace QxUserProfileRecord {

constexpr uint32_t kBufferSize = 0x80000;  // largest record, also the read size of a slot
extern const char kMarker[];               // 38 characters
constexpr uint32_t kLastTag = 93;

struct SQxItem {
    uint32_t tag;
    uint32_t length;
    const uint8_t* value;  // points into the parsed bytes
};

// The body of a record framed as QxStoredRecord says, without a tail: false
// when the frame fails a check.
struct SQxBody {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};
bool OpenBody(const char* marker, const void* data, uint64_t size, SQxBody& body);

// The value length of a known tag, 0 for a tag without a row.
uint32_t TagLength(uint32_t tag);

// Snapshot of the device (tool may be null) into a stored record (zero
// filled to its stored length). 0, or keErrorCode_BadRecord when it does not
// fit kBufferSize.
int Write(IQxLumotrixDevice* sensor, IQxDetectLaser* tool, std::vector<uint8_t>& record);

// Checks `size` bytes at `data` (bytes after the record are ignored); on 0
// `items` points into data. keErrorCode_BadRecord otherwise, items empty.
int Parse(const void* data, uint64_t size, std::vector<SQxItem>& items);

// Applies parsed items to the device; tags 12 and 22, tags above 93 and tags
// without a row are skipped. Returns 0.
int Apply(IQxLumotrixDevice* sensor, IQxDetectLaser* tool, const std::vector<SQxItem>& items);

// Parse, then Apply when the record is whole.
int Load(IQxLumotrixDevice* sensor, IQxDetectLaser* tool, const void* data, uint64_t size);

}  // namespace QxUserProfileRecord
