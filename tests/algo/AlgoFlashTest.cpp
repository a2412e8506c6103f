// The algorithm data area: the inner-library table and control blocks as
// records, and the product data reader and writer on a real opened sensor
// against the simulator (127.31.0.0/16 belongs to these tests).
#include <gtest/gtest.h>

#include <cstring>

#include "algo/QxEyeAlgoLibUtils.h"
#include "algo/QxEyeProductDataReader.h"
#include "algo/QxEyeProductDataWriter.h"
#include "kernel/QxVerifyUtils.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimAlgoFlash.h"

namespace U = QxEyeAlgoLibUtils;
using qxsim::AlgoLibEntry;
using qxsim::Bytes;

namespace {

// Ranges count 4096-byte blocks and are half-open: {65, 66} is block 65 alone. Together they have
// to hold exactly the blocks the size needs, rounded up, since ReadInnerLibrary refuses a table
// where the two disagree. A name too long for the field is cut but still terminated.
SQxEyeInnerAlgoLibInfoEx Entry(const char* name, uint32_t size, std::vector<SQxBlockRange> ranges) {
    SQxEyeInnerAlgoLibInfoEx e;
    std::snprintf(e.sInfo.szName, sizeof e.sInfo.szName, "%s", name);
    e.sInfo.nSize = size;
    e.vecRanges = std::move(ranges);
    return e;
}

// ---- records ----

TEST(AlgoTable, Version4RoundTripsWithEntrySizes) {
    // 3 * 4096 bytes need three blocks, given here as three separate one-block ranges, so the two
    // entries differ in encoded length and the reader has to step by each entry's own range count.
    std::vector<SQxEyeInnerAlgoLibInfoEx> in{Entry("a", 3 * 4096, {{65, 66}, {70, 71}, {80, 81}}),
                                             Entry("b", 10, {{90, 91}})};
    in[0].nTableIndex = 1, in[0].nControlWord = 7;
    std::vector<uint8_t> block;
    ASSERT_EQ(U::WriteInnerLibrary(in.data(), in.size(), block), 0);
    ASSERT_EQ(block.size(), 4096u);
    int32_t total = 0;
    // The total is a 4-byte value at offset 38, which is not aligned for an int32_t, hence the
    // copy. Here it comes to 51 + 4 + 176 + 160 + 38 = 429, while the block itself is filled up to
    // 4096 bytes.
    std::memcpy(&total, block.data() + 38, 4);
    // Head 51 + count 4, entries 108+4+3x8+40 and 108+4+8+40, tail 38.
    EXPECT_EQ(total, 51 + 4 + (108 + 4 + 24 + 40) + (108 + 4 + 8 + 40) + 38);
    std::vector<SQxEyeInnerAlgoLibInfoEx> out;
    ASSERT_EQ(U::ReadInnerLibrary(block.data(), block.size(), out), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(out[0].sInfo.szName, "a");
    EXPECT_EQ(out[0].vecRanges.size(), 3u);
    EXPECT_EQ(out[0].nControlWord, 7u);
    EXPECT_EQ(out[1].vecRanges[0].nFirst, 90u);
}

TEST(AlgoTable, OlderVersionsDecode) {
    // Version 1: the one default library; its range comes from the offset.
    Bytes v1 = qxsim::BuildAlgoLibTable(1, {AlgoLibEntry{"", "", 8192, 5000, {}}});
    std::vector<SQxEyeInnerAlgoLibInfoEx> out;
    ASSERT_EQ(U::ReadInnerLibrary(v1.data(), v1.size(), out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_STREQ(out[0].sInfo.szName, "{16378177-D222-4CCE-923E-170C50540AE3}");
    // Offset 8192 is two blocks into the image region, which starts at block 65, so the range
    // begins at 65 + 2 = 67. The 5000 bytes need two blocks, which puts the exclusive end at 69.
    EXPECT_EQ(out[0].vecRanges[0].nFirst, 67u);
    EXPECT_EQ(out[0].vecRanges[0].nEnd, 69u);  // two blocks, not one past the image
    Bytes v3 = qxsim::BuildAlgoLibTable(3, {AlgoLibEntry{"x", "", 0, 4097, {{65, 66}, {70, 71}}}});
    // The same vector is passed again while it still holds the version 1 entry. One entry
    // afterwards shows that the call replaces the contents instead of appending. A version 3 table
    // yields a control word of 0.
    ASSERT_EQ(U::ReadInnerLibrary(v3.data(), v3.size(), out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].nControlWord, 0u);
}

// The two error codes split the cases. A bad version, total, count or tail gives
// keErrorCode_DataVersionError with no entries, while a bad range or offset gives
// keErrorCode_AlgoRangeDataError and leaves the entries decoded before it in the output.
struct SQxBadTable {
    const char* what;
    Bytes block;
    int code;
    size_t kept;  // entries decoded before the refusal
};

// Builds n adjoining one-block ranges from block 100 on. For n = 101 they cover blocks 100 to 200,
// agree with a size of 101 * 4096 and stay clear of the control blocks, so their number is what
// gets the table refused.
std::vector<std::pair<uint32_t, uint32_t>> ManyRanges(int n) {
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (int i = 0; i < n; ++i) r.push_back({uint32_t(100 + i), uint32_t(101 + i)});
    return r;
}

TEST(AlgoTable, MalformedTablesAreRefused) {
    const AlgoLibEntry good{"ok", "", 0, 100, {{65, 66}}};
    Bytes wrongVersion = qxsim::BuildAlgoLibTable(4, {good});
    // The version follows the 4-byte total, at offset 42. Changing its low byte alone leaves the
    // rest of the table valid.
    wrongVersion[42] = 5;
    Bytes noTail = qxsim::BuildAlgoLibTable(4, {good});
    int32_t total = 0;
    std::memcpy(&total, noTail.data() + 38, 4);
    std::memset(noTail.data() + total - 38, 0, 38);  // the total points at bytes that are not the marker
    // The size cases work in whole blocks: 8193 bytes need three, but {65, 67} gives two; 10 bytes
    // need one, but {65, 67} gives two. The region cases try blocks below 65, from 0x20000 on, and
    // 1021, which lies inside the region but holds function-control data.
    const std::vector<SQxBadTable> cases = {
        {"erased 0xFF", Bytes(4096, 0xFF), keErrorCode_DataVersionError, 0},
        {"erased 0x00", Bytes(4096, 0x00), keErrorCode_DataVersionError, 0},
        {"version 5", wrongVersion, keErrorCode_DataVersionError, 0},
        {"version 0",
         [] {
             Bytes b = qxsim::BuildAlgoLibTable(4, {});
             b[42] = 0;
             return b;
         }(),
         keErrorCode_DataVersionError, 0},
        {"tail missing", noTail, keErrorCode_DataVersionError, 0},
        {"total 50", qxsim::BuildAlgoLibTable(4, {good}, 0xFF, 50), keErrorCode_DataVersionError, 0},
        {"total past the block", qxsim::BuildAlgoLibTable(4, {good}, 0xFF, 4097), keErrorCode_DataVersionError, 0},
        {"total negative", qxsim::BuildAlgoLibTable(4, {good}, 0xFF, 0xFFFFFFF0), keErrorCode_DataVersionError, 0},
        {"count beyond the bytes", qxsim::BuildAlgoLibTable(4, {good}, 0xFF, -1, 0x7FFFFFFF),
         keErrorCode_DataVersionError, 0},
        {"101 ranges", qxsim::BuildAlgoLibTable(3, {good, AlgoLibEntry{"big", "", 0, 101 * 4096, ManyRanges(101)}}),
         keErrorCode_AlgoRangeDataError, 1},
        {"range below the region", qxsim::BuildAlgoLibTable(4, {AlgoLibEntry{"lo", "", 0, 100, {{10, 11}}}}),
         keErrorCode_AlgoRangeDataError, 0},
        {"range past the region", qxsim::BuildAlgoLibTable(4, {AlgoLibEntry{"hi", "", 0, 100, {{0x20000, 0x20001}}}}),
         keErrorCode_AlgoRangeDataError, 0},
        {"range on the control blocks", qxsim::BuildAlgoLibTable(4, {AlgoLibEntry{"ctl", "", 0, 4096, {{1021, 1022}}}}),
         keErrorCode_AlgoRangeDataError, 0},
        {"ranges shorter than the size", qxsim::BuildAlgoLibTable(4, {AlgoLibEntry{"s", "", 0, 8193, {{65, 67}}}}),
         keErrorCode_AlgoRangeDataError, 0},
        {"ranges longer than the size", qxsim::BuildAlgoLibTable(4, {AlgoLibEntry{"l", "", 0, 10, {{65, 67}}}}),
         keErrorCode_AlgoRangeDataError, 0},
        {"empty range", qxsim::BuildAlgoLibTable(4, {AlgoLibEntry{"e", "", 0, 0, {{70, 70}}}}),
         keErrorCode_AlgoRangeDataError, 0},
        {"version 2 offset inside a block", qxsim::BuildAlgoLibTable(2, {AlgoLibEntry{"o", "", 100, 10, {}}}),
         keErrorCode_AlgoRangeDataError, 0},
    };
    for (const auto& c : cases) {
        // A new vector for each case, so that the kept count reflects this call alone.
        std::vector<SQxEyeInnerAlgoLibInfoEx> out;
        EXPECT_EQ(U::ReadInnerLibrary(c.block.data(), c.block.size(), out), c.code) << c.what;
        EXPECT_EQ(out.size(), c.kept) << c.what;
    }
}

TEST(AlgoTable, BlockArithmeticAndControlBlocks) {
    EXPECT_EQ(U::CalcCustomBlockIndex(0), 65);
    // 0xFFFFFFFF + 0x41000 is 0x100040FFF, which is block 0x100040. Cut to 32 bits the sum would
    // be 0x40FFF and give block 64, just below the image region.
    EXPECT_EQ(U::CalcCustomBlockIndex(0xFFFFFFFFll), (0xFFFFFFFFll + 0x41000) / 4096);  // no 32-bit wrap
    // Table indexes 0 and 1 in use: two tables.
    std::vector<SQxEyeInnerAlgoLibInfoEx> t{Entry("a", 1, {{65, 66}}), Entry("b", 1, {{66, 67}})};
    t[0].nControlWord = 3, t[1].nControlWord = 4, t[1].nTableIndex = 1;
    uint8_t block[4096];
    ASSERT_EQ(U::WriteAlgoControl(t, block), 0);
    EXPECT_EQ(std::memcmp(block, "QAS", 3), 0);
    uint16_t count = 0;
    // The table count is a 16-bit value at odd offset 7, so it is copied out and not read through
    // a cast pointer.
    std::memcpy(&count, block + 7, 2);
    EXPECT_EQ(count, 2);
    // A first block above 0xFFFF does not fit the control block.
    t[1].vecRanges = {{0x10000, 0x10001}};
    EXPECT_EQ(U::WriteAlgoControl(t, block), keErrorCode_WriteFailed);
    // 1021 ids do not fit a function-control block.
    std::vector<uint32_t> ids(1021, 1);
    // Each id takes 4 bytes, so 1021 ids take 4084. With the 7-byte head and the two 2-byte counts
    // that makes 4095, leaving one byte of the block where the end marker needs at least three.
    EXPECT_EQ(U::WriteFunctionControl(ids.data(), 1021, nullptr, 0, block), keErrorCode_WriteFailed);
    ASSERT_EQ(U::WriteFunctionControl(ids.data(), 2, ids.data(), 1, block), 0);
    // The end marker follows the data directly: 7 bytes of head, a 2-byte count, two ids (8), a
    // second 2-byte count and one id (4) place it at offset 23.
    EXPECT_EQ(std::memcmp(block + 7 + 2 + 8 + 2 + 4, "QFE", 3), 0);
}

// ---- reader and writer on a sensor ----

class ProductData : public qxsettings::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        qxsim::SimConfig cfg;
        m_dev = std::make_unique<qxsettings::SimDevice>(cfg, 1280, 1024, "127.31.");
        ASSERT_TRUE(m_dev->Open());
        ASSERT_TRUE(CQxEyeProductDataWriter::CreateInstance(m_writer.put()));
        ASSERT_TRUE(CQxEyeProductDataReader::CreateInstance(m_reader.put()));
        ASSERT_EQ(m_writer->AttachDevice(m_dev->dev), 0);
        ASSERT_EQ(m_reader->AttachDevice(m_dev->dev), 0);
    }
    // Takes things down in the reverse order of SetUp: writer and reader are attached to the
    // simulated device's sensor, so they are released before it goes, and the base fixture comes
    // last.
    void TearDown() override {
        m_writer.reset();
        m_reader.reset();
        m_dev.reset();
        SettingsTest::TearDown();
    }
    // Stores an image under a name together with its digest, which ReadInnerLib later checks
    // against the bytes it reads. The 33 bytes copied are the 32 hex digits and their terminator.
    // The length travels as an argument and is not set in the record.
    int Store(const char* name, const Bytes& image) {
        SQxEyeInnerAlgoLibInfo info{};
        std::snprintf(info.szName, sizeof info.szName, "%s", name);
        const std::string md5 = qxsim::SimMD5(image.data(), image.size());
        std::memcpy(info.szMD5, md5.c_str(), 33);
        return m_writer->WriteInnerLib(info, image.data(), uint32_t(image.size()), 0, 0, nullptr);
    }
    size_t Writes() { return m_dev->sim->CountCommand(qxsim::cmd::WriteData); }

    std::unique_ptr<qxsettings::SimDevice> m_dev;
    CQxRef<IQxEyeProductDataWriter> m_writer;
    CQxRef<IQxEyeProductDataReader> m_reader;
};

TEST_F(ProductData, ImageRoundTripWithDigestAndLengths) {
    Bytes image(5000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 3);
    ASSERT_EQ(Store("lib.so", image), 0);
    uint32_t length = 0;
    // A null buffer asks for the length only. With a buffer, the same argument carries its
    // capacity in, and 4999 for a 5000-byte image is refused.
    ASSERT_EQ(m_reader->ReadInnerLib("lib.so", nullptr, length), 0);
    EXPECT_EQ(length, 5000u);
    uint32_t unknown = 77;
    // An unknown name also returns 0 and leaves the length untouched, so a caller has to preset
    // the length to tell a missing image from a stored one.
    EXPECT_EQ(m_reader->ReadInnerLib("nope", nullptr, unknown), 0);
    EXPECT_EQ(unknown, 77u);
    Bytes back(5000);
    uint32_t shortLen = 4999;
    EXPECT_EQ(m_reader->ReadInnerLib("lib.so", back.data(), shortLen), keErrorCode_BufferTooSmall);
    ASSERT_EQ(m_reader->ReadInnerLib("lib.so", back.data(), length), 0);
    EXPECT_EQ(back, image);
    // One flipped byte in the image's second block: the digest no longer matches.
    m_dev->sim->CorruptStorage(qxsim::AlgoBlockAddress(66) + 10, 1);
    // Byte 10 of block 66 is image byte 4096 + 10 = 4106, inside the 5000 bytes the digest covers.
    // Past byte 4999 the block holds no image data.
    EXPECT_EQ(m_reader->ReadInnerLib("lib.so", back.data(), length), keErrorCode_MD5Mismatch);
    // The count goes in as the capacity of the array and comes back as the number of entries, here
    // 4 in and 1 out.
    uint32_t count = 4;
    SQxEyeInnerAlgoLibInfo infos[4];
    ASSERT_EQ(m_reader->ReadInnerLibInfo(infos, count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(infos[0].nSize, 5000u);
}

TEST_F(ProductData, FreeSpaceAllocationAndClear) {
    // Images at {65,66}, {66,70} and {80,81}: removing the second frees {66,70}.
    ASSERT_EQ(Store("a", Bytes(4096, 1)), 0);
    // Each image goes into the lowest free blocks, so this one takes {66, 70}. The steps below
    // depend on that order.
    ASSERT_EQ(Store("b", Bytes(4 * 4096, 2)), 0);
    ASSERT_EQ(Store("c", Bytes(10 * 4096, 3)), 0);  // {70,80}
    ASSERT_EQ(Store("d", Bytes(1, 4)), 0);          // {80,81}
    ASSERT_EQ(m_writer->RemoveInnerLib("b"), 0);
    ASSERT_EQ(m_writer->RemoveInnerLib("c"), 0);
    // With "b" and "c" gone, {66, 80} is free. 4095 bytes round up to one block, which is taken
    // from the start of the gap.
    ASSERT_EQ(Store("c", Bytes(4096 - 1, 3)), 0);  // {66,67}
    EXPECT_EQ(m_writer->RemoveInnerLib("zz"), keErrorCode_ZeroDataLength);
    // Free now: {67,80} and {81,...}; an image of 13 blocks + 1 byte spans both.
    ASSERT_EQ(Store("e", Bytes(13 * 4096 + 1, 5)), 0);
    std::vector<SQxEyeInnerAlgoLibInfoEx> table;
    ASSERT_EQ(QxReadInnerLibTable(m_dev->dev, table, false), 0);
    ASSERT_EQ(table.size(), 4u);
    // The newest entry stands last in the table, which makes index 3 the image "e".
    ASSERT_EQ(table[3].vecRanges.size(), 2u);
    EXPECT_EQ(table[3].vecRanges[0].nFirst, 67u);
    EXPECT_EQ(table[3].vecRanges[0].nEnd, 80u);
    EXPECT_EQ(table[3].vecRanges[1].nFirst, 81u);
    EXPECT_EQ(table[3].vecRanges[1].nEnd, 82u);
    uint32_t freeBlocks = 0, end = 0;
    ASSERT_EQ(m_writer->ClearInnerLib(), 0);
    ASSERT_EQ(m_writer->QueryFreeSpaceBlockCount(freeBlocks, end), 0);
    EXPECT_EQ(end, 0x20000u);
    // The region runs from block 65 up to, but not including, 0x20000. Three blocks inside it are
    // not available to images, which leaves 131004.
    EXPECT_EQ(freeBlocks, 0x20000u - 65 - 3);
}

TEST_F(ProductData, FailedBlockWriteLeavesTheTable) {
    ASSERT_EQ(Store("keep", Bytes(100, 9)), 0);  // {65,66}
    // The third block of a five-block image ({66,71}) fails to write.
    qxsim::Fault f;
    f.action = qxsim::Fault::Error;
    f.code = -5;
    f.skip = 1;  // the transfer's opening close, whose answer is not read
    f.count = 1;
    m_dev->sim->SetFault(qxsim::cmd::WriteData, uint32_t(qxsim::AlgoBlockAddress(68)), f);
    const Bytes before = m_dev->sim->ReadStorage(qxsim::kAlgoAreaAddress, 4096);
    // The fault's own code comes back to the caller, and the table block has to match its earlier
    // copy byte for byte. Otherwise the table could list an image whose blocks were only partly
    // written.
    EXPECT_EQ(Store("five", Bytes(5 * 4096, 1)), -5);
    EXPECT_EQ(m_dev->sim->ReadStorage(qxsim::kAlgoAreaAddress, 4096), before);
    uint32_t n = 0;
    EXPECT_EQ(m_writer->QueryInnerLibInfo(nullptr, n), 0);
    EXPECT_EQ(n, 1u);
}

TEST_F(ProductData, MalformedStoredTablesAreRefusedWithoutWrites) {
    // A refused range counts as the end of the table (logged), a refused
    // head or total as no table.
    struct SQxCase {
        const char* what;
        Bytes block;
        int code;
    };
    // The first two faults come back to the caller as errors. The last gives 0, although
    // ReadInnerLibrary itself reports keErrorCode_AlgoRangeDataError for such a range: the reader
    // goes on with the entries before it, here none.
    const std::vector<SQxCase> cases = {
        {"count beyond the bytes", qxsim::BuildAlgoLibTable(4, {}, 0xFF, -1, 0x10000000), keErrorCode_DataVersionError},
        {"total past the block", qxsim::BuildAlgoLibTable(4, {}, 0xFF, 5000), keErrorCode_DataVersionError},
        {"range outside", qxsim::BuildAlgoLibTable(4, {AlgoLibEntry{"x", "", 0, 100, {{3, 4}}}}), 0},
    };
    for (const auto& c : cases) {
        m_dev->sim->WriteStorage(qxsim::kAlgoAreaAddress, c.block);
        // Counted after the bad table is in place, so the comparison at the end of the loop covers
        // the two reads alone: reading a bad table must not rewrite it.
        const size_t writes = Writes();
        uint32_t length = 0;
        EXPECT_EQ(m_reader->ReadInnerLib("x", nullptr, length), c.code) << c.what;
        EXPECT_EQ(length, 0u) << c.what;  // nothing to load from a refused table
        uint32_t count = 9;
        EXPECT_EQ(m_reader->ReadInnerLibInfo(nullptr, count), c.code) << c.what;
        EXPECT_EQ(Writes(), writes) << c.what;
    }
}

TEST_F(ProductData, KernelDataAndFunctionControl) {
    // Kernel data must be 0x40000 bytes long. One byte less is refused on the length, so the null
    // pointer does not matter.
    EXPECT_EQ(m_writer->WriteKernelData(nullptr, 0x3FFFF, nullptr), keErrorCode_KernelDataLength);
    Bytes kernel(0x40000);
    // The value changes every 32 bytes and repeats after 8192, so neighbouring 4096-byte blocks
    // differ and a swap of two would show in the comparison.
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = uint8_t(i >> 5);
    struct Progress : IQxEyeProductDataWriteProgressNotify {
        int calls = 0, kind = 0;
        uint32_t total = 0;
        void OnWriteProgress(int32_t k, uint32_t, uint32_t t) override { ++calls, kind = k, total = t; }
    } progress;
    ASSERT_EQ(m_writer->WriteKernelData(kernel.data(), 0x40000, &progress), 0);
    // One call for each 4096-byte block: 0x40000 / 4096 = 64. They fill blocks 1 to 64, right up
    // to the image region at 65.
    EXPECT_EQ(progress.calls, 64);
    EXPECT_EQ(progress.kind, 2);
    EXPECT_EQ(m_dev->sim->ReadStorage(qxsim::AlgoBlockAddress(1), 0x40000), kernel);
    // The control blocks take the stored table, loaded first by this writer.
    ASSERT_EQ(Store("ctl", Bytes(10, 1)), 0);
    // A second writer that has not stored anything itself, so it has to read the table from the
    // sensor before it can build the control blocks.
    CQxRef<IQxEyeProductDataWriter> fresh;
    ASSERT_TRUE(CQxEyeProductDataWriter::CreateInstance(fresh.put()));
    ASSERT_EQ(fresh->AttachDevice(m_dev->dev), 0);
    SQxEyeInnerAlgoLibInfo info{};
    std::snprintf(info.szName, sizeof info.szName, "ctl");
    const uint32_t ids[2] = {11, 12};
    // One call writes both control blocks: function control at 1021 and algorithm control at 1022.
    ASSERT_EQ(fresh->WriteFunctionControlData(ids, 2, ids, 1), 0);
    const Bytes fc = m_dev->sim->ReadStorage(qxsim::AlgoBlockAddress(1021), 3);
    EXPECT_EQ(std::string(fc.begin(), fc.end()), "QFS");
    const Bytes ac = m_dev->sim->ReadStorage(qxsim::AlgoBlockAddress(1022), 3);
    EXPECT_EQ(std::string(ac.begin(), ac.end()), "QAS");
}

TEST_F(ProductData, MultiDeviceRecordAndOrder) {
    double t[12], range[2] = {0, 0};
    // With no record stored the index is -1, while the range read still succeeds and fills in
    // -999999999999, so a return of 0 alone does not mean that a range was stored.
    EXPECT_EQ(m_reader->GetMultiDeviceIdx(t), -1);
    EXPECT_EQ(m_reader->ReadMultiDeviceYRange(range), 0);
    EXPECT_EQ(range[0], -999999999999.0);
    // Three rows of four values, each ending in its offset: 5, 6 and 7 at indexes 3, 7 and 11.
    // This is why t[3] is compared with 5.
    const double m[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    const double r[2] = {-50, 60};
    ASSERT_EQ(m_writer->WriteMulDevData(2, m, r), 0);
    ASSERT_EQ(m_writer->WriteMulDevOrder(3), 0);
    // This reader has already answered once for the empty record, so the checks from here on also
    // show that it picks up data written since. The order was written after the record and must
    // leave index, matrix and range intact.
    EXPECT_EQ(m_reader->GetMultiDeviceIdx(t), 2);
    EXPECT_EQ(t[3], 5.0);
    ASSERT_EQ(m_reader->ReadMultiDeviceYRange(range), 0);
    EXPECT_EQ(range[1], 60.0);
    int order = 0;
    EXPECT_EQ(m_reader->ReadMultiDeviceOrder(order), 0);
    EXPECT_EQ(order, 3);
}

}  // namespace
