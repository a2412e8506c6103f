// The laser tool on a fake sensor that pushes frames built by the simulator's
// frame builder: positioned lines reach the sink.
#include <gtest/gtest.h>

#include "FakeLaser.h"
#include "QxSimLaserBlock.h"
#include "detect/QxLumoDetectLaser.h"

namespace {

// Copies every line inside the callback, so the test can compare the points after the results
// themselves are gone. The three vectors grow together, one entry per result, so index i names the
// same result in each.
class CPointSink final : public IQxEyeDeviceSink {
public:
    void OutputSurface(IQxSurface*, IQxSurface*) override {}
    void OutputResult(IQxDetectResult* r) override {
        auto* l = dynamic_cast<IQxDetectLaserResult*>(r);
        ASSERT_NE(nullptr, l);
        int n = 0;
        auto* p = static_cast<const SQxLvPointXYZ*>(l->Get3DResult(keResultDataType_PointXYZ, n));
        double x = 0, f = 0;
        l->GetOffsetValue(x, f);
        counts.push_back(n);
        xOffsets.push_back(x);
        // A null point pointer gives an empty line, while counts still keeps the number the result
        // reported.
        lines.emplace_back(p, p + (p ? n : 0));
    }
    void OutputResultEx(IQxDetectResult* r, bool) override { OutputResult(r); }
    std::vector<int> counts;
    std::vector<double> xOffsets;
    std::vector<std::vector<SQxLvPointXYZ>> lines;
};

TEST(LaserToolSimFrames, PositionedLinesFromSimulatorFrames) {
    CQxRef<IQxDataCaptureEngine> engine;
    ASSERT_TRUE(QxCreateCaptureEngine(engine.put()));
    CQxRef<CFakeDevice> device(new CFakeDevice());
    SQxCreateDetectParam p;
    p.pCaptureEngine = engine.get();
    CQxRef<IQxDetect> d;
    ASSERT_TRUE(QxCreateLumoDetectLaser(p, device.get(), d.put()));
    auto* tool = static_cast<IQxDetectLaser*>(d.get());
    CQxRef<CPointSink> sink(new CPointSink());
    tool->RegisterResultSink(sink.get());
    tool->SetPointCloudProcMode(kePointCloudProcMode_Speed);
    tool->SetRunSpeedValue(100.0);  // 100 per second, time stamps in microseconds
    ASSERT_EQ(0, tool->EnableAutoDetect(true));
    CSimLaserBlocks sim(512);
    for (uint32_t i = 0; i < 4; ++i) {
        // Stamps are 10000 microseconds apart, so frame 3 is stamped 30000, which is 0.03 s and at
        // speed 100 gives position 3.0.
        auto b = sim.Make(i, 10000 * i);
        ASSERT_TRUE(b) << i;
        ASSERT_TRUE(device->Push(b.get()));
    }
    // The sink has no lock of its own; its vectors are read only after detection is switched off.
    ASSERT_EQ(0, tool->EnableAutoDetect(false));
    // Fatal on a mismatch, because the loop below indexes the sink's vectors up to 3.
    ASSERT_EQ(4u, sink->counts.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(i * 1.0, sink->xOffsets[i], 1e-9);  // 10 ms x 100
        const std::vector<qxsim::Point> truth = sim.Scene().Line(i);
        ASSERT_EQ(truth.size(), sink->lines[i].size()) << "every point of the scene decodes";
        for (size_t k = 0; k < truth.size(); ++k) {
            EXPECT_FLOAT_EQ(float(i * 1.0), sink->lines[i][k].x) << k;  // x is the line's position
            // y and z must come through bit for bit; only x is replaced by the computed position.
            EXPECT_EQ(truth[k].y, sink->lines[i][k].y) << k;
            EXPECT_EQ(truth[k].z, sink->lines[i][k].z) << k;
        }
    }
}

}  // namespace
