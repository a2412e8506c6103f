// The table of the sensor's storage areas: no two of the library's areas
// overlap (the default configuration lies behind the application-parameter
// backups), the start-up check finds and logs an overlapping pair, and the
// parameter store refuses keys beyond its area.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "../common/QxTestLog.h"
#include "hardware/QxStorageAreas.h"

namespace {

namespace A = QxStorageAreas;

TEST(StorageAreas, LibraryTableIsDisjointAndOrdered) {
    EXPECT_TRUE(QxCheckStorageAreas());
    for (size_t i = 1; i < std::size(ksStorageAreas); ++i)
        EXPECT_LE(ksStorageAreas[i - 1].nBegin + ksStorageAreas[i - 1].nSize, ksStorageAreas[i].nBegin)
            << ksStorageAreas[i].szName;
    // The default configuration begins after the last backup slot (the store refuses keys beyond its area:
    // DeviceDataStoreTest).
    EXPECT_GE(A::kiConfigDefault, uint64_t(A::kiAppParamBackup) + A::kiAppParamSlot * A::kiAppParamKeys);
}

TEST(StorageAreas, OverlapsFoundAndLogged) {
    struct Case {
        const char* name;
        SQxStorageArea a, b;
        bool overlap;
    };
    const Case cases[] = {
        {"old default over the backups", {"a", 0x2000000, 0x20000}, {"b", 0x2000200, 64 * 256}, true},
        {"adjacent", {"a", 0x1000, 0x100}, {"b", 0x1100, 0x100}, false},
        {"one byte shared", {"a", 0x1000, 0x101}, {"b", 0x1100, 0x100}, true},
        {"inside", {"a", 0x1000, 0x1000}, {"b", 0x1800, 0x10}, true},
        {"empty area", {"a", 0x1000, 0}, {"b", 0x800, 0x1000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SQxStorageArea t[] = {c.a, c.b};
        EXPECT_EQ(QxStorageAreasOverlap(c.a, c.b), c.overlap);
        qxtest::CQxLogCapture log;
        EXPECT_EQ(QxCheckStorageAreas(t, 2), !c.overlap);
        EXPECT_EQ(log.Count("Storage areas a and b overlap", 1), c.overlap ? 1 : 0);
    }
}

}  // namespace
