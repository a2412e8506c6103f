// After-processing settings that every laser line passes through while its
// points are decoded: reference-line mapping, X offset, range filters, fake
// point test, Y flip, fixed-row layout and thinning.
#pragma once
#include <cstdint>

#include "QxLv/plugin/QxLvPluginObjects.h"

// The laser standard record as stored in operation-data area 1: the 104
// bytes of the reference line, their XOR check at byte 104, three spare bytes.
constexpr uint32_t kQxLaserStandardSize = 108;
constexpr uint32_t kQxLaserStandardCheck = 104;

enum EQxLaserStandardRead : int {
    keLaserStandard_Valid = 0,
    keLaserStandard_Short = 1,       // fewer than 105 bytes present
    keLaserStandard_BadCheck = 2,    // erased flash (0xFF), a cleared record (0x01), damage
    keLaserStandard_NonFinite = 3,   // a value is NaN or infinite
    keLaserStandard_Degenerate = 4,  // all zero (erased 0x00 flash), a zero rotation or a zero Z scale
};

// Reads a laser standard record of `size` bytes. Only a record that passes its
// check and holds a usable line fills `line` and answers keLaserStandard_Valid;
// every other record counts as absent and leaves `line` untouched: mapping
// points through a degenerate line would put every point at one place.
int QxReadLaserStandard(const uint8_t* record, uint64_t size, SQxReferenceLaserLine& line);

// Range filter bits of nFilterFlags, one keep/cut pair per axis. With both
// bits of an axis set the cut bit decides.
enum : uint32_t {
    kQxFilterKeepY = 1,
    kQxFilterCutY = 2,
    kQxFilterKeepZ = 16,
    kQxFilterCutZ = 32,
    kQxFilterKeepX = 256,
    kQxFilterCutX = 512,
};
