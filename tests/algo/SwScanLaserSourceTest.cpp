// The software laser-scan data source on the built-in sensor class over a
// simulated sensor (127.65.0.0/16) with the stand-in scan library: creation,
// the stream it starts and stops on the device, its settings and the
// operations it does not offer.
#include <gtest/gtest.h>

#include "algo/QxEyeAlgoFactory.h"
#include "algo/QxEyeAlgoLibUtils.h"
#include "algo/QxEyeSwScanLaserDataSource.h"
#include "blocks/QxLumoLaserBlockFactory.h"
#include "kernel/QxSurfaceCollection.h"
#include "settings/SettingsFixture.h"

namespace U = QxEyeAlgoLibUtils;

namespace {

class SwScanLaserSource : public qxsettings::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        QxInstallBlockFactory();
        U::ResetRowsForTest();
        U::SetLibraryDirectory(QX_ALGO_STUB_DIR);
        m_dev = std::make_unique<qxsettings::SimDevice>(qxsim::SimConfig{}, 1280, 1024, "127.65.");
        ASSERT_TRUE(m_dev->Open());
        ASSERT_TRUE(QxCreateEyeAlgoFactory(m_factory.put()));
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, m_mem.put()));
        ASSERT_TRUE(QxCreateSurfacePool(m_mem.get(), m_pool.put()));
    }
    void TearDown() override {
        m_factory.reset();
        m_dev.reset();
        U::SetLibraryDirectory(nullptr);
        U::ResetRowsForTest();
        SettingsTest::TearDown();
    }
    CQxRef<IQxSoftwareLaserScanDataSource> Make() {
        CQxRef<IQxDataSource> s;
        EXPECT_TRUE(CQxEyeSwScanLaserDataSource::CreateInstance(m_factory.get(), m_pool.get(), m_dev->dev, s.put()));
        return CQxRef<IQxSoftwareLaserScanDataSource>::Share(dynamic_cast<IQxSoftwareLaserScanDataSource*>(s.get()));
    }
    std::unique_ptr<qxsettings::SimDevice> m_dev;
    CQxRef<IQxEyeAlgoFactory> m_factory;
    CQxRef<IQxRandomMemBlockPool> m_mem;
    CQxRef<IQxSurfacePool> m_pool;
};

TEST_F(SwScanLaserSource, CreationNeedsFactoryDeviceAndLibrary) {
    CQxRef<IQxDataSource> s;
    EXPECT_FALSE(CQxEyeSwScanLaserDataSource::CreateInstance(nullptr, m_pool.get(), m_dev->dev, s.put()));
    EXPECT_FALSE(s);
    EXPECT_FALSE(CQxEyeSwScanLaserDataSource::CreateInstance(m_factory.get(), m_pool.get(), nullptr, s.put()));
    EXPECT_FALSE(CQxEyeSwScanLaserDataSource::CreateInstance(m_factory.get(), m_pool.get(), m_dev->dev, nullptr));
    U::SetLibraryDirectory("/nonexistent-qxlv-algo");
    U::ResetRowsForTest();
    EXPECT_FALSE(CQxEyeSwScanLaserDataSource::CreateInstance(m_factory.get(), m_pool.get(), m_dev->dev, s.put()));
    EXPECT_FALSE(s);
    U::SetLibraryDirectory(QX_ALGO_STUB_DIR);
    auto src = Make();
    ASSERT_TRUE(src);
    // The scan algorithm starts with the device's Q matrix and interval 1.
    auto* sw = dynamic_cast<CQxEyeSwScanLaserDataSource*>(src.get());
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->GetScanAlgo()->GetPointInterval(), 1);
}

TEST_F(SwScanLaserSource, StreamSettingsAndOperationsNotOffered) {
    auto src = Make();
    ASSERT_TRUE(src);
    auto* sw = dynamic_cast<CQxEyeSwScanLaserDataSource*>(src.get());
    IQxLumoDevice* lumo = m_dev->dev;
    CQxRef<IQxDetectResult> r;
    EXPECT_EQ(src->QueryDetectData(1, r.put(), nullptr), keErrorCode_NotSupported);
    EXPECT_EQ(src->BeginDetect(1), keErrorCode_NotSupported);
    EXPECT_FALSE(lumo->IsAutoDetecting());
    // Not streaming: the end changes nothing.
    lumo->EnableTransPicMode(0);
    EXPECT_EQ(src->EndDetect(), 0);
    EXPECT_EQ(lumo->IsEnableTransPicMode(), 0);
    // Streaming with picture transfer on, then back to the saved mode.
    ASSERT_EQ(src->BeginDetect(0), 0);
    EXPECT_TRUE(lumo->IsAutoDetecting());
    EXPECT_EQ(lumo->IsEnableTransPicMode(), 1);
    EXPECT_EQ(src->BeginDetect(0), 0);  // already streaming
    // The built-in sensor keeps no frames to poll: no result.
    EXPECT_EQ(src->GetDetectResult(r.put(), nullptr), keErrorCode_NoResult);
    EXPECT_FALSE(r);
    EXPECT_EQ(src->EndDetect(), 0);
    EXPECT_FALSE(lumo->IsAutoDetecting());
    EXPECT_EQ(lumo->IsEnableTransPicMode(), 0);
    // One shot of a sensor without images: an empty line of the library.
    ASSERT_EQ(src->QueryDetectData(0, r.put(), nullptr), 0);
    ASSERT_TRUE(r);
    int n = -1;
    dynamic_cast<IQxDetectLaserResult*>(r.get())->Get3DResult(keResultDataType_Position, n);
    EXPECT_EQ(n, 0);
    // Settings reach the scan algorithm.
    for (int bad : {0, -5}) EXPECT_EQ(src->SetPointInterval(bad), -1) << bad;
    EXPECT_EQ(sw->GetScanAlgo()->GetPointInterval(), 1);
    EXPECT_EQ(src->SetPointInterval(3), 0);
    EXPECT_EQ(sw->GetScanAlgo()->GetPointInterval(), 3);
    EXPECT_EQ(src->SetDetectROI(SQxLvROIRect{1, 2, 3, 4}, SQxLvROIRect{5, 6, 7, 8}), 0);
    EXPECT_EQ(sw->GetScanAlgo()->GetScanParam().right[0], 5);
    EXPECT_EQ(src->SetLaserThres(int(40)), 0);
    EXPECT_EQ(sw->GetScanAlgo()->GetScanParam().nLaserThres, 40);
    EXPECT_EQ(src->SetDetectThres(30, 31), 0);
    // What the source does not offer.
    SQxVideoResolution res{};
    SQxReferenceLaserLine line{};
    CQxRef<IQxSurfaceCollection> surf;
    const int codes[] = {src->BeginCapture(),        src->GetCaptureSurface(surf.put(), nullptr),
                         src->EndCapture(),          src->SetLaserThres(uint32_t(40)),
                         src->GetLaserThres(),       src->GetResolution(res),
                         src->GetRefrenceLine(line), src->SetLaserStandard(1, {}, {}),
                         src->ClearLaserStandard()};
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) EXPECT_EQ(codes[i], keErrorCode_NotSupported) << i;
    EXPECT_FALSE(src->IsAutoDetecting());
    EXPECT_FALSE(src->IsMasterDev(m_dev->dev));
}

}  // namespace
