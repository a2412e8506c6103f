// The application-parameter store over a device double that keeps the
// application-data area as bytes and counts transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "device/QxLumotrixDeviceDefaults.h"
#include "hardware/QxXilinxDeviceDataStore.h"
#include "kernel/QxVerifyUtils.h"

namespace {

using Bytes = std::vector<uint8_t>;
using K = IQxDeviceAppDataStore;

// Checks the parameter store against a device held in memory. The tests go through the store's
// read and write calls, then look at the bytes in area or at the order and size of the calls in
// transfers. Records sit in 64-byte slots, in a primary area at 0x1000200 and a backup at
// 0x2000200. The store keeps a window of device data between calls, so a test that changes area
// directly needs a new store to see the change, and one that counts transfers clears the log
// first.
class CAreaDevice : public CQxLumotrixDeviceDefaults {
public:
    // Sparse: a byte that was never written has no entry and reads back as 0xFF, which is what the
    // store sees in a slot without a record.
    std::map<uint32_t, uint8_t> area;
    struct Transfer {
        bool write;
        uint32_t address, length;
    };
    // Filled before the failure check, so a transfer that fails is logged too.
    std::vector<Transfer> transfers;
    int failWrites = 0;  // next n writes fail
    int failReads = 0;
    int ReadAppData(uint32_t address, unsigned char* data, uint32_t length) override {
        transfers.push_back({false, address, length});
        // The comma operator uses up one planned failure and returns -7, leaving data unfilled.
        // Writes fail with -8, so a test can tell which side failed.
        if (failReads > 0) return failReads--, -7;
        for (uint32_t i = 0; i < length; ++i) {
            auto it = area.find(address + i);
            data[i] = it == area.end() ? 0xFF : it->second;
        }
        return 0;
    }
    int WriteAppData(uint32_t address, const unsigned char* data, uint32_t length) override {
        transfers.push_back({true, address, length});
        if (failWrites > 0) return failWrites--, -8;
        for (uint32_t i = 0; i < length; ++i) area[address + i] = data[i];
        return 0;
    }
    // Reads area directly, so looking at a slot logs no transfer and uses up no planned failure.
    // Key 51 in the primary area starts at 0x1000200 + 64 * 51 = 0x1000EC0.
    Bytes Slot(uint32_t base, uint32_t key) {
        Bytes b(64);
        for (uint32_t i = 0; i < 64; ++i) b[i] = area.count(base + 64 * key + i) ? area[base + 64 * key + i] : 0xFF;
        return b;
    }
};

class DataStore : public ::testing::Test {
protected:
    // The store gets the address of a fixture member, so TearDown releases the store while the
    // device still exists.
    void SetUp() override { ASSERT_TRUE(CQxXilinxDeviceDataStore::CreateInstance(&dev, &store)); }
    void TearDown() override { store->Release(); }
    CAreaDevice dev;
    IQxDeviceAppDataStore* store = nullptr;
};

// A record is a two-byte length, low byte first, then the data, then a CRC over both. With 4 data
// bytes the CRC covers 6 bytes and sits at offsets 6 and 7.
TEST_F(DataStore, RecordLayoutWithLengthAndCrcInBothAreas) {
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(51), data, 4), 0);
    for (uint32_t base : {0x1000200u, 0x2000200u}) {
        Bytes slot = dev.Slot(base, 51);
        EXPECT_EQ(slot[0], 4);
        EXPECT_EQ(slot[1], 0);
        EXPECT_EQ(0, memcmp(&slot[2], data, 4));
        uint16_t crc = QxVerifyUtils::CalcCRC16(slot.data(), 6, 0xFFFF);
        EXPECT_EQ(slot[6], uint8_t(crc));
        EXPECT_EQ(slot[7], uint8_t(crc >> 8));
    }
    uint8_t back[4] = {};
    EXPECT_EQ(store->ReadAppParam(K::EQxDeviceAppDataParam(51), back, 4), 0);
    EXPECT_EQ(0, memcmp(back, data, 4));
    uint8_t wide[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A record is handed out at its exact length only: asking for 8 bytes of a 4-byte record
    // fails.
    EXPECT_EQ(store->ReadAppParam(K::EQxDeviceAppDataParam(51), wide, 8), keErrorCode_AppDataLengthMismatch);
    EXPECT_EQ(wide[0], 9) << "the caller's default stays";
}

// A slot holds at most 60 data bytes: 64 less 2 for the length and 2 for the CRC.
TEST_F(DataStore, LengthLimits) {
    uint8_t big[61] = {};
    dev.transfers.clear();
    EXPECT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(3), big, 61), keErrorCode_InvalidParam);
    EXPECT_EQ(store->ReadAppParam(K::EQxDeviceAppDataParam(3), big, 61), keErrorCode_InvalidParam);
    // Keys beyond the parameter areas (256 slots each) would reach the next storage area.
    EXPECT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(256), big, 4), keErrorCode_InvalidParam);
    // Slot 256 would begin at 0x1000200 + 64 * 256 = 0x1004200, just past keys 0 to 255.
    EXPECT_EQ(store->ReadAppParam(K::EQxDeviceAppDataParam(256), big, 4), keErrorCode_InvalidParam);
    EXPECT_TRUE(dev.transfers.empty());
    EXPECT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(3), big, 60), 0);
    EXPECT_EQ(store->ReadAppParam(K::EQxDeviceAppDataParam(3), big, 60), 0);
    // Length 0 makes a valid record, and a null pointer is accepted with it.
    EXPECT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(4), nullptr, 0), 0);
    EXPECT_EQ(store->ReadAppParam(K::EQxDeviceAppDataParam(4), nullptr, 0), 0);
}

TEST_F(DataStore, DamagedPrimaryIsRepairedFromBackup) {
    const uint8_t data[2] = {7, 8};
    ASSERT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(10), data, 2), 0);
    dev.area[0x1000200 + 64 * 10 + 4] ^= 0xFF;  // the primary CRC
    IQxDeviceAppDataStore* fresh = nullptr;     // a new store sees the damage
    ASSERT_TRUE(CQxXilinxDeviceDataStore::CreateInstance(&dev, &fresh));
    uint8_t back[2] = {};
    EXPECT_EQ(fresh->ReadAppParam(K::EQxDeviceAppDataParam(10), back, 2), 0);
    EXPECT_EQ(back[1], 8);
    // The read has also written the good copy back over the primary.
    EXPECT_EQ(dev.Slot(0x1000200, 10), dev.Slot(0x2000200, 10));
    // Both copies bad: the backup's code, the default kept.
    dev.area[0x1000200 + 64 * 10 + 4] ^= 0xFF;
    // The repair made the primary CRC right again, so it is flipped a second time, now together
    // with the backup's.
    dev.area[0x2000200 + 64 * 10 + 4] ^= 0xFF;
    fresh->Release();
    ASSERT_TRUE(CQxXilinxDeviceDataStore::CreateInstance(&dev, &fresh));
    EXPECT_EQ(fresh->ReadAppParam(K::EQxDeviceAppDataParam(10), back, 2), keErrorCode_ChecksumMismatch);
    fresh->Release();
}

// A window is 4096 / 64 = 64 slots, so key 64 lies at 0x1000200 + 0x1000 = 0x1001200.
TEST_F(DataStore, WindowsLoadOncePerFourKilobytes) {
    uint8_t b[1];
    dev.transfers.clear();
    store->ReadAppParam(K::EQxDeviceAppDataParam(0), b, 1);
    ASSERT_FALSE(dev.transfers.empty());
    EXPECT_EQ(dev.transfers[0].address, 0x1000200u);
    EXPECT_EQ(dev.transfers[0].length, 4096u);
    size_t before = dev.transfers.size();
    // Key 0 had no record, so its backup window was loaded too; reading it
    // again needs nothing new only when the window in place holds the slot.
    const uint8_t v = 1;
    store->WriteAppParam(K::EQxDeviceAppDataParam(0), &v, 1);
    store->WriteAppParam(K::EQxDeviceAppDataParam(63), &v, 1);
    dev.transfers.clear();
    store->ReadAppParam(K::EQxDeviceAppDataParam(0), b, 1);
    store->ReadAppParam(K::EQxDeviceAppDataParam(63), b, 1);
    ASSERT_EQ(dev.transfers.size(), 1u) << "keys 0 and 63 share one window";
    // Key 64 has no record, so a backup load may follow the primary one; entry 1 is the first load
    // after the shared window.
    store->ReadAppParam(K::EQxDeviceAppDataParam(64), b, 1);
    ASSERT_GE(dev.transfers.size(), 2u);
    EXPECT_EQ(dev.transfers[1].address, 0x1001200u) << "key 64 starts the next window";
    (void)before;
}

// The second write brings the same value, so the store must remember that the failed sector is
// still unwritten and not skip it as unchanged.
TEST_F(DataStore, FailedSectorWriteIsWrittenAgainWithTheNextFlush) {
    const uint8_t v = 5;
    uint8_t b[1];
    store->ReadAppParam(K::EQxDeviceAppDataParam(1), b, 1);  // loads the primary window, then the backup
    store->WriteAppParam(K::EQxDeviceAppDataParam(1), &v, 1);
    dev.transfers.clear();
    dev.failWrites = 1;
    EXPECT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(9), &v, 1), -8);
    EXPECT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(9), &v, 1), 0);
    EXPECT_EQ(dev.Slot(0x1000200, 9)[2], 5);
    EXPECT_EQ(dev.Slot(0x2000200, 9)[2], 5);
}

// A slot is only part of a window, so a write loads the window first. Going on after a failed load
// could put unknown bytes over neighbouring keys.
TEST_F(DataStore, FailedWindowReadWritesNothing) {
    const uint8_t v = 5;
    dev.failReads = 1;
    EXPECT_EQ(store->WriteAppParam(K::EQxDeviceAppDataParam(2), &v, 1), -7);
    for (auto& t : dev.transfers) EXPECT_FALSE(t.write);
}

}  // namespace
