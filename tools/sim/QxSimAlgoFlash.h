// The algorithm data area of the simulated sensor's custom data (from
// 0x48000000, 4096-byte blocks): a builder of the inner-library table in
// block 0, written from the stored format itself so that tests can seed
// tables, library images and broken records the library did not write.
//   table: 38-byte marker, i32 total, u8 version, i32 4096, i32 0x40000,
//          v1: u32 offset, u32 size; v2..4: u32 count, entries; marker.
//   entry: 108-byte record (name[64], md5[33], 3 pad, u32 offset, u32 size);
//          v3/4: u32 n, n x {u32 first, u32 end}; v4: u32 index, u32 control, 32 reserved.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/QxSimWire.h"

namespace qxsim {

constexpr uint64_t kAlgoAreaAddress = 0x48000000ull;
inline uint64_t AlgoBlockAddress(uint64_t block) { return kAlgoAreaAddress + block * 4096ull; }

struct AlgoLibEntry {
    std::string name;
    std::string md5;  // 32 hex characters
    uint32_t offset = 0;
    uint32_t size = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // {first, end}
    uint32_t tableIndex = 0, controlWord = 0;
};

// Block 0 as the sensor keeps it (4096 bytes, the rest erased). total < 0
// keeps the computed total; otherwise it is stored as given (broken tables).
Bytes BuildAlgoLibTable(uint8_t version, const std::vector<AlgoLibEntry>& entries, uint8_t erased = 0xFF,
                        int64_t total = -1, int64_t count = -1);
// A lower-case MD5 text of bytes (for seeding; its own small implementation).
std::string SimMD5(const uint8_t* data, size_t n);

}  // namespace qxsim
