// The forward-map text of the device debug dump read back by the emulation
// mode: every cell value the dump writes comes back as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/QxDeviceDebugDump.h"
#include "device/QxEmulationFiles.h"

namespace {

TEST(MapTextRoundTrip, EveryWrittenValueReadsBack) {
    // All values of the first 64 pixels (1/1024 pixel each), then a stride
    // through the range of pixel positions up to 65536 pixels, and the ends.
    std::vector<int32_t> values = {-1, 0, 1, 9, 2147483646};
    for (int32_t v = 2; v < 64 * 1024; ++v) values.push_back(v);
    for (int64_t v = 64 * 1024; v < int64_t(65536) * 1024; v += 977) values.push_back(int32_t(v));
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += CQxDeviceDebugDump::MapLine(values[i], values[values.size() - 1 - i]) + "\n";
    std::vector<uint8_t> map;
    ASSERT_EQ(QxEmulationFiles::ParseMapData(text.data(), text.size(), map), int64_t(values.size() * 8));
    std::vector<int32_t> back(values.size() * 2);
    std::memcpy(back.data(), map.data(), map.size());
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(back[2 * i], values[i]) << CQxDeviceDebugDump::MapLine(values[i], 0);
        ASSERT_EQ(back[2 * i + 1], values[values.size() - 1 - i]) << i;
    }
}

}  // namespace
