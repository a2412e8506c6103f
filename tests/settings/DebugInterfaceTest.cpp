// Debug interface: chunked transfers, eMMC log reads, the capture guard and
// failures that must be reported, against the simulator.
#include "settings/SettingsFixture.h"

namespace {

using namespace qxsettings;

class DebugInterface : public SettingsTest {
protected:
    // Each test gets its own device and debug interface. The log is cleared last, so the payload
    // counts in the tests start at zero and leave out the traffic of opening.
    void SetUp() override {
        SettingsTest::SetUp();
        s = Make();
        ASSERT_TRUE(s->dev->QueryDebugInterface(&dbg));
        s->sim->ClearLog();
    }
    // The interface is released before the device goes, because dbg was obtained from it.
    void TearDown() override {
        QxSafeRelease(&dbg);
        s.reset();
        SettingsTest::TearDown();
    }
    // Gives the payloads of the Debug commands in the order they were logged since the last
    // ClearLog. Requests of other kinds are left out, so tests can compare exact counts.
    std::vector<Bytes> DebugPayloads() {
        std::vector<Bytes> out;
        for (auto& e : s->sim->Log(qxsim::cmd::Debug)) out.push_back(e.payload);
        return out;
    }
    std::unique_ptr<SimDevice> s;
    IQxDeviceDebugInterface* dbg = nullptr;
};

struct ChunkCase {
    uint32_t length;
    std::vector<uint32_t> chunks;
};
// 2500 leaves a remainder of 452, 1024 and 2048 must not be followed by an empty chunk, 1023 stays
// just under one block, and 0 must send no chunk at all.
const ChunkCase kChunks[] = {{2500, {1024, 1024, 452}}, {1024, {1024}}, {1023, {1023}}, {2048, {1024, 1024}}, {0, {}}};

class DebugChunks : public DebugInterface, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(DebugChunks, ReadSplitsIntoBlocksOf1024) {
    const ChunkCase& c = GetParam();
    const uint32_t address = 0x100;
    // The area holds 1024 bytes more than are asked for, so there is real data behind the end that
    // a read running too far could pick up.
    Bytes content(c.length + 1024);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 13 + 1);
    s->sim->WriteDebugArea(3, address, content);
    // One spare byte behind the requested length keeps 0xEE and shows a write past the end.
    Bytes buf(c.length + 1, 0xEE);
    uint32_t a = address;
    EXPECT_EQ(dbg->ReadDebugData(3, buf.data(), c.length, reinterpret_cast<uint8_t*>(&a), 4), 0);
    auto p = DebugPayloads();
    // One message opens the transfer and one closes it around the chunks: 2500 bytes give 5
    // messages, 0 bytes give 2.
    ASSERT_EQ(p.size(), c.chunks.size() + 2);
    // The opening message carries the whole length, while the chunks below carry their own offset
    // and size. For 2500 the offsets are 0, 1024 and 2048.
    EXPECT_EQ(p.front(), LE32({3, 0x83000000, 1, c.length}));
    uint32_t offset = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
        EXPECT_EQ(p[1 + i], LE32({3, address, 2, offset, c.chunks[i]}));
        offset += c.chunks[i];
    }
    EXPECT_EQ(p.back(), LE32({3, address, 3}));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + c.length), Bytes(content.begin(), content.begin() + c.length));
    EXPECT_EQ(buf[c.length], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Settings, DebugChunks, ::testing::ValuesIn(kChunks));

TEST_F(DebugInterface, ChunkedReadReportsTheFirstFailure) {
    s->sim->SetFault(qxsim::cmd::Debug, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -1, 0, 1, 1});
    uint8_t buf[16];
    uint32_t a = 0;
    EXPECT_EQ(dbg->ReadDebugData(1, buf, 16, reinterpret_cast<uint8_t*>(&a), 4), -1);  // the open
    // A chunk whose reply is short leaves its part and is reported (the
    // fault passes the open, whose reply has no data, and hits the chunk).
    std::memset(buf, 0x55, sizeof(buf));
    s->sim->SetFault(qxsim::cmd::Debug, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::WrongLength, 0, 0, -4, 2});
    EXPECT_EQ(dbg->ReadDebugData(1, buf, 16, reinterpret_cast<uint8_t*>(&a), 4), keErrorCode_ResponseLengthMismatch);
    // All 16 bytes belong to the single chunk that failed, so the whole buffer must still hold the
    // fill value.
    EXPECT_EQ(Bytes(buf, buf + 16), Bytes(16, 0x55));
    EXPECT_EQ(dbg->ReadDebugData(1, buf, 16, nullptr, 0), keErrorCode_InvalidParam);
}

TEST_F(DebugInterface, ChunkedWriteIn32KiBAndReadBack) {
    Bytes data(70000);
    // Mixing in the high byte makes neighbouring blocks differ: byte 0 is 0x00 and byte 32768 is
    // 0x80, so swapping the first two blocks would show in the read-back.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i ^ (i >> 8));
    EXPECT_EQ(dbg->WriteDebugData(2, data.data(), uint32_t(data.size())), 0);
    auto p = DebugPayloads();
    // Open, three blocks and close. 70000 splits into 32768, 32768 and 4464.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], LE32({2, 1, 70000}));
    // A block message starts with four words, the last two being offset and length, and the data
    // follows. Just this header is compared here; the data is checked through the simulator's
    // debug area below.
    EXPECT_EQ(Bytes(p[1].begin(), p[1].begin() + 16), LE32({2, 2, 0, 32768}));
    EXPECT_EQ(Bytes(p[3].begin(), p[3].begin() + 16), LE32({2, 2, 65536, 70000 - 65536}));
    EXPECT_EQ(p[4], LE32({2, 3}));
    EXPECT_EQ(s->sim->ReadDebugArea(2, 0, data.size()), data);
    s->sim->SetFault(qxsim::cmd::Debug, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -2, 0, 1, 1});
    EXPECT_EQ(dbg->WriteDebugData(2, data.data(), 10), -2);
}

TEST_F(DebugInterface, RebootSendsOnlyTheSubCommand) {
    EXPECT_EQ(dbg->WriteDebugData(22, nullptr, 0), 0);
    auto p = DebugPayloads();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], LE32({22}));
}

TEST_F(DebugInterface, PlainMessagesReportTheSensorResult) {
    s->sim->SetFault(qxsim::cmd::Debug, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -3, 0, 1, 1});
    const uint8_t arg[4] = {1, 0, 0, 0};
    EXPECT_EQ(dbg->WriteDebugData(25, arg, 4), -3);
    uint32_t addr = 0;
    uint8_t kind[4] = {5, 0, 0, 0};
    // A reply of the expected length is copied; another length gives -1.
    EXPECT_EQ(dbg->ReadDebugData(32, kind, 4, reinterpret_cast<uint8_t*>(&addr), 4), 0);
    EXPECT_EQ(addr, 0x10000005u);
    // The two bytes keep their 9 when the reply does not fit, so the caller must look at the
    // result before using them.
    uint8_t two[2] = {9, 9};
    EXPECT_EQ(dbg->ReadDebugData(32, kind, 4, two, 2), -1);
    EXPECT_EQ(two[0], 9);
}

TEST_F(DebugInterface, EmmcLogCopiesAtMostTheCapacity) {
    Bytes log(4000);
    for (size_t i = 0; i < log.size(); ++i) log[i] = uint8_t('A' + i % 26);
    s->sim->SetEmmcLog(1, log);
    // The byte behind the capacity starts as 0, which does not occur in the log of letters, so an
    // overrun would be visible.
    Bytes buf(101, 0);
    uint32_t cap = 100;
    EXPECT_EQ(dbg->GetLogFromEMMC(1, buf.data(), &cap), 0);
    auto p = DebugPayloads();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], LE32({36, 1}));
    EXPECT_EQ(p[1], LE32({37, 1, 0, 100}));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 100), Bytes(log.begin(), log.begin() + 100));
    EXPECT_EQ(buf[100], 0);
    s->sim->ClearLog();
    Bytes all(4000);
    // The capacity may exceed the log. The buffer holds just 4000 bytes, so this relies on the
    // copy stopping at the end of the log and not at 5000.
    cap = 5000;
    EXPECT_EQ(dbg->GetLogFromEMMC(1, all.data(), &cap), 0);
    EXPECT_EQ(all, log);
    EXPECT_EQ(DebugPayloads().size(), 1u + 4u);  // 1024, 1024, 1024, 928
    EXPECT_EQ(dbg->GetLogFromEMMC(1, all.data(), nullptr), keErrorCode_InvalidParam);
}

TEST_F(DebugInterface, GuardedOperationsWaitForTheStreamToEnd) {
    CCountingCallback cb;
    ASSERT_EQ(s->dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    // Starting the stream may send requests of its own; clearing here lets the empty-log check
    // below speak for the refused calls alone.
    s->sim->ClearLog();
    EXPECT_EQ(dbg->EnableOriPicMode(0), keErrorCode_Busy);
    // The refused call must not have changed the flag, which still reads 1 until the same call
    // succeeds after the stream has ended.
    EXPECT_EQ(dbg->IsEnableOriPicMode(), 1);
    EXPECT_EQ(dbg->SetAlgoMask(1), keErrorCode_Busy);
    EXPECT_EQ(dbg->SetDebugCap(SQxDebugCapParam{1, {}}), keErrorCode_Busy);
    EXPECT_TRUE(DebugPayloads().empty());
    EXPECT_EQ(s->dev->EndGetAutoDetect(), 0);
    EXPECT_EQ(dbg->EnableOriPicMode(0), 0);
    EXPECT_EQ(dbg->IsEnableOriPicMode(), 0);
}

TEST_F(DebugInterface, SwingLogCountFallsBackTo32AndLinesAreTerminated) {
    s->sim->SetFault(qxsim::cmd::Debug, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -1});
    EXPECT_EQ(dbg->GetSwingLogCount(), 32);
    s->sim->ClearFaults();
    s->sim->SetSwingLog({std::string(400, 'z')});
    char text[256];
    // The buffer is filled with non-zero bytes, so the terminator must come from the call. Of the
    // 400 characters 254 arrive, with the zero at index 254.
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(dbg->GetSwingLog(0, text), 0);
    EXPECT_EQ(std::strlen(text), 254u);
    s->sim->ClearLog();
    dbg->PrintSwingLog();
    auto reads = s->sim->Log(qxsim::cmd::ReadRegister);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].payload, LE32({0x50003C, 0}));
}

}  // namespace
