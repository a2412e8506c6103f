// The areas of a sensor's application-data storage that the library reads
// and writes (addresses as WriteAppData / ReadAppData take them), in one
// table, so that no two of them share a byte. The table is checked when the
// program is built (static_assert) and again at start-up
// (QxCheckStorageAreas), which logs each overlapping pair.
//
// The default parameter configuration lives at 0x2020000, behind the
// backup copies of the application parameters at 0x2000200 + 64 x key: at
// 0x2000000 its 0x20000 bytes would cover them. The configuration name list
// keeps a second copy at 0x2140000, so that a name-list write cut short
// leaves one whole list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>

struct SQxStorageArea {
    const char* szName;
    uint64_t nBegin;  // application-data address
    uint64_t nSize;   // bytes
};

namespace QxStorageAreas {
// Application parameters: one 64-byte slot per key, keys below kiAppParamKeys.
constexpr uint32_t kiAppParamPrimary = 0x1000200;
constexpr uint32_t kiAppParamBackup = 0x2000200;
constexpr uint32_t kiAppParamSlot = 64;
constexpr uint32_t kiAppParamKeys = 256;
// Parameter configurations: the default one, the name list and its copy, 200 slots.
constexpr uint32_t kiConfigSize = 0x20000;
constexpr uint32_t kiConfigDefault = 0x2020000;
constexpr uint32_t kiConfigNameList = 0x2120000;
constexpr uint32_t kiConfigNameListCopy = 0x2140000;
constexpr uint32_t kiConfigSlots = 0x2200000;
constexpr uint32_t kiConfigSlotCount = 200;
// User profiles: ten slots of a raw profile and a settings snapshot each,
// the head block, the name list, the default snapshot, default and runtime data.
constexpr uint32_t kiProfileSize = 0x80000;
constexpr uint32_t kiProfileRaw = 0x400200;
constexpr uint32_t kiProfileSnapshot = 0x480200;
constexpr uint32_t kiProfileSlotStride = 0x100000;
constexpr uint32_t kiProfileSlotCount = 10;
constexpr uint32_t kiProfileHeadBlock = 0xE00200;
constexpr uint32_t kiProfileNameList = 0xE80200;
constexpr uint32_t kiProfileDefault = 0xF00200;
constexpr uint32_t kiProfileDefaultData = 0xF80200;
constexpr uint32_t kiProfileRuntimeData = 0x1080200;
}  // namespace QxStorageAreas

// Every area, in address order.
inline constexpr SQxStorageArea ksStorageAreas[] = {
    {"user profile slots", QxStorageAreas::kiProfileRaw,
     uint64_t(QxStorageAreas::kiProfileSlotStride) * QxStorageAreas::kiProfileSlotCount},
    {"user profile head block", QxStorageAreas::kiProfileHeadBlock, QxStorageAreas::kiProfileSize},
    {"user profile name list", QxStorageAreas::kiProfileNameList, QxStorageAreas::kiProfileSize},
    {"user profile default", QxStorageAreas::kiProfileDefault, QxStorageAreas::kiProfileSize},
    {"user profile default data", QxStorageAreas::kiProfileDefaultData, QxStorageAreas::kiProfileSize},
    {"application parameters", QxStorageAreas::kiAppParamPrimary,
     uint64_t(QxStorageAreas::kiAppParamSlot) * QxStorageAreas::kiAppParamKeys},
    {"user profile runtime data", QxStorageAreas::kiProfileRuntimeData, QxStorageAreas::kiProfileSize},
    {"application parameter backups", QxStorageAreas::kiAppParamBackup,
     uint64_t(QxStorageAreas::kiAppParamSlot) * QxStorageAreas::kiAppParamKeys},
    {"default configuration", QxStorageAreas::kiConfigDefault, QxStorageAreas::kiConfigSize},
    {"configuration name list", QxStorageAreas::kiConfigNameList, QxStorageAreas::kiConfigSize},
    {"configuration name list copy", QxStorageAreas::kiConfigNameListCopy, QxStorageAreas::kiConfigSize},
    {"configuration slots", QxStorageAreas::kiConfigSlots,
     uint64_t(QxStorageAreas::kiConfigSize) * QxStorageAreas::kiConfigSlotCount},
};

// Whether two areas share a byte (an empty area shares none).
constexpr bool QxStorageAreasOverlap(const SQxStorageArea& a, const SQxStorageArea& b) {
    return a.nSize && b.nSize && a.nBegin < b.nBegin + b.nSize && b.nBegin < a.nBegin + a.nSize;
}

// The first overlapping pair of a table (i < j), or false.
constexpr bool QxFindStorageOverlap(const SQxStorageArea* areas, size_t n, size_t& first, size_t& second) {
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (QxStorageAreasOverlap(areas[i], areas[j])) {
                first = i, second = j;
                return true;
            }
    return false;
}

constexpr bool QxStorageAreasDisjoint(const SQxStorageArea* areas, size_t n) {
    size_t i = 0, j = 0;
    return !QxFindStorageOverlap(areas, n, i, j);
}

static_assert(QxStorageAreasDisjoint(ksStorageAreas, std::size(ksStorageAreas)), "storage areas overlap");

// Checks a table (the library's own by default) and logs every overlapping
// pair at error level ("Storage areas %s and %s overlap"); true when none do.
bool QxCheckStorageAreas(const SQxStorageArea* areas = ksStorageAreas, size_t n = std::size(ksStorageAreas));
