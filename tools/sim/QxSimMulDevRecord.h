// The multi-device data a sensor keeps in the last block (1023) of its custom
// data area: bytes 0-2047 hold the multi-device record (index in the group,
// transform into the master's frame, origin offset, Y range), bytes 2048-4095
// the label record whose label 1 is the sensor's order. Built from the stored
// format, byte by byte, little-endian.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/QxSimWire.h"

namespace qxsim {

// Custom-data window of the sensor (0x48000000) + block 1023.
constexpr uint64_t kMulDevBlockAddress = 0x48000000ull + 1023ull * 4096ull;
constexpr size_t kMulDevBlockSize = 4096;

struct MulDevRecord {
    uint8_t version = 3;  // 1: index and transform; 2: + origin offset; 3: + Y range
    int32_t index = -1;   // 0 = master; -1 = no multi-device data (no transform stored)
    double matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    double oriOffset[3] = {0, 0, 0};
    double yRange[2] = {-1e12, 1e12};
    std::optional<int32_t> order;                    // label 1; none: no label record
    std::vector<std::pair<uint32_t, Bytes>> labels;  // further labels, stored after label 1
};

// The whole 4096-byte block. Bytes that neither record covers (the rest of
// each half, the whole label half when there is no label record) are
// unwritten flash and read as `erased`.
Bytes BuildMulDevBlock(const MulDevRecord& rec, uint8_t erased = 0xFF);

}  // namespace qxsim
