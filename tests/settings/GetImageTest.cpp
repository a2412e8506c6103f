// Single image shots of an opened sensor against the simulator: the stereo
// pair of one requested frame with the simulator's pixels, the refusal while
// streaming, the failure codes, the work mode and stereo parameters sent
// before the shot, and the colour image read from its register.
#include <algorithm>
#include <cctype>
#include <mutex>

#include "kernel/QxLogUtils.h"
#include "settings/SettingsFixture.h"

namespace {

using namespace qxsettings;

constexpr uint32_t kModeRegister = 0x10002c, kQMatrixRegister = 0x300000, kDisparityRegister = 0x300080,
                   kColorRegister = 0x100128, kColorTypeRegister = 0x40013C, kMaxROIWidthRegister = 0x710004;

// 127.28.0.0/16 belongs to these tests; each sensor takes a fresh address.
std::unique_ptr<SimDevice> MakeDevice(qxsim::SimConfig cfg, bool open = true) {
    auto d = std::make_unique<SimDevice>(cfg, 1280, 1024, "127.28.");
    if (open) {
        EXPECT_TRUE(d->Open()) << "simulated sensor did not open";
    }
    return d;
}

qxsim::SimConfig WithImages(bool images = true) {
    qxsim::SimConfig cfg;
    cfg.images = images;
    cfg.imageWidth = 40;
    cfg.imageHeight = 24;
    return cfg;
}

Bytes Pixels(IQxSurface* s, SQxSurfaceDesc& desc) {
    s->GetDesc(desc);
    SQxLockMemory m;
    if (!s->LockSurface(m)) return {};
    Bytes b(static_cast<const uint8_t*>(m.data), static_cast<const uint8_t*>(m.data) + m.size);
    s->UnLockSurface();
    return b;
}

// Work modes written to the image-data mode register, without the debug
// interface's original-picture bit (0x10).
std::vector<uint32_t> WrittenModes(const SimDevice& d) {
    std::vector<uint32_t> out;
    for (auto& e : d.Requests())
        if (e.command == qxsim::cmd::WriteRegister && e.Word(0) == kModeRegister) out.push_back(e.Word(1) & ~0x10u);
    return out;
}
size_t Reads(const SimDevice& d, uint32_t address) {
    size_t n = 0;
    for (auto& e : d.Requests()) n += e.command == qxsim::cmd::ReadRegister && e.Word(0) == address;
    return n;
}

// The images of a frame as the device hands them to the block maker; the
// laser result block itself is tested with the blocks.
class CPairBlock : public IQxBaseDataBlock {
public:
    CPairBlock(IQxSurface* l, IQxSurface* r) : m_pLeft(QxSafeAddRef(l)), m_pRight(QxSafeAddRef(r)) {}
    ~CPairBlock() override {
        QxSafeRelease(&m_pLeft);
        QxSafeRelease(&m_pRight);
    }
    bool QuerySurface(IQxSurface** l, IQxSurface** r) override {
        if (!m_pLeft || !m_pRight) return false;
        *l = QxSafeAddRef(m_pLeft);
        *r = QxSafeAddRef(m_pRight);
        return true;
    }
    void QueryColorSurface(IQxSurface** c) override { *c = nullptr; }
    uint64_t GetFrameIndex() override { return 0; }
    uint64_t GetTimeStamp() override { return 0; }

private:
    IQxSurface *m_pLeft, *m_pRight;
};
int32_t MakePairBlock(IQxMemBlock*, const SQxLumoLaserFrameInfo&, const SQxLumoBlockSource& src, IQxDataBlock** out) {
    *out = new CPairBlock(src.pLeft, src.pRight);
    return 0;
}

class GetImage : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        QxDeviceServices::SetLaserBlockFactory(&MakePairBlock);
    }
    void TearDown() override {
        QxDeviceServices::SetLaserBlockFactory(nullptr);
        SettingsTest::TearDown();
    }
};

TEST_F(GetImage, HandsOutThePairWithTheSimulatorsPixels) {
    auto s = MakeDevice(WithImages());
    IQxSurface *l = nullptr, *r = nullptr;
    ASSERT_EQ(s->dev->GetImage(&l, &r, 5000), 0);
    ASSERT_TRUE(l && r);
    for (IQxSurface* img : {l, r}) {
        SQxSurfaceDesc desc;
        const Bytes px = Pixels(img, desc);
        EXPECT_EQ(desc.nWidth, 40u);
        EXPECT_EQ(desc.nHeight, 24u);
        ASSERT_EQ(px.size(), 40u * 24u);
        const uint8_t seed = img == l ? 0 : 128;  // the simulator's left and right patterns
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], uint8_t(i + seed)) << (img == l ? "left " : "right ") << i;
        // The caller holds the only reference: the block is gone.
        EXPECT_EQ(img->GetRefCount(), 1u);
        img->Release();
    }
    // Laser lines with images, the sensor's stereo parameters, then one shot.
    EXPECT_EQ(WrittenModes(*s), std::vector<uint32_t>{5});
    EXPECT_EQ(Reads(*s, kQMatrixRegister), 1u);
    EXPECT_EQ(Reads(*s, kDisparityRegister), 1u);
    EXPECT_EQ(s->sim->CountCommand(qxsim::cmd::GetOutputData), 1u);
    EXPECT_EQ(s->sim->CountCommand(100), 0u);  // no logistics command outside project type 3
}

TEST_F(GetImage, RefusedWhileStreaming) {
    auto s = MakeDevice(WithImages());
    std::mutex lock;
    std::vector<std::string> lines;
    QxLogUtils::SetCaptureHook([&](int level, const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        if (level == 1) lines.push_back(text);
    });
    CCountingCallback cb;
    ASSERT_EQ(s->dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    s->sim->ClearLog();
    IQxSurface *l = nullptr, *r = nullptr;
    EXPECT_EQ(s->dev->GetImage(&l, &r, 5000), keErrorCode_Busy);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_TRUE(s->Requests().empty());  // refused before any command
    ASSERT_EQ(s->dev->EndGetAutoDetect(), 0);
    QxLogUtils::SetCaptureHook(nullptr);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& t) { return t.find("GetImage Capturing") != std::string::npos; }),
                  lines.end());
    }
    // Stopped: the shot works again.
    ASSERT_EQ(s->dev->GetImage(&l, &r, 5000), 0);
    l->Release();
    r->Release();
}

struct FailureCase {
    const char* name;
    bool images;
    uint32_t command, address;  // fault placed on this request (0: none)
    int expected;
    size_t shots;  // single-shot commands that reach the sensor
};
const FailureCase kFailures[] = {
    {"mode switch refused", true, qxsim::cmd::WriteRegister, kModeRegister, -7, 0},
    {"shot refused", true, qxsim::cmd::GetOutputData, qxsim::kAnyAddress, -7, 1},
    {"frame without images", false, 0, 0, keErrorCode_NoSurface, 1},
};

class GetImageFailure : public GetImage, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GetImageFailure, ReturnsTheCodeAndHandsOutNothing) {
    const FailureCase& c = GetParam();
    auto s = MakeDevice(WithImages(c.images));
    if (c.command) s->sim->SetFault(c.command, c.address, qxsim::Fault{qxsim::Fault::Error, -7});
    IQxSurface *l = nullptr, *r = nullptr;
    EXPECT_EQ(s->dev->GetImage(&l, &r, 5000), c.expected) << c.name;
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(s->sim->CountCommand(qxsim::cmd::GetOutputData), c.shots) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Settings, GetImageFailure, ::testing::ValuesIn(kFailures), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n) ch = std::isalnum(uint8_t(ch)) ? ch : '_';
    return n;
});

TEST_F(GetImage, GuardsComeFirst) {
    auto closed = MakeDevice(WithImages(), false);
    IQxSurface *l = nullptr, *r = nullptr;
    EXPECT_EQ(closed->dev->GetImage(&l, &r, 5000), keErrorCode_DeviceNotOpened);
    auto s = MakeDevice(WithImages());
    EXPECT_EQ(s->dev->GetImage(nullptr, &r, 5000), keErrorCode_NullParam);
    EXPECT_EQ(s->dev->GetImage(&l, nullptr, 5000), keErrorCode_NullParam);
    EXPECT_TRUE(s->Requests().empty());
}

TEST_F(GetImage, StereoReadFailuresDoNotStopTheShot) {
    auto s = MakeDevice(WithImages());
    s->sim->SetFault(qxsim::cmd::ReadRegister, kQMatrixRegister, qxsim::Fault{qxsim::Fault::Error, -7});
    s->sim->SetFault(qxsim::cmd::ReadRegister, kDisparityRegister, qxsim::Fault{qxsim::Fault::Error, -7});
    IQxSurface *l = nullptr, *r = nullptr;
    ASSERT_EQ(s->dev->GetImage(&l, &r, 5000), 0);
    l->Release();
    r->Release();
}

TEST_F(GetImage, WideWindowTakesImagesOnly) {
    qxsim::SimConfig cfg = WithImages();
    auto s = MakeDevice(cfg, false);
    // {width, height, left top, left x, right x, right top}, read at open.
    s->sim->SetRegister(0x400214, LE32({640, 256, 0, 0, 0, 0}));
    s->sim->SetRegisterU32(kMaxROIWidthRegister, 512);
    ASSERT_TRUE(s->Open());
    IQxSurface *l = nullptr, *r = nullptr;
    ASSERT_EQ(s->dev->GetImage(&l, &r, 5000), 0);
    l->Release();
    r->Release();
    EXPECT_EQ(WrittenModes(*s), std::vector<uint32_t>{2});
}

TEST_F(GetImage, LogisticsSensorIsToldTheShotKind) {
    qxsim::SimConfig cfg = WithImages();
    cfg.projectType = 3;
    auto s = MakeDevice(cfg, false);
    s->sim->SetRegister(0x400214, LE32({640, 256, 0, 0, 0, 0}));  // wide, yet lines with images
    s->sim->SetRegisterU32(kMaxROIWidthRegister, 512);
    ASSERT_TRUE(s->Open());
    IQxSurface *l = nullptr, *r = nullptr;
    // The simulator does not know command 100; its answer does not matter.
    ASSERT_EQ(s->dev->GetImage(&l, &r, 5000), 0);
    l->Release();
    r->Release();
    auto cmds = s->sim->Log(100);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].payload, LE32({4, 0}));
    EXPECT_EQ(WrittenModes(*s), std::vector<uint32_t>{5});
}

// ---------------------------------------------------------------- colour image

// The colour register's answer: kind 10, then {pixel offset; at 128 the image
// header: frame index, kind 8, width, height, time stamp, encoder}, pixels.
Bytes ColorReply(uint16_t width, uint16_t height) {
    Bytes body(160, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&body[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&body[at], &v, 2); };
    put32(0, 160);
    put32(128, 9);
    put32(132, 8);
    put16(136, width);
    put16(138, height);
    put32(140, 777);
    for (uint32_t i = 0; i < uint32_t(width) * height; ++i) body.push_back(uint8_t(3 * i));
    return Cat(LE32({10}), body);
}

// The sensor's own colour camera (the simulated one of 640 x 480).
using GetRGBImage = SettingsTest;

TEST_F(GetRGBImage, ReadsTheColourImageRegister) {
    qxsim::SimConfig cfg;
    cfg.capabilityExtra = 0x2;  // colour camera fitted
    auto s = MakeDevice(cfg, false);
    const Bytes reply = ColorReply(32, 16);
    s->sim->DefineRegister(
        qxsim::RegisterDef{kColorRegister, uint16_t(reply.size()), qxsim::kRegRead, 0, nullptr, "colour image"});
    s->sim->SetRegister(kColorRegister, reply);
    ASSERT_TRUE(s->sim->SetRegisterU32(kColorTypeRegister, 1));  // Bayer mosaics, one byte a pixel
    ASSERT_TRUE(s->Open());
    IQxSurface* img = nullptr;
    ASSERT_EQ(s->dev->GetRGBImage(&img), 0);
    ASSERT_NE(img, nullptr);
    SQxSurfaceDesc desc;
    const Bytes px = Pixels(img, desc);
    EXPECT_EQ(desc.nWidth, 32u);
    EXPECT_EQ(desc.nHeight, 16u);
    ASSERT_EQ(px.size(), 32u * 16u);
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], uint8_t(3 * i)) << i;
    EXPECT_EQ(img->GetRefCount(), 1u);
    img->Release();
    EXPECT_EQ(WrittenModes(*s), std::vector<uint32_t>{2});  // images only
    EXPECT_EQ(Reads(*s, kColorRegister), 1u);
}

TEST_F(GetRGBImage, FailureCodes) {
    auto s = MakeDevice(qxsim::SimConfig{});  // no colour camera, no colour register
    EXPECT_EQ(s->dev->GetRGBImage(nullptr), keErrorCode_InvalidParam);
    EXPECT_TRUE(s->Requests().empty());
    IQxSurface* img = nullptr;
    // The simulator does not answer the colour register: its code comes back.
    const int unanswered = s->dev->GetRGBImage(&img);
    EXPECT_NE(unanswered, 0);
    EXPECT_EQ(img, nullptr);
    // An answer that is no colour image: -1.
    s->sim->DefineRegister(qxsim::RegisterDef{kColorRegister, 8, qxsim::kRegRead, 0, nullptr, "colour image"});
    EXPECT_EQ(s->dev->GetRGBImage(&img), -1);
    EXPECT_EQ(img, nullptr);
    // A refused mode switch ends before the read.
    s->sim->ClearLog();
    s->sim->SetFault(qxsim::cmd::WriteRegister, kModeRegister, qxsim::Fault{qxsim::Fault::Error, -7});
    EXPECT_EQ(s->dev->GetRGBImage(&img), -7);
    EXPECT_EQ(Reads(*s, kColorRegister), 0u);
}

}  // namespace
