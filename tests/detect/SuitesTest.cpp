#include <gtest/gtest.h>

#include "LogCapture.h"
#include "detect/QxDetectSuites.h"
#include "device/QxTimeStampConvertSuite.h"
#include "device/QxValueConvertSuite.h"
#include "kernel/QxClock.h"

namespace {

CQxRef<IQxEncoderSuite> MakeEncoder() {
    CQxRef<IQxEncoderSuite> s;
    EXPECT_TRUE(QxCreateEncodeSuite("Laser Encode Suite", s.put()));
    return s;
}

TEST(EncoderSuite, UnwrapTable) {
    struct Case {
        uint32_t max;
        std::vector<uint32_t> raws;
        double perPulse;
        uint32_t dir;
        std::vector<double> expect;
    };
    const Case cases[] = {
        {65535, {100, 104}, 0.5, 0, {50.0, 52.0}},                        // first value counts from zero
        {65535, {65530, 5}, 1.0, 0, {65530.0, 65540.0}},                  // wrap adds max - last (10)
        {65535, {100, 104}, 0.5, 1, {-50.0, -52.0}},                      // reverse direction
        {65535, {0xFFFFFFFFu, 7}, 1.0, 0, {4294967295.0, 4294967302.0}},  // all-ones is "none": next counts whole
        {1000, {990, 10, 20}, 1.0, 0, {990.0, 1010.0, 1020.0}},           // wrap against a small maximum
    };
    for (const auto& c : cases) {
        auto s = MakeEncoder();
        ASSERT_EQ(0, s->SetMaxEncoderNo(c.max));
        s->SetEncodeParamType(keEncodeParamType_DistancePerPulse);
        s->SetEncodeDistancePerPulse(c.perPulse);
        s->SetRunDirection(EQxObjRunDirect(c.dir));
        s->BeginConvertEncodeData();
        for (size_t i = 0; i < c.raws.size(); ++i)
            EXPECT_DOUBLE_EQ(c.expect[i], s->ConvertEncodeData(c.raws[i])) << "case max " << c.max << " step " << i;
    }
}

TEST(EncoderSuite, StepFromRollerAndDirection) {
    auto s = MakeEncoder();
    s->SetRollerRadius(10.0);
    s->SetResolution(1000);
    EXPECT_NEAR(0.062831852, s->GetEncodeStep(), 1e-12);
    s->SetRollerRadius(10.0 + 5e-8);  // below the change threshold
    EXPECT_DOUBLE_EQ(10.0, s->GetRollerRadius());
    s->SetRunDirection(keObjRunDirect_Reverse);
    EXPECT_NEAR(-0.062831852, s->GetEncodeStep(), 1e-12);
    s->SetRunDirection(keObjRunDirect_Forward);
    EXPECT_NEAR(0.062831852, s->GetEncodeStep(), 1e-12);  // the kept step stays positive
    s->SetResolution(0);                                  // refused: would make the step infinite
    EXPECT_EQ(1000u, s->GetResolution());
    EXPECT_EQ(-1, s->SetMaxEncoderNo(0));
    EXPECT_EQ(65535u, s->GetMaxEncoderNo());
    // Clear restarts the count but keeps the parameters.
    s->ConvertEncodeData(50);
    s->Clear();
    EXPECT_NEAR(3 * 0.062831852, s->ConvertEncodeData(3), 1e-9);
}

TEST(TimeStampConvertSuite, UnwrapAndAutoCheck) {
    CLogCapture log;
    CQxRef<CQxTimeStampConvertSuite> s(new CQxTimeStampConvertSuite("Laser TS"));
    s->SetMaxTimeStamp(1000);
    s->EnableAutoCheck(1);
    s->BeginConvert();
    EXPECT_EQ(960u, s->Convert(960));  // first stamp counts whole; never checked
    EXPECT_EQ(980u, s->Convert(980));  // +20; no last delta yet, nothing checked
    EXPECT_EQ(0, log.Count("TimeStamp Delta"));
    EXPECT_EQ(1011u, s->Convert(10));  // wrap: 10 + (1000 - 980) + 1 = 31; |31 - 20| > 10 logged
    EXPECT_EQ(1, log.Count("Laser TS TimeStamp Delta 31 20 [10,980]", 2));
    // Against a last delta of 100: 150 passes, 151 is logged.
    struct Case {
        uint32_t delta;
        int logged;
    };
    const Case cases[] = {{150, 0}, {151, 1}, {49, 1}, {50, 0}};
    for (const auto& c : cases) {
        log.Clear();
        s->BeginConvert();
        s->Convert(0);
        s->Convert(100);  // last delta 100
        s->Convert(100 + c.delta);
        EXPECT_EQ(c.logged, log.Count("TimeStamp Delta")) << c.delta;
    }
}

// An irregular stream warns once a second with the count held back, not
// once a frame; a new stream warns again at once.
TEST(TimeStampConvertSuite, IrregularStreamWarnsOnceASecond) {
    struct CStepClock : IQxClockSource {
        uint64_t us = 5000000;
        uint64_t NowUs() override { return us; }
        void SleepUs(uint64_t) override {}
    } clock;
    QxClock::SetSource(&clock);
    CLogCapture log;
    CQxRef<CQxTimeStampConvertSuite> s(new CQxTimeStampConvertSuite("Laser TS"));
    s->SetMaxTimeStamp(0xFFFFFFFF);
    s->EnableAutoCheck(1);
    s->BeginConvert();
    uint32_t stamp = 0;
    for (int i = 0; i < 1000; ++i) {
        s->Convert(stamp += (i % 2 ? 10 : 100));  // every delta differs from the last by far
        clock.us += 1500;                         // 1.5 ms a frame: 1.5 s in all
    }
    EXPECT_EQ(2, log.Count("TimeStamp Delta", 2));
    EXPECT_EQ(1, log.Count("more held back", 2) - log.Count("(0 more held back)", 2));
    s->BeginConvert();
    s->Convert(0), s->Convert(100), s->Convert(300);
    EXPECT_EQ(3, log.Count("TimeStamp Delta", 2));
    QxClock::SetSource(nullptr);
}

TEST(TimeStampConvertSuite, FactorAndStart) {
    CQxRef<CQxTimeStampConvertSuite> s(new CQxTimeStampConvertSuite("ts"));
    s->SetConvertFactor(0.5);
    s->BeginConvert();
    EXPECT_EQ(3u, s->Convert(7));  // 7 x 0.5 truncated
    s->SetStartTimeStamp(0x100000010ull);
    EXPECT_EQ(uint64_t((0x100000010ull + 10) * 0.01), s->Convert(0x1A));  // factor becomes 0.01
}

TEST(TimeStampConvertSuite, FormatConvertPlacesEarlierAndLaterStamps) {
    CQxRef<CQxTimeStampConvertSuite> s(new CQxTimeStampConvertSuite("ts"));
    EXPECT_EQ(1234u, s->FormatConvert(1234));  // before any Convert: raw, unscaled
    // Reach running value 5000 with last stamp 990, then use maximum 1000.
    s->SetMaxTimeStamp(4009);
    s->BeginConvert();
    s->Convert(990);
    s->Convert(989);  // wrap adds 989 + 4009 - 990 + 1 = 4009
    ASSERT_EQ(5000u, s->Convert(990));
    s->SetMaxTimeStamp(1000);
    EXPECT_EQ(5020u, s->FormatConvert(10));   // forward 20 is shorter
    EXPECT_EQ(4990u, s->FormatConvert(980));  // backward 10 is shorter than forward 990
    EXPECT_EQ(5000u, s->Convert(990));        // FormatConvert changed nothing
}

TEST(ValueConvertSuite, UnwrapAndLog) {
    CLogCapture log;
    CQxRef<CQxValueConvertSuite> s(new CQxValueConvertSuite("Encoder"));
    s->SetMaxValue(65535);
    s->SetMaxDelta(10000);
    s->BeginConvert();
    EXPECT_EQ(1234u, s->Convert(1234));  // first value counts in full
    s->BeginConvert();
    s->Convert(65530);
    EXPECT_EQ(65530u + 10u, s->Convert(4));  // 4 + 65535 - 65530 + 1
    EXPECT_EQ(0, log.Count("Delta"));
    s->BeginConvert();
    s->Convert(0);
    s->Convert(20000);
    EXPECT_EQ(1, log.Count("Encoder Delta 20000", 3));
}

}  // namespace
