// The names and lines the device debug dump makes from sensor data.
#include <gtest/gtest.h>

#include "config/QxDeviceDebugDump.h"

namespace {

TEST(DebugDumpNames, DirectoryNameIsSanitised) {
    const struct {
        const char* id;
        const char* dir;
    } cases[] = {
        {"QXSIM0001", "QXSIM0001"}, {"a/b", "a_b"},     {"../etc", ".._etc"},
        {"..", "device"},           {".", "device"},    {"", "device"},
        {"x y:z", "x_y_z"},         {"\xff\x01", "__"}, {"a.b_c-d", "a.b_c-d"},
        {"....", "device"},
    };
    for (const auto& c : cases) EXPECT_EQ(CQxDeviceDebugDump::DirectoryName(c.id, 64), c.dir) << c.id;
    EXPECT_EQ(CQxDeviceDebugDump::DirectoryName(nullptr, 64), "device");
    // an id that fills its field without a terminator is cut at the field
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(CQxDeviceDebugDump::DirectoryName(full, 4), "abcd");
}

TEST(DebugDumpNames, MapLines) {
    const struct {
        int32_t x, y;
        const char* line;
    } cases[] = {
        {-1, 2048, "-1, 2.000000"},
        {0, -1, "0.000000, -1"},
        {1536, -2048, "1.500000, -2.000000"},
        {INT32_MAX, INT32_MIN, "2097151.999023, -2097152.000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(CQxDeviceDebugDump::MapLine(c.x, c.y), c.line);
}

}  // namespace
