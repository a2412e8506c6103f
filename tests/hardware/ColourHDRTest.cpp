// Colour HDR processing of the centre images: the real sensor and colour
// camera against the simulated sensor (127.123.0.0/16), colour images pushed
// in HDR cycles of two low-exposure frames and a cycle end, each followed by
// a laser frame that carries the colour image handed on (capture mode 2).
// Per image mode: which images go on, and the overlays of mode 1.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxClock.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimColour.h"
#include "sim/QxSimFrames.h"
#include "sim/QxSimSensor.h"

namespace {

using qxtest::Bytes;

constexpr uint16_t kW = 16, kH = 8;
constexpr uint32_t kLowExpNum = 0x400328;

// A block that keeps the colour image it was given.
class CColourBlock : public qxtest::CInertBlock {
public:
    CQxRef<IQxSurface> pColor;
    void QueryColorSurface(IQxSurface** c) override { *c = QxSafeAddRef(pColor.get()); }
};
int32_t MakeBlock(IQxMemBlock*, const SQxLumoLaserFrameInfo&, const SQxLumoBlockSource& src, IQxDataBlock** out) {
    auto* b = new CColourBlock();
    b->pColor = CQxRef<IQxSurface>::Share(src.pColor);
    *out = b;
    return 0;
}

// The colour image of every block, in order (null: none).
class CColours : public IQxEyeDeviceDataCallBack {
public:
    std::mutex lock;
    std::vector<CQxRef<IQxSurface>> colours;
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}
    void OnOutputResultBlock(IQxDataBlock* block) override {
        IQxSurface* c = nullptr;
        if (auto* b = dynamic_cast<IQxLumoResultBlock*>(block)) b->QueryColorSurface(&c);
        std::lock_guard<std::mutex> g(lock);
        colours.emplace_back(c);
    }
    bool WaitFor(size_t n) {
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard<std::mutex> g(lock);
                if (colours.size() >= n) return true;
            }
            QxClock::SleepMs(1);
        }
        return false;
    }
};

// A grey colour image (one byte a pixel) of value v with frame word `word`.
Bytes ColourBody(uint32_t word, uint8_t v) {
    Bytes b(152 + size_t(kW) * kH, v);
    auto put32 = [&](size_t at, uint32_t x) { std::memcpy(&b[at], &x, 4); };
    auto put16 = [&](size_t at, uint16_t x) { std::memcpy(&b[at], &x, 2); };
    std::memset(b.data(), 0, 152);
    put32(0, 152);
    put32(128, word);
    put32(132, 8);
    put16(136, kW);
    put16(138, kH);
    return b;
}

// Pixel values of a surface, row by row.
Bytes Pixels(IQxSurface* s) {
    SQxSurfaceDesc d;
    s->GetDesc(d);
    SQxLockMemory m;
    Bytes out;
    if (s->LockSurface(m)) {
        for (uint32_t y = 0; y < d.nHeight; ++y)
            out.insert(out.end(), m.data + y * d.nPitch, m.data + y * d.nPitch + d.nWidth);
        s->UnLockSurface();
    }
    return out;
}
// base everywhere, inner inside the clipped region x 2..15, y 1..2.
Bytes Overlay(uint8_t base, uint8_t inner) {
    Bytes b(size_t(kW) * kH, base);
    for (uint32_t y = 1; y < 3; ++y)
        for (uint32_t x = 2; x < kW; ++x) b[y * kW + x] = inner;
    return b;
}

// Frame words of two cycles: start, low exposure, end (counter reaches 2).
const uint32_t kWords[] = {0x10001, 2, 3, 0x10004, 5, 6};

struct Case {
    uint32_t mode;
    std::vector<int> handedOn;  // value / 10 of the image each laser frame carries, 0: none
};

class ColourHDR : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        QxDeviceServices::SetLaserBlockFactory(&MakeBlock);
        qxsim::SimConfig cfg;
        cfg.points = 16;
        cfg.capabilityExtra = 0x2;  // colour camera fitted
        s = std::make_unique<qxsettings::SimDevice>(cfg, 1280, 1024, "127.123.");
        ASSERT_TRUE(s->started);
        s->sim->SetRegisterU32(qxsim::colour::Enable, 1);
        s->sim->SetRegisterU32(qxsim::colour::GrayMode, 1);  // one byte a pixel
        s->sim->SetRegisterU32(kLowExpNum, 2);
        ASSERT_TRUE(s->Open());
        sim = s->sim.get();
        dev = s->dev;
    }
    void TearDown() override {
        s.reset();
        QxDeviceServices::SetLaserBlockFactory(nullptr);
        QxDeviceServices::SetHardwareFactory(nullptr);
    }
    std::unique_ptr<qxsettings::SimDevice> s;
    qxsim::SimSensor* sim = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
};

TEST_P(ColourHDR, HandsOnWhatTheImageModeAsks) {
    CQxRef<IQxRGBCamera> cam;
    ASSERT_TRUE(dev->QueryRGBCamera(cam.put()) && cam);
    ASSERT_EQ(cam->EnableHDR(1), 0);
    const SQxLvROIRect pool{2, 100, 1, 3};  // {left, right, top, bottom}; clipped to the image
    ASSERT_EQ(cam->ConfigMoltenPoolROI(&pool), 0);
    ASSERT_EQ(cam->SetRGBHDRImageMode(EQxRGBHDROutImageMode(GetParam().mode)), 0);
    CColours cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    qxsim::LaserFrameSpec spec;
    for (size_t i = 0; i < std::size(kWords); ++i) {
        ASSERT_TRUE(sim->PushKind(keXilinxPushDataType_RGBImage, ColourBody(kWords[i], uint8_t(10 * (i + 1)))));
        spec.frameWord = uint32_t(i);
        ASSERT_TRUE(sim->Push(qxsim::cmd::LaserData, qxsim::BuildLaserFrame(spec)));
        ASSERT_TRUE(cb.WaitFor(i + 1)) << i;
    }
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    std::lock_guard<std::mutex> g(cb.lock);
    ASSERT_EQ(cb.colours.size(), std::size(kWords));
    const std::vector<int>& want = GetParam().handedOn;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        if (want[i] == 0) {
            EXPECT_FALSE(cb.colours[i]);
            continue;
        }
        ASSERT_TRUE(cb.colours[i]);
        const uint8_t v = uint8_t(10 * want[i]);
        // Overlays: the molten-pool region of this image in the last cycle end (30).
        EXPECT_EQ(Pixels(cb.colours[i].get()), GetParam().mode == 1 ? Overlay(30, v) : Bytes(size_t(kW) * kH, v));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ColourHDR,
                         ::testing::Values(Case{0, {1, 2, 3, 4, 5, 6}}, Case{1, {0, 0, 0, 4, 5, 0}},
                                           Case{2, {1, 2, 0, 4, 5, 0}}, Case{3, {0, 0, 3, 0, 0, 6}}),
                         [](const ::testing::TestParamInfo<Case>& i) { return "Mode" + std::to_string(i.param.mode); });

}  // namespace
