// The command channel against the simulated sensor over loopback, and against
// a scripted peer for replies the simulator never sends.
#include <chrono>
#include <thread>

#include "LinkTestUtil.h"
#include "common/QxTestWait.h"
#include "kernel/QxClock.h"
#include "link/QxXilinxEyeCmdExecuter.h"
#include "link/QxXilinxEyeInnerUtils.h"

using namespace std::chrono;
using qxsim::Fault;

namespace {

// Records what the channel hands to the device.
class CRecorder : public IQxXilinxDeviceTCPTransferCallBack {
public:
    int OnTransData(const SQxEthernetProtocolData& head, IQxMemBlock* payload) override {
        SQxLockMemory mem;
        std::vector<uint8_t> bytes;
        if (payload && payload->LockMemory(mem)) {
            // Copied while the block is locked, so that the test can look at the bytes after the
            // callback has returned. A null payload is kept as an empty entry.
            bytes.assign(mem.data, mem.data + mem.size);
            payload->UnLockMemory();
        }
        std::lock_guard<std::mutex> lk(m_mutex);
        // Head, payload and thread are added under one lock, so the same index in the three lists
        // belongs to one message.
        m_heads.push_back(head);
        m_payloads.push_back(bytes);
        m_threads.push_back(std::this_thread::get_id());
        return 0;
    }
    void OnNotifyDeviceWorkStatus(EQxDeviceWorkStatus status) override {
        if (status == keDeviceWorkStatus_Offline) ++m_nOffline;
        std::lock_guard<std::mutex> lk(m_hookMutex);
        // Runs with the hook mutex held, so a hook must not call SetOnStatus. In return, once
        // SetOnStatus is back, the former hook is no longer running.
        if (m_onStatus) m_onStatus();
    }
    void SetOnStatus(std::function<void()> fn) {
        std::lock_guard<std::mutex> lk(m_hookMutex);
        m_onStatus = std::move(fn);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_heads.size();
    }
    // Messages arrive on the channel's own thread, so a test has to wait for the count before it
    // looks at an entry.
    bool WaitCount(size_t n, int ms = 2000) {
        return qxtest::WaitUntil([&] { return Count() >= n; }, ms, 2);
    }
    std::mutex m_mutex;
    std::vector<SQxEthernetProtocolData> m_heads;
    std::vector<std::vector<uint8_t>> m_payloads;
    std::vector<std::thread::id> m_threads;
    std::atomic<int> m_nOffline{0};
    std::mutex m_hookMutex;
    std::function<void()> m_onStatus;
};

class CommandChannel : public ::testing::Test {
protected:
    void Open(const std::string& ip) {
        sim = StartSim(ip);
        ASSERT_TRUE(sim);
        ASSERT_TRUE(CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, pool.get(), ip.c_str(), &rec, exe.put()));
        ASSERT_TRUE(exe);
        // The sensor registers the connection on its own thread.
        qxtest::WaitUntil([&] { return sim->Connections() >= 1; }, 3000, 2);
        ASSERT_EQ(sim->Connections(), 1u);
    }
    CQxRef<IQxRandomMemBlockPool> pool = MakePool();
    std::unique_ptr<qxsim::SimSensor> sim;
    CRecorder rec;
    // Declared last so that it is destroyed first: the channel goes while the callback, the sensor
    // and the pool that it was given still exist.
    CQxRef<CQxXilinxEyeCmdExecuter> exe;
};

TEST_F(CommandChannel, RegisterReadAndWriteUseExactReplyLengths) {
    Open("127.25.1.1");
    sim->DefineRegister({0x7A0000, 4, qxsim::kRegRW, 0x11223344, nullptr, "test4"});
    sim->DefineRegister({0x7A0004, 8, qxsim::kRegRW, 0x0102030405060708ull, nullptr, "test8"});
    uint32_t v = 0;
    EXPECT_EQ(exe->GetRegister(0x7A0000, &v, 4), 0);
    EXPECT_EQ(v, 0x11223344u);
    uint32_t nv = 0xCAFEF00D;
    EXPECT_EQ(exe->SetRegister(0x7A0000, &nv, 4), 0);
    // Registers hold their bytes little-endian, so 0xCAFEF00D is stored as 0D F0 FE CA.
    EXPECT_EQ(sim->GetRegister(0x7A0000), (qxsim::Bytes{0x0D, 0xF0, 0xFE, 0xCA}));
    // The write is address then data, little-endian.
    auto writes = sim->Log(qxsim::cmd::WriteRegister);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().payload, (qxsim::Bytes{0x00, 0x00, 0x7A, 0x00, 0x0D, 0xF0, 0xFE, 0xCA}));
    // A 4-byte read of an 8-byte register: mismatch, buffer untouched.
    uint32_t guard = 0xA5A5A5A5;
    // The reply has to be exactly as long as the request asks; a longer one is not cut to fit. The
    // guard value shows that nothing was copied before the length was checked.
    EXPECT_EQ(exe->GetRegister(0x7A0004, &guard, 4), keErrorCode_ResponseLengthMismatch);
    EXPECT_EQ(guard, 0xA5A5A5A5u);
    // Wrong reply length injected on a 4-byte register.
    sim->SetFault(qxsim::cmd::ReadRegister, 0x7A0000, Fault{Fault::WrongLength, -1, 0, 1, 1});
    EXPECT_EQ(exe->GetRegister(0x7A0000, &guard, 4), keErrorCode_ResponseLengthMismatch);
    EXPECT_EQ(guard, 0xA5A5A5A5u);
    // A sensor error code comes back as it is.
    sim->SetFault(qxsim::cmd::ReadRegister, 0x7A0000, Fault{Fault::Error, -1234, 0, 1, 1});
    // The sensor's own negative code passes through to the caller, so results are not limited to
    // the library's error codes.
    EXPECT_EQ(exe->GetRegister(0x7A0000, &v, 4), -1234);
    // Odd-length writes go through the heap buffer unchanged.
    sim->DefineRegister({0x7A0010, 3, qxsim::kRegRW, 0, nullptr, "test3"});
    uint8_t three[3] = {1, 2, 3};
    EXPECT_EQ(exe->SetRegister(0x7A0010, three, 3), 0);
    EXPECT_EQ(sim->GetRegister(0x7A0010), (qxsim::Bytes{1, 2, 3}));
}

TEST_F(CommandChannel, CustomMessagesCarryPayloadAndReplyData) {
    Open("127.25.2.1");
    // Echoes the payload with one byte added, so the answer can be told from the request and the
    // tests can see that the data made the way back.
    sim->SetCommandHandler(207, [](const qxsim::TcpFrame& f) {
        qxsim::Reply r;
        r.data = f.payload;
        r.data.push_back(0xEE);
        return r;
    });
    const uint8_t msg[5] = {9, 8, 7, 6, 5};
    CQxRef<IQxMemBlock> reply;
    ASSERT_EQ(exe->GetCustomMsg(207, msg, 5, reply.put()), 0);
    SQxLockMemory mem;
    ASSERT_TRUE(reply->LockMemory(mem));
    EXPECT_EQ(std::vector<uint8_t>(mem.data, mem.data + mem.size), (std::vector<uint8_t>{9, 8, 7, 6, 5, 0xEE}));
    reply->UnLockMemory();
    // Without a reply block the data goes to the device as a response, and the
    // command still completes with the sensor's result.
    EXPECT_EQ(exe->SetCustomMsg(207, msg, 2), 0);
    // The data takes a separate way to the callback, so it is waited for even though the command
    // has already returned.
    ASSERT_TRUE(rec.WaitCount(1));
    EXPECT_EQ(rec.m_heads[0].eOperaType, keEthernetCommandOperaType_Response);
    EXPECT_EQ(rec.m_payloads[0], (std::vector<uint8_t>{9, 8, 0xEE}));
    // With a completion signal the call returns at once; the signal fires.
    CQxRef<IQxSignal> sig;
    // A result of 0 here does not yet speak for the sensor, because the call does not wait for the
    // reply; completion is known only from the signal.
    EXPECT_EQ(exe->SetCustomMsg(207, msg, 1, sig.put()), 0);
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->Wait(2000), keSignalWait_Signaled);
}

TEST_F(CommandChannel, ChunkedTransferMovesSeveralChunksAcrossTheBoundary) {
    Open("127.25.3.1");
    // No data at all, exactly one chunk, one byte more than a chunk, and several. The chunk counts
    // are 0, 1, 2 and 4, and the last chunk of 100000 bytes holds 1696.
    for (uint32_t size : {0u, 32768u, 32769u, 100000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> data(size);
        for (uint32_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7 + size);
        const uint32_t address = 0x40000 + size;
        // Each pass counts its own messages, so those of the pass before have to go.
        sim->ClearLog();
        ASSERT_EQ(QxXilinxEyeInnerUtils::WriteCustomData(exe.get(), address, data.data(), size, nullptr, 0,
                                                         keXilinxCommand_WriteData, 0),
                  0);
        EXPECT_EQ(sim->ReadStorage(address, size), data);
        // close, open, chunks, close; chunks of 32 KiB at increasing offsets.
        auto log = sim->Log(keXilinxCommand_WriteData);
        // Rounds up: 32769 + 32767 = 65536, which gives 2 chunks, while a size of 0 gives none.
        uint32_t chunks = (size + 32767) / 32768;
        // The 3 are the close before, the open and the close after. They are sent even when there
        // is no data.
        ASSERT_EQ(log.size(), 3 + chunks);
        // Word 1 is the action: 3 closes, 1 opens, 2 carries data. Word 2 is the total size in an
        // open and the offset in a chunk, where word 3 is the chunk's length.
        EXPECT_EQ(log[0].Word(1), 3u);
        EXPECT_EQ(log[1].Word(1), 1u);
        EXPECT_EQ(log[1].Word(2), size);
        for (uint32_t c = 0; c < chunks; ++c) {
            EXPECT_EQ(log[2 + c].Word(2), c * 32768);
            EXPECT_EQ(log[2 + c].Word(3), std::min(32768u, size - c * 32768));
        }
        EXPECT_EQ(log.back().Word(1), 3u);
        std::vector<uint8_t> back(size, 0);
        ASSERT_EQ(QxXilinxEyeInnerUtils::ReadCustomData(exe.get(), address, back.data(), size, nullptr, 0,
                                                        keXilinxCommand_ReadData),
                  0);
        EXPECT_EQ(back, data);
    }
    // Storage by file id: the prefix word 1 leads every message.
    std::vector<uint8_t> blob(40000, 0x5A);
    const uint8_t prefix[4] = {1, 0, 0, 0};
    EXPECT_EQ(QxXilinxEyeInnerUtils::WriteCustomData(exe.get(), 3, blob.data(), uint32_t(blob.size()), prefix, 4,
                                                     keXilinxCommand_DataStorage, 0x1122334455ull),
              0);
    auto opens = sim->Log(keXilinxCommand_DataStorage);
    ASSERT_GE(opens.size(), 2u);
    // The prefix moves every word up by one: prefix, file id, action, size, then the extra value
    // in 8 bytes. That makes 4 + 20 = 24.
    EXPECT_EQ(opens[1].payload.size(), 24u);  // prefix + 20 with the extra value
    // The low half of the extra value comes first; 0x1122334455 splits into 0x22334455 and 0x11.
    EXPECT_EQ(opens[1].Word(4), 0x22334455u);
}

TEST_F(CommandChannel, ReadStopsAtTheFirstFailingChunkWithoutClosing) {
    Open("127.25.4.1");
    // 70000 bytes are three chunks of 32768, 32768 and 4464, so a failure in the second leaves one
    // that must not be asked for.
    std::vector<uint8_t> buf(70000);
    ASSERT_EQ(QxXilinxEyeInnerUtils::WriteCustomData(exe.get(), 0x5000, buf.data(), 70000, nullptr, 0,
                                                     keXilinxCommand_WriteData, 0),
              0);
    // The second read chunk gets a short reply.
    sim->ClearLog();
    int chunk = 0;
    sim->SetCommandHandler(keXilinxCommand_ReadData, [&chunk](const qxsim::TcpFrame& f) {
        qxsim::Reply r;
        // Only messages with action 2 count as chunks; close and open get an empty reply. The
        // second chunk gets 100 bytes instead of the length asked for in word 3.
        if (qxsim::LoadU32(&f.payload[4]) == 2) r.data.resize(++chunk == 2 ? 100 : qxsim::LoadU32(&f.payload[12]));
        return r;
    });
    EXPECT_EQ(QxXilinxEyeInnerUtils::ReadCustomData(exe.get(), 0x5000, buf.data(), 70000, nullptr, 0,
                                                    keXilinxCommand_ReadData),
              keErrorCode_ResponseLengthMismatch);
    auto log = sim->Log(keXilinxCommand_ReadData);
    ASSERT_EQ(log.size(), 4u);  // close, open, two chunks; no final close
    // The last message is the failed chunk itself. The storage stays open on the sensor, which the
    // leading close of a later transfer takes care of.
    EXPECT_EQ(log.back().Word(1), 2u);
}

TEST_F(CommandChannel, PushReachesTheCallbackOnTheReceiveThread) {
    Open("127.25.5.1");
    std::vector<uint8_t> body = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(sim->PushKind(7, body));
    ASSERT_TRUE(rec.WaitCount(1));
    EXPECT_EQ(rec.m_heads[0].eOperaType, keEthernetCommandOperaType_Push);
    EXPECT_EQ(rec.m_heads[0].nCommand, uint32_t(keXilinxCommand_PushData));
    // The callback does not run on the test's thread, so what it shares with the test needs a lock
    // or an atomic.
    EXPECT_NE(rec.m_threads[0], std::this_thread::get_id());
    ASSERT_GE(rec.m_payloads[0].size(), 4u);
    EXPECT_EQ(rec.m_payloads[0][0], 7);  // push kind first
}

// A command with a reply sent from inside a push, on the receive thread:
// refused at once while that thread holds the reading; once it has lent its
// reading (the push ended its read), the command reads its own reply.
TEST_F(CommandChannel, CommandFromAPushReadsItsOwnReplyOnceTheReadingIsLent) {
    struct CAsking : IQxXilinxDeviceTCPTransferCallBack {
        CQxXilinxEyeCmdExecuter* exe = nullptr;
        // -1 stands for not yet run. The test waits for these to change, since the callback works
        // on another thread.
        std::atomic<int> pushes{0}, lent{-1}, refused{-1}, answered{-1};
        std::atomic<uint32_t> value{0};
        int OnTransData(const SQxEthernetProtocolData& head, IQxMemBlock*) override {
            if (head.eOperaType != keEthernetCommandOperaType_Push) return 0;
            uint32_t v = 0;
            if (pushes.fetch_add(1) == 0) {
                // First push: the reply could only be read by this very thread, which is still
                // inside its read, so waiting would never end and the command is refused as busy.
                refused = exe->GetRegister(0x7A0000, &v, 4);
            } else {
                // Second push: the thread gives up its reading first, so the command below may
                // read the socket for its own reply.
                lent = exe->GetTransfer()->LendReader() ? 1 : 0;
                answered = exe->GetRegister(0x7A0000, &v, 4);
                value = v;
            }
            return 0;
        }
        void OnNotifyDeviceWorkStatus(EQxDeviceWorkStatus) override {}
    } asking;
    sim = StartSim("127.25.5.2");
    ASSERT_TRUE(sim);
    sim->DefineRegister({0x7A0000, 4, qxsim::kRegRW, 0x11223344, nullptr, "test4"});
    CQxRef<CQxXilinxEyeCmdExecuter> ch;  // goes before the callback
    ASSERT_TRUE(CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, pool.get(), "127.25.5.2", &asking, ch.put()));
    // Set before the first push is sent, because the callback uses it without a check.
    asking.exe = ch.get();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return sim->Connections() >= 1; }, 3000, 2));
    ASSERT_TRUE(sim->PushKind(7, {1, 2, 3, 4}));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return asking.refused.load() != -1; }, 5000, 2));
    EXPECT_EQ(asking.refused.load(), keErrorCode_Busy);
    // Sent only after the refusal has been seen, so each push meets the branch meant for it.
    ASSERT_TRUE(sim->PushKind(7, {1, 2, 3, 4}));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return asking.answered.load() != -1; }, 5000, 2));
    EXPECT_EQ(asking.lent.load(), 1);
    EXPECT_EQ(asking.answered.load(), 0);
    EXPECT_EQ(asking.value.load(), 0x11223344u);
    uint32_t again = 0;
    // Sent from the test's thread, which does no reading of its own here; it gets an answer only
    // if the lent reading went back to the receive thread.
    EXPECT_EQ(ch->GetRegister(0x7A0000, &again, 4), 0);  // the receive thread reads again
    EXPECT_EQ(again, 0x11223344u);
}

TEST_F(CommandChannel, CommandTimeOutGivesCodeAfterTheConfiguredTime) {
    Open("127.25.6.1");
    sim->SetFault(keXilinxCommand_CommonFunction, qxsim::kAnyAddress, Fault{Fault::NoReply});
    CLinkLog log;
    auto t0 = steady_clock::now();
    int ret = exe->GetTransfer()->SendData(keXilinxCommand_CommonFunction, "x", 1, nullptr, 300);
    auto ms = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    EXPECT_EQ(ret, keErrorCode_CommandTimeout);
    // A little below the 300 ms asked for, to allow for rounding of the timer. The upper limit
    // shows that the given time counts and not some longer default.
    EXPECT_GE(ms, 290);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(log.Count("Wait Command TimeOut"), 1);
    // The channel stays usable.
    sim->ClearFaults();
    // The time-out ends the command and not the connection, so the next one must succeed without a
    // reconnect.
    EXPECT_EQ(exe->GetTransfer()->SendData(keXilinxCommand_CheckOnline, nullptr, 0, nullptr, 1000), 0);
}

TEST_F(CommandChannel, LateReplyOfATimedOutReadIsNotTakenForTheNext) {
    Open("127.25.7.1");
    sim->DefineRegister({0x7B0000, 4, qxsim::kRegRW, 0xAAAAAAAA, nullptr, "a"});
    sim->DefineRegister({0x7B0004, 4, qxsim::kRegRW, 0xBBBBBBBB, nullptr, "b"});
    // The reply comes after 400 ms but the command gives up after 100, so the answer for the first
    // register arrives while the second is being read.
    sim->SetFault(keXilinxCommand_ReadRegister, 0x7B0000, Fault{Fault::Delay, -1, 400, 1, 1});
    CLinkLog log;
    // The address 0x007B0000 in little-endian bytes. SendData is used directly because it takes a
    // time-out, which GetRegister does not.
    uint8_t addrA[4] = {0x00, 0x00, 0x7B, 0x00};
    CQxRef<IQxMemBlock> r;
    EXPECT_EQ(exe->GetTransfer()->SendData(keXilinxCommand_ReadRegister, addrA, 4, r.put(), 100),
              keErrorCode_CommandTimeout);
    uint32_t b = 0;
    EXPECT_EQ(exe->GetRegister(0x7B0004, &b, 4), 0);
    // The registers hold different values, so a late reply taken for this one would show up as
    // 0xAAAAAAAA.
    EXPECT_EQ(b, 0xBBBBBBBBu);
    // One line for the one stale reply: it was read, found to carry another sequence and dropped.
    EXPECT_EQ(log.Count("Wait Seq"), 1);
    // Sequences are distinct per request.
    auto reads = sim->Log(keXilinxCommand_ReadRegister);
    // The timed-out request counts too, since it did reach the sensor.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_NE(reads[0].sequence, reads[1].sequence);
}

TEST_F(CommandChannel, ClosedSocketIsReportedOnceAndSendsFailFast) {
    Open("127.25.8.1");
    // A status callback that sends must not deadlock.
    std::atomic<int> sentFromCallback{1};
    CQxXilinxEyeCmdExecuter* channel = exe.get();
    // The hook runs inside the offline report. Its command must come back with an error at once;
    // if it waited for the channel, the report would never end.
    rec.SetOnStatus([&sentFromCallback, channel] { sentFromCallback = channel->GetRegister(0x100034, nullptr, 0); });
    sim->DropConnections();
    qxtest::WaitUntil([&] { return rec.m_nOffline != 0; }, 3000, 5);
    // Leaves time for a second report, so that a count of 1 means once. The count also rises
    // before the hook runs, so the hook needs this time to store its result.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(rec.m_nOffline.load(), 1);
    EXPECT_EQ(sentFromCallback.load(), keErrorCode_DeviceOffline);
    EXPECT_FALSE(exe->IsConnect());
    uint32_t v;
    EXPECT_EQ(exe->GetRegister(0x100034, &v, 4), keErrorCode_DeviceOffline);
    // ReConnect brings it back.
    const uint8_t addr[4] = {127, 25, 8, 1};
    // Taken out before the channel comes back, so that later status reports do not run a hook that
    // refers to this test's locals.
    rec.SetOnStatus(nullptr);
    EXPECT_EQ(exe->ReConnect(addr), 0);
    EXPECT_TRUE(exe->IsConnect());
    EXPECT_EQ(exe->GetRegister(0x100034, &v, 4), 0);
}

// The receive thread waits inside its read in short slices: a quiet channel
// closes at once.
TEST_F(CommandChannel, QuietChannelClosesWithinTheReceiveSlice) {
    Open("127.25.8.2");
    // Lets the receive thread settle into its wait, so the close meets it there and not during its
    // start.
    std::this_thread::sleep_for(milliseconds(50));
    const auto t0 = steady_clock::now();
    exe.reset();
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
}

TEST(CommandChannelPeer, MismatchedSequenceIsIgnoredAndPushesDoNotComplete) {
    auto pool = MakePool();
    std::atomic<int> mode{0};
    CScriptPeer* peerPtr = nullptr;
    // Answers each request by mode. In Frame the first number is the kind, 2 for a response and 3
    // for a push, followed by command, sequence and payload; a response's payload starts with the
    // result code, here 0.
    CScriptPeer peer("127.25.9.1", 6679, [&](const CScriptPeer::SRequest& r) {
        std::vector<uint8_t> out;
        auto ok = U32Bytes(0);
        if (mode == 0) {  // wrong sequence only
            // Right command and right result, but the sequence is off by one, so only the sequence
            // check can keep it from completing the command.
            out = Frame(2, r.command, r.sequence + 1, ok);
        } else {  // a push first, then the right answer
            // A push with kind 4 and one byte of body. It is sent ahead of the answer, so the
            // waiting command has to let it pass to the callback and go on reading.
            auto p = Frame(3, 17, 0, {4, 0, 0, 0, 9});
            out = p;
            auto f = Frame(2, r.command, r.sequence, ok);
            out.insert(out.end(), f.begin(), f.end());
        }
        (void)peerPtr;
        return out;
    });
    ASSERT_TRUE(peer.Ok());
    // Declared before the channel, so that it is still there when the channel closes.
    CRecorder rec;
    CQxRef<CQxXilinxEyeCmdExecuter> exe;
    ASSERT_TRUE(CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, pool.get(), "127.25.9.1", &rec, exe.put()));
    CLinkLog log;
    EXPECT_EQ(exe->GetTransfer()->SendData(203, nullptr, 0, nullptr, 200), keErrorCode_CommandTimeout);
    EXPECT_GE(log.Count("Wait Seq"), 1);
    mode = 1;
    EXPECT_EQ(exe->GetTransfer()->SendData(203, nullptr, 0, nullptr, 2000), 0);
    ASSERT_TRUE(rec.WaitCount(1));
    EXPECT_EQ(rec.m_heads[0].eOperaType, keEthernetCommandOperaType_Push);
}

TEST(CommandChannelPeer, BadFramesAreDroppedWithALogLine) {
    auto pool = MakePool();
    CScriptPeer peer("127.25.10.1", 6679, [](const CScriptPeer::SRequest& r) {
        auto f = Frame(3, 17, 0, {1, 2, 3, 4});
        // Spoils only the end of the frame. Head and length still look right, so the fault shows
        // only once the whole frame has been read.
        f.back() = 'X';  // wrong tail
        auto ok = Frame(2, r.command, r.sequence, U32Bytes(0));
        // Both frames go out in one piece, so the parser has to find the good one directly behind
        // the bad one.
        f.insert(f.end(), ok.begin(), ok.end());
        return f;
    });
    ASSERT_TRUE(peer.Ok());
    CRecorder rec;
    CQxRef<CQxXilinxEyeCmdExecuter> exe;
    ASSERT_TRUE(CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, pool.get(), "127.25.10.1", &rec, exe.put()));
    CLinkLog log;
    // Succeeds only if the response behind the spoiled push was still understood, so one bad frame
    // does not cost the connection.
    EXPECT_EQ(exe->SetCustomMsg(203, nullptr, 0), 0);
    EXPECT_EQ(log.Count("Head Tail No Match"), 1);
    EXPECT_EQ(log.Count("Parse Data Failed"), 1);
    ASSERT_EQ(rec.Count(), 1u);  // only the response's data; the bad push is dropped
    EXPECT_EQ(rec.m_heads[0].eOperaType, keEthernetCommandOperaType_Response);
}

TEST(CommandChannelPeer, UnreachableAddressCostsTheTriesNotTheSynTimeOut) {
    auto pool = MakePool();
    CQxScaledClock clock(50);
    // The pauses between the tries run on the product clock; at 50 times the speed they cost the
    // test little real time.
    QxClock::SetSource(&clock);
    QxClock::SetTimeScale(50);
    CLinkLog log;
    CQxRef<CQxXilinxEyeCmdExecuter> exe;
    auto t0 = steady_clock::now();
    EXPECT_FALSE(CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, pool.get(), "127.25.11.1", nullptr, exe.put()));
    auto ms = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    // Put back before the checks, and before the local clock goes away.
    QxClock::SetSource(nullptr);
    QxClock::SetTimeScale(1);
    EXPECT_FALSE(exe);
    // One line for each try, so the channel gives up after six.
    EXPECT_EQ(log.Count("TCP Connect["), 6);
    EXPECT_LT(ms, 2000);
}

}  // namespace
