// The debug save of a laser frame, read back by a reader written from the
// file layout (tests/common/QxFrameDumpReader.h), on frames made by the
// simulator's own builder and by hand (malformed ones).
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "BlockTestUtil.h"
#include "common/QxFrameDumpReader.h"
#include "common/QxTestFiles.h"
#include "device/QxXilinxDeviceFrameParamData.h"
#include "sim/QxSimFrames.h"

using namespace blocktest;
namespace fs = std::filesystem;

namespace {

// Records every report; refuses from report `refuseAt` on (1-based, 0 never).
class CReceiver : public IQxDebugSaveProgress {
public:
    void OnSaveProgress(uint32_t done, uint32_t total) override {
        std::lock_guard<std::mutex> g(m);
        reports.emplace_back(done, total);
    }
    bool IsContinueSave() override {
        std::lock_guard<std::mutex> g(m);
        ++questions;
        return refuseAt == 0 || questions < refuseAt;
    }
    std::mutex m;
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    int questions = 0, refuseAt = 0;
};

CQxRef<CTestSurface> Grey(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels) {
    CQxRef<CTestSurface> s(new CTestSurface(w, h, keLvImageType_Mono8, 1));
    SQxLockMemory m;
    s->LockSurface(m);
    std::memcpy(m.data, pixels.data(), size_t(w) * h);
    s->UnLockSurface();
    return s;
}

struct SDumpBlock {
    CQxRef<CQxXilinxLumoResultBlock> block;
    qxsim::Bytes frame;
};

// A simulator frame (8 x 4 images, 16 belt points of frame 100) as the
// factory makes its block, with grey surfaces holding the image areas and,
// when asked, a 2 x 2 RGB colour image.
SDumpBlock SimBlock(const CQxXilinxDeviceFrameParamData& fp, bool colour, uint32_t frameNo = 100) {
    qxsim::LaserFrameSpec spec;
    spec.frameWord = frameNo;
    spec.encoder = 321;
    spec.timeStamp = 999;
    spec.images = true;
    spec.imageWidth = 8;
    spec.imageHeight = 4;
    spec.points = qxsim::Scene(qxsim::SceneKind::Belt, 16).Line(frameNo);
    SDumpBlock out;
    out.frame = qxsim::BuildLaserFrame(spec);
    auto* frame = new CTestMemBlock(Bytes(out.frame.begin(), out.frame.end()));
    SQxLumoFrameFormat fmt;
    fmt.nImageLimit = 2048;
    SQxLumoLaserFrameInfo info;
    EXPECT_EQ(QxParseLumoLaserFrame(frame->Data().data(), frame->Data().size(), fmt, info), 0);
    const uint8_t* f = frame->Data().data();
    auto l = Grey(8, 4, std::vector<uint8_t>(f + info.sLeft.nOffset, f + info.sLeft.nOffset + 32));
    auto r = Grey(8, 4, std::vector<uint8_t>(f + info.sRight.nOffset, f + info.sRight.nOffset + 32));
    CQxRef<CTestSurface> c(new CTestSurface(2, 2, keLvImageType_RGB24, 3));
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) c->Pixel(uint32_t(i % 2), uint32_t(i / 2))[k] = uint8_t(16 * i + k);
    auto* pool = new CTestPool;
    SQxLumoBlockSource src;
    src.pLeft = l.get();
    src.pRight = r.get();
    src.pColor = colour ? c.get() : nullptr;
    src.pPool = pool;
    src.nCapacity = 64;
    src.pFrameParam = const_cast<CQxXilinxDeviceFrameParamData*>(&fp);
    IQxDataBlock* b = nullptr;
    EXPECT_EQ(QxCreateLumoLaserBlock(frame, info, src, &b), 0);
    out.block = CQxRef<CQxXilinxLumoResultBlock>(static_cast<CQxXilinxLumoResultBlock*>(b));
    frame->Release();
    pool->Release();
    return out;
}

class FrameDump : public ::testing::Test {
protected:
    void SetUp() override {
        const double q[16] = {1, 0, 0, -1024, 0, 1, 0, -1024, 0, 0, 0, 2000, 0, 0, 1.0 / 60, 0};
        m_fp.UpdateQMatrix(q);
        m_fp.SetRefPoint(5, 6, 7);
        m_fp.UpdateUsingCalibROI(SQxLvROIRect{10, 110, 20, 70}, SQxLvROIRect{1, 2, 3, 4});
        m_fp.SetFixedDisparity(33);
    }
    std::string P(const char* suffix) const { return (fs::path(m_dir.path) / ("f" + std::string(suffix))).string(); }
    size_t FileCount() const {
        return size_t(std::distance(fs::directory_iterator(fs::path(m_dir.path)), fs::directory_iterator()));
    }
    CQxXilinxDeviceFrameParamData m_fp;
    qxtest::CQxTempDir m_dir{"qx-frame-dump"};
};

TEST_F(FrameDump, EveryFileOfASimulatorFrameReadsBack) {
    SDumpBlock d = SimBlock(m_fp, true);
    CReceiver rx;
    const uint32_t total = d.block->QuerySaveDataTotleSize();
    EXPECT_EQ(total, 116u + 40u + 16u * 16u + 2u * (32u + 32u + 12u));
    d.block->SaveData(P("").c_str(), 0.0, &rx);
    ASSERT_FALSE(rx.reports.empty());
    EXPECT_EQ(rx.reports.back(), std::make_pair(total, total));
    for (size_t i = 1; i < rx.reports.size(); ++i) EXPECT_LE(rx.reports[i - 1].first, rx.reports[i].first) << i;

    // Header text: six header values, then the colour image's place.
    const auto labels = qxdump::Labels(P("_compute3D_colorROI.txt"));
    const std::vector<std::string> names = {
        "minU=", "colorW=", "minV=", "colorH=", "Frm_ID=", "PointCount=", "ClrX=", "ClrY=", "ClrW=", "ClrH="};
    ASSERT_EQ(labels.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(labels[i].first, names[i]);
    EXPECT_EQ(labels[5].second, 16);
    EXPECT_EQ(labels[8].second, 2);
    EXPECT_EQ(labels[9].second, 2);

    // Raw areas: the simulator's image bytes (i, i + 128), each 8 x 4 long.
    std::vector<uint8_t> left(32), right(32);
    for (int i = 0; i < 32; ++i) left[size_t(i)] = uint8_t(i), right[size_t(i)] = uint8_t(i + 128);
    EXPECT_EQ(qxdump::Bytes(P("_LeftOrg.dat")), left);
    EXPECT_EQ(qxdump::Bytes(P("_RightOrg.dat")), right);
    EXPECT_EQ(qxdump::Bytes(P("_LeftImageData.dat")), left);
    EXPECT_EQ(qxdump::Bytes(P("_RightImageData.dat")), right);

    // Point text: the scene's points with their attribute halves and bits.
    const auto truth = qxsim::Scene(qxsim::SceneKind::Belt, 16).Line(100);
    const auto lines = qxdump::Lines(P("_compute3D_pt3d_user_rgb.txt"));
    ASSERT_EQ(lines.size(), truth.size());
    for (size_t i = 0; i < truth.size(); ++i) {
        qxdump::SPointLine p;
        ASSERT_TRUE(qxdump::ParsePoint(lines[i], p)) << lines[i];
        EXPECT_EQ(qxdump::Bits(p.xb), truth[i].x);
        EXPECT_EQ(qxdump::Bits(p.yb), truth[i].y);
        EXPECT_EQ(qxdump::Bits(p.zb), truth[i].z);
        EXPECT_NEAR(p.z, truth[i].z, 1e-6);
        EXPECT_EQ(p.low, truth[i].attr & 0x7FFF);
        EXPECT_EQ(p.high, (truth[i].attr >> 15) & 0x7FFF);
    }

    // Images: BMP and hex text of the same pixels.
    qxdump::SBmp bmp;
    ASSERT_TRUE(qxdump::ReadBmp(P("_L.bmp"), bmp));
    ASSERT_EQ(bmp.width, 8);
    ASSERT_EQ(bmp.height, 4);
    for (int i = 0; i < 32; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(bmp.rgb[size_t(i) * 3 + c], left[size_t(i)]);
    ASSERT_TRUE(qxdump::ReadBmp(P("_C.bmp"), bmp));
    EXPECT_EQ(bmp.width, 2);
    EXPECT_EQ(bmp.rgb[9], 48);  // pixel 3, red
    std::vector<uint8_t> hex;
    ASSERT_TRUE(qxdump::HexBytes(P("_R_verilog.txt"), hex));
    EXPECT_EQ(hex, right);
    EXPECT_EQ(qxdump::Text(P("_C_verilog.txt")), "00_01_02\n10_11_12\n20_21_22\n30_31_32\n");

    // Parameter lines.
    const auto para = qxdump::Lines(P("_para_verilog.txt"));
    ASSERT_EQ(para.size(), 32u);
    const std::vector<std::string> head = {"8",        "8",        "4", "4", "8", "4",  "c4800000", "c4800000",
                                           "44fa0000", "42700000", "5", "6", "7", "10", "20",       "100",
                                           "50",       "1",        "3", "1", "1", "33", "4",        "999"};
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(para[i], head[i]) << "line " << i + 1;
    EXPECT_EQ(para[25], "321");  // raw encoder count
    EXPECT_EQ(para[30], "2");    // colour height
    EXPECT_EQ(para[31], "100");  // raw frame index
}

TEST_F(FrameDump, EdgeCases) {
    // A block with nothing: total 116, no file, one forced report.
    {
        IQxDataBlock* raw = nullptr;
        ASSERT_TRUE(CQxXilinxLumoResultBlock::CreateInstance(
            nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0.0f, 0, 0, 0, nullptr, nullptr,
            nullptr, nullptr, 0, CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Raw, 0, nullptr, nullptr,
            nullptr, 0, nullptr, &raw));
        CQxRef<CQxXilinxLumoResultBlock> b(static_cast<CQxXilinxLumoResultBlock*>(raw));
        EXPECT_EQ(b->QuerySaveDataTotleSize(), 116u);
        CReceiver rx;
        b->SaveData(P("").c_str(), 0.0, &rx);
        EXPECT_EQ(FileCount(), 0u);
        ASSERT_EQ(rx.reports.size(), 1u);
        EXPECT_EQ(rx.reports[0], std::make_pair(116u, 116u));
    }
    // A long interval: only the forced report, done = total.
    {
        SDumpBlock d = SimBlock(m_fp, false);
        CReceiver rx;
        d.block->SaveData(P("").c_str(), 1e9, &rx);
        ASSERT_EQ(rx.reports.size(), 1u);
        EXPECT_EQ(rx.reports[0].first, d.block->QuerySaveDataTotleSize());
        // Without a colour image: the same 32 parameter lines, 0 in the colour lines.
        const auto para = qxdump::Lines(P("_para_verilog.txt"));
        ASSERT_EQ(para.size(), 32u);
        EXPECT_EQ(para[24], "0");
        EXPECT_EQ(para[30], "0");
        EXPECT_FALSE(qxdump::Exists(P("_C.bmp")));
        EXPECT_EQ(qxdump::Lines(P("_compute3D_colorROI.txt")).size(), 6u);
    }
}

TEST_F(FrameDump, ConcurrencyRefusedQuestionsCutTheSaveShort) {
    SDumpBlock d = SimBlock(m_fp, true);
    CReceiver rx;
    rx.refuseAt = 1;
    d.block->SaveData(P("").c_str(), 0.0, &rx);
    EXPECT_TRUE(rx.reports.empty());
    EXPECT_EQ(rx.questions, 1);
    // The question came after the six header lines: nothing later was written.
    EXPECT_EQ(qxdump::Lines(P("_compute3D_colorROI.txt")).size(), 6u);
    for (const char* s :
         {"_compute3D_pt3d_user_rgb.txt", "_L.bmp", "_R.bmp", "_C.bmp", "_L_verilog.txt", "_para_verilog.txt"})
        EXPECT_FALSE(qxdump::Exists(P(s))) << s;
    // Refused later (in the point text): that file stops where it was.
    CReceiver later;
    later.refuseAt = 6;  // header, colour, three point lines, then no
    d.block->SaveData(P("").c_str(), 0.0, &later);
    EXPECT_EQ(later.reports.size(), 5u);
    EXPECT_EQ(qxdump::Lines(P("_compute3D_pt3d_user_rgb.txt")).size(), 4u);
}

// Hand-made frames: a small image, the attribute halves, and areas and
// counts that do not fit the frame.
TEST_F(FrameDump, HandMadeAndMalformedFrames) {
    struct Case {
        const char* what;
        uint16_t count;        // header point count
        uint32_t records;      // point records present
        int64_t pointShift;    // added to the point offset in the table
        uint32_t leftOffset;   // 0: as built
        size_t expectPoints;   // point lines
        size_t expectLeftDat;  // bytes of _LeftOrg.dat
    };
    const Case cases[] = {
        {"well formed", 2, 2, 0, 0, 2, 4},
        {"count above the records", 1000, 3, 0, 0, 3, 4},
        {"left area beyond the frame", 2, 2, 0, 0x7FFFFFF0u, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir.path);
        fs::create_directories(m_dir.path);
        SFrameSpec s;
        s.header40 = false;
        s.count = c.count;
        s.left = s.right = true;
        s.leftImage.w = s.leftImage.h = s.rightImage.w = s.rightImage.h = 2;
        for (uint32_t i = 0; i < c.records; ++i) AddPlain(s.points, 1.5f, float(i), 7.0f, 3 + 5 * 32768);
        SBuiltFrame f = BuildFrame(s);
        if (c.leftOffset) PutU32(f.bytes, 0, c.leftOffset);
        auto* frame = new CTestMemBlock(f.bytes);
        CQxRef<IQxMemBlock> hold(frame);
        CQxRef<IQxMemBlock> points(new CTestMemBlock(Bytes(f.bytes.begin() + int64_t(f.pointPos), f.bytes.end())));
        auto l = Grey(2, 2, {1, 2, 3, 4});
        auto r = Grey(2, 2, {5, 6, 7, 8});
        IQxDataBlock* raw = nullptr;
        ASSERT_TRUE(CQxXilinxLumoResultBlock::CreateInstance(
            l.get(), r.get(), nullptr, points.get(), 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0.0f, 0, 0, c.count,
            f.bytes.data() + f.h, nullptr, nullptr, nullptr, 0,
            CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Raw, 0, nullptr, nullptr, nullptr, 0, nullptr, &raw));
        CQxRef<CQxXilinxLumoResultBlock> b(static_cast<CQxXilinxLumoResultBlock*>(raw));
        b->SetFrameData(frame, 0, f.h, 4, 4);
        EXPECT_EQ(b->QuerySaveDataTotleSize(), 116u + 24u + 16u * c.expectPoints + 2u * 8u);
        b->SaveData(P("").c_str(), 500.0, nullptr);
        const auto lines = qxdump::Lines(P("_compute3D_pt3d_user_rgb.txt"));
        ASSERT_EQ(lines.size(), c.expectPoints);
        EXPECT_EQ(lines[0], "1.500000_0.000000_7.000000_0003_0005_(3fc00000_00000000_40e00000)");
        EXPECT_EQ(qxdump::Bytes(P("_LeftOrg.dat")).size(), c.expectLeftDat);
        EXPECT_EQ(qxdump::Text(P("_L_verilog.txt")), "01\n02\n03\n04");
        EXPECT_EQ(qxdump::Lines(P("_para_verilog.txt")).size(), 32u);
    }
}

TEST_F(FrameDump, PathsThatCannotNameADumpWriteNothing) {
    SDumpBlock d = SimBlock(m_fp, false);
    const std::string longDir = m_dir.path + "/" + std::string(200, 'd') + "/" + std::string(100, 'e');
    fs::create_directories(longDir);
    for (const std::string& path : {m_dir.path + "/..", m_dir.path + "/", longDir + "/f"}) {
        d.block->SaveData(path.c_str(), 0.0, nullptr);
        EXPECT_EQ(FileCount(), 1u) << path;  // only the long directory
    }
    // Characters outside the plain set become '_' in the file names.
    d.block->SaveData((m_dir.path + "/a b*c").c_str(), 0.0, nullptr);
    EXPECT_TRUE(qxdump::Exists(m_dir.File("a_b_c_para_verilog.txt")));
}

}  // namespace
