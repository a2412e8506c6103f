/*
 * Runs the calibration storage object against a fake channel, so each test can look at the raw
 * bytes in the channel's storage map or plant bad ones there. The fixture builds the pair anew for
 * every test. Writes and reads go through the object, while layout checks bypass it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/QxDeviceTestFakes.h"
#include "hardware/QxXilinxCalibDataOpera.h"

using namespace qxtest;

namespace {

class CalibData : public ::testing::Test {
protected:
    void SetUp() override {
        ch = new CFakeChannel();
        ASSERT_TRUE(CQxXilinxCalibDataOpera::CreateInstance(0, 1000, ch, nullptr, {1280, 1024}, 0, &opera));
    }
    void TearDown() override {
        // The object was created over the channel, so it is released first.
        opera->Release();
        ch->Release();
    }
    Bytes Area(uint32_t address, uint32_t n) {
        Bytes b(n);
        for (uint32_t i = 0; i < n; ++i) b[i] = ch->storage[uint64_t(address) + i];
        return b;
    }
    CFakeChannel* ch = nullptr;
    IQxDeviceCalibDataOpera* opera = nullptr;
};

TEST_F(CalibData, NoChannelNoObject) {
    // Starts as a non-null dummy, so the null check proves that a failed creation clears the
    // pointer.
    IQxDeviceCalibDataOpera* out = reinterpret_cast<IQxDeviceCalibDataOpera*>(1);
    EXPECT_FALSE(CQxXilinxCalibDataOpera::CreateInstance(0, 1000, nullptr, nullptr, {0, 0}, 0, &out));
    EXPECT_EQ(out, nullptr);
}

TEST_F(CalibData, RecordRoundTripAndIndexBytes) {
    uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(opera->WriteCalibData(data, 10), 0);
    uint8_t back[10] = {};
    EXPECT_EQ(opera->ReadCalibData(back, 10), 0);
    EXPECT_EQ(0, memcmp(back, data, 10));
    EXPECT_EQ(opera->ReadCalibData(back, 1), 0);
    EXPECT_EQ(opera->ReadCalibData(back, 11), -1);
    // Index with bit 1 set: "QXDB", 8, 1, the index, "QXDE", zeros.
    Bytes idx = Area(0x1FEFFFFF, 512);
    const uint8_t head[20] = {'Q', 'X', 'D', 'B', 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'Q', 'X', 'D', 'E'};
    EXPECT_EQ(0, memcmp(idx.data(), head, 20));
    for (size_t i = 20; i < 512; ++i) ASSERT_EQ(idx[i], 0) << i;
}

TEST_F(CalibData, RecordLimitsAndMalformedRecords) {
    Bytes big(1008, 1);
    ch->log.clear();
    EXPECT_EQ(opera->WriteCalibData(big.data(), 1008), -1);
    EXPECT_TRUE(ch->log.empty());
    EXPECT_EQ(opera->WriteCalibData(big.data(), 1007), 0);
    uint8_t b[4];
    uint32_t huge = 5000;
    // Writes 5000 (0x1388) low byte first into the record's length field: 0x88, 0x13, 0, 0.
    for (uint32_t i = 0; i < 4; ++i) ch->storage[0x5000004 + i] = uint8_t(huge >> (8 * i));
    EXPECT_EQ(opera->ReadCalibData(b, 4), -1);
}

}  // namespace
