/*
 * Checks the conversion of a three-value feature into a framed 14-byte record and back. The writer
 * is pinned to exact bytes first, and its output then feeds the reader, both intact and with
 * single bytes changed.
 */
#include <gtest/gtest.h>

#include "device/QxFeatureRecord.h"
#include "kernel/QxVerifyUtils.h"

namespace {

TEST(FeatureRecord, SerializeGivesTheDocumentedBytes) {
    uint8_t out[14];
    ASSERT_EQ(QxFeatureRecord::SerializeFeature({1, 2, 90}, out), 14);
    // Head 55 AA, payload length 6, the values 1, 2 and 90 (0x5A) as 16-bit words with the low
    // byte first, the CRC, then tail AA 55: 2 + 2 + 6 + 2 + 2 = 14 bytes.
    const uint8_t expected[14] = {0x55, 0xAA, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x5A, 0x00, 0x3A, 0xD2, 0xAA, 0x55};
    EXPECT_EQ(0, memcmp(out, expected, 14));
    EXPECT_EQ(QxFeatureRecord::SerializeFeature({1, 2, 90}, nullptr), -1);
}

TEST(FeatureRecord, CrcOfAbcIsModbus) { EXPECT_EQ(QxVerifyUtils::CalcCRC16("abc", 3, 0xFFFF), 0x5749); }

TEST(FeatureRecord, RoundTripInTheRegisterBuffer) {
    // The buffer is longer than the record, so the reader must accept trailing bytes after the
    // tail.
    uint8_t reg[255] = {};
    QxFeatureRecord::SerializeFeature({1, 7, 130}, reg);
    FeatureData d{};
    ASSERT_EQ(QxFeatureRecord::DeserializeFeature(reg, sizeof(reg), d), 0);
    EXPECT_EQ(d.nLead, 1);
    EXPECT_EQ(d.nFlags, 7);
    EXPECT_EQ(d.nPupilDistance, 130);
}

// Every damaged or short record is refused without reading past its end.
TEST(FeatureRecord, DamagedRecordsAreRefused) {
    uint8_t good[14];
    QxFeatureRecord::SerializeFeature({1, 2, 90}, good);
    struct Case {
        const char* what;
        int offset;  // byte to change, -1 none
        uint8_t value;
        int32_t length;
    } cases[] = {
        {"13 bytes", -1, 0, 13},      {"head", 0, 0x00, 14},  {"payload byte", 6, 0x03, 14},
        {"crc", 10, 0x00, 14},        {"tail", 13, 0x00, 14}, {"length beyond record", 2, 0x07, 14},
        {"huge length", 3, 0xFF, 14},
    };
    for (const Case& c : cases) {
        uint8_t rec[14];
        // A fresh copy keeps each case to one fault.
        memcpy(rec, good, 14);
        if (c.offset >= 0) rec[c.offset] = c.value;
        FeatureData d{};
        EXPECT_EQ(QxFeatureRecord::DeserializeFeature(rec, c.length, d), -1) << c.what;
    }
    FeatureData d{};
    EXPECT_EQ(QxFeatureRecord::DeserializeFeature(nullptr, 14, d), -1);
}

}  // namespace
