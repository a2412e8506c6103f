// Encoders and decoders of the UDP command packet, the information record,
// the TCP frame and the frame-head fields, with golden bytes.
#include "LinkTestUtil.h"
#include "link/QxXilinxEyeInnerUtils.h"

namespace U = QxXilinxEyeInnerUtils;

namespace {

// A 68-byte information header built here from the layout.
std::vector<uint8_t> InfoHeader() {
    // Bytes not set below stay 0. The address at 45, the MAC at 49 and the serial at 59 are
    // unaligned, so they are copied bytewise.
    std::vector<uint8_t> p(68, 0);
    p[4] = 3;                         // hardware version
    std::memcpy(&p[8], "V1.2.3", 6);  // version text
    p[40] = 0x00, p[41] = 0x08;       // width 2048
    p[42] = 0x00, p[43] = 0x04;       // height 1024
    const uint8_t ip[4] = {127, 25, 0, 9}, mac[6] = {2, 0x51, 0x58, 0, 0, 9};
    std::memcpy(&p[45], ip, 4);
    std::memcpy(&p[49], mac, 6);
    // Eight characters without a terminator, bytes 59 to 66; the header ends one byte later.
    std::memcpy(&p[59], "SN123456", 8);
    return p;
}
// Appends a tag word, a length word and the value, without padding. Tag 2 with the value 22 takes
// 12 bytes: 02 00 00 00, 04 00 00 00, 16 00 00 00.
void Tag(std::vector<uint8_t>& p, uint32_t tag, const std::vector<uint8_t>& v) {
    for (uint32_t w : {tag, uint32_t(v.size())}) {
        auto b = U32Bytes(w);
        p.insert(p.end(), b.begin(), b.end());
    }
    p.insert(p.end(), v.begin(), v.end());
}
// Puts two words after the 68-byte header: the model flag at byte 68 and the extension length at
// byte 72. The extension holds the optional 32-byte model, the tag count and the tags. countDelta
// makes the count larger than the number of tags present.
std::vector<uint8_t> WithExtension(bool model, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& tags,
                                   uint32_t countDelta = 0) {
    std::vector<uint8_t> ext;
    if (model) {
        std::vector<uint8_t> m(32, 0);
        std::memcpy(m.data(), "Model X", 7);
        ext.insert(ext.end(), m.begin(), m.end());
    }
    auto c = U32Bytes(uint32_t(tags.size()) + countDelta);
    ext.insert(ext.end(), c.begin(), c.end());
    for (auto& t : tags) Tag(ext, t.first, t.second);
    auto p = InfoHeader();
    // The length covers the model and the count word too: a model without tags gives 32 + 4 = 36.
    for (uint32_t w : {model ? 1u : 0u, uint32_t(ext.size())}) {
        auto b = U32Bytes(w);
        p.insert(p.end(), b.begin(), b.end());
    }
    p.insert(p.end(), ext.begin(), ext.end());
    return p;
}
// The receiving card, whose addresses must turn up as the host fields of the record.
SQxNetCardInfo Card() {
    SQxNetCardInfo c{};
    const uint8_t ip[4] = {127, 0, 0, 1}, mac[6] = {0xaa, 0xbb, 0xcc, 0, 1, 2};
    std::memcpy(c.byIP, ip, 4);
    std::memcpy(c.byMAC, mac, 6);
    return c;
}

// Code that relies on these byte positions breaks when a member is added, resized or moved, so
// sizes and offsets are pinned.
TEST(WireFormats, RecordLayoutsMatchTheirSizes) {
    EXPECT_EQ(sizeof(SQxLvEyeDeviceInfoEx), 1084u);
    EXPECT_EQ(sizeof(SQxNetCardInfo), 284u);
    EXPECT_EQ(offsetof(SQxLvEyeDeviceInfoEx, nMaxFrameIndex), 512u);
    EXPECT_EQ(offsetof(SQxLvEyeDeviceInfoEx, nTag2), 748u);
}

TEST(WireFormats, UdpRequestGoldenBytes) {
    const uint8_t payload[2] = {8, 0};
    SQxXilinxUDPCommandData d{};
    std::memcpy(d.byDeviceID, "SN123456", 8);
    d.nCommand = 1, d.nInnerCommand = 12, d.nSequence = 0x1234, d.pPayload = payload, d.nPayloadLen = 2;
    uint32_t size = 0;
    // A null buffer only asks for the size: 34 bytes of framing and 2 of payload.
    ASSERT_TRUE(U::PackageCommand(d, nullptr, &size));
    EXPECT_EQ(size, 36u);
    std::vector<uint8_t> out(size);
    // One byte too few must be refused without writing anything, which the 0xCC filling makes
    // visible. A separate variable keeps size intact for the real call.
    uint32_t shortLen = size - 1;
    std::vector<uint8_t> untouched(size, 0xCC);
    EXPECT_FALSE(U::PackageCommand(d, untouched.data(), &shortLen));
    EXPECT_EQ(untouched, std::vector<uint8_t>(size, 0xCC));
    ASSERT_TRUE(U::PackageCommand(d, out.data(), &size));
    // The packet mixes byte orders. The command at bytes 14 and 15 and the length at 20 and 21
    // have the high byte first; the inner command at 26 and the sequence at 30 have the low byte
    // first. The length counts what follows byte 11: 36 - 12 = 24, or 0x18.
    const std::vector<uint8_t> golden = {0xE1, 0xE2, 0xE3, 0xE4, 'S',  'N',  '1',  '2',  '3',  '4',  '5',  '6',
                                         0x53, 0x42, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00,
                                         0x00, 0x00, 0x0C, 0x00, 0x08, 0x00, 0x34, 0x12, 0x08, 0x00, 0x45, 0x42};
    EXPECT_EQ(out, golden);
    // The discovery template: command 2, one payload byte 01.
    EXPECT_EQ(U::s_szRequest[15], 0x02);
    // One payload byte less than the packet above, so the length is 23, or 0x17.
    EXPECT_EQ(U::s_szRequest[21], 0x17);
    EXPECT_EQ(U::s_szRequest[32], 0x01);
}

// A reply has 36 bytes before its payload, and its fields have the high byte first, the sequence
// too, unlike in the request. L counts 14 bytes besides the payload, so 30 means 16, and the
// datagram must hold L + 22 = 52 bytes.
TEST(WireFormats, UdpReplyIsParsedAgainstTheDatagramLength) {
    std::vector<uint8_t> r(36 + 16, 0);
    std::memcpy(&r[0], "\xE1\xE2\xE3\xE4", 4);
    std::memcpy(&r[4], "SN123456", 8);
    r[12] = 0, r[13] = 64;
    r[26] = 0, r[27] = 8;
    r[28] = 0, r[29] = 30;  // L 30: 16 payload bytes
    r[34] = 0x12, r[35] = 0x34;
    SQxXilinxUDPCommandData d{};
    ASSERT_TRUE(U::ParseCommand(r.data(), uint32_t(r.size()), d));
    EXPECT_EQ(d.nPayloadLen, 16);
    EXPECT_EQ(d.nReplyCommand, 8);
    EXPECT_EQ(d.nSequence, 0x1234);
    // The payload is not copied: the pointer leads into the datagram, which must outlive the
    // parsed result.
    EXPECT_EQ(d.pPayload, r.data() + 36);
    // L claiming more than arrived, a wrong type or preamble, a short datagram: no reply.
    EXPECT_FALSE(U::ParseCommand(r.data(), uint32_t(r.size() - 1), d));
    auto t = r;
    t[13] = 65;
    EXPECT_FALSE(U::ParseCommand(t.data(), uint32_t(t.size()), d));
    t = r;
    t[0] = 0;
    EXPECT_FALSE(U::ParseCommand(t.data(), uint32_t(t.size()), d));
    EXPECT_FALSE(U::ParseCommand(r.data(), 35, d));
    t = r;
    // 13 - 14 would make the payload length negative.
    t[29] = 13;  // L below 14
    EXPECT_FALSE(U::ParseCommand(t.data(), uint32_t(t.size()), d));
}

TEST(WireFormats, BareInfoHeaderGivesDefaultsAndTheSerialAsId) {
    auto p = InfoHeader();
    // These two bytes are too few for the flag and length words of an extension, so the record
    // gets its defaults.
    p.push_back(0x45), p.push_back(0x42);  // end marker
    SQxLvEyeDeviceInfoEx info{};
    ASSERT_TRUE(U::FillDeviceInfo(p.data(), uint32_t(p.size()), Card(), info));
    EXPECT_STREQ(info.szModel, "Qelta Lumotrix");
    EXPECT_STREQ(info.szDeviceID, "SN123456");
    EXPECT_STREQ(info.szEthIP, "127.25.0.9");
    EXPECT_STREQ(info.szIP, "127.25.0.9");
    EXPECT_STREQ(info.szIPText, "127.25.0.9");
    EXPECT_STREQ(info.szMAC, "02:51:58:00:00:09");
    EXPECT_STREQ(info.szHostIP, "127.0.0.1");
    EXPECT_STREQ(info.szHostMAC, "aa:bb:cc:00:01:02");
    EXPECT_STREQ(info.szVersion, "V1.2.3");
    EXPECT_STREQ(info.szManufacturer, "Qelta Sensing Technology");
    EXPECT_STREQ(info.szMaker, "Qelta");
    EXPECT_EQ(info.nWidth, 2048u);
    EXPECT_EQ(info.nHeight, 1024u);
    EXPECT_EQ(info.nHardwareVersion, 3u);
    EXPECT_EQ(info.nSensorCode, 12578u);
    EXPECT_EQ(info.nSize, 1084u);
    EXPECT_EQ(info.eDeviceType, 4u);
    EXPECT_EQ(info.eIPType, 1u);
    EXPECT_EQ(info.bValid, 1);
    EXPECT_EQ(std::memcmp(info.bySerial, "SN123456", 8), 0);
    SQxLvEyeDeviceInfoEx untouched{};
    // One byte short of the header: the call fails and the record stays as it was, which the zero
    // nSize shows.
    EXPECT_FALSE(U::FillDeviceInfo(p.data(), 67, Card(), untouched));
    EXPECT_EQ(untouched.nSize, 0u);
}

TEST(WireFormats, ExtensionTagsFillTheRecord) {
    CLinkLog log;
    // The slash is the one character outside the permitted set. It is replaced by an underscore,
    // not dropped, so the id keeps its 16 characters.
    std::vector<uint8_t> id = {'A', 'B', 'C', 'D', '/', '.', '.', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The count says 12 for 7 tags, so parsing has to end with the bytes and keep what it has
    // found. The unknown tag is stepped over by its length; otherwise tags 64 and 128 after it
    // would be lost.
    auto p = WithExtension(true,
                           {{1, U32Bytes(0x00100202)},
                            {2, U32Bytes(22)},
                            {16, {'t', 'a', 'g'}},
                            {32, U32Bytes(1)},
                            {999, std::vector<uint8_t>(100, 1)},  // unknown and long: skipped
                            {64, U32Bytes(64)},
                            {128, id}},
                           5);  // the count claims more than there is
    SQxLvEyeDeviceInfoEx info{};
    ASSERT_TRUE(U::FillDeviceInfo(p.data(), uint32_t(p.size()), Card(), info));
    EXPECT_STREQ(info.szModel, "Model X");
    EXPECT_EQ(info.byCapability, 7);
    EXPECT_EQ(info.nTag2, 22u);
    EXPECT_STREQ(info.szTag16, "tag");
    EXPECT_EQ(info.nSupportUDPFilter, 1u);
    EXPECT_EQ(info.nTag64, 64u);
    EXPECT_STREQ(info.szDeviceID, "ABCD_..123456789");  // only [A-Za-z0-9._-] is kept
    EXPECT_EQ(log.Count("Find device id from device"), 1);
}

// The expected values fit a sum: 0x200 gives 2, 0x2 adds 1 and 0x100000 adds 4, so 0x00100202
// gives 7. The first word lacks 0x200 and leaves the old value alone.
TEST(WireFormats, CapabilityWordTable) {
    struct SCase {
        uint32_t word;
        uint8_t before, after;
    } cases[] = {{0x00100002, 0x55, 0x55}, {0x00000200, 0, 2}, {0x00100202, 0, 7}, {0x00000202, 0, 3}};
    for (auto c : cases) {
        auto p = WithExtension(false, {{1, U32Bytes(c.word)}});
        SQxLvEyeDeviceInfoEx info{};
        // Set beforehand so that a field left alone can be told from one cleared to 0.
        info.byCapability = c.before;
        ASSERT_TRUE(U::FillDeviceInfo(p.data(), uint32_t(p.size()), Card(), info));
        EXPECT_EQ(info.byCapability, c.after) << std::hex << c.word;
    }
}

TEST(WireFormats, TruncatedOrOversizedExtensionsAreCut) {
    auto full = WithExtension(true, {{128, std::vector<uint8_t>(16, 'Z')}});
    // Tries each cut from the bare header to the full 68 + 8 + 32 + 4 + 8 + 16 = 136 bytes. A
    // partial id is never used: up to 135 bytes the serial stands in.
    for (size_t n = 68; n <= full.size(); ++n) {
        SQxLvEyeDeviceInfoEx info{};
        ASSERT_TRUE(U::FillDeviceInfo(full.data(), uint32_t(n), Card(), info));
        EXPECT_STREQ(info.szDeviceID, n == full.size() ? "ZZZZZZZZZZZZZZZZ" : "SN123456") << n;
    }
    // Declared extension length beyond the payload: the header is still used.
    auto p = WithExtension(true, {});
    // Raises the low byte of the extension length from 36 to 255. The whole extension is then
    // ignored, so the default model appears although a model was sent.
    p[72] = 0xFF;
    SQxLvEyeDeviceInfoEx info{};
    ASSERT_TRUE(U::FillDeviceInfo(p.data(), uint32_t(p.size()), Card(), info));
    EXPECT_STREQ(info.szModel, "Qelta Lumotrix");
}

// The packed bytes are compared with Frame, which shares no code with the encoder, so a mistake
// made alike in packing and parsing still shows. Three payload bytes give 24 + 3 = 27.
TEST(WireFormats, TcpFrameRoundTripAndChecks) {
    const uint8_t data[3] = {7, 8, 9};
    SQxEthernetProtocolData d{1, 2, 0xA1B2C3D4, const_cast<uint8_t*>(data), 3};
    uint32_t size = 0;
    ASSERT_TRUE(U::PackageCommand(d, nullptr, &size));
    ASSERT_EQ(size, 27u);
    std::vector<uint8_t> f(size);
    ASSERT_TRUE(U::PackageCommand(d, f.data(), &size));
    EXPECT_EQ(f, Frame(1, 2, 0xA1B2C3D4, {7, 8, 9}));
    SQxEthernetProtocolData out{};
    ASSERT_TRUE(U::ParseCommand(f.data(), size, out));
    EXPECT_EQ(out.nSequence, 0xA1B2C3D4u);
    EXPECT_EQ(out.nDataLen, 3u);
    CLinkLog log;
    f[4] = 26;  // length field one short of what arrived
    EXPECT_FALSE(U::ParseCommand(f.data(), size, out));
    EXPECT_EQ(log.Count("Data Length No Match"), 1);
    // Below the 24 bytes of a frame without payload.
    EXPECT_FALSE(U::ParseCommand(f.data(), 23, out));
}

TEST(WireFormats, FrameHeadFields) {
    std::vector<uint8_t> head(4 * U::kFrameHeadWords, 0);
    // Takes a word index, so word 35 lands at byte 140, low byte first.
    auto put = [&](int word, uint32_t v) { std::memcpy(&head[4 * word], U32Bytes(v).data(), 4); };
    // 65541 is 0x00010005, and mode 1 takes the low half as its count, 5. Mode 2 takes its count
    // from the high half of word 33, where 0x0009 gives 9.
    put(35, 65541);
    put(33, 0x00090000);
    uint32_t count = 0;
    EXPECT_TRUE(U::IsSignalFinish(head.data(), &count, 1));
    EXPECT_EQ(count, 5u);
    EXPECT_TRUE(U::IsSignalFinish(head.data(), &count, 2));
    EXPECT_EQ(count, 9u);
    EXPECT_TRUE(U::IsEndAngle(head.data()));
    float f = 1.5f;
    uint32_t bits;
    // Word 41 carries the bit pattern of a float, so it must be copied bitwise; storing the number
    // converted to an integer would lose the half.
    std::memcpy(&bits, &f, 4);
    put(39, 39), put(41, bits), put(42, 42);
    uint32_t w35, w39, w42;
    float w41;
    U::QueryEncodeInfo(head.data(), &w35, &w39, &w41, &w42);
    // The word comes back whole, not cut to the low half that served as the count above.
    EXPECT_EQ(w35, 65541u);
    EXPECT_EQ(w39, 39u);
    EXPECT_EQ(w41, 1.5f);
    EXPECT_EQ(w42, 42u);
}

}  // namespace
