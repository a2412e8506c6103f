// Left and right images of laser frames against the simulated sensor over
// loopback (127.26.0.0/16): surfaces with the sensor's size and pixels,
// image streams with their frame properties, 16-bit images brought to
// 8 bits, and refused image headers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "sim/QxSimFrames.h"
#include "sim/QxSimSensor.h"

namespace {

using qxtest::Bytes;

// A result block that keeps what the device hands it: images and values.
class CImageBlock : public qxtest::CInertBlock {
public:
    IQxSurface *pLeft = nullptr, *pRight = nullptr, *pColor = nullptr;
    uint32_t nRawFrameIndex = 0;
    uint64_t nFrameIndex = 0, nTimeStamp = 0;

    ~CImageBlock() override {
        QxSafeRelease(&pLeft);
        QxSafeRelease(&pRight);
        QxSafeRelease(&pColor);
    }
    bool QuerySurface(IQxSurface** l, IQxSurface** r) override {
        if (!pLeft || !pRight) return false;
        *l = QxSafeAddRef(pLeft);
        *r = QxSafeAddRef(pRight);
        return true;
    }
    void QueryColorSurface(IQxSurface** c) override { *c = QxSafeAddRef(pColor); }
    uint64_t GetFrameIndex() override { return nFrameIndex; }
    uint64_t GetTimeStamp() override { return nTimeStamp; }
    uint32_t GetOriFrameIndex() override { return nRawFrameIndex; }
};

int32_t MakeImageBlock(IQxMemBlock*, const SQxLumoLaserFrameInfo& info, const SQxLumoBlockSource& src,
                       IQxDataBlock** out) {
    auto* b = new CImageBlock();
    b->pLeft = QxSafeAddRef(src.pLeft);
    b->pRight = QxSafeAddRef(src.pRight);
    b->pColor = QxSafeAddRef(src.pColor);
    b->nRawFrameIndex = info.nRawFrameIndex;
    b->nFrameIndex = src.nFrameIndex;
    b->nTimeStamp = src.nTimeStamp;
    *out = b;
    return 0;
}

struct SImage {
    SQxSurfaceDesc desc;
    Bytes pixels;
    uint64_t frameIndex = 0;
};

SImage ReadSurface(IQxSurface* s) {
    SImage img;
    s->GetDesc(img.desc);
    SQxLockMemory m;
    if (s->LockSurface(m)) {
        img.pixels.assign(m.data, m.data + m.size);
        s->UnLockSurface();
    }
    img.frameIndex = s->GetFrameIndex();
    return img;
}

// Records the images of every block and of every OnOutputSurface call.
class CImageCallback : public IQxEyeDeviceDataCallBack {
public:
    std::mutex lock;
    std::vector<std::pair<SImage, SImage>> blocks, surfaces;
    std::vector<uint32_t> blockIds;
    std::vector<SImage> colors;  // one per block; empty pixels without a colour image
    std::vector<SQxOutputFrameProps> props;
    void OnOutputSurface(IQxSurface* l, IQxSurface* r, const SQxOutputFrameProps& p) override {
        std::lock_guard<std::mutex> g(lock);
        surfaces.push_back({ReadSurface(l), ReadSurface(r)});
        props.push_back(p);
    }
    void OnOutputResultBlock(IQxDataBlock* block) override {
        auto* b = dynamic_cast<IQxLumoResultBlock*>(block);
        IQxSurface *l = nullptr, *r = nullptr;
        std::lock_guard<std::mutex> g(lock);
        blockIds.push_back(b ? b->GetOriFrameIndex() : 0xFFFFFFFF);
        if (b && b->QuerySurface(&l, &r)) blocks.push_back({ReadSurface(l), ReadSurface(r)});
        IQxSurface* c = nullptr;
        if (b) b->QueryColorSurface(&c);
        colors.push_back(c ? ReadSurface(c) : SImage{});
        QxSafeRelease(&l);
        QxSafeRelease(&r);
        QxSafeRelease(&c);
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return blockIds.size();
    }
    bool WaitFor(size_t n) {
        for (int i = 0; i < 5000 && Count() < n; ++i) QxClock::SleepMs(1);
        return Count() >= n;
    }
};

constexpr uint32_t kLeftHeader = 172, kRightHeader = 204, kHeader = 140;

uint32_t Word(const Bytes& f, size_t at) {
    uint32_t v;
    std::memcpy(&v, &f[at], 4);
    return v;
}
void Put16(Bytes& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }
void Put32(Bytes& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }

// The image bytes of a frame as the simulator wrote them (offset table).
Bytes ImageOf(const Bytes& f, bool left, size_t bytes) {
    const size_t at = kHeader + Word(f, left ? 0 : 4);
    return Bytes(f.begin() + at, f.begin() + at + bytes);
}

class FrameImages : public ::testing::Test {
protected:
    // beforeOpen: what the test sets on the simulated sensor before the device opens.
    void Start(const char* ip, qxsim::SimConfig cfg = {}, const std::function<void()>& beforeOpen = nullptr) {
        cfg.ip = ip;
        cfg.rate = 0;
        cfg.points = 16;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(sim->Start());
        if (beforeOpen) beforeOpen();
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
        QxDeviceServices::SetLaserBlockFactory(&MakeImageBlock);
        SQxLvEyeDeviceInfoEx info{};
        info.nSize = sizeof(info);
        info.eDeviceType = keDeviceType_Lumotrix;
        std::snprintf(info.szIP, sizeof(info.szIP), "%s", ip);
        info.nWidth = 1280;
        info.nHeight = 1024;  // bound of the image headers
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
    }
    void TearDown() override {
        if (dev) dev->Release();
        if (pool) pool->Release();
        if (sim) sim->Stop();
        QxDeviceServices::SetLaserBlockFactory(nullptr);
    }
    // The single shot answered with the given frame.
    int DetectWith(const Bytes& frame, IQxDataBlock** out) {
        sim->SetCommandHandler(qxsim::cmd::GetOutputData, [frame](const qxsim::TcpFrame&) {
            return qxsim::Reply{0, frame};
        });
        return dev->Detect(0, out);
    }

    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
};

TEST_F(FrameImages, StreamedFramesCarryTheSensorImages) {
    qxsim::SimConfig cfg;
    cfg.images = true;
    cfg.imageWidth = 40;
    cfg.imageHeight = 24;
    Start("127.26.0.1", cfg);
    CImageCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    sim->SendFrames(5);
    ASSERT_TRUE(cb.WaitFor(5));
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    std::lock_guard<std::mutex> g(cb.lock);
    ASSERT_EQ(cb.blocks.size(), 5u);
    EXPECT_TRUE(cb.surfaces.empty()) << "a laser stream hands images out only inside blocks";
    for (uint32_t k = 0; k < 5; ++k) {
        const Bytes frame = qxsim::BuildLaserFrame(sim->FrameSpec(k));
        for (bool left : {true, false}) {
            const SImage& img = left ? cb.blocks[k].first : cb.blocks[k].second;
            EXPECT_EQ(img.desc.nWidth, 40u);
            EXPECT_EQ(img.desc.nHeight, 24u);
            EXPECT_EQ(img.desc.eImageType, uint32_t(keLvImageType_Mono8));
            EXPECT_EQ(img.pixels, ImageOf(frame, left, 40 * 24)) << "frame " << k << (left ? " left" : " right");
            EXPECT_EQ(img.frameIndex, k);
        }
    }
    // The caches hold the last frame's images.
    const Bytes last = qxsim::BuildLaserFrame(sim->FrameSpec(4));
    Bytes cache;
    dev->CopyLRImageCache(true, cache);
    EXPECT_EQ(cache, ImageOf(last, true, 40 * 24));
    dev->CopyLRImageCache(false, cache);
    EXPECT_EQ(cache, ImageOf(last, false, 40 * 24));
}

TEST_F(FrameImages, ImageStreamHandsImagesOnWithFrameProperties) {
    qxsim::SimConfig cfg;
    cfg.images = true;
    Start("127.26.0.2", cfg);
    CImageCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0xFFFFFFFF, &cb, nullptr), 0);
    sim->SendFrames(4);
    ASSERT_TRUE(cb.WaitFor(4));
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    std::lock_guard<std::mutex> g(cb.lock);
    ASSERT_EQ(cb.surfaces.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(cb.props[k].nFrameIndex, k);
        EXPECT_EQ(cb.surfaces[k].first.desc.nWidth, 64u);
        EXPECT_EQ(cb.surfaces[k].second.desc.nHeight, 32u);
        const Bytes frame = qxsim::BuildLaserFrame(sim->FrameSpec(k));
        EXPECT_EQ(cb.surfaces[k].first.pixels, ImageOf(frame, true, 64 * 32));
        EXPECT_EQ(cb.surfaces[k].second.pixels, ImageOf(frame, false, 64 * 32));
    }
    EXPECT_LT(cb.props[0].nTimeStamp, cb.props[3].nTimeStamp);
}

// 16-bit images: words shifted right by the align position (mod 32).
TEST_F(FrameImages, SixteenBitImagesAreShiftedIntoEightBits) {
    Start("127.26.0.3");
    qxsim::LaserFrameSpec spec;
    spec.images = true;
    spec.imageWidth = 8;
    spec.imageHeight = 6;  // 8 x 3 words per image
    Bytes frame = qxsim::BuildLaserFrame(spec);
    Put16(frame, kLeftHeader + 10, 3);
    Put16(frame, kRightHeader + 10, 3);
    ASSERT_EQ(dev->SetImageBitDepth(16), 0);
    for (uint32_t align : {0u, 4u, 20u, 36u}) {
        ASSERT_EQ(dev->SetImageConvertAlignPos(align), 0);
        IQxDataBlock* block = nullptr;
        ASSERT_EQ(DetectWith(frame, &block), 0) << align;
        IQxSurface *l = nullptr, *r = nullptr;
        ASSERT_TRUE(dynamic_cast<IQxBaseDataBlock*>(block)->QuerySurface(&l, &r));
        for (bool left : {true, false}) {
            const SImage img = ReadSurface(left ? l : r);
            const Bytes words = ImageOf(frame, left, 48);
            ASSERT_EQ(img.desc.nWidth, 8u);
            ASSERT_EQ(img.desc.nHeight, 3u);
            ASSERT_EQ(img.pixels.size(), 24u);
            for (size_t i = 0; i < 24; ++i) {
                const uint32_t w = words[2 * i] | (uint32_t(words[2 * i + 1]) << 8);
                EXPECT_EQ(img.pixels[i], uint8_t(w >> (align % 32))) << align << " pixel " << i;
            }
        }
        l->Release();
        r->Release();
        block->Release();
    }
    // An 8-bit sized image area cannot hold the words.
    ASSERT_EQ(dev->SetImageBitDepth(16), 0);
    Bytes narrow = qxsim::BuildLaserFrame(spec);
    narrow.resize(kHeader + Word(narrow, 4) + 40);  // right image cut short
    IQxDataBlock* block = nullptr;
    EXPECT_EQ(DetectWith(narrow, &block), keErrorCode_NoData);
    EXPECT_EQ(block, nullptr);
}

struct SBadImage {
    const char* name;
    std::function<void(Bytes&)> patch;
    int expected;
};

// Image headers from the sensor are refused with their codes: on the single
// shot with the code, in a stream by dropping the frame.
TEST_F(FrameImages, MalformedImageHeadersAreRefused) {
    Start("127.26.0.4");
    qxsim::LaserFrameSpec spec;
    spec.images = true;
    spec.points = {qxsim::Point{1, 2, 3, 0}};
    const std::vector<SBadImage> cases = {
        {"left kind 0", [](Bytes& f) { Put32(f, kLeftHeader + 4, 0); }, keErrorCode_BadBlockType},
        {"right kind 3", [](Bytes& f) { Put32(f, kRightHeader + 4, 3); }, keErrorCode_BadBlockType},
        {"width beyond", [](Bytes& f) { Put16(f, kLeftHeader + 8, 1025); }, keErrorCode_ImageSizeOutOfRange},
        {"height beyond", [](Bytes& f) { Put16(f, kRightHeader + 10, 0xFFFF); }, keErrorCode_ImageSizeOutOfRange},
        {"x + width beyond", [](Bytes& f) { Put16(f, kLeftHeader + 20, 1024 - 63); }, keErrorCode_ImageSizeOutOfRange},
        {"y + height beyond", [](Bytes& f) { Put16(f, kRightHeader + 22, 0xFFFF); }, keErrorCode_ImageSizeOutOfRange},
        {"area past the end", [](Bytes& f) { Put32(f, 4, uint32_t(f.size())); }, keErrorCode_NoData},
        {"offset wraps", [](Bytes& f) { Put32(f, 0, 0xFFFFFFF0u); }, keErrorCode_NoData},
        {"frame cut in the image", [](Bytes& f) { f.resize(kHeader + Word(f, 0) + 100); }, keErrorCode_NoData},
    };
    for (const SBadImage& c : cases) {
        Bytes frame = qxsim::BuildLaserFrame(spec);
        c.patch(frame);
        IQxDataBlock* block = nullptr;
        EXPECT_EQ(DetectWith(frame, &block), c.expected) << c.name;
        EXPECT_EQ(block, nullptr) << c.name;
        QxSafeRelease(&block);
    }
    // In a stream every bad frame is dropped and the good ones behind it arrive.
    CImageCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    const uint64_t malformed = dev->GetStreamCounters().nMalformed;
    for (const SBadImage& c : cases) {
        Bytes frame = qxsim::BuildLaserFrame(spec);
        c.patch(frame);
        ASSERT_TRUE(sim->Push(qxsim::cmd::LaserData, frame));
    }
    qxsim::LaserFrameSpec good = spec;
    good.frameWord = 77;
    ASSERT_TRUE(sim->Push(qxsim::cmd::LaserData, qxsim::BuildLaserFrame(good)));
    ASSERT_TRUE(cb.WaitFor(1));
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    std::lock_guard<std::mutex> g(cb.lock);
    EXPECT_EQ(cb.blockIds, std::vector<uint32_t>{77});
    EXPECT_EQ(cb.blocks.size(), 1u);
    EXPECT_EQ(dev->GetStreamCounters().nMalformed - malformed, cases.size());
}

}  // namespace

namespace {

// Body of a colour push behind its kind word: pixel offset, the image
// header at 128, the pixels at 152.
Bytes ColorBody(uint16_t width, uint16_t height, uint32_t kind = 8, uint32_t offset = 152) {
    Bytes b(152 + size_t(width) * height, 0);
    Put32(b, 0, offset);
    Put32(b, 128, 5);
    Put32(b, 132, kind);
    Put16(b, 136, width);
    Put16(b, 138, height);
    for (size_t i = 152; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
}

// Colour images pushed in capture mode 2 wait for the next laser frame and
// travel in its block; refused pushes leave the next frame without one.
TEST_F(FrameImages, PushedColourImageJoinsTheNextLaserFrame) {
    // The sensor's own colour camera: the simulated one of 640 x 480,
    // switched on, set to Bayer mosaics of one byte a pixel.
    QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
    qxsim::SimConfig cfg;
    cfg.capabilityExtra = 0x2;  // colour camera fitted
    Start("127.26.0.5", cfg, [&] {
        ASSERT_TRUE(sim->SetRegisterU32(0x400068, 1));  // colour camera on
        ASSERT_TRUE(sim->SetRegisterU32(0x40013C, 1));  // colour image type
    });
    QxDeviceServices::SetHardwareFactory(nullptr);
    CImageCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    qxsim::LaserFrameSpec spec;
    const Bytes good = ColorBody(20, 10);
    const std::vector<Bytes> pushes = {
        good,
        ColorBody(20, 10, 9),     // kind not 8
        ColorBody(20, 10, 8, 0),  // no pixel offset
        ColorBody(700, 500),      // beyond the camera
        [] {
            Bytes b = ColorBody(20, 10);
            b.resize(200);
            return b;
        }(),            // pixels cut short
        Bytes(100, 0),  // no room for the header
    };
    for (size_t i = 0; i < pushes.size(); ++i) {
        ASSERT_TRUE(sim->PushKind(keXilinxPushDataType_RGBImage, pushes[i]));
        spec.frameWord = uint32_t(i);
        ASSERT_TRUE(sim->Push(qxsim::cmd::LaserData, qxsim::BuildLaserFrame(spec)));
        ASSERT_TRUE(cb.WaitFor(i + 1)) << i;
    }
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    std::lock_guard<std::mutex> g(cb.lock);
    ASSERT_EQ(cb.colors.size(), pushes.size());
    EXPECT_EQ(cb.colors[0].desc.nWidth, 20u);
    EXPECT_EQ(cb.colors[0].desc.nHeight, 10u);
    EXPECT_EQ(cb.colors[0].pixels, Bytes(good.begin() + 152, good.end()));
    for (size_t i = 1; i < pushes.size(); ++i) EXPECT_TRUE(cb.colors[i].pixels.empty()) << i;
}

}  // namespace
