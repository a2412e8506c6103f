// The simulated sensor's parts on their own: the device model driven with
// requests and no sockets, the stream sending to a collecting peer, and the
// three parts' locks kept apart (a slow handler holds up neither the stream
// nor other connections). Socket tests here use 127.3.64.x.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "sim/QxSimSensor.h"

using namespace qxsim;

namespace {

// Exercises the simulated sensor from the inside out: single requests to SimModel, its registers,
// flash and UDP answers, the belt scene, a SimStream sending to a peer in memory, and at last a
// whole SimSensor over loopback sockets. Requests built with MakeRequest go through Handle, and
// the tests compare the result code and the reply's words. Word returns a marker value when a
// reply is too short, so a missing word fails the comparison instead of being read past the end.
// The socket tests use real threads and wait with time-outs, so a stuck part ends in a failure and
// not in a hang.
uint32_t Word(const Bytes& b, size_t i) { return b.size() >= 4 * i + 4 ? LoadU32(&b[4 * i]) : 0xDEADBEEF; }
Bytes Cat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A request, its result and (when given) the words the reply data starts with.
struct ModelCase {
    // Becomes part of the gtest test name, so it must be unique in the table and consist of
    // letters and digits.
    const char* name;
    Request request;
    int32_t result;
    // An empty list leaves the data unchecked when the result is 0; with any other result the
    // reply must carry no data at all.
    std::vector<uint32_t> words;
};

std::vector<ModelCase> ModelCases() {
    Request push = MakeRequest(cmd::ReadRegister, {reg::ImageDataMode});
    // The same read as the table's first row, changed only in its frame type.
    push.type = uint32_t(FrameType::Push);
    // Two refusals are kept apart: kSimUnsupported for a command, register or kind that is unknown
    // or cannot be used that way, kSimBadRequest for a known one with a wrong size, value, index
    // or order. AutoRegisterCount is 3, so the valid indexes are 0 to 2 and index 3 is the first
    // one refused.
    return {
        {"ReadRegister", MakeRequest(cmd::ReadRegister, {reg::ImageDataMode}), 0, {1}},
        {"ReadFrameRate", MakeRequest(cmd::ReadRegister, {reg::FrameRate}), 0, {1000}},
        {"ReadCapability", MakeRequest(cmd::ReadRegister, {reg::Capability}), 0, {kCapDelta}},
        {"ReadUnknownRegister", MakeRequest(cmd::ReadRegister, {0x7FFFF0}), kSimUnsupported, {}},
        {"ReadShortPayload", MakeRequest(cmd::ReadRegister, Bytes{1, 2}), kSimBadRequest, {}},
        {"WriteReadOnly", MakeRequest(cmd::WriteRegister, {reg::Capability, 1}), kSimUnsupported, {}},
        {"WriteWrongWidth", MakeRequest(cmd::WriteRegister, {reg::FrameIdMode, 1, 2}), kSimBadRequest, {}},
        {"WriteZeroFrameRate", MakeRequest(cmd::WriteRegister, {reg::FrameRate, 0}), kSimBadRequest, {}},
        {"UnknownCommand", MakeRequest(4242, {}), kSimUnsupported, {}},
        {"AutoRegisterType", MakeRequest(cmd::ReadRegister, {reg::AutoRegType, 0}), 0, {2}},
        {"AutoRegisterCount", MakeRequest(cmd::ReadRegister, {reg::AutoRegCount}), 0, {3}},
        {"AutoRegisterPastEnd", MakeRequest(cmd::ReadRegister, {reg::AutoRegName, 3}), kSimBadRequest, {}},
        {"IndexedUnknown", MakeRequest(cmd::ReadRegister, {0x100004, 1}), kSimUnsupported, {}},
        {"DebugAddress", MakeRequest(cmd::Debug, {dbg::DebugAddr, 5}), 0, {0x10000005}},
        {"DebugSwingLogCount", MakeRequest(cmd::Debug, {dbg::SwingLogCount}), 0, {3}},
        {"DebugUnknown", MakeRequest(cmd::Debug, {99}), kSimUnsupported, {}},
        {"DebugChunkNotOpen", MakeRequest(cmd::Debug, {1, 0, 2, 0, 16}), kSimBadRequest, {}},
        {"TransferChunkNotOpen", MakeRequest(cmd::ReadData, {0x48000000, 2, 0, 16}), kSimBadRequest, {}},
        {"StorageUnknownKind", MakeRequest(cmd::DataStorage, {7, 0, 1, 16}), kSimUnsupported, {}},
        {"Heartbeat", MakeRequest(cmd::CheckOnline, {}), 0, {}},
        {"NetConfigShort", MakeRequest(cmd::NetConfig, Bytes{4}), kSimBadRequest, {}},
        {"PushNeedsNoAnswer", push, 0, {}},
        // A model without a stream has no stream commands.
        {"NoStreamNoStart", MakeRequest(cmd::StartCapture, {}), kSimUnsupported, {}},
    };
}

class SimModelRequests : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SimModelRequests, AnswerAsTheSensor) {
    // Each case gets a model of its own, so no row depends on what another one wrote or opened.
    SimModel model;
    const ModelCase& c = GetParam();
    const Reply r = model.Handle(c.request);
    EXPECT_EQ(r.result, c.result);
    if (c.result != 0) {
        EXPECT_TRUE(r.data.empty());
    }
    // A reply may be longer than the listed words; only its beginning is compared.
    ASSERT_GE(r.data.size(), 4 * c.words.size());
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(Word(r.data, i), c.words[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, SimModelRequests, ::testing::ValuesIn(ModelCases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SimModel, WritesChangeStateAndTextsEndInZero) {
    SimConfig cfg;
    cfg.ip = "127.3.64.9";
    cfg.singleEye = true;
    SimModel model(cfg);
    ASSERT_EQ(model.Handle(MakeRequest(cmd::WriteRegister, {reg::FrameIdMode, 1})).result, 0);
    EXPECT_EQ(Word(model.Handle(MakeRequest(cmd::ReadRegister, {reg::FrameIdMode})).data, 0), 1u);
    EXPECT_EQ(model.RegisterU32(reg::FrameIdMode), 1u);
    EXPECT_EQ(Word(model.Handle(MakeRequest(cmd::ReadRegister, {reg::Capability})).data, 0), kCapDelta | kCapSingleEye);
    // Gauss mode written as {second, first}, read back as one word.
    ASSERT_EQ(model.Handle(MakeRequest(cmd::WriteRegister, {reg::GaussDenoise, 1, 0})).result, 0);
    EXPECT_EQ(Word(model.Handle(MakeRequest(cmd::ReadRegister, {reg::GaussDenoise})).data, 0), 0xAu);
    const Reply name = model.Handle(MakeRequest(cmd::ReadRegister, {reg::AutoRegName, 1}));
    // Comparing all eleven bytes includes the closing zero, which a comparison as C string would
    // not show.
    EXPECT_EQ(name.data, Bytes({'A', 'u', 't', 'o', 'W', 'i', 'n', 'L', 'e', 'n', 0}));
    const Reply swing = model.Handle(MakeRequest(cmd::ReadRegister, {reg::SwingLog, 2}));
    // The text is taken up to its first zero byte, so this line relies on the reply being
    // terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(swing.data.data())), "swing end");
    // Address settings follow the network-configuration command; identity follows the address.
    IpSettings s;
    ParseIp("127.3.64.77", s.addr);
    ASSERT_EQ(model.Handle(MakeRequest(cmd::NetConfig, BuildSetIpConfigPayload(s))).result, 0);
    // The new address is visible in AddressCopy at once, while the identity still holds the 9 of
    // cfg.ip. The serial number contains the last two address parts as three digits each, 064 and
    // 009.
    EXPECT_EQ(model.AddressCopy().addr[3], 77);
    EXPECT_EQ(model.IdentityCopy().ip[3], 9);
    EXPECT_EQ(std::string(model.IdentityCopy().serial, 8), "QS064009");
}

// Chunked transfers through the model; what was never written reads as the
// erased value of the flash, whichever it is.
class SimModelFlash : public ::testing::TestWithParam<uint8_t> {};

TEST_P(SimModelFlash, TransfersAndErasedFill) {
    SimConfig cfg;
    cfg.erasedValue = GetParam();
    SimModel model(cfg);
    const uint32_t area = 0x48002000;
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    // The word after the address is the step: 1 opens a transfer of the given size, 2 moves a
    // chunk at an offset, 3 closes it.
    ASSERT_EQ(model.Handle(MakeRequest(cmd::WriteData, {area, 1, 8})).result, 0);
    ASSERT_EQ(model.Handle(MakeRequest(cmd::WriteData, Cat(U32s({area, 2, 0, 8}), data))).result, 0);
    // Offset 4 plus 8 bytes ends at 12, beyond the 8 bytes opened, so the chunk is refused. The
    // read further down shows that the first chunk is still intact.
    EXPECT_EQ(model.Handle(MakeRequest(cmd::WriteData, Cat(U32s({area, 2, 4, 8}), data))).result, kSimBadRequest);
    ASSERT_EQ(model.Handle(MakeRequest(cmd::WriteData, {area, 3})).result, 0);
    // Reads twice as much as was written, so the second half of the reply has to be erased flash.
    ASSERT_EQ(model.Handle(MakeRequest(cmd::ReadData, {area, 1, 16})).result, 0);
    const Reply r = model.Handle(MakeRequest(cmd::ReadData, {area, 2, 0, 16}));
    ASSERT_EQ(r.result, 0);
    Bytes expect = data;
    expect.resize(16, GetParam());
    EXPECT_EQ(r.data, expect);
    // The multi-device block: record bytes, then erased flash to the end of each half.
    MulDevRecord rec;
    rec.index = 1;
    const Bytes block = BuildMulDevBlock(rec, GetParam());
    ASSERT_EQ(block.size(), kMulDevBlockSize);
    // The record's fields add up to 219 bytes. The last 39 are a braced id of 38 characters and
    // its closing zero, which therefore starts at byte 180.
    const size_t recordEnd = 39 + 1 + 4 + 96 + 24 + 16 + 39;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[recordEnd - 39])),
              "{96FEAE2B-C468-4B76-92FF-B81A0833D31D}");
    EXPECT_TRUE(std::all_of(block.begin() + recordEnd, block.end(), [&](uint8_t b) { return b == GetParam(); }));
    // A stored order puts the label record in the second half.
    rec.order = 2;
    const Bytes withOrder = BuildMulDevBlock(rec, GetParam());
    // The halves meet at byte 2048. The byte just before must still be erased, which shows that
    // the fill of the first half runs right up to the boundary.
    EXPECT_EQ(withOrder[2048], '{');
    EXPECT_EQ(withOrder[2047], GetParam());
}

// Running with both values catches a fill that is fixed to either one. With FF the fill also
// differs from the zeros that end the texts.
INSTANTIATE_TEST_SUITE_P(Erased, SimModelFlash, ::testing::Values(uint8_t(0xFF), uint8_t(0x00)),
                         [](const auto& i) { return i.param ? std::string("FF") : std::string("00"); });

TEST(SimModel, FeaturesExtendTheCommandTable) {
    SimModel model;
    const uint32_t kUnused = 0xBEEF;  // a command no feature answers
    EXPECT_TRUE(model.HasCommand(cmd::ReadRegister));
    EXPECT_FALSE(model.HasCommand(kUnused));
    // The handler refers to the local model, so the model has to outlive the handler's
    // registration; it is removed again below.
    model.SetCommand(kUnused, [&model](const Request& r) -> Reply {
        // A feature's handler sees the model's state under its lock.
        return {0, U32s({model.Regs().GetU32(reg::ImageDataMode), uint32_t(r.payload.size())})};
    });
    const Reply r = model.Handle(MakeRequest(kUnused, {7, 8}));
    EXPECT_EQ(r.result, 0);
    // ImageDataMode is 1 by default, and the two words 7 and 8 make a payload of 8 bytes.
    EXPECT_EQ(r.data, U32s({1, 8}));
    model.RemoveCommand(kUnused);
    EXPECT_EQ(model.Handle(MakeRequest(kUnused, {})).result, kSimUnsupported);
    // Every table line is listed; widths follow the table.
    const auto table = model.RegisterTable();
    auto it = std::find_if(table.begin(), table.end(), [](const RegisterDef& d) { return d.address == reg::QMatrix; });
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->width, 128);
}

TEST(SimModel, UdpAnswersOnlyItsOwnIdOrEveryone) {
    SimModel model;
    UdpRequest q;
    // Eight bytes of FF address every device. The reply must then carry the model's own serial as
    // its id.
    std::memset(q.target, 0xFF, 8);
    q.command = 2;
    const auto replies = model.HandleUdp(q);
    ASSERT_EQ(replies.size(), 1u);
    UdpReply r;
    ASSERT_TRUE(ParseUdpReply(replies[0].data(), replies[0].size(), r));
    EXPECT_EQ(0, std::memcmp(r.deviceId, model.IdentityCopy().serial, 8));
    // With one byte changed the target is neither everyone nor this device, and the model stays
    // silent instead of sending an error reply.
    q.target[0] = 0;
    EXPECT_TRUE(model.HandleUdp(q).empty());
}

// A height map of the belt (one row per frame, one column per point) shows
// the box as a rectangle: the same columns in every frame it passes, none
// outside those frames.
TEST(SimScene, BeltBoxIsARectangleInTheHeightMap) {
    const Scene belt(SceneKind::Belt, 512);
    auto boxColumns = [&](uint32_t frame) {
        std::vector<size_t> cols;
        const auto line = belt.Line(frame);
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i].z == 470.0f) cols.push_back(i);
        return cols;
    };
    // Frame 64 is the first one with the box and gives the columns that the later frames are held
    // against. The box reaches from y = -20 to y = 20, give or take half a unit.
    const auto first = boxColumns(64);
    ASSERT_FALSE(first.empty());
    const auto line = belt.Line(64);
    EXPECT_LE(std::fabs(line[first.front()].y + 20.0f), 0.5f);
    EXPECT_LE(std::fabs(line[first.back()].y - 20.0f), 0.5f);
    // Two periods are checked so that the wrap is covered too. The box shows in phases 64 to 191,
    // which is 128 frames; comparing the full column lists would reveal a slanted or shifted edge.
    for (uint32_t frame = 0; frame < 2 * Scene::kPeriod; ++frame) {
        const uint32_t phase = frame % Scene::kPeriod;
        if (phase >= 64 && phase < 192) {
            ASSERT_EQ(boxColumns(frame), first) << frame;
        } else {
            ASSERT_TRUE(boxColumns(frame).empty()) << frame;
        }
    }
}

// ---- the stream without sockets ------------------------------------------------

// Collects what the stream sends, frame by frame.
class CollectingPeer : public SimPeer {
public:
    uint32_t Id() const override { return 1; }
    bool Alive() const override { return true; }
    // Joins the parts of one message and copies their bytes, so the collected message does not
    // depend on the sender's buffers. The joining is done before the lock is taken.
    bool Send(const SendPart* parts, size_t n, bool) override {
        Bytes msg;
        for (size_t i = 0; i < n; ++i) msg.insert(msg.end(), parts[i].data, parts[i].data + parts[i].size);
        std::lock_guard<std::mutex> lk(mu);
        messages.push_back(std::move(msg));
        cv.notify_all();
        return true;
    }
    // Frame ids (the sequence word of the TCP head) of the first n messages.
    std::vector<uint32_t> Ids(size_t n) {
        std::unique_lock<std::mutex> lk(mu);
        cv.wait_for(lk, std::chrono::seconds(5), [&] { return messages.size() >= n; });
        std::vector<uint32_t> ids;
        for (const Bytes& m : messages) ids.push_back(LoadU32(&m[16]));
        return ids;
    }
    // Guards messages, which the sending side fills while the test reads it through Ids.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Bytes> messages;
};

TEST(SimStream, FaultsAndResendWithoutSockets) {
    SimConfig cfg;
    // With rate 0 the test gets just the frames it asks for through SendFrames, which makes the
    // expected id lists exact.
    cfg.rate = 0;
    cfg.points = 16;
    SimModel model(cfg);
    SimStream stream(model, cfg);
    stream.Start();
    auto peer = std::make_shared<CollectingPeer>();
    // The faults must be in place before SendFrames. A dropped frame can still be fetched later by
    // its id, a lost one cannot, and a held one goes out after the given number of later frames.
    stream.AddFrameFault({1, FrameFault::Drop, 0});
    stream.AddFrameFault({2, FrameFault::Lose, 0});
    stream.AddFrameFault({3, FrameFault::Hold, 1});
    Request start = MakeRequest(cmd::StartCapture, {});
    start.peer = peer;
    ASSERT_EQ(model.Handle(start).result, 0);
    EXPECT_EQ(Word(model.Handle(MakeRequest(cmd::ReadRegister, {reg::StreamRunning})).data, 0), 1u);
    stream.SendFrames(5);
    // Of frames 0 to 4, 1 and 2 are missing, and 3 is held back for one frame, so it follows 4.
    EXPECT_EQ(peer->Ids(3), (std::vector<uint32_t>{0, 4, 3}));
    // Frame 1 is resent after the reply; frame 2 is reported gone.
    Request resend = MakeRequest(cmd::GetLaserDataByFrameId, {1, 2});
    resend.peer = peer;
    const Reply r = model.Handle(resend);
    EXPECT_EQ(r.data, U32s({2}));
    EXPECT_EQ(peer->Ids(3).size(), 3u);  // nothing before the reply went out
    // The resent frame waits until the reply is out. No connection is at work here, so the test
    // itself reports that the reply has been sent.
    stream.AfterReply(peer);
    EXPECT_EQ(peer->Ids(4), (std::vector<uint32_t>{0, 4, 3, 1}));
    // Stop ends the stream; the register follows.
    ASSERT_EQ(model.Handle(MakeRequest(cmd::StopCapture, {})).result, 0);
    EXPECT_FALSE(stream.Streaming());
    EXPECT_EQ(Word(model.Handle(MakeRequest(cmd::ReadRegister, {reg::StreamRunning})).data, 0), 0u);
    stream.Stop();
    // Frames 0, 4 and 3 and the resent 1 make four; the lost frame 2 does not count.
    EXPECT_EQ(stream.FramesSent(), 4u);
}

// ---- the parts' locks ----------------------------------------------------------

int ConnectTo(const std::string& ip) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kTcpPort);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    // The descriptor is closed on failure, so a caller that gets -1 has nothing to clean up.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendRequest(int fd, uint32_t command, const Bytes& payload, uint32_t seq) {
    const Bytes f = BuildTcpFrame(FrameType::Request, command, seq, payload.data(), payload.size());
    // A fatal gtest assertion needs a function returning void, and it leaves this helper only, not
    // the calling test. MSG_NOSIGNAL turns a closed connection into an error result instead of a
    // signal that would end the process.
    ASSERT_EQ(send(fd, f.data(), f.size(), MSG_NOSIGNAL), ssize_t(f.size()));
}

// Frames received on fd within the time-out, until `want` of the command came.
std::vector<TcpFrame> Receive(int fd, uint32_t command, size_t want, int timeoutMs) {
    FrameCutter cutter;
    std::vector<TcpFrame> out;
    size_t got = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < want && std::chrono::steady_clock::now() < end) {
        // Polling in slices of 50 ms lets the loop look at its deadline again even when nothing
        // arrives.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        uint8_t buf[65536];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        cutter.Feed(buf, size_t(n));
        TcpFrame f;
        // One recv can bring several frames, so the cutter is emptied before the next read. Frames
        // of other commands are returned as well but do not count towards want.
        while (cutter.Next(f) == FrameCutter::Result::Frame) {
            got += f.command == command;
            out.push_back(f);
        }
    }
    return out;
}

// A sensor on a 127.3.64.x address, paced at 500 frames of 64 points a second.
SimConfig SocketCfg(int host) {
    SimConfig cfg;
    cfg.ip = "127.3.64." + std::to_string(host);
    cfg.rate = 500;
    cfg.points = 64;
    return cfg;
}

size_t CountOf(const std::vector<TcpFrame>& frames, uint32_t command) {
    return size_t(std::count_if(frames.begin(), frames.end(), [&](const TcpFrame& f) { return f.command == command; }));
}

TEST(SimConcurrency, SlowHandlerHoldsUpNeitherStreamNorOtherConnections) {
    const SimConfig cfg = SocketCfg(1);
    SimSensor sim(cfg);
    std::mutex mu;
    std::condition_variable cv;
    bool release = false, entered = false;
    sim.SetCommandHandler(cmd::CommonFunction, [&](const TcpFrame&) {
        std::unique_lock<std::mutex> lk(mu);
        entered = true;
        cv.notify_all();
        // The five-second limit frees the handler even if the test ends early and release is never
        // set.
        cv.wait_for(lk, std::chrono::seconds(5), [&] { return release; });
        return Reply{0, {}};
    });
    ASSERT_TRUE(sim.Start());
    const int stream = ConnectTo(cfg.ip), slow = ConnectTo(cfg.ip), other = ConnectTo(cfg.ip);
    ASSERT_GE(stream, 0);
    ASSERT_GE(slow, 0);
    ASSERT_GE(other, 0);
    SendRequest(stream, cmd::StartCapture, {}, 1);
    ASSERT_GE(Receive(stream, cmd::LaserData, 5, 3000).size(), 5u);
    SendRequest(slow, cmd::CommonFunction, {}, 2);
    {
        std::unique_lock<std::mutex> lk(mu);
        // Without this wait the checks below could pass before the slow handler had even begun.
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(3), [&] { return entered; }));
    }
    // While the handler waits: frames go on, another connection is answered,
    // a register write shows in the model, and the log is readable.
    const uint64_t before = sim.FramesSent();
    SendRequest(other, cmd::WriteRegister, U32s({reg::FrameIdMode, 1}), 3);
    const auto replies = Receive(other, cmd::WriteRegister, 1, 3000);
    ASSERT_EQ(CountOf(replies, cmd::WriteRegister), 1u);
    EXPECT_EQ(Word(replies.back().payload, 0), 0u);
    // Twenty frames take about 40 ms at 500 a second, so the time-out leaves ample room for a busy
    // machine.
    EXPECT_GE(Receive(stream, cmd::LaserData, 20, 3000).size(), 20u);
    EXPECT_GT(sim.FramesSent(), before);
    EXPECT_EQ(sim.GetRegister(reg::FrameIdMode)->at(0), 1);
    // The command is already counted although its handler has not returned yet.
    EXPECT_EQ(sim.CountCommand(cmd::CommonFunction), 1u);
    {
        std::lock_guard<std::mutex> lk(mu);
        release = true;
        cv.notify_all();
    }
    EXPECT_EQ(CountOf(Receive(slow, cmd::CommonFunction, 1, 3000), cmd::CommonFunction), 1u);
    for (int fd : {stream, slow, other}) close(fd);
    sim.Stop();
}

TEST(SimConcurrency, SilentSensorAnswersNothingThenResumes) {
    const SimConfig cfg = SocketCfg(2);
    SimSensor sim(cfg);
    ASSERT_TRUE(sim.Start());
    const int fd = ConnectTo(cfg.ip);
    ASSERT_GE(fd, 0);
    SendRequest(fd, cmd::StartCapture, {}, 1);
    ASSERT_GE(Receive(fd, cmd::LaserData, 3, 3000).size(), 3u);
    sim.SetSilent(true);
    // At 500 frames a second 1000 frames cannot arrive in 100 ms, so this reads for the full time
    // and clears what was sent before the silence.
    Receive(fd, cmd::LaserData, 1000, 100);  // what was under way
    SendRequest(fd, cmd::CheckOnline, {}, 2);
    const auto quiet = Receive(fd, cmd::CheckOnline, 1, 300);
    // The list holds frames of any command, so an empty one rules out laser frames as well as the
    // reply.
    EXPECT_TRUE(quiet.empty()) << quiet.size() << " messages, " << CountOf(quiet, cmd::CheckOnline) << " replies";
    EXPECT_EQ(sim.CountCommand(cmd::CheckOnline), 1u);  // logged all the same
    sim.SetSilent(false);
    SendRequest(fd, cmd::CheckOnline, {}, 3);
    EXPECT_EQ(CountOf(Receive(fd, cmd::CheckOnline, 1, 3000), cmd::CheckOnline), 1u);
    // The frames come back without another StartCapture, so the silence did not end the stream.
    EXPECT_GE(Receive(fd, cmd::LaserData, 3, 3000).size(), 3u);
    close(fd);
}

}  // namespace
