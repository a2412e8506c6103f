// Tests of the simulated sensor: golden bytes, its frame builder against a
// small decoder written here, and its replies over real loopback sockets.
// Addresses: 127.3.<case>.1, one per test case, so that parallel test
// processes never share a port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "sim/QxSimSensor.h"

using namespace qxsim;

namespace {

// ---- independent readers -------------------------------------------------

uint32_t U32(const uint8_t* p) {
    // Built byte by byte, lowest first, so host byte order and alignment don't matter. The casts
    // come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
float F32(const uint8_t* p) {
    uint32_t u = U32(p);
    float f;
    // Copies the bit pattern; a cast from u to float would convert the number instead.
    std::memcpy(&f, &u, 4);
    return f;
}

// Bit reader of the delta stream: bit k is bit k%8 of byte k/8.
struct Bits {
    // n counts bytes while pos counts bits, hence the n * 8 in the range check.
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool Take(int bits, uint32_t& v) {
        // Too few bits left: returns false with pos and v untouched, so a cut stream ends the
        // decoding and no byte past the end is read.
        if (pos + size_t(bits) > n * 8) return false;
        v = 0;
        // The first bit taken becomes the lowest bit of v. With bytes 01 02 00, one bit gives 1
        // and the next 23 give 0x000201 >> 1 = 256.
        for (int i = 0; i < bits; ++i, ++pos) v |= uint32_t((p[pos / 8] >> (pos % 8)) & 1) << i;
        return true;
    }
};
// Two's complement of the given width: 0x7FF in 11 bits is 2047 - 2048 = -1. The width must stay
// below 32, or the shift is undefined.
int32_t Signed(uint32_t v, int bits) {
    return (v & (1u << (bits - 1))) ? int32_t(v) - int32_t(1u << bits) : int32_t(v);
}

// Keeps a running position in units of 1/256. A key record sets it and takes 1 + 23 + 24 + 24 = 72
// bits; a delta record adds to it and takes 1 + 11 + 11 + 13 = 36. A short stream yields fewer
// points than count, which the callers catch by comparing sizes.
std::vector<Point> DecodeDelta(const uint8_t* p, size_t n, size_t count) {
    Bits b{p, n};
    int32_t x = 0, y = 0, z = 0;
    std::vector<Point> out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t type, a, c, d;
        if (!b.Take(1, type)) break;
        if (type) {
            if (!b.Take(23, a) || !b.Take(24, c) || !b.Take(24, d)) break;
            // In a key record z is unsigned, unlike x and y, so its top bit is not a sign. In the
            // delta record all three are signed.
            x = Signed(a, 23), y = Signed(c, 24), z = int32_t(d);
        } else {
            if (!b.Take(11, a) || !b.Take(11, c) || !b.Take(13, d)) break;
            x += Signed(a, 11), y += Signed(c, 11), z += Signed(d, 13);
        }
        // 25600 becomes 100.0. The stream carries no fourth value, so it is set to 0.
        out.push_back({float(x) * (1.0f / 256), float(y) * (1.0f / 256), float(z) * (1.0f / 256), 0});
    }
    return out;
}

struct DecodedFrame {
    // Stays false when a length check fails, even if some fields are already filled; the tests
    // look at it first.
    bool ok = false;
    uint32_t frameWord = 0, kind = 0, encoderWord = 0, timeStamp = 0;
    uint16_t flags = 0;
    std::vector<Point> points;
    uint32_t tearFirst = 0, tearSecond = 0;
    uint16_t imageW = 0, imageH = 0;
    uint16_t firstEye = 0;
};

// Reads a laser payload without using the builder's code, so that an error in the layout can't
// cancel itself out. Offsets in the leading words count from the header at h, not from the start
// of the payload, and each area is checked against the size before it is read.
DecodedFrame DecodeLaser(const Bytes& f, bool header40, bool singleEye) {
    DecodedFrame d;
    const size_t h = header40 ? 132 : 140;
    // Covers the reads at fixed positions below, the furthest being the image size at bytes 180 to
    // 183 and the header fields near h + 30.
    if (f.size() < 256) return d;
    const uint32_t offPoints = U32(&f[8]), offTear = U32(&f[12]), offLeft = U32(&f[0]);
    const uint8_t* hd = &f[h];
    d.frameWord = U32(hd), d.kind = U32(hd + 4), d.encoderWord = U32(hd + 8), d.timeStamp = U32(hd + 12);
    d.flags = U16(hd + 30);
    // With a single eye the points are split over two counts, and both parts follow one another in
    // the same area.
    const size_t count = U16(hd + 28) + (singleEye ? U16(hd + 24) : 0);
    // An offset of 0 means that the frame holds no points.
    if (offPoints) {
        const size_t at = h + offPoints;
        if (at > f.size()) return d;
        // The delta flag has no effect on single-eye frames, whose points are read as plain
        // records.
        if (!singleEye && (d.flags & 1)) {
            d.points = DecodeDelta(&f[at], f.size() - at, count);
        } else {
            // A single-eye record is two floats, y and z; the full one has x, y, z and a 32-bit
            // word.
            const size_t rec = singleEye ? 8 : 16;
            if (at + rec * count > f.size()) return d;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* r = &f[at + rec * i];
                d.points.push_back(singleEye ? Point{0, F32(r), F32(r + 4), 0}
                                             : Point{F32(r), F32(r + 4), F32(r + 8), U32(r + 12)});
            }
        }
    }
    if (singleEye) {
        // The tear area spans 520 bytes: two 4-byte counts, read here, and 512 bytes after them.
        if (h + offTear + 520 > f.size()) return d;
        d.tearFirst = U32(&f[h + offTear]);
        d.tearSecond = U32(&f[h + offTear + 4]);
        // Byte 160 is counted from the start of the payload and doesn't move with the header size.
        d.firstEye = U16(&f[160]);
    }
    if (offLeft) d.imageW = U16(&f[172 + 8]), d.imageH = U16(&f[172 + 10]);
    d.ok = true;
    return d;
}

// ---- raw socket client ---------------------------------------------------

class RawClient {
public:
    // Tries once, which is enough because the tests connect after Start has returned true. The
    // descriptor is kept even if the connect fails, and the destructor closes it.
    bool Connect(const std::string& ip, uint16_t port = kTcpPort) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() {
        if (m_fd >= 0) close(m_fd);
    }
    void Send(uint32_t command, const Bytes& payload, uint32_t seq) {
        const Bytes f = BuildTcpFrame(FrameType::Request, command, seq, payload.data(), payload.size());
        // ASSERT needs a function returning void. A failure marks the test but returns only from
        // Send, so Call goes on and runs into its time-out.
        ASSERT_EQ(send(m_fd, f.data(), f.size(), MSG_NOSIGNAL), ssize_t(f.size()));
    }
    // Next frame within the time-out; nullopt on time-out or closed socket.
    std::optional<TcpFrame> Next(int timeoutMs, bool* closed = nullptr) {
        // Fixed once at the start, so data trickling in can't stretch the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        TcpFrame f;
        while (true) {
            // The cutter is asked before the socket, since an earlier read may have left whole
            // frames in it. Waiting first would stall on data already here.
            const auto r = m_cutter.Next(f);
            if (r == FrameCutter::Result::Frame) return f;
            // Once the cutter reports bad bytes, Next gives up without setting closed.
            if (r == FrameCutter::Result::Bad) return std::nullopt;
            const int left = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            // Covers a time-out and an interrupted poll alike; the next round works out the time
            // left.
            if (poll(&p, 1, left) <= 0) continue;
            uint8_t buf[65536];
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // Lets a caller tell a connection that ended from a sensor that stays silent, as
                // both return nullopt.
                if (closed) *closed = true;
                return std::nullopt;
            }
            m_cutter.Feed(buf, size_t(n));
        }
    }
    // A request and its response; pushes that arrive meanwhile are kept.
    std::optional<TcpFrame> Call(uint32_t command, const Bytes& payload, int timeoutMs = 2000) {
        // Steps of 7919 (7919, 15838, ...) make it unlikely that a reply numbered by some other
        // count matches by chance.
        const uint32_t seq = ++m_seq * 7919;
        Send(command, payload, seq);
        // The time-out applies anew to each frame, so pushes arriving in between extend the whole
        // call.
        while (auto f = Next(timeoutMs)) {
            if (f->type == uint32_t(FrameType::Response) && f->sequence == seq && f->command == command) return f;
            // Anything that isn't the awaited response is kept in order of arrival, a late
            // response to an earlier request included.
            pushes.push_back(*f);
        }
        return std::nullopt;
    }
    // Lent for direct use by the throughput test; the client still closes it. Bytes read this way
    // bypass the cutter.
    int Fd() const { return m_fd; }
    std::deque<TcpFrame> pushes;

private:
    int m_fd = -1;
    FrameCutter m_cutter;
    uint32_t m_seq = 0;
};

// A payload too short for a result word gives INT32_MIN, which can't pass for the 0 of success.
int32_t Result(const TcpFrame& f) { return f.payload.size() >= 4 ? int32_t(U32(f.payload.data())) : INT32_MIN; }
Bytes Data(const TcpFrame& f) {
    return f.payload.size() >= 4 ? Bytes(f.payload.begin() + 4, f.payload.end()) : Bytes{};
}
Bytes Words(std::initializer_list<uint32_t> w) {
    Bytes b;
    for (uint32_t v : w) AppendU32(b, v);
    return b;
}

std::string CaseIp(int n) { return "127.3." + std::to_string(n) + ".1"; }

// At the default rate of 0 a test brings about frames itself with SendFrames, which makes their
// number exact.
SimConfig Cfg(int n, double rate = 0) {
    SimConfig c;
    c.ip = CaseIp(n);
    c.rate = rate;
    return c;
}

}  // namespace

// ---- golden bytes ----------------------------------------------------------

TEST(SimGolden, DeltaReferenceVector) {
    DeltaWriter w;
    w.Key(256, -512, 25600);
    w.Delta(1, -1, 2);
    // The key fills 9 bytes: 01 02 00 holds the type bit and 256, then 00 FE FF is -512 and 00 64
    // 00 is 25600. The delta starts at 02 with type bit 0, then 1, -1 (all ones in 11 bits) and 2.
    // Together that is 108 bits, so 4 bits of the 14th byte are padding.
    const Bytes expect = {0x01, 0x02, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x64, 0x00, 0x02, 0xF0, 0x7F, 0x01, 0x00};
    EXPECT_EQ(w.Data(), expect);
    // The encoder picks the same records for the same points.
    const std::vector<Point> pts = {{1, -2, 100, 0}, {1.00390625f, -2.00390625f, 100.0078125f, 0}};
    // In units of 1/256 the second point is 257, -513, 25602. The differences 1, -1 and 2 fit the
    // narrow fields, so the encoder has to choose a delta record.
    EXPECT_EQ(EncodeDeltaPoints(pts), expect);
    const auto back = DecodeDelta(expect.data(), expect.size(), 2);
    ASSERT_EQ(back.size(), 2u);
    // Exact comparison works because multiples of 1/256 of this size have an exact float form.
    EXPECT_EQ(back[1].x, 1.00390625f);
    EXPECT_EQ(back[1].y, -2.00390625f);
    EXPECT_EQ(back[1].z, 100.0078125f);
}

TEST(SimGolden, FeatureRecordAndCrc) {
    // Between the opening 55 AA and the closing AA 55 stand the byte length 6, the three 16-bit
    // values 1, 2 and 90 (0x5A), and two more bytes.
    const Bytes expect = {0x55, 0xAA, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x5A, 0x00, 0x3A, 0xD2, 0xAA, 0x55};
    EXPECT_EQ(BuildFeatureRecord(1, 2, 90), expect);
    // Pins the checksum by itself, so a failure above can be told apart from a wrong CRC routine.
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>("abc"), 3), 0x5749);
}

TEST(SimGolden, NetworkConfigurationPayload) {
    // A 2-byte operation code and a 4-byte word come first, then address, mask and gateway in the
    // order they are written, so C0 A8 01 14 is 192.168.1.20.
    const Bytes expect = {0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01,
                          0x14, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01};
    IpSettings s;
    ASSERT_TRUE(ParseIp("192.168.1.20", s.addr) && ParseIp("255.255.255.0", s.mask) &&
                ParseIp("192.168.1.1", s.gateway));
    EXPECT_EQ(BuildSetIpConfigPayload(s), expect);
    IpSettings back;
    // Parsing the expected bytes rather than the builder's output checks the parser independently.
    ASSERT_TRUE(ParseSetIpConfigPayload(expect.data(), expect.size(), back));
    EXPECT_EQ(0, std::memcmp(back.addr, s.addr, 4));
    EXPECT_EQ(0, std::memcmp(back.gateway, s.gateway, 4));
}

TEST(SimGolden, StorageRecords) {
    const uint8_t idx[4] = {3, 0, 0, 0};
    const Bytes rec = BuildFramedRecord(idx, 4, 512);
    // Five groups of 4 bytes: opening mark, two words, the data and the closing mark. The other
    // 492 bytes of the 512 must be zero.
    const Bytes head = {'Q', 'X', 'D', 'B', 8, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'Q', 'X', 'D', 'E'};
    ASSERT_EQ(rec.size(), 512u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), rec.begin()));
    EXPECT_TRUE(std::all_of(rec.begin() + 20, rec.end(), [](uint8_t b) { return b == 0; }));
    const uint8_t v[4] = {1, 2, 3, 4};
    const Bytes slot = BuildAppParamSlot(v, 4);
    EXPECT_EQ(U16(&slot[0]), 4);
    // The checksum at bytes 6 and 7 covers just the six bytes before it, so it never includes
    // itself.
    EXPECT_EQ(U16(&slot[6]), Crc16Modbus(slot.data(), 6));
    EXPECT_EQ(AppParamSlotAddress(0, false), 0xC1000200u);
    // Slots lie 64 bytes apart: 51 * 64 = 0xCC0, added to 0x200, gives 0xEC0. The flag selects the
    // area at 0xC2000000 instead of 0xC1000000.
    EXPECT_EQ(AppParamSlotAddress(51, true), 0xC2000EC0u);
}

// ---- frame builder round trip -------------------------------------------

struct FrameCase {
    const char* name;
    // The rows below fill these by position, so a change of order here silently changes what each
    // row tests.
    bool delta, singleEye, header40, images;
    SceneKind scene;
};

class SimFrameRoundTrip : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SimFrameRoundTrip, DecodesToScene) {
    const FrameCase& c = GetParam();
    const Scene scene(c.scene, 3072);
    // The first line, one in between and the last one, the only one sent with the last-line mark.
    for (uint32_t frame : {0u, 100u, 255u}) {
        LaserFrameSpec s;
        // Each value depends on the frame, so a swapped field shows. The mark travels in bit 16 of
        // the encoder word, above the 16-bit encoder value, which reaches at most 255 * 3 = 765
        // here.
        s.frameWord = frame, s.encoder = uint16_t(frame * 3), s.timeStamp = 777, s.lastLine = frame == 255;
        s.delta = c.delta, s.singleEye = c.singleEye, s.header40 = c.header40, s.images = c.images;
        s.points = scene.Line(frame);
        if (c.singleEye) {
            // The first 1000 points count as one eye's and the rest as the other's; the decoder
            // has to put both counts together again.
            s.firstEyeCount = 1000;
            s.tearFirst = scene.Tear(frame, true);
            s.tearSecond.resize(40);  // more than the area holds
        }
        const Bytes f = BuildLaserFrame(s);
        const DecodedFrame d = DecodeLaser(f, c.header40, c.singleEye);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.kind, 4u);
        EXPECT_EQ(d.frameWord, frame);
        EXPECT_EQ(d.encoderWord & 0xFFFF, frame * 3);
        EXPECT_EQ((d.encoderWord >> 16) & 1, frame == 255 ? 1u : 0u);
        // The SingleEyeDeltaFlag row asks for both forms at once; the builder must then leave the
        // delta flag off, as single-eye points are plain records.
        EXPECT_EQ(d.flags & 1, c.delta && !c.singleEye ? 1 : 0);
        ASSERT_EQ(d.points.size(), s.points.size());
        for (size_t i = 0; i < d.points.size(); ++i) {
            // Equality without tolerance also holds for the delta rows as long as the scene's
            // coordinates are whole multiples of 1/256. A scene with finer values would fail here.
            ASSERT_EQ(d.points[i].y, s.points[i].y) << i;
            ASSERT_EQ(d.points[i].z, s.points[i].z) << i;
            // Single-eye records have no x, so there is nothing to compare.
            if (!c.singleEye) {
                ASSERT_EQ(d.points[i].x, s.points[i].x) << i;
            }
        }
        if (c.singleEye) {
            EXPECT_EQ(d.tearFirst, 3u);
            // Of the 40 entries offered, the count in the frame must be 32: the builder cuts the
            // list to the area and counts what it kept.
            EXPECT_EQ(d.tearSecond, 32u);
            EXPECT_EQ(d.firstEye, 1000u);
        }
        if (c.images) {
            EXPECT_EQ(d.imageW, 64u);
        }
    }
}

// The flags stand in the order delta, singleEye, header40, images. DeltaFlat40, for example, pairs
// the delta form with the header at 132.
INSTANTIATE_TEST_SUITE_P(Forms, SimFrameRoundTrip,
                         ::testing::Values(FrameCase{"PlainBelt", false, false, false, false, SceneKind::Belt},
                                           FrameCase{"DeltaBelt", true, false, false, false, SceneKind::Belt},
                                           FrameCase{"DeltaFlat40", true, false, true, false, SceneKind::Flat},
                                           FrameCase{"SingleEye", false, true, false, false, SceneKind::Belt},
                                           FrameCase{"SingleEyeDeltaFlag", true, true, true, false, SceneKind::Belt},
                                           FrameCase{"Images", false, false, false, true, SceneKind::Belt}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SimScene, BeltShowsBoxOnlyWhilePassing) {
    const Scene belt(SceneKind::Belt, 3072);
    auto minZ = [&](uint32_t f) {
        // Starts far above any scene height, so the first point already lowers it.
        float m = 1e9f;
        for (const auto& p : belt.Line(f)) m = std::min(m, p.z);
        return m;
    };
    EXPECT_EQ(minZ(10), 500.0f);
    // At frame 128 the box is under the sensor and the smallest z drops from 500 to 470; at 10 and
    // 200 just the belt is seen.
    EXPECT_EQ(minZ(128), 470.0f);
    EXPECT_EQ(minZ(200), 500.0f);
}

// ---- over sockets ------------------------------------------------------------

TEST(SimSocket, RegisterReadAndHeartbeat) {
    SimSensor sim(Cfg(1));
    ASSERT_TRUE(sim.Start());
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(1)));
    auto r = c.Call(cmd::ReadRegister, Words({reg::ImageDataMode}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload.size(), 8u);  // result + 4 bytes
    EXPECT_EQ(Result(*r), 0);
    EXPECT_EQ(U32(&Data(*r)[0]), 1u);
    r = c.Call(cmd::ReadRegister, Words({reg::FeatureData}));
    ASSERT_TRUE(r);
    EXPECT_EQ(Data(*r).size(), 255u);
    // The bytes 55 AA, the same opening as in the golden feature record, read as 0xAA55.
    EXPECT_EQ(U16(&Data(*r)[0]), 0xAA55);
    r = c.Call(cmd::CheckOnline, {});
    ASSERT_TRUE(r);
    // A heartbeat reply is the result word alone.
    EXPECT_EQ(r->payload.size(), 4u);
    EXPECT_EQ(Result(*r), 0);
    // Unknown register and unknown command: a non-zero result.
    r = c.Call(cmd::ReadRegister, Words({0x7FFFF0}));
    ASSERT_TRUE(r);
    EXPECT_NE(Result(*r), 0);
    r = c.Call(4242, {});
    ASSERT_TRUE(r);
    EXPECT_NE(Result(*r), 0);
    // A write, read back; the log shows both.
    r = c.Call(cmd::WriteRegister, Words({reg::FrameIdMode, 1}));
    ASSERT_TRUE(r);
    EXPECT_EQ(Result(*r), 0);
    // Looks into the sensor itself, so the write is confirmed without a further read request that
    // would change the count below.
    EXPECT_EQ(sim.GetRegister(reg::FrameIdMode)->at(0), 1);
    const auto writes = sim.Log(cmd::WriteRegister);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].Word(0), reg::FrameIdMode);
    // The refused read of the unknown register is logged as well: ImageDataMode, FeatureData and
    // 0x7FFFF0 make 3.
    EXPECT_EQ(sim.CountCommand(cmd::ReadRegister), 3u);
}

TEST(SimSocket, DeviceInfoAndNetConfigOverTcp) {
    SimSensor sim(Cfg(2));
    ASSERT_TRUE(sim.Start());
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(2)));
    Bytes q;
    AppendU16(q, netop::QueryDeviceInfo);
    auto r = c.Call(cmd::NetConfig, q);
    ASSERT_TRUE(r);
    ASSERT_EQ(Result(*r), 0);
    const Bytes info = Data(*r);
    ASSERT_GE(info.size(), 68u);
    // Bytes 45 to 47 are the first octets of the sensor's address, 127.3.2.
    EXPECT_EQ(info[45], 127);
    EXPECT_EQ(info[46], 3);
    EXPECT_EQ(info[47], 2);
    EXPECT_EQ(U16(&info[42]), 2048);
    IpSettings s;
    ParseIp("127.3.2.9", s.addr);
    // The change doesn't cut the open connection: the query that follows uses the same client.
    r = c.Call(cmd::NetConfig, BuildSetIpConfigPayload(s));
    ASSERT_TRUE(r);
    EXPECT_EQ(Result(*r), 0);
    Bytes query;
    AppendU16(query, netop::QueryIPConfig);
    AppendU16(query, 0);
    r = c.Call(cmd::NetConfig, query);
    ASSERT_TRUE(r);
    ASSERT_EQ(Data(*r).size(), 16u);
    // The address lies in bytes 4 to 7, as in the set request without its operation code, so byte
    // 7 is the last octet of 127.3.2.9.
    EXPECT_EQ(Data(*r)[7], 9);
}

TEST(SimSocket, ChunkedTransfers) {
    SimSensor sim(Cfg(3));
    ASSERT_TRUE(sim.Start());
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(3)));
    const uint32_t area = 0x48001000;
    Bytes data(40000);
    // As 7 and 256 share no factor, the pattern repeats only after 256 bytes, and data shifted by
    // less than that would not match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    // Both transfers run the same steps. WriteData and ReadData are separate commands, while
    // DataStorage is one command whose leading word says write (1) or read (2).
    struct Mode {
        uint32_t writeCmd, readCmd;
        Bytes writePrefix, readPrefix;
    };
    for (const Mode& m : {Mode{cmd::WriteData, cmd::ReadData, {}, {}},
                          Mode{cmd::DataStorage, cmd::DataStorage, Words({1}), Words({2})}}) {
        auto msg = [&](const Bytes& prefix, std::initializer_list<uint32_t> w) {
            Bytes b = prefix;
            const Bytes t = Words(w);
            b.insert(b.end(), t.begin(), t.end());
            return b;
        };
        // Step 3 is sent before the data as well as after it, and must succeed both times.
        ASSERT_EQ(Result(*c.Call(m.writeCmd, msg(m.writePrefix, {area, 3}))), 0);
        ASSERT_EQ(Result(*c.Call(m.writeCmd, msg(m.writePrefix, {area, 1, uint32_t(data.size())}))), 0);
        // 40000 bytes go out as two chunks, 32768 and 7232; the last length is cut to what
        // remains.
        for (uint32_t off = 0; off < data.size(); off += 0x8000) {
            const uint32_t len = std::min<uint32_t>(0x8000, uint32_t(data.size()) - off);
            Bytes b = msg(m.writePrefix, {area, 2, off, len});
            b.insert(b.end(), data.begin() + off, data.begin() + off + len);
            ASSERT_EQ(Result(*c.Call(m.writeCmd, b)), 0);
        }
        ASSERT_EQ(Result(*c.Call(m.writeCmd, msg(m.writePrefix, {area, 3}))), 0);
        // Read back across the chunk boundary; a chunk beyond the size is refused.
        ASSERT_EQ(Result(*c.Call(m.readCmd, msg(m.readPrefix, {area, 1, uint32_t(data.size())}))), 0);
        // 32 bytes from 0x7FF0, 16 on each side of the boundary at 0x8000, so a fault in joining
        // the chunks shows.
        auto r = c.Call(m.readCmd, msg(m.readPrefix, {area, 2, 0x7FF0, 0x20}));
        ASSERT_EQ(Result(*r), 0);
        EXPECT_EQ(Data(*r), Bytes(data.begin() + 0x7FF0, data.begin() + 0x8010));
        // 39990 + 11 = 40001, one byte past the size given when the read was opened.
        EXPECT_NE(Result(*c.Call(m.readCmd, msg(m.readPrefix, {area, 2, 39990, 11}))), 0);
    }
    // Address and file-id spaces are apart; unwritten flash reads as 0xFF.
    EXPECT_EQ(sim.ReadStorage(area, 4), Bytes(data.begin(), data.begin() + 4));
    // Data written with DataStorage is found under the file id, while the plain address holds what
    // WriteData wrote.
    EXPECT_EQ(sim.ReadStorage(FileIdAddress(area, 0), 4), Bytes(data.begin(), data.begin() + 4));
    EXPECT_EQ(sim.ReadStorage(0x5000000, 2), Bytes({0xFF, 0xFF}));
}

TEST(SimSocket, StreamPushesSceneFrames) {
    SimConfig cfg = Cfg(4, 2000);
    cfg.delta = true;
    SimSensor sim(cfg);
    ASSERT_TRUE(sim.Start());
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(4)));
    ASSERT_EQ(Result(*c.Call(cmd::StartCapture, {})), 0);
    auto r = c.Call(cmd::ReadRegister, Words({reg::StreamRunning}));
    EXPECT_EQ(U32(&Data(*r)[0]), 1u);
    // Frames may arrive while the two calls wait for their responses. They are taken over first,
    // otherwise the numbering below would not start at 0.
    std::vector<TcpFrame> frames(c.pushes.begin(), c.pushes.end());
    while (frames.size() < 5) {
        auto f = c.Next(2000);
        ASSERT_TRUE(f);
        frames.push_back(*f);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].type, uint32_t(FrameType::Push));
        ASSERT_EQ(frames[i].command, cmd::LaserData);
        const DecodedFrame d = DecodeLaser(frames[i].payload, false, false);
        ASSERT_TRUE(d.ok);
        // Frames must come without a gap, in order, counted from 0.
        EXPECT_EQ(d.frameWord, i);
        EXPECT_EQ(d.flags & 1, 1);
        const auto truth = sim.ScenePoints(uint32_t(i));
        ASSERT_EQ(d.points.size(), truth.size());
        EXPECT_EQ(d.points[1500].z, truth[1500].z);
        // The last point is a strong check: in the delta form it depends on the deltas since the
        // last key record, so an error on the way would show up here.
        EXPECT_EQ(d.points[3071].y, truth[3071].y);
    }
    ASSERT_EQ(Result(*c.Call(cmd::StopCapture, {})), 0);
    EXPECT_FALSE(sim.Streaming());
}

TEST(SimSocket, ResendAfterDropAndLoss) {
    SimSensor sim(Cfg(5, 0));
    ASSERT_TRUE(sim.Start());
    // Frame 2 is not sent but can still be fetched later, frame 3 can't be fetched either, and
    // frame 4 goes out after one later frame.
    sim.AddFrameFault({2, FrameFault::Drop, 0});
    sim.AddFrameFault({3, FrameFault::Lose, 0});
    sim.AddFrameFault({4, FrameFault::Hold, 1});
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(5)));
    ASSERT_EQ(Result(*c.Call(cmd::StartCapture, {})), 0);
    sim.SendFrames(6);
    std::vector<uint32_t> ids;
    // Six frames less the dropped and the lost one leave four to wait for.
    while (ids.size() < 4) {
        auto f = c.Next(2000);
        ASSERT_TRUE(f);
        // Byte 140 is the start of the header, whose first word is the frame number.
        ids.push_back(U32(&f->payload[140]));
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 5, 4}));  // 4 held back behind 5
    auto r = c.Call(cmd::GetLaserDataByFrameId, Words({2, 3}));
    ASSERT_TRUE(r);
    EXPECT_EQ(Data(*r), Words({3}));  // 3 is gone
    // The resent frame may arrive before the response, and Call has then put it into pushes, or
    // after it. The loop above used Next, which stores nothing there, so the front can't be an
    // older frame.
    auto f = c.pushes.empty() ? c.Next(2000) : std::optional<TcpFrame>(c.pushes.front());
    ASSERT_TRUE(f);
    EXPECT_EQ(U32(&f->payload[140]), 2u);
}

struct FaultCase {
    const char* name;
    // Each row has its own address, so the rows can run in parallel.
    int net;  // address 127.3.<net>.1
    Fault fault;
};
class SimFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SimFaults, RegisterReadMisbehaves) {
    const int n = GetParam().net;
    SimSensor sim(Cfg(n));
    ASSERT_TRUE(sim.Start());
    Fault fault = GetParam().fault;
    fault.count = 1;
    // Tied to one command and one register; with the count of 1 it is used up by the first
    // matching request.
    sim.SetFault(cmd::ReadRegister, reg::FrameRate, fault);
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(n)));
    const auto start = std::chrono::steady_clock::now();
    c.Send(cmd::ReadRegister, Words({reg::FrameRate}), 1);
    bool closed = false;
    // 400 ms leaves room for the 200 ms delay row and limits how long the NoReply row waits. Call
    // is not used, as it doesn't report a closed socket.
    auto r = c.Next(400, &closed);
    switch (fault.action) {
        case Fault::NoReply:
            EXPECT_FALSE(r);
            EXPECT_FALSE(closed);
            break;
        case Fault::Delay:
            ASSERT_TRUE(r);
            // 150 instead of 200 leaves some slack for timing.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
            break;
        case Fault::WrongLength:
            ASSERT_TRUE(r);
            // The value's 4 bytes plus the one extra byte set in the row.
            EXPECT_EQ(Data(*r).size(), 5u);
            break;
        case Fault::Error:
            ASSERT_TRUE(r);
            EXPECT_EQ(Result(*r), -12345);
            EXPECT_TRUE(Data(*r).empty());
            break;
        case Fault::CloseSocket:
            EXPECT_FALSE(r);
            EXPECT_TRUE(closed);
            // The connection is gone, so the repeat request below has nothing to go out on.
            return;
    }
    // The fault was for one request only.
    auto again = c.Call(cmd::ReadRegister, Words({reg::FrameRate}));
    ASSERT_TRUE(again);
    EXPECT_EQ(Data(*again).size(), 4u);
}

// A row fills Fault by position: action, result, delay in ms, extra bytes. The count is left out
// because the test sets it.
INSTANTIATE_TEST_SUITE_P(Kinds, SimFaults,
                         ::testing::Values(FaultCase{"NoReply", 10, {Fault::NoReply}},
                                           FaultCase{"Delay", 11, {Fault::Delay, 0, 200}},
                                           FaultCase{"WrongLength", 12, {Fault::WrongLength, 0, 0, 1}},
                                           FaultCase{"Error", 13, {Fault::Error, -12345}},
                                           FaultCase{"Close", 14, {Fault::CloseSocket}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SimSocket, SilentHeartbeat) {
    SimSensor sim(Cfg(6));
    ASSERT_TRUE(sim.Start());
    sim.SetHeartbeatSilent(true);
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(6)));
    EXPECT_FALSE(c.Call(cmd::CheckOnline, {}, 300));
    sim.SetHeartbeatSilent(false);
    // The same connection answers again. The new request has its own number, so a late answer to
    // the first would not satisfy it.
    EXPECT_TRUE(c.Call(cmd::CheckOnline, {}, 1000));
}

// ---- UDP -----------------------------------------------------------------------

namespace {
// Sends one datagram and gathers replies until want are in or timeoutMs pass without one. The
// caller checks the size, since fewer may come back; datagrams that don't parse are skipped.
std::vector<UdpReply> UdpExchange(const std::string& ip, const uint8_t* req, size_t n, size_t want,
                                  int timeoutMs = 1000) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kUdpPort);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    sendto(fd, req, n, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<UdpReply> out;
    while (out.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) break;
        uint8_t buf[1500];
        const ssize_t got = recv(fd, buf, sizeof buf, 0);
        UdpReply r;
        if (got > 0 && ParseUdpReply(buf, size_t(got), r)) out.push_back(r);
    }
    close(fd);
    return out;
}
}  // namespace

TEST(SimUdp, DirectedDiscoveryGetsInformationRecord) {
    SimSensor sim(Cfg(7));
    ASSERT_TRUE(sim.Start());
    const auto replies = UdpExchange(CaseIp(7), kDiscoveryRequest, sizeof kDiscoveryRequest, 1);
    ASSERT_EQ(replies.size(), 1u);
    const UdpReply& r = replies[0];
    EXPECT_EQ(r.type, 64);
    const Bytes& info = r.payload;
    ASSERT_GE(info.size(), 68u);
    EXPECT_EQ(info[45], 127);
    EXPECT_EQ(info[47], 7);
    EXPECT_EQ(0, std::memcmp(&info[59], sim.Identity().serial, 8));
    // The id in the reply's header and the serial inside the information record must be the same.
    EXPECT_EQ(0, std::memcmp(r.deviceId, sim.Identity().serial, 8));
    // Extension: model flag, length, model text, then tagged values ending in tag 128.
    const uint32_t extLen = U32(&info[72]);
    // The length word at 72 counts what follows it, so the record ends exactly at 76 + extLen.
    ASSERT_EQ(info.size(), 76u + extLen);
    EXPECT_STREQ(reinterpret_cast<const char*>(&info[76]), "QxSim Lumotrix");
    EXPECT_EQ(U32(&info[108]), 3u);
    EXPECT_EQ(sim.Log().back().udp, true);
}

TEST(SimUdp, AddressQueryAndChange) {
    SimSensor sim(Cfg(8));
    ASSERT_TRUE(sim.Start());
    UdpRequest q;
    // The request names its receiver by serial number, and the sensor answers only if it matches.
    std::memcpy(q.target, sim.Identity().serial, 8);
    q.command = 1, q.innerCommand = cmd::NetConfig, q.sequence = 0x1234;
    IpSettings s;
    ParseIp("127.3.8.77", s.addr);
    q.payload = BuildSetIpConfigPayload(s);
    Bytes pkt = BuildUdpRequest(q);
    auto replies = UdpExchange(CaseIp(8), pkt.data(), pkt.size(), 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].replyCommand, 5);
    // The sequence number comes back unchanged, so a client can match replies to requests.
    EXPECT_EQ(replies[0].sequence, 0x1234);
    q.payload.clear();
    AppendU16(q.payload, netop::QueryIPConfig);
    pkt = BuildUdpRequest(q);
    // A query brings two datagrams, first the 16-byte settings (reply 4), then a closing one
    // (reply 8), hence want is 2.
    replies = UdpExchange(CaseIp(8), pkt.data(), pkt.size(), 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].replyCommand, 4);
    ASSERT_EQ(replies[0].payload.size(), 16u);
    EXPECT_EQ(replies[0].payload[7], 77);
    EXPECT_EQ(replies[1].replyCommand, 8);
    // Another target id is not answered.
    q.target[0] ^= 1;
    // One flipped bit makes it a different target; the short wait of 200 ms is spent in full when
    // the test passes.
    pkt = BuildUdpRequest(q);
    EXPECT_TRUE(UdpExchange(CaseIp(8), pkt.data(), pkt.size(), 1, 200).empty());
}

// ---- throughput ------------------------------------------------------------------

TEST(SimThroughput, FullSpeedPushes) {
    // A negative rate means no pacing, as with --rate max.
    SimSensor sim(Cfg(9, -1));
    ASSERT_TRUE(sim.Start());
    RawClient c;
    ASSERT_TRUE(c.Connect(CaseIp(9)));
    const int buf = 16 << 20;
    setsockopt(c.Fd(), SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    // Sent without waiting for the response, which the loop below then counts as its first frame.
    c.Send(cmd::StartCapture, {}, 1);
    // Count frames by their length fields only: a bare receive loop.
    std::vector<uint8_t> b(1 << 20);
    // need is the number of bytes after the current header, have how many of them have passed;
    // need at 0 means that a header is being read.
    uint64_t frames = 0, need = 0, have = 0;
    uint8_t hdr[8];
    size_t hdrHave = 0;
    const auto receive = [&] {
        const ssize_t n = recv(c.Fd(), b.data(), b.size(), 0);
        if (n <= 0) return false;
        size_t i = 0;
        while (i < size_t(n)) {
            if (need == 0) {
                // A header can be split between two reads, so its bytes are gathered in hdr across
                // calls.
                const size_t take = std::min<size_t>(8 - hdrHave, size_t(n) - i);
                std::memcpy(hdr + hdrHave, &b[i], take);
                hdrHave += take, i += take;
                // The length at byte 4 includes the 8 header bytes, which are already consumed.
                if (hdrHave == 8) need = U32(hdr + 4) - 8, hdrHave = 0, have = 0;
                if (need == 0) continue;
            }
            // Skips payload without copying it, up to the end of the frame or of this read,
            // whichever comes first.
            const size_t take = size_t(std::min<uint64_t>(need - have, size_t(n) - i));
            have += take, i += take;
            if (have == need) need = 0, ++frames;
        }
        return true;
    };
    // The first period of the scene builds the frame cache, each frame once
    // (slow in a sanitizer build): the time runs from the first frame sent
    // from the cache on, so that only pushing is measured.
    pollfd first{c.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&first, 1, 10000), 1);
    // A generous limit for slow builds; reaching it makes the check below fail instead of hanging.
    const auto warmEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (frames <= Scene::kPeriod && std::chrono::steady_clock::now() < warmEnd) ASSERT_TRUE(receive());
    // More than kPeriod, because one of the counted frames is the response to StartCapture.
    ASSERT_GT(frames, uint64_t(Scene::kPeriod));
    const uint64_t warm = frames;
    const auto t0 = std::chrono::steady_clock::now();
    const auto end = t0 + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) ASSERT_TRUE(receive());
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double fps = double(frames - warm) / secs;
    // 49432 is the size of one frame in bytes: 3072 points of 16 bytes make 49152, and 280 come on
    // top.
    std::printf("simulated sensor: %.0f frames/s of 3072 points (%.0f MB/s)\n", fps, fps * 49432 / 1e6);
    RecordProperty("frames_per_second", int(fps));
    EXPECT_GT(fps, 100.0);  // sanity only (sanitizer builds are slow); the figure is the measurement
}
