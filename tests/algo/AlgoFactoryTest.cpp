// The algorithm factory with the stand-in libraries: rows loaded from their
// files and from images on a simulated sensor (127.31.0.0/16), packages by
// plain name, the switch for code from a sensor, and the wrappers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "stubs/QxAlgoStubs/QxAlgoStubApi.h"
#include "algo/QxEyeAlgoFactory.h"
#include "algo/QxEyeAlgoLibUtils.h"
#include "algo/QxLumoGetObjCenter.h"
#include "algo/QxLumoLogisticalAlgo.h"
#include "common/QxTestLog.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimAlgoFlash.h"

namespace U = QxEyeAlgoLibUtils;
using qxsim::Bytes;

namespace {

Bytes FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

class AlgoFactory : public qxsettings::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        U::ResetRowsForTest();
        U::SetLibraryDirectory(QX_ALGO_STUB_DIR);
        unsetenv("QXLV_LOAD_SENSOR_CODE");
        m_dev = std::make_unique<qxsettings::SimDevice>(qxsim::SimConfig{}, 1280, 1024, "127.31.");
        ASSERT_TRUE(m_dev->Open());
        ASSERT_TRUE(QxCreateEyeAlgoFactory(m_factory.put()));
    }
    void TearDown() override {
        unsetenv("QXLV_LOAD_SENSOR_CODE");
        U::SetLibraryDirectory(nullptr);
        U::ResetRowsForTest();
        m_factory.reset();
        m_dev.reset();
        SettingsTest::TearDown();
    }
    // Stores an image on the sensor under name through the writer.
    void StoreImage(const char* name, const Bytes& image) {
        CQxRef<IQxEyeProductDataWriter> w;
        ASSERT_EQ(m_factory->CreateProductDataWriter(w.put()), 0);
        ASSERT_EQ(w->AttachDevice(m_dev->dev), 0);
        SQxEyeInnerAlgoLibInfo info{};
        std::snprintf(info.szName, sizeof info.szName, "%s", name);
        std::memcpy(info.szMD5, qxsim::SimMD5(image.data(), image.size()).c_str(), 33);
        ASSERT_EQ(w->WriteInnerLib(info, image.data(), uint32_t(image.size()), 0, 0, nullptr), 0);
        w->DetachDevice();
    }
    std::string Stub(const char* file) { return std::string(QX_ALGO_STUB_DIR) + "/" + file; }

    std::unique_ptr<qxsettings::SimDevice> m_dev;
    CQxRef<IQxEyeAlgoFactory> m_factory;
};

TEST_F(AlgoFactory, WrappersCallTheirLibraries) {
    EXPECT_EQ(U::QueryLibFunction(2, "getQeltaCommonAPIHandle"), nullptr);  // not loaded: null, no message
    CQxRef<IQxEyeAlgo> algo;
    ASSERT_EQ(m_factory->CreateAlgo(keEyeAlgoType_ObjCenter, m_dev->dev, algo.put()), 0);
    auto* center = dynamic_cast<IQxLumoGetObjCenter*>(algo.get());
    ASSERT_NE(center, nullptr);
    auto live = reinterpret_cast<FnQxStubLiveObjects>(U::QueryLibFunction(2, "qxStubLiveObjects"));
    ASSERT_NE(live, nullptr);
    auto* core = static_cast<IQxStubObjCenterCore*>(center->CreateQeltaObjCenterAPI());
    ASSERT_NE(core, nullptr);
    const double pts[6] = {0, 2, 4, 10, 20, 30};
    double c[3];
    ASSERT_EQ(core->Center(pts, 2, c), 0);  // the base object reached the core
    EXPECT_EQ(c[1], 11.0);
    EXPECT_EQ(live(), 2);
    center->RelaseQeltaObjCenterAPI(core);
    EXPECT_EQ(live(), 0);

    CQxRef<IQxEyeAlgo> logistics;
    ASSERT_EQ(m_factory->CreateAlgo(keEyeAlgoType_Logistics, m_dev->dev, logistics.put()), 0);
    auto* lcore = static_cast<IQxStubLogisticsCore*>(logistics->QueryCoreAPI());
    ASSERT_NE(lcore, nullptr);
    EXPECT_EQ(lcore->BoxVolume(2, 3, 4), 24.0);
    for (int type : {1, 4, 5, 6, 7, 0, 8}) {
        CQxRef<IQxEyeAlgo> none;
        EXPECT_EQ(m_factory->CreateAlgo(type, m_dev->dev, none.put()), keErrorCode_AlgoLoadFailed) << type;
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(m_factory->CreateAlgo(2, nullptr, algo.put()), keErrorCode_NullParam);
}

TEST_F(AlgoFactory, PackagesByPlainNameOnly) {
    void* obj = nullptr;
    char params[64] = {};
    ASSERT_EQ(m_factory->LoadAlgoPackage("QxStubAIPackage.so", m_dev->dev, &obj, params), 0);
    auto* ai = static_cast<IQxStubAIObject*>(obj);
    const int32_t v[3] = {1, 2, 39};
    EXPECT_EQ(ai->Sum(v, 3), 42);
    ai->Delete();
    double p[8];
    std::memcpy(p, params, sizeof p);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[2], 7.0);
    for (const char* bad : {"../algo/QxStubAIPackage.so", "/tmp/x.so", "..", "a\\b"}) {
        qxtest::CQxLogCapture log;
        EXPECT_EQ(m_factory->LoadAlgoPackage(bad, m_dev->dev, &obj, params), keErrorCode_AlgoLoadFailed) << bad;
        EXPECT_TRUE((log.Count("Not A Plain Name") > 0)) << bad;
    }
    qxtest::CQxLogCapture log;
    EXPECT_EQ(m_factory->LoadAlgoPackage("nothing-here", m_dev->dev, &obj, params), keErrorCode_ZeroDataLength);
    EXPECT_TRUE((log.Count("DataLength is 0") > 0));
    EXPECT_EQ(m_factory->LoadAlgoPackage("x", nullptr, &obj, params), -1);
}

TEST_F(AlgoFactory, SensorCodeOnlyWhenSwitchedOn) {
    const Bytes image = FileBytes(Stub("QxStubAIPackage.so"));
    ASSERT_GT(image.size(), 1000u);
    StoreImage("pkg", image);
    StoreImage("parcelcut", image);
    StoreImage(U::c_szDefaultLib, image);
    void* obj = nullptr;
    char params[64] = {};
    {
        qxtest::CQxLogCapture log;
        EXPECT_EQ(m_factory->LoadAlgoPackage("pkg", m_dev->dev, &obj, params), keErrorCode_AlgoLoadFailed);
        EXPECT_TRUE((log.Count("Sensor Code Is Switched Off") > 0));
        EXPECT_EQ(obj, nullptr);
    }
    setenv("QXLV_LOAD_SENSOR_CODE", "1", 1);
    ASSERT_EQ(m_factory->LoadAlgoPackage("pkg", m_dev->dev, &obj, params), 0);
    EXPECT_STREQ(static_cast<IQxStubAIObject*>(obj)->Entry(), "QxCreateAIObject");
    static_cast<IQxStubAIObject*>(obj)->Delete();
    ASSERT_EQ(m_factory->LoadAlgoPackage("parcelcut", m_dev->dev, &obj, params), 0);
    EXPECT_STREQ(static_cast<IQxStubAIObject*>(obj)->Entry(), "QxCreateLogisticsSWProc");
    static_cast<IQxStubAIObject*>(obj)->Delete();
    ASSERT_EQ(m_factory->LoadAlgoPackage(nullptr, m_dev->dev, &obj, params), 0);  // the default library
    static_cast<IQxStubAIObject*>(obj)->Delete();
    // A corrupted image fails its digest and is not loaded.
    m_dev->sim->CorruptStorage(qxsim::AlgoBlockAddress(66), 4);
    EXPECT_EQ(m_factory->LoadAlgoPackage("pkg", m_dev->dev, &obj, params), keErrorCode_MD5Mismatch);
}

TEST_F(AlgoFactory, RowFromSensorImageUnderItsOwnName) {
    // No library files: the object-centre row comes from the sensor.
    qxtest::CQxTempDir empty;
    U::SetLibraryDirectory(empty.path.c_str());
    EXPECT_EQ(m_factory->LoadAlgo(keEyeAlgoType_ObjCenter, m_dev->dev), keErrorCode_ZeroDataLength);
    StoreImage("CentroidEngine.dll", FileBytes(Stub("CentroidEngine.dll")));
    EXPECT_EQ(m_factory->LoadAlgo(keEyeAlgoType_ObjCenter, m_dev->dev), keErrorCode_AlgoLoadFailed);  // switched off
    setenv("QXLV_LOAD_SENSOR_CODE", "1", 1);
    ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_ObjCenter, m_dev->dev), 0);
    EXPECT_NE(U::QueryLibFunction(2, "getQeltaObjCenterAPIHandle"), nullptr);
    // Type 6 loads into row 8 and looks up "GravelEngine.dll" before "MultiCalibEngine.dll".
    StoreImage("MultiCalibEngine.dll", FileBytes(Stub("FreightEngine.dll")));
    ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_Aggregate, m_dev->dev), 0);
    EXPECT_NE(U::QueryLibFunction(8, "getQxLogisticAPIHandle"), nullptr);
    EXPECT_EQ(m_factory->LoadAlgo(keEyeAlgoType_Aggregate, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(m_factory->LoadAlgo(9, m_dev->dev), keErrorCode_AlgoLoadFailed);
}

}  // namespace
