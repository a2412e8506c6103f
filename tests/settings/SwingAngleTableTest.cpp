// The sensor's table of image offsets by swing angle, read through the real
// swing motor of the sensor against the simulated controller (127.52.0.0/16
// belongs to these tests): one entry per tenth of a degree from 0 to the
// motor's maximum angle, each one register read of the angle's offsets.
#include "settings/SettingsFixture.h"
#include "sim/QxSimMotor.h"

namespace {

using namespace qxsettings;

constexpr uint32_t RD = 1;
constexpr uint32_t kAngleOffset = 0x500044;

class SwingAngleTable : public SettingsTest {
protected:
    // A sensor whose controller and sensor both allow maxTenths.
    std::unique_ptr<SimDevice> Open(uint32_t maxTenths, uint32_t capability = qxsim::kCapSwingMotor) {
        qxsim::SimConfig cfg;
        cfg.capabilityExtra = capability;
        auto d = std::make_unique<SimDevice>(cfg, 1280, 1024, "127.52.");
        if (d->started) {
            auto lk = d->sim->Model().Lock();
            auto& m = d->sim->Model().State<qxsim::MotorState>();
            m.motorMaxAngle = m.sensorMaxAngle = maxTenths;
        }
        EXPECT_TRUE(d->Open()) << "simulated sensor did not open";
        return d;
    }
    static size_t AngleReads(const SimDevice& s) {
        size_t n = 0;
        for (const auto& e : s.Requests())
            if (e.command == RD && e.Word(0) == kAngleOffset) ++n;
        return n;
    }
};

TEST_F(SwingAngleTable, SeventyFiveDegreesGive751Entries) {
    auto s = Open(750);
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    uint32_t size = 0;
    ASSERT_EQ(s->dev->GetROITraceTableSize(&size), 0);
    EXPECT_EQ(size, 751u);
    std::vector<uint32_t> first(751, 7), second(751, 7);
    // Too small: -1, and nothing is asked of the sensor.
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->GetROITraceTable(first.data(), second.data(), 750), -1);
    EXPECT_EQ(AngleReads(*s), 0u);
    EXPECT_EQ(first[0], 7u);
    ASSERT_EQ(s->dev->GetROITraceTable(first.data(), second.data(), 751), 0);
    EXPECT_EQ(AngleReads(*s), 751u);
    // The simulator's table: 100 and 300 plus the angle in tenths.
    for (uint32_t i : {0u, 1u, 10u, 375u, 749u, 750u}) {
        EXPECT_EQ(first[i], 100 + i) << i;
        EXPECT_EQ(second[i], 300 + i) << i;
    }
}

TEST_F(SwingAngleTable, WithoutMotorThereIsNoTable) {
    auto s = Open(750, 0);
    ASSERT_TRUE(s->dev && s->dev->IsOpen());
    uint32_t size = 9, a[4] = {}, b[4] = {};
    EXPECT_EQ(s->dev->GetROITraceTableSize(&size), -1);
    EXPECT_EQ(size, 9u);
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->GetROITraceTable(a, b, 4), -1);
    EXPECT_EQ(AngleReads(*s), 0u);
}

}  // namespace
