// The stored reference laser line: only a checked, usable record is taken;
// erased flash (either value), a cleared record and degenerate lines count
// as absent and leave the line untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "device/QxLaserResultAfterProcParam.h"

namespace {

// Builds a 108-byte record: 13 doubles fill bytes 0 to 103, and byte 104 holds the XOR of them.
// The edit runs before the XOR, so an edited record still passes the check and is judged by its
// values.
std::vector<uint8_t> Record(const std::function<void(double*)>& edit) {
    double v[13] = {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 5, 1, 1e9};
    edit(v);
    std::vector<uint8_t> r(108, 0);
    std::memcpy(r.data(), v, sizeof v);
    for (size_t i = 0; i < 104; ++i) r[104] ^= r[i];
    return r;
}

TEST(LaserStandard, OnlyAUsableRecordFillsTheLine) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        // XOR over 104 equal bytes is 0, because the count is even. A record full of 0xFF or 0x01
        // therefore disagrees with its own check byte, while an all-zero record agrees and is
        // refused only for its degenerate values.
        int expected;
    } cases[] = {
        {"valid", Record([](double*) {}), keLaserStandard_Valid},
        {"erased 0xFF", std::vector<uint8_t>(108, 0xFF), keLaserStandard_BadCheck},
        {"erased 0x00", std::vector<uint8_t>(108, 0x00), keLaserStandard_Degenerate},
        {"cleared 0x01", std::vector<uint8_t>(108, 0x01), keLaserStandard_BadCheck},
        {"zero rotation", Record([](double* v) { std::fill(v, v + 9, 0.0); }), keLaserStandard_Degenerate},
        {"zero Z scale", Record([](double* v) { v[11] = 0.0; }), keLaserStandard_Degenerate},
        {"non-finite", Record([nan](double* v) { v[10] = nan; }), keLaserStandard_NonFinite},
        {"short", std::vector<uint8_t>(104, 0), keLaserStandard_Short},
    };
    for (const Case& c : cases) {
        SQxReferenceLaserLine line;
        // A non-zero pattern makes even a partial write visible in the comparison below.
        std::memset(&line, 0x5A, sizeof line);
        SQxReferenceLaserLine before = line;
        EXPECT_EQ(QxReadLaserStandard(c.record.data(), c.record.size(), line), c.expected) << c.name;
        if (c.expected == keLaserStandard_Valid) {
            EXPECT_EQ(line.dZBase, 5.0) << c.name;
            EXPECT_EQ(line.dRotate[8], -1.0) << c.name;
        } else {
            EXPECT_EQ(std::memcmp(&line, &before, sizeof line), 0) << c.name << ": line changed";
        }
    }
    SQxReferenceLaserLine line{};
    EXPECT_EQ(QxReadLaserStandard(nullptr, 108, line), keLaserStandard_Short);
}

}  // namespace
