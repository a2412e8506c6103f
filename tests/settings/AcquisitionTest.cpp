// Frame-rate ranges, image-data modes, trigger delay kinds, storage windows,
// network payloads, raw channels and the hardware objects made on first query.
#include <thread>

#include "settings/SettingsFixture.h"

namespace {

using namespace qxsettings;

class Acquisition : public SettingsTest {};

// A left window size and the top frame rate it must give. Width and height both count: 64 x 1024
// still gives 3000, one row more gives 2000. Past 512 wide or 2048 high the answer is 10, as for
// 600 x 100.
struct RateCase {
    uint32_t width, height, maximum;
};
// Range register unanswered: 1 .. the maximum for the cached left window.
const RateCase kRates[] = {{64, 1024, 3000},  {64, 1025, 2000}, {100, 1500, 2000}, {128, 2048, 2000}, {200, 2048, 1000},
                           {256, 2048, 1000}, {512, 2048, 500}, {512, 2049, 10},   {600, 100, 10}};

class FrameRateFallback : public Acquisition, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateFallback, FollowsTheLeftWindow) {
    const RateCase& c = GetParam();
    auto s = std::make_unique<SimDevice>(qxsim::SimConfig{}, 2048, 4096);
    // The window read at open decides: {width, height, left top, left x, right x, right top}.
    s->sim->SetRegister(0x400214, LE32({c.width, c.height, 0, 0, 0, 0}));
    ASSERT_TRUE(s->Open());
    // Set only after Open(), so that the range query is what meets the error and not the opening.
    s->sim->SetFault(qxsim::cmd::ReadRegister, 0x710028, qxsim::Fault{qxsim::Fault::Error, -3});
    uint32_t lo = 0, hi = 0;
    // The sensor's error code comes back, yet both outputs are filled. A caller that sees -3 still
    // holds a usable range.
    EXPECT_EQ(s->dev->QueryParamRange(EQxDeviceParamType(1), lo, hi), -3);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, c.maximum);
}

INSTANTIATE_TEST_SUITE_P(Settings, FrameRateFallback, ::testing::ValuesIn(kRates));

TEST_F(Acquisition, FixedRangesNeedNoCommand) {
    auto s = Make();
    struct {
        uint32_t type, lo, hi;
    } fixed[] = {{2, 20, 1000000}, {3, 1, 255}, {9, 1, 255}, {7, 0, 100}, {8, 20, 1000000}};
    // Both outputs start at 5, a value in none of the expected ranges, so a query that leaves them
    // alone is noticed.
    for (auto& f : fixed) {
        uint32_t lo = 5, hi = 5;
        EXPECT_EQ(s->dev->QueryParamRange(EQxDeviceParamType(f.type), lo, hi), 0);
        EXPECT_EQ(lo, f.lo) << f.type;
        EXPECT_EQ(hi, f.hi) << f.type;
    }
    uint32_t lo = 5, hi = 5;
    EXPECT_EQ(s->dev->QueryParamRange(EQxDeviceParamType(42), lo, hi), 0);
    EXPECT_EQ(lo + hi, 10u);  // unknown type: untouched
    // Covers all six queries above, the unknown type included: these answers come from the host
    // alone.
    EXPECT_TRUE(s->Requests().empty());
}

TEST_F(Acquisition, RangeMaximumZeroBecomesTen) {
    auto s = Make();
    // The register holds the minimum and then the maximum. The 4 is passed on as it is; only the 0
    // is replaced, by 10.
    s->sim->SetRegister(0x710028, LE32({4, 0}));
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(s->dev->QueryParamRange(EQxDeviceParamType(5), lo, hi), 0);
    EXPECT_EQ(lo, 4u);
    EXPECT_EQ(hi, 10u);
}

TEST_F(Acquisition, GainOfAnUnknownSensorIsRefused) {
    auto s = Make();
    uint16_t g = 9;
    EXPECT_EQ(s->dev->SetCameraGain(3, 10), keErrorCode_NotSupported);
    EXPECT_EQ(s->dev->GetCameraGain(0, g), keErrorCode_NotSupported);
    // A refused read must not write to the output, so the 9 stays.
    EXPECT_EQ(g, 9);
    EXPECT_TRUE(s->Requests().empty());
}

// One combination of work mode and the two switches, with the value the sensor must get. Laser
// alone is 1, image alone 2, both 5. With onlyOri set, laser and image shrinks from 5 to 2. With
// oriPic set, 0x10 is added: 1 becomes 0x11 and 5 becomes 0x15.
struct ModeCase {
    EQxLvEyeDataWorkMode mode;
    bool onlyOri, oriPic;
    uint32_t sent;
};
const ModeCase kModes[] = {
    {keLvEyeDataWorkMode_Laser, false, false, 1},           {keLvEyeDataWorkMode_LaserAndImage, false, false, 5},
    {keLvEyeDataWorkMode_LaserAndImage, true, false, 2},    {keLvEyeDataWorkMode_Image, false, false, 2},
    {keLvEyeDataWorkMode_LaserAndImage, false, true, 0x15}, {keLvEyeDataWorkMode_Laser, false, true, 0x11},
};

class ImageDataMode : public Acquisition, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ImageDataMode, ValueSent) {
    const ModeCase& c = GetParam();
    auto s = Make();
    IQxDeviceDebugInterface* dbg = nullptr;
    ASSERT_TRUE(s->dev->QueryDebugInterface(&dbg));
    dbg->EnableOriPicMode(c.oriPic);
    // The reference from the query is given back at once. The switch must outlast it, since the
    // mode is sent only later.
    dbg->Release();
    s->dev->OnlyTransOriImage(c.onlyOri);
    EXPECT_EQ(s->dev->SwitchImageDataMode(c.mode), 0);
    auto log = s->Requests();
    // One request for three calls: the two switches send nothing themselves and only shape the
    // value that SwitchImageDataMode() sends.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].payload, LE32({0x10002C, c.sent}));
}

INSTANTIATE_TEST_SUITE_P(Settings, ImageDataMode, ::testing::ValuesIn(kModes));

// Kinds 2 and 3 share the register 0x400120 and kind 9 has its own. Other kinds, such as 1 and 4,
// are refused by both the setter and the getter before anything is sent.
TEST_F(Acquisition, TriggerDelayKinds) {
    auto s = Make();
    struct {
        uint32_t kind;
        int rc;
        uint32_t address;
    } kinds[] = {{2, 0, 0x400120},
                 {3, 0, 0x400120},
                 {9, 0, 0x400124},
                 {1, keErrorCode_NotSupported, 0},
                 {4, keErrorCode_NotSupported, 0}};
    for (auto& k : kinds) {
        // The getter of the round before also talks to the sensor, so the log has to be emptied
        // for the count of one to hold.
        s->sim->ClearLog();
        // The value differs by kind. After kind 2 the shared register holds 502, so kind 3 passes
        // only if its own 503 was written and read back.
        EXPECT_EQ(s->dev->SetTriggerDelay(k.kind, 500 + k.kind), k.rc) << k.kind;
        auto log = s->Requests();
        if (k.rc != 0) {
            EXPECT_TRUE(log.empty()) << k.kind;
            uint32_t d = 77;
            EXPECT_EQ(s->dev->GetTriggerDelay(k.kind, d), k.rc);
            EXPECT_EQ(d, 77u);
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].payload, LE32({k.address, 500 + k.kind}));
        uint32_t d = 0;
        EXPECT_EQ(s->dev->GetTriggerDelay(k.kind, d), 0);
        EXPECT_EQ(d, 500 + k.kind);
    }
}

TEST_F(Acquisition, AreaOfTwoAlwaysMovesWholeThroughAnInternalBuffer) {
    auto s = Make();
    Bytes area(1024);
    // A pattern without zeros at the places checked later: area[4] is 28 and area[10] is 70, which
    // differs from the 0xAB filler.
    for (size_t i = 0; i < area.size(); ++i) area[i] = uint8_t(i * 7);
    s->sim->WriteStorage(0x40000800, area);
    uint8_t small[16];
    std::memset(small, 0xAB, sizeof(small));
    EXPECT_EQ(s->dev->ReadData(keOpDataType_Area1024, small, 10, nullptr), 0);
    EXPECT_EQ(Bytes(small, small + 10), Bytes(area.begin(), area.begin() + 10));
    EXPECT_EQ(small[10], 0xAB);  // nothing beyond the caller's length
    EXPECT_EQ(s->dev->WriteData(keOpDataType_Area1024, small, 4), 0);
    Bytes stored = s->sim->ReadStorage(0x40000800, 1024);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), Bytes(small, small + 4));
    // This byte was 28 before the write of four bytes. It is 0 now because the write sends the
    // whole 1024 bytes, with zeros after the caller's data. Writing a part therefore clears the
    // rest of the area.
    EXPECT_EQ(stored[4], 0);
    EXPECT_EQ(s->dev->ReadData(EQxOpDataType(0), small, 4, nullptr), keErrorCode_NotSupported);
    EXPECT_EQ(s->dev->ReadData(EQxOpDataType(4), small, 4, nullptr), keErrorCode_NotSupported);
}

TEST_F(Acquisition, UserDataWindowBoundsAndAppDataAddress) {
    auto s = Make();
    Bytes data(0x101, 5);
    // The window ends at 0x20000: 0x1FF00 + 0x100 just reaches it, and one byte more is refused.
    EXPECT_EQ(s->dev->WriteUserData(0x1FF00, data.data(), 0x100), 0);
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->WriteUserData(0x1FF00, data.data(), 0x101), keErrorCode_OutOfRange);
    // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which would look like a valid end. The bounds
    // check must not rest on such a sum.
    EXPECT_EQ(s->dev->ReadUserData(0xFFFFFFFF, data.data(), 2), keErrorCode_OutOfRange);
    EXPECT_TRUE(s->Requests().empty());
    EXPECT_EQ(s->dev->WriteAppData(0x1000200, data.data(), 16), 0);
    auto log = s->Requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].command, qxsim::cmd::WriteData);
    // App data addresses are moved up by 0xC0000000 on the wire, so 0x1000200 becomes 0xC1000200.
    EXPECT_EQ(log[0].Word(0), 0xC1000200u);
}

TEST_F(Acquisition, RefusedConfigIPKeepsTheAddressTexts) {
    auto s = Make();
    // Copied into a string, because the device info itself may be changed by the call under test.
    std::string before = s->dev->GetDeviceInfo()->szIP;
    s->sim->SetFault(qxsim::cmd::NetConfig, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -4});
    const uint8_t ip[4] = {10, 0, 0, 9}, mask[4] = {255, 0, 0, 0}, gw[4] = {10, 0, 0, 1};
    EXPECT_EQ(s->dev->ConfigIP(ip, mask, gw), -4);
    EXPECT_EQ(std::string(s->dev->GetDeviceInfo()->szIP), before);
    EXPECT_EQ(s->dev->GetIPType(), EQxLvEthernetEyeIPType(0));
}

TEST_F(Acquisition, ShortAddressReplyIsRefused) {
    auto s = Make();
    // The reply is cut by four bytes. Its length must be checked before any part is copied out, so
    // the mask keeps its filler of ones.
    s->sim->SetFault(qxsim::cmd::NetConfig, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::WrongLength, 0, 0, -4});
    uint8_t a[4] = {1, 1, 1, 1}, m[4] = {1, 1, 1, 1}, g[4] = {1, 1, 1, 1};
    EXPECT_EQ(s->dev->QueryIPConfig(a, m, g), keErrorCode_ResponseLengthMismatch);
    EXPECT_EQ(Bytes(m, m + 4), Bytes(4, 1));
}

TEST_F(Acquisition, CustomTransferOfFiveMiBInThreeChunks) {
    auto s = Make();
    Bytes data(5u << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    EXPECT_EQ(s->dev->SendCustomTransData(data.data(), uint32_t(data.size())), 0);
    auto log = s->sim->Log(qxsim::cmd::PSChannel);
    // One begin message, three chunks and one end message.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].payload, LE32({1, 1, 5242880}));
    // Chunks are at most 2 MiB: 5242880 bytes leave 5242880 - 4194304 = 1048576 for the last one.
    const uint32_t offsets[3] = {0, 2097152, 4194304}, lengths[3] = {2097152, 2097152, 1048576};
    for (int i = 0; i < 3; ++i) {
        const auto& p = log[1 + i].payload;
        // Each chunk starts with a header of four words, 16 bytes, that ends in the offset and
        // length; the data follows directly.
        ASSERT_EQ(p.size(), 16u + lengths[i]);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 16), LE32({1, 2, offsets[i], lengths[i]}));
        EXPECT_EQ(p[16], uint8_t(offsets[i]));
    }
    EXPECT_EQ(log[4].payload, LE32({1, 3}));
}

TEST_F(Acquisition, CustomTransferStopsAtTheFirstFailure) {
    auto s = Make();
    Bytes data(3u << 20, 1);
    s->sim->SetFault(qxsim::cmd::PSChannel, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -6, 0, 1, 1});
    EXPECT_EQ(s->dev->SendCustomTransData(data.data(), uint32_t(data.size())), -6);
    // The begin message was refused, so neither a chunk nor an end message may follow. The fault
    // acts once, which lets the next transfer through.
    EXPECT_EQ(s->sim->CountCommand(qxsim::cmd::PSChannel), 1u);
    EXPECT_EQ(s->dev->SendCustomTransData(nullptr, 0), 0);  // begin and end only
    // The one refused message plus the begin and end of the empty transfer.
    EXPECT_EQ(s->sim->CountCommand(qxsim::cmd::PSChannel), 3u);
}

TEST_F(Acquisition, EyeCommandReplyTooLargeIsRefused) {
    auto s = Make();
    // A register read answering 20 bytes into a 16-byte buffer.
    s->sim->SetRegister(0x1000E0, LE32({1, 2, 3}));
    const uint32_t addr = 0x1000E0;
    uint8_t reply[16];
    std::memset(reply, 0x77, sizeof(reply));
    // The register has 12 bytes and the fault adds 8, which makes the 20 that do not fit.
    s->sim->SetFault(qxsim::cmd::ReadRegister, addr, qxsim::Fault{qxsim::Fault::WrongLength, 0, 0, 8});
    EXPECT_EQ(s->dev->SendEyeCmd(1, reinterpret_cast<const uint8_t*>(&addr), 4, reply, 16),
              keErrorCode_ResponseLengthMismatch);
    // The reply is refused as a whole; no first 16 bytes are handed out.
    EXPECT_EQ(Bytes(reply, reply + 16), Bytes(16, 0x77));
    // Without a reply buffer the command goes out and only its result counts.
    const uint32_t write[2] = {0x100064, 3};
    EXPECT_EQ(s->dev->SendEyeCmd(2, reinterpret_cast<const uint8_t*>(write), 8, nullptr, 0), 0);
    uint32_t v = 0;
    // Reading the value back through the ordinary getter shows that the raw command reached the
    // register at 0x100064.
    EXPECT_EQ(s->dev->GetTriggerDivCoe(v), 0);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(s->dev->SendEyeCmd(1, nullptr, -1, reply, 16), keErrorCode_InvalidParam);
}

TEST_F(Acquisition, SetExposeFollowsNoStrobe) {
    auto s = Make();
    EXPECT_EQ(s->dev->SetExpose(keLvExposeMode_Manual, 1200), 0);
    auto log = s->Requests();
    ASSERT_EQ(log.size(), 2u);
    // A payload of one word is a read, as a write would carry a value after the address.
    EXPECT_EQ(log[1].payload, LE32({0x521008}));  // strobe support asked, nothing set
}

TEST_F(Acquisition, QueriesHandOutObjectsWithAReference) {
    auto s = Make();
    IQxInnerFileSystemOpera* a = nullptr;
    IQxInnerFileSystemOpera* b = nullptr;
    ASSERT_TRUE(s->dev->QueryFileSystemOpera(&a));
    ASSERT_TRUE(s->dev->QueryFileSystemOpera(&b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 3u);  // the device's and one per query
    a->Release();
    b->Release();
    EXPECT_FALSE(s->dev->QuerySwingDevice(nullptr));
    // A pointer that is not null, so that the query can be seen to clear it when it fails.
    IQxSwingMotorDevice* swing = reinterpret_cast<IQxSwingMotorDevice*>(1);
    EXPECT_FALSE(s->dev->QuerySwingDevice(&swing));  // the simulated sensor has no motor
    EXPECT_EQ(swing, nullptr);
}

// Two threads asking first must not both make the object.
TEST_F(Acquisition, LazyObjectsConcurrency) {
    // The objects are made once per device, so each round needs a new device to run the race
    // again.
    for (int round = 0; round < 5; ++round) {
        auto s = Make();
        constexpr int kThreads = 8;
        IQxLumotrixProductInterface* product[kThreads] = {};
        IQxDeviceSensorInterface* sensor[kThreads] = {};
        IQxInnerFileSystemOpera* files[kThreads] = {};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                // Each thread waits until all eight have arrived, so that their first queries
                // overlap as closely as possible.
                ready++;
                while (ready < kThreads) std::this_thread::yield();
                s->dev->QueryProductInterface(&product[i]);
                s->dev->QuerySensorInterface(&sensor[i]);
                s->dev->QueryFileSystemOpera(&files[i]);
            });
        // The arrays are read without a lock, which is only right after every thread has ended.
        for (auto& t : threads) t.join();
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_NE(product[i], nullptr);
            EXPECT_EQ(product[i], product[0]);
            EXPECT_EQ(sensor[i], sensor[0]);
            EXPECT_EQ(files[i], files[0]);
        }
        // Eight references handed out and the device's own make 9. A lost count or a second object
        // would show here.
        EXPECT_EQ(product[0]->GetRefCount(), uint32_t(kThreads + 1));
        for (int i = 0; i < kThreads; ++i) {
            product[i]->Release();
            sensor[i]->Release();
            files[i]->Release();
        }
    }
}

}  // namespace
