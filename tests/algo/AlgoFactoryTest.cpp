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
#include "algo/QxLaserScanAlgo.h"
#include "blocks/QxXilinxLumoResultBlock.h"
#include "common/QxTestLog.h"
#include "core/QxApplication.h"
#include "core/QxSDKAppHelper.h"
#include "settings/SettingsFixture.h"
#include "sim/QxSimAlgoFlash.h"

namespace U = QxEyeAlgoLibUtils;
using qxsim::Bytes;

namespace {

// Stream iterators copy the file byte for byte in binary mode. A file that cannot be opened gives
// empty Bytes and no error, so a caller that depends on the content has to check the size.
Bytes FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The library rows and the library directory are set through free functions and the switch is an
// environment variable, so all three outlive a test. SetUp and TearDown both put them back, which
// keeps one test's loaded rows from satisfying the next.
class AlgoFactory : public qxsettings::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        U::ResetRowsForTest();
        U::SetLibraryDirectory(QX_ALGO_STUB_DIR);
        // A value inherited from the shell would turn the expected refusals of sensor code into
        // successful loads.
        unsetenv("QXLV_LOAD_SENSOR_CODE");
        m_dev = std::make_unique<qxsettings::SimDevice>(qxsim::SimConfig{}, 1280, 1024, "127.31.");
        ASSERT_TRUE(m_dev->Open());
        ASSERT_TRUE(QxCreateEyeAlgoFactory(m_factory.put()));
    }
    // gtest runs this even when an ASSERT in SetUp failed, so the factory and the device may still
    // be null here. The factory is released before the device its calls were given, and the base
    // class goes last.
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
        // An ASSERT in this helper returns from the helper only. The calling test carries on and
        // fails later, where it expects the image.
        CQxRef<IQxEyeProductDataWriter> w;
        ASSERT_EQ(m_factory->CreateProductDataWriter(w.put()), 0);
        ASSERT_EQ(w->AttachDevice(m_dev->dev), 0);
        SQxEyeInnerAlgoLibInfo info{};
        std::snprintf(info.szName, sizeof info.szName, "%s", name);
        // The 33 bytes are the 32 hex digits of the digest and the terminating zero that c_str()
        // supplies. Loading checks the image against this digest, so it must be computed from the
        // same bytes that are written below.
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
    // CreateAlgo also loads the row as a side effect: the lookup in row 2 gave null just before
    // and finds its function just after.
    ASSERT_EQ(m_factory->CreateAlgo(keEyeAlgoType_ObjCenter, m_dev->dev, algo.put()), 0);
    auto* center = dynamic_cast<IQxLumoGetObjCenter*>(algo.get());
    ASSERT_NE(center, nullptr);
    auto live = reinterpret_cast<FnQxStubLiveObjects>(U::QueryLibFunction(2, "qxStubLiveObjects"));
    ASSERT_NE(live, nullptr);
    auto* core = static_cast<IQxStubObjCenterCore*>(center->CreateQeltaObjCenterAPI());
    ASSERT_NE(core, nullptr);
    // Two points, (0, 2, 4) and (10, 20, 30). The centre is their mean, so its y is (2 + 20) / 2 =
    // 11.
    const double pts[6] = {0, 2, 4, 10, 20, 30};
    double c[3];
    ASSERT_EQ(core->Center(pts, 2, c), 0);  // the base object reached the core
    EXPECT_EQ(c[1], 11.0);
    // One create call leaves two live objects, and the single release below must bring the count
    // to 0. Whatever was made along with the core therefore has to go with it.
    EXPECT_EQ(live(), 2);
    center->RelaseQeltaObjCenterAPI(core);
    EXPECT_EQ(live(), 0);

    CQxRef<IQxEyeAlgo> logistics;
    ASSERT_EQ(m_factory->CreateAlgo(keEyeAlgoType_Logistics, m_dev->dev, logistics.put()), 0);
    auto* lcore = static_cast<IQxStubLogisticsCore*>(logistics->QueryCoreAPI());
    ASSERT_NE(lcore, nullptr);
    EXPECT_EQ(lcore->BoxVolume(2, 3, 4), 24.0);
    // Being loadable is not enough to be created: type 6 is refused here, although LoadAlgo
    // accepts it in a later test. A fresh reference per pass shows that a refusal hands out no
    // object.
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
    // The package object comes back as a plain pointer that no reference holds, so the caller has
    // to end it with Delete.
    ai->Delete();
    double p[8];
    // The 64 parameter bytes hold eight doubles. Copying them out avoids reading doubles through a
    // char array that may not be aligned for them.
    std::memcpy(p, params, sizeof p);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[2], 7.0);
    for (const char* bad : {"../algo/QxStubAIPackage.so", "/tmp/x.so", "..", "a\\b"}) {
        // The capture lives for one pass, so the message counted below belongs to this name alone.
        // It also shows that the name itself was refused, not that a file was missing.
        qxtest::CQxLogCapture log;
        EXPECT_EQ(m_factory->LoadAlgoPackage(bad, m_dev->dev, &obj, params), keErrorCode_AlgoLoadFailed) << bad;
        EXPECT_TRUE((log.Count("Not A Plain Name") > 0)) << bad;
    }
    qxtest::CQxLogCapture log;
    // This name passes the name check, and the error then says that nothing was found under it.
    EXPECT_EQ(m_factory->LoadAlgoPackage("nothing-here", m_dev->dev, &obj, params), keErrorCode_ZeroDataLength);
    EXPECT_TRUE((log.Count("DataLength is 0") > 0));
    EXPECT_EQ(m_factory->LoadAlgoPackage("x", nullptr, &obj, params), -1);
}

TEST_F(AlgoFactory, SensorCodeOnlyWhenSwitchedOn) {
    const Bytes image = FileBytes(Stub("QxStubAIPackage.so"));
    // Guards against an unreadable stub file, which would otherwise be stored as an empty image
    // and make the later errors misleading.
    ASSERT_GT(image.size(), 1000u);
    StoreImage("pkg", image);
    StoreImage("parcelcut", image);
    StoreImage(U::c_szDefaultLib, image);
    void* obj = nullptr;
    char params[64] = {};
    {
        qxtest::CQxLogCapture log;
        // The image is present, so the error differs from the zero-length one for an unknown name.
        // The null check below shows that the refusal leaves the output pointer alone.
        EXPECT_EQ(m_factory->LoadAlgoPackage("pkg", m_dev->dev, &obj, params), keErrorCode_AlgoLoadFailed);
        EXPECT_TRUE((log.Count("Sensor Code Is Switched Off") > 0));
        EXPECT_EQ(obj, nullptr);
    }
    // The factory already exists and has just refused a load, so the loads below also show that
    // the variable is read again after creation.
    setenv("QXLV_LOAD_SENSOR_CODE", "1", 1);
    ASSERT_EQ(m_factory->LoadAlgoPackage("pkg", m_dev->dev, &obj, params), 0);
    EXPECT_STREQ(static_cast<IQxStubAIObject*>(obj)->Entry(), "QxCreateAIObject");
    static_cast<IQxStubAIObject*>(obj)->Delete();
    ASSERT_EQ(m_factory->LoadAlgoPackage("parcelcut", m_dev->dev, &obj, params), 0);
    // The image is the same as for "pkg", so only the package name can have selected this other
    // entry function.
    EXPECT_STREQ(static_cast<IQxStubAIObject*>(obj)->Entry(), "QxCreateLogisticsSWProc");
    static_cast<IQxStubAIObject*>(obj)->Delete();
    ASSERT_EQ(m_factory->LoadAlgoPackage(nullptr, m_dev->dev, &obj, params), 0);  // the default library
    static_cast<IQxStubAIObject*>(obj)->Delete();
    // A corrupted image fails its digest and is not loaded.
    m_dev->sim->CorruptStorage(qxsim::AlgoBlockAddress(66), 4);
    // The same name loaded successfully above. The mismatch shows that the image is read and
    // checked again, not reused from the earlier load.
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
    // The same call has now given three results: zero length without an image, load failed with
    // the image but the switch off, and success with both.
    ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_ObjCenter, m_dev->dev), 0);
    EXPECT_NE(U::QueryLibFunction(2, "getQeltaObjCenterAPIHandle"), nullptr);
    // Type 6 loads into row 8 and looks up "GravelEngine.dll" before "MultiCalibEngine.dll".
    StoreImage("MultiCalibEngine.dll", FileBytes(Stub("FreightEngine.dll")));
    // Only the second of the two names is stored, so success proves the fallback. The bytes are
    // those of FreightEngine.dll, which is why a logistics function turns up in row 8.
    ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_Aggregate, m_dev->dev), 0);
    EXPECT_NE(U::QueryLibFunction(8, "getQxLogisticAPIHandle"), nullptr);
    EXPECT_EQ(m_factory->LoadAlgo(keEyeAlgoType_Aggregate, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(m_factory->LoadAlgo(9, m_dev->dev), keErrorCode_AlgoLoadFailed);
}

TEST_F(AlgoFactory, ApplicationQueryByIdMakesEachWrapperOnce) {
    ASSERT_EQ(QxSDKAppHelper::Init(3), 0);
    CQxApplication* app = QxSDKAppHelper::GetApp();
    ASSERT_NE(app, nullptr);
    CQxRef<IQxEyeAlgo> a, b;
    ASSERT_EQ(app->QueryAlgo(m_dev->dev, keEyeAlgoType_Logistics, a.put()), 0);
    ASSERT_EQ(app->QueryAlgo(m_dev->dev, keEyeAlgoType_Logistics, b.put()), 0);
    EXPECT_EQ(a.get(), b.get());  // cached per id
    auto live = reinterpret_cast<FnQxStubLiveObjects>(U::QueryLibFunction(3, "qxStubLiveObjects"));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 1);
    for (int id : {5, 1}) {
        CQxRef<IQxEyeAlgo> none;
        EXPECT_EQ(app->QueryAlgo(m_dev->dev, id, none.put()), keErrorCode_AlgoLoadFailed) << id;
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(app->QueryAlgo(m_dev->dev, keEyeAlgoType_Logistics, nullptr), keErrorCode_NullParam);
    // With both references gone, the application's cache is the only holder left.
    a.reset();
    b.reset();
    EXPECT_EQ(live(), 1);  // the cache keeps it until the application closes
    // The fixture does not close the application, so the test must. Row 3 has to stay loaded past
    // this call, because live points into that library and is called once more.
    QxSDKAppHelper::Destroy();
    EXPECT_EQ(live(), 0);
}

// A mono image with a laser column at x (200 there, 100 beside it), or none.
CQxRef<IQxSurface> LaserImage(IQxSurfacePool* pool, uint32_t w, uint32_t h, int x) {
    // Column x needs a neighbour on both sides, so it must lie in 1 .. w - 2.
    CQxRef<IQxSurface> s;
    EXPECT_TRUE(pool->QuerySurface(w, h, keLvImageType_Mono8, s.put()));
    SQxLockMemory m;
    EXPECT_TRUE(s->LockSurface(m));
    for (uint32_t y = 0; y < h; ++y) {
        // The index assumes rows of exactly w bytes. The 100, 200, 100 profile is symmetric, so
        // its weighted centre is exactly x: for 400, (100 * 399 + 200 * 400 + 100 * 401) / 400 =
        // 400.
        m.data[y * w + x] = 200;
        m.data[y * w + x - 1] = m.data[y * w + x + 1] = 100;
    }
    s->UnLockSurface();
    return s;
}

CQxRef<IQxLumoResultBlock> Block(IQxSurface* left, IQxSurface* right, uint64_t ts) {
    CQxRef<IQxDataBlock> b;
    EXPECT_TRUE(CQxXilinxLumoResultBlock::CreateInstance(left, right, nullptr, nullptr, 0, 0, 0, 0, 0, 0, ts, 0, 0,
                                                         false, 0.f, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                                         CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Raw, 0,
                                                         nullptr, nullptr, nullptr, 0, nullptr, b.put()));
    // b gives up its reference on return, so the result needs one of its own.
    return CQxRef<IQxLumoResultBlock>::Share(dynamic_cast<IQxLumoResultBlock*>(b.get()));
}

TEST_F(AlgoFactory, LaserScanWrapperTriangulatesTheImages) {
    CQxRef<IQxRandomMemBlockPool> mem;
    CQxRef<IQxSurfacePool> pool;
    ASSERT_TRUE(QxCreateRandomMemPool(60.0, mem.put()));
    ASSERT_TRUE(QxCreateSurfacePool(mem.get(), pool.put()));
    // f = 1000 px, baseline 100 mm, centre (320, 240): Z = f B / d.
    const double q[16] = {1, 0, 0, -320, 0, 1, 0, -240, 0, 0, 0, 1000, 0, 0, 0.01, 0};
    CQxLaserScanAlgo* scan = nullptr;
    {
        qxtest::CQxLogCapture log;
        // CreateInstance does not load the row itself, so LoadAlgo has to come first.
        EXPECT_FALSE(CQxLaserScanAlgo::CreateInstance(pool.get(), q, &scan));  // row 7 not loaded
        EXPECT_EQ(scan, nullptr);
        EXPECT_TRUE((log.Count("Create LaserScan Function Failed") > 0));
    }
    ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_LaserScan, m_dev->dev), 0);
    ASSERT_TRUE(CQxLaserScanAlgo::CreateInstance(pool.get(), q, &scan));
    // hold takes over the reference that CreateInstance returned; scan stays usable only until
    // hold is reset.
    CQxRef<CQxLaserScanAlgo> hold(scan);
    auto live = reinterpret_cast<FnQxStubLiveObjects>(U::QueryLibFunction(7, "qxStubLiveObjects"));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 1);  // the reuse handle
    char ver[64] = {};
    scan->GetAlgoVersion(ver);
    EXPECT_STREQ(ver, "2.5.1.20190125");
    const SQxLvROIRect roi{0, 640, 0, 480};
    EXPECT_EQ(scan->SetDetectROI(roi, SQxLvROIRect{0, 600, 0, 480}), 0);
    EXPECT_EQ(scan->GetScanParam().right[1], 600);
    EXPECT_EQ(scan->SetLaserThres(0x132), 0);
    // Only the low byte of the threshold is kept: 0x132 becomes 0x32, which is 50.
    EXPECT_EQ(scan->GetScanParam().nLaserThres, 0x32);
    EXPECT_EQ(scan->SetPointInterval(4), 0);
    EXPECT_EQ(scan->SetPointInterval(0), -1);
    // The refused 0 leaves the interval at 4, which decides the number of points below.
    EXPECT_EQ(scan->GetPointInterval(), 4);

    CQxRef<IQxSurface> left = LaserImage(pool.get(), 640, 480, 400), right = LaserImage(pool.get(), 640, 480, 350);
    CQxRef<IQxDetectLaserResult> line;
    // The temporary block lives until the end of the full expression, so the plain pointer is
    // valid throughout the call.
    ASSERT_EQ(scan->DetectLaser(Block(left.get(), right.get(), 1234).get(), nullptr, line.put()), 0);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetTimeStamp(), 1234u);
    int n = 0;
    const auto* p = static_cast<const SQxLv3DPosition*>(line->Get3DResult(keResultDataType_Position, n));
    ASSERT_EQ(n, 120);  // rows 0, 4, ... 476
    for (int i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(p[i].z, 2000.0) << i;  // d = 50
        EXPECT_DOUBLE_EQ(p[i].x, 160.0) << i;
        // Row 4 * i less the centre row 240, divided by 0.5: from -480 at i = 0 to 472 at i = 119.
        EXPECT_DOUBLE_EQ(p[i].y, (4.0 * i - 240) * 2) << i;
    }
    EXPECT_EQ(live(), 1);  // the object list is gone again
    // A darker laser than the threshold, or a block without its right image: empty results.
    scan->SetLaserThres(250);
    CQxRef<IQxDetectLaserResult> dark, half;
    // The threshold 250 lies above the peak of 200, so no row has a laser point. That is no error:
    // the call returns 0 and a result with no points.
    ASSERT_EQ(scan->DetectLaser(Block(left.get(), right.get(), 1).get(), nullptr, dark.put()), 0);
    dark->Get3DResult(keResultDataType_Position, n);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(scan->DetectLaser(Block(left.get(), nullptr, 2).get(), nullptr, half.put()), 0);
    ASSERT_TRUE(half);
    half->Get3DResult(keResultDataType_Position, n);
    EXPECT_EQ(n, 0);
    // The line results are still held here, so a count of 0 shows that they keep no library object
    // alive.
    hold.reset();
    EXPECT_EQ(live(), 0);
}

}  // namespace
