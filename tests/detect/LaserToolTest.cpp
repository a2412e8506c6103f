/*
 * Drives the laser detection tool with a fake device and reads the outcome from a fake sink. A
 * pushed block goes from the device through the tool, which gives it a position along the run, and
 * on to the sink, whose recorded calls the tests compare. Settings are mostly made before the run
 * starts, since a number of them are refused as busy while the device streams. Stored parameters
 * and the calibration record lie in the device, so a second tool built on the same device shows
 * what is restored. The last test works without the fixture and ends tools while other threads
 * push lines and change settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "FakeLaser.h"
#include "LogCapture.h"
#include "kernel/QxVerifyUtils.h"
#include "detect/QxLumoDetectLaser.h"

namespace {

// Holds one tool with the engine, device and sink around it. The tool is declared after those
// three, so its reference is dropped before theirs when the fixture is destroyed.
class LaserTool : public ::testing::Test {
protected:
    // Table tests also call this at the top of each case, so that sink calls, device counters and
    // the scan position start afresh.
    void SetUp() override {
        ASSERT_TRUE(QxCreateCaptureEngine(m_engine.put()));
        m_device = CQxRef<CFakeDevice>(new CFakeDevice());
        m_sink = CQxRef<CFakeSink>(new CFakeSink());
        MakeTool();
    }
    // Builds a tool on the current device without touching the device's data. A test that drops
    // m_tool and calls this again sees what a new tool reads back from the store.
    void MakeTool() {
        SQxCreateDetectParam p;
        p.pCaptureEngine = m_engine.get();
        CQxRef<IQxDetect> d;
        ASSERT_TRUE(QxCreateLumoDetectLaser(p, m_device.get(), d.put()));
        // detach hands the single reference from d to m_tool; with both holding it, it would be
        // released twice.
        m_tool = CQxRef<IQxDetectLaser>(static_cast<IQxDetectLaser*>(d.detach()));
    }
    // The sink is registered before detection starts, so the first line already has a receiver.
    void Start() {
        m_tool->RegisterResultSink(m_sink.get());
        ASSERT_EQ(0, m_tool->EnableAutoDetect(true));
    }
    // Frame numbers run on from 1 over all pushes of a fixture. With keep set, the caller gets a
    // reference of its own and must release it. The result is the device's answer, which turns
    // false once the tool has let go of the device.
    bool Push(uint64_t ts, uint64_t enc = 0, CFakeBlock** keep = nullptr) {
        CQxRef<CFakeBlock> b(new CFakeBlock(m_frame++, ts, enc));
        if (keep) *keep = QxSafeAddRef(b.get());
        return m_device->Push(b.get());
    }
    CQxRef<IQxDataCaptureEngine> m_engine;
    CQxRef<CFakeDevice> m_device;
    CQxRef<CFakeSink> m_sink;
    CQxRef<IQxDetectLaser> m_tool;
    uint64_t m_frame = 1;
};

TEST_F(LaserTool, PositionsLinesInEveryModeForwardAndReverse) {
    struct Case {
        EQxPointCloudProcMode mode;
        EQxObjRunDirect dir;
        double step;  // expected frame offset from the second line on
    };
    const Case cases[] = {
        {kePointCloudProcMode_Speed, keObjRunDirect_Forward, 0.002},  // 1000 us x 2.0 x 1e-6
        {kePointCloudProcMode_Speed, keObjRunDirect_Reverse, -0.002},
        {kePointCloudProcMode_Encoder, keObjRunDirect_Forward, 2.0},  // 4 counts x 0.5
        {kePointCloudProcMode_Encoder, keObjRunDirect_Reverse, -2.0},
        {kePointCloudProcMode_FixedStep, keObjRunDirect_Forward, 0.3},
        {kePointCloudProcMode_FixedStep, keObjRunDirect_Reverse, -0.3},
    };
    for (const auto& c : cases) {
        SetUp();
        m_tool->SetRunDirection(c.dir);
        ASSERT_EQ(0, m_tool->SetPointCloudProcMode(c.mode));
        ASSERT_EQ(0, m_tool->SetRunSpeedValue(2.0));
        ASSERT_EQ(0, m_tool->SetFixedStep(0.3));
        m_tool->SetEncodeParamType(keEncodeParamType_DistancePerPulse);
        m_tool->SetEncoderDistancePerPulse(0.5);
        m_tool->SetOffsetValue(5.0);
        Start();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Push(10000 + 1000 * i, 100 + 4 * i));
        auto calls = m_sink->Calls();
        ASSERT_EQ(3u, calls.size()) << c.mode;
        // The first line has no predecessor to measure from, so it sits exactly at the start
        // offset in every mode.
        EXPECT_DOUBLE_EQ(0.0, calls[0].frameOffset) << c.mode << " " << c.dir;
        EXPECT_DOUBLE_EQ(5.0, calls[0].xOffset) << c.mode << " " << c.dir;
        for (int i = 1; i < 3; ++i) {
            EXPECT_NEAR(c.step, calls[i].frameOffset, 1e-12) << c.mode << " " << c.dir;
            // Steps add up on top of the start offset: forward encoder mode gives 5.0, 7.0 and
            // 9.0, reverse gives 5.0, 3.0 and 1.0.
            EXPECT_NEAR(5.0 + i * c.step, calls[i].xOffset, 1e-12) << c.mode << " " << c.dir;
        }
        if (c.mode == kePointCloudProcMode_Speed) {
            EXPECT_EQ(0, m_device->m_speedMode);
        }
        if (c.mode == kePointCloudProcMode_Encoder) {
            // The sensor is told the signed distance of one encoder count, not of one line: 2.0
            // over 4 counts is 0.5, and -0.5 in reverse.
            EXPECT_FLOAT_EQ(float(c.step / 4), m_device->m_speedCoe);
        }
        // Stops this run before the next SetUp replaces the device and the tool.
        ASSERT_EQ(0, m_tool->EnableAutoDetect(false));
    }
}

TEST_F(LaserTool, IntervalWatchLogsLargeGapsAndRebases) {
    CLogCapture log;
    m_tool->SetPointCloudProcMode(kePointCloudProcMode_Speed);
    Start();
    Push(0);
    Push(1000);   // base 1000
    Push(11900);  // 10900: within ten times the base
    EXPECT_EQ(0, log.Count("ErrorTimeStamp"));
    Push(23900);  // 12000: logged, becomes the base
    // The message names the previous stamp, the current one and the base in use: 23900 - 11900 =
    // 12000, above ten times 1000. PreDelta is still 1000, so the accepted gap of 10900 did not
    // move the base.
    EXPECT_EQ(1, log.Count("Output: ErrorTimeStamp 11900 OriTimeStamp 23900 PreDelta 1000", 2));
    Push(35900);  // 12000 against the new base: quiet
    EXPECT_EQ(1, log.Count("ErrorTimeStamp"));
    // A gap far beyond 32 bits is still compared, not wrapped.
    Push(35900 + (uint64_t(1) << 33));
    // The gap is 2 to the power of 33, whose low 32 bits are all zero. Cut to 32 bits it would
    // look like no gap at all and stay unlogged; the limit here is ten times 12000.
    EXPECT_EQ(2, log.Count("ErrorTimeStamp"));
}

TEST_F(LaserTool, CaptureDistanceStop) {
    struct Case {
        double distance;
        size_t delivered;
        bool fired;
    };
    // A distance of 1e-7 counts as switched off, just like 0. With 10.0 the lines at 0, 4 and 8
    // are delivered; the one at 12 is past the distance, so it is held back and the stop is
    // signalled.
    const Case cases[] = {{0.0, 5, false}, {1e-7, 5, false}, {10.0, 3, true}};
    for (const auto& c : cases) {
        SetUp();
        m_tool->SetPointCloudProcMode(kePointCloudProcMode_FixedStep);
        m_tool->SetFixedStep(4.0);
        m_tool->SetCaptureDistance(c.distance);
        Start();
        for (int i = 0; i < 5; ++i) Push(1000 * i);  // x: 0 4 8 12 16
        EXPECT_EQ(c.delivered, m_sink->Calls().size()) << c.distance;
        // The stop must show in two places: the device's own signal and the engine's list of fired
        // signals, whose entry has to name this device.
        EXPECT_EQ(c.fired ? keSignalWait_Signaled : keSignalWait_Pending, m_device->Signal()->Wait(0));
        std::vector<IQxDataCaptureEngine::SQxWaitSignalInfo> fired;
        m_engine->QueryProcSignal(fired);
        EXPECT_EQ(c.fired ? 1u : 0u, fired.size());
        for (auto& e : fired) EXPECT_EQ(static_cast<IQxDevice*>(m_device.get()), e.pDevice.get());
        m_tool->EnableAutoDetect(false);
    }
}

// The distance is compared with the signed position. The lines run 0, -4, -8 down to -20, so 10 is
// never reached; a comparison by magnitude would have stopped at -12.
TEST_F(LaserTool, ReverseRunNeverReachesAPositiveDistance) {
    m_tool->SetRunDirection(keObjRunDirect_Reverse);
    m_tool->SetPointCloudProcMode(kePointCloudProcMode_FixedStep);
    m_tool->SetFixedStep(4.0);
    m_tool->SetCaptureDistance(10.0);
    Start();
    for (int i = 0; i < 6; ++i) Push(1000 * i);
    EXPECT_EQ(6u, m_sink->Calls().size());
    EXPECT_DOUBLE_EQ(-20.0, m_sink->Calls().back().xOffset);
}

TEST_F(LaserTool, SetOffsetValueDuringAScanRestartsFromIt) {
    m_tool->SetPointCloudProcMode(kePointCloudProcMode_FixedStep);
    m_tool->SetFixedStep(1.0);
    Start();
    Push(0);
    Push(1000);
    // The new offset takes effect with the next line, which then counts as a first line again:
    // position 100 with a frame offset of 0, not 101. The line after it steps on to 101.
    m_tool->SetOffsetValue(100.0);
    Push(2000);
    Push(3000);
    auto calls = m_sink->Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_DOUBLE_EQ(1.0, calls[1].xOffset);
    EXPECT_DOUBLE_EQ(100.0, calls[2].xOffset);
    EXPECT_DOUBLE_EQ(0.0, calls[2].frameOffset);
    EXPECT_DOUBLE_EQ(101.0, calls[3].xOffset);
}

TEST_F(LaserTool, OutputBlocksOfNLinesAndTheStopFlush) {
    ASSERT_EQ(0, m_tool->SetOutputLaserLineNumber(3));
    Start();
    for (int i = 0; i < 7; ++i) Push(1000 * i);
    ASSERT_EQ(0, m_tool->EnableAutoDetect(false));
    auto calls = m_sink->Calls();
    ASSERT_EQ(8u, calls.size());
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(calls[i].ex);
        EXPECT_EQ(i == 2 || i == 5, calls[i].last) << i;
    }
    EXPECT_TRUE(calls[7].null && calls[7].last);  // flush of line 7
    // The counter restarts with the next run: its third line closes a block.
    ASSERT_EQ(0, m_tool->EnableAutoDetect(true));
    for (int i = 0; i < 3; ++i) Push(1000 * i);
    // The sink keeps the calls of both runs, so the second run's lines are entries 8 to 10. Had
    // the open line of the first run still been counted, entry 9 would have closed the block
    // instead of 10.
    calls = m_sink->Calls();
    EXPECT_FALSE(calls[8].last);
    EXPECT_TRUE(calls[10].last);
}

TEST_F(LaserTool, SingleLinesWithoutSinkAreIgnored) {
    ASSERT_EQ(0, m_tool->EnableAutoDetect(true));
    // Push hands out an extra reference here, so the block can still be read after the device is
    // done with it. The Release at the end gives that reference back.
    CFakeBlock* b = nullptr;
    Push(0, 0, &b);
    EXPECT_TRUE(m_sink->Calls().empty());
    EXPECT_EQ(0.0, b->m_param.dXOffset);
    b->Release();
}

TEST_F(LaserTool, PointCloudCacheAndBusyGetters) {
    // Cache and data type have to be chosen before the start, as both setters answer busy during a
    // run.
    ASSERT_EQ(0, m_tool->EnablePointCloudCache(1));
    ASSERT_EQ(0, m_tool->SetLaserResultDataType(keResultDataType_PointXYZ));
    m_tool->SetPointCloudProcMode(kePointCloudProcMode_FixedStep);
    m_tool->SetFixedStep(1.0);
    Start();
    Push(0);
    Push(1000);
    {  // a logistics line is output, not cached
        CQxRef<CFakeBlock> b(new CFakeBlock(50, 2000, 0));
        // An addition on the block is what makes it a logistics line for the tool.
        b->m_addition = CQxRef<IQxUnknown>(new CFakeStore());
        m_device->Push(b.get());
    }
    Push(3000);
    EXPECT_EQ(4u, m_sink->Calls().size());
    EQxResultDataType type;
    uint32_t n = 99;
    SQxLaserLineData* lines = nullptr;
    SQxLv3DPoint pt;
    // The cache can be neither read nor reconfigured while lines may still be added to it.
    EXPECT_EQ(keErrorCode_Busy, m_tool->GetCachedPointCloudData(&type, &n, &lines));
    EXPECT_EQ(keErrorCode_Busy, m_tool->GetCached3DPointBy2DPos({10, 20}, &pt));
    EXPECT_EQ(keErrorCode_Busy, m_tool->EnablePointCloudCache(0));
    EXPECT_EQ(keErrorCode_Busy, m_tool->SetLaserResultDataType(keResultDataType_Position));
    ASSERT_EQ(0, m_tool->EnableAutoDetect(false));

    ASSERT_EQ(0, m_tool->GetCachedPointCloudData(&type, &n, &lines));
    // Four lines reached the sink, but the logistics line was left out of the cache.
    ASSERT_EQ(3u, n);
    EXPECT_EQ(keResultDataType_PointXYZ, type);
    EXPECT_EQ(4u, lines[0].nPointCount);
    EXPECT_DOUBLE_EQ(3.0, lines[2].dXOffset);  // the uncached logistics line still moved the scan
    EXPECT_EQ(1u, lines[0].nFrameIndex);
    EXPECT_FLOAT_EQ(102.0f, static_cast<const SQxLvPointXYZ*>(lines[2].p3DPoints)[2].z);
    // The release takes the count that came with the array and sets the caller's pointer to null.
    EXPECT_EQ(0, m_tool->ReleaseCachedPointCloudData(n, &lines));
    EXPECT_EQ(nullptr, lines);

    ASSERT_EQ(0, m_tool->GetCached3DPointBy2DPos({12, 22}, &pt));
    EXPECT_DOUBLE_EQ(2.0, pt.x);
    EXPECT_DOUBLE_EQ(4.0, pt.y);
    // No cached line holds this 2D position. That is reported differently from an empty cache,
    // which answers InsufficientData at the end of the test.
    EXPECT_EQ(keErrorCode_NotFound, m_tool->GetCached3DPointBy2DPos({999, 1}, &pt));

    // Switching the cache off and on empties it.
    ASSERT_EQ(0, m_tool->EnablePointCloudCache(0));
    ASSERT_EQ(0, m_tool->EnablePointCloudCache(1));
    ASSERT_EQ(0, m_tool->GetCachedPointCloudData(&type, &n, &lines));
    // An empty cache is not an error for this getter: it succeeds with a count of 0 and a null
    // array.
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, lines);
    EXPECT_EQ(keErrorCode_InsufficientData, m_tool->GetCached3DPointBy2DPos({12, 22}, &pt));
}

TEST_F(LaserTool, CacheCapStopsGrowthWithOneWarning) {
    CLogCapture log;
    // The limit is set through the concrete class, not the interface, hence the cast. Two lines
    // are kept out of five, and the three that are turned away share a single warning.
    static_cast<CQxLumoDetectLaser*>(m_tool.get())->SetPointCloudCacheLimit(2);
    m_tool->EnablePointCloudCache(1);
    m_tool->SetLaserResultDataType(keResultDataType_Position);
    Start();
    for (int i = 0; i < 5; ++i) Push(1000 * i);
    m_tool->EnableAutoDetect(false);
    uint32_t n = 0;
    SQxLaserLineData* lines = nullptr;
    EQxResultDataType t;
    ASSERT_EQ(0, m_tool->GetCachedPointCloudData(&t, &n, &lines));
    EXPECT_EQ(2u, n);
    EXPECT_EQ(1, log.Count("point-cloud cache full", 2));
    m_tool->ReleaseCachedPointCloudData(n, &lines);
}

TEST_F(LaserTool, SetterTable) {
    // Partner bits, combined values and ranges.
    m_tool->EnableFilter(0x10, 1);
    // 0x10 and 0x20 are partners: switching one on alone switches the other off. Both given in one
    // call, as 0x30, are accepted together.
    m_tool->EnableFilter(0x20, 1);
    EXPECT_FALSE(m_tool->IsEnableFilter(0x10));
    EXPECT_TRUE(m_tool->IsEnableFilter(0x20));
    m_tool->EnableFilter(0x30, 1);
    EXPECT_TRUE(m_tool->IsEnableFilter(0x30));
    m_tool->EnableFilter(0x30, 0);
    double r[2] = {-1.0, 2.0}, out[2] = {0, 0};
    // A range can't be read while its filter is off. SetFilterRange switches the named filters on
    // by itself, so no EnableFilter call is needed before it.
    EXPECT_EQ(keErrorCode_FilterNotEnabled, m_tool->GetFilterRange(0x1, out));
    ASSERT_EQ(0, m_tool->SetFilterRange(0x11, r));
    EXPECT_TRUE(m_tool->IsEnableFilter(0x11));
    double x[2] = {7, 8};
    ASSERT_EQ(0, m_tool->SetFilterRange(0x100, x));
    ASSERT_EQ(0, m_tool->GetFilterRange(0x111, out));
    EXPECT_DOUBLE_EQ(7.0, out[0]);  // the X range overwrites
    // Only the returned pair was overwritten in the combined query; the range stored for 0x10 is
    // still the one set first.
    ASSERT_EQ(0, m_tool->GetFilterRange(0x10, out));
    EXPECT_DOUBLE_EQ(-1.0, out[0]);
    EXPECT_EQ(keErrorCode_InvalidParam, m_tool->SetFilterRange(0x1, nullptr));

    // Ranges and signs.
    struct Num {
        int (IQxDetectLaser::*set)(double);
        double (IQxDetectLaser::*get)();
    };
    for (Num n : {Num{&IQxDetectLaser::SetRunSpeedValue, &IQxDetectLaser::GetRunSpeedValue},
                  Num{&IQxDetectLaser::SetFixedStep, &IQxDetectLaser::GetFixedStep}}) {
        // Negative values are refused while zero is allowed, because the sign comes from the run
        // direction alone.
        EXPECT_EQ(keErrorCode_OutOfRange, (m_tool.get()->*n.set)(-1.0));
        EXPECT_EQ(0, (m_tool.get()->*n.set)(0.0));
        EXPECT_EQ(0, (m_tool.get()->*n.set)(5.0));
        m_tool->SetRunDirection(keObjRunDirect_Reverse);
        // The getter returns the plain value even in reverse, so a caller can feed it back to the
        // setter without being refused.
        EXPECT_DOUBLE_EQ(5.0, (m_tool.get()->*n.get)());
        m_tool->SetRunDirection(keObjRunDirect_Forward);
    }
    EXPECT_EQ(keErrorCode_NullParam, m_tool->SetCaptureInterval(0));
    // The interval may run from 1 to 2047; both neighbours of that range are refused.
    EXPECT_EQ(keErrorCode_NullParam, m_tool->SetCaptureInterval(2048));
    EXPECT_EQ(0, m_tool->SetCaptureInterval(2047));
    EXPECT_EQ(2047u, m_tool->GetCaptureInterval());
    EXPECT_EQ(0, m_tool->SetOutputLaserLineNumber(10000));
    EXPECT_EQ(keErrorCode_InvalidParam, m_tool->SetOutputLaserLineNumber(10001));
    EXPECT_EQ(keErrorCode_ThresholdOutOfRange, m_tool->SetLaserThres(256));
    EXPECT_EQ(keErrorCode_ThresholdOutOfRange, m_tool->SetLaserThres(-1));
    EXPECT_EQ(0, m_tool->SwitchMode(keLaserCaptureMode_Default));
    EXPECT_EQ(0, m_tool->SetCacheSize(7));
    EXPECT_EQ(keErrorCode_InvalidParam, m_tool->QueryAlgo(nullptr));
    IQxEyeAlgo* algo = nullptr;
    EXPECT_EQ(keErrorCode_NoAlgo, m_tool->QueryAlgo(&algo));
    m_tool->SetEncoderResolution(0);  // refused: an infinite step
    EXPECT_EQ(1u, m_tool->GetEncoderResolution());
    int err = -1;
    m_tool->SetPointCloudProcMode(kePointCloudProcMode_FixedStep);
    // The 5.0 is the fixed step left behind by the last round of the table loop.
    EXPECT_DOUBLE_EQ(5.0, m_tool->QueryDistancePerFrame(&err));
    EXPECT_EQ(0, err);

    // Busy while the device streams.
    ASSERT_EQ(0, m_tool->SetOutputLaserLineNumber(1));
    Start();
    EXPECT_EQ(keErrorCode_Busy, m_tool->SetOutputLaserLineNumber(4));
    EXPECT_EQ(keErrorCode_Busy, m_tool->EnableFillPoint(1));
    EXPECT_EQ(keErrorCode_Busy, m_tool->SetKeepFrontPoint(0));
    EXPECT_EQ(keErrorCode_Busy, m_tool->Detect());
    EXPECT_EQ(keErrorCode_Busy, m_tool->SetLaserStandard(10, {{0, 1, 0, 1}}, {{0, 1, 0, 1}}));
    EXPECT_EQ(0, m_tool->SetKeepFrontPoint(1));    // unchanged: no busy check
    EXPECT_EQ(0, m_tool->EnableAutoDetect(true));  // current state: nothing done
    // A single start at the device shows that the repeated enable did not reach it.
    EXPECT_EQ(1, m_device->m_starts);
}

// Values such as a resolution of 1000 or an interval of 3 differ from the fallback of 1 used for
// bad data, so finding them again means they were really read from the store.
TEST_F(LaserTool, StoredParametersAreRestoredByANewTool) {
    m_tool->SetPointCloudProcMode(kePointCloudProcMode_Encoder);
    m_tool->SetRunSpeedValue(5.0);
    m_tool->SetRunDirection(keObjRunDirect_Reverse);
    m_tool->SetRollerRadius(10.0);
    m_tool->SetEncoderResolution(1000);
    m_tool->SetEncodeParamType(keEncodeParamType_DistancePerPulse);
    m_tool->SetEncoderDistancePerPulse(0.25);
    m_tool->SetFixedStep(3.0);
    m_tool->SetCaptureDistance(42.0);
    m_tool->SetCaptureInterval(3);
    m_tool->SetOutputLaserLineNumber(8);
    m_tool->EnableFillPoint(1);
    m_tool->SetKeepFrontPoint(0);
    double x[2] = {1, 2}, y[2] = {3, 4}, z[2] = {5, 6};
    m_tool->SetFilterInfo(x, y, z, 0x112);
    EXPECT_DOUBLE_EQ(5.0, m_device->m_store->Get<double>(1));  // only the direction key was rewritten
    // The y and z ranges take 32 bytes and the flags 4 more. The rest is too small for the two
    // doubles of the x range, which therefore isn't part of this record.
    EXPECT_EQ(40u, m_device->m_store->rec[5].size());
    // The first tool is dropped before the new one is made, so the values can only travel through
    // the device's store.
    m_tool = CQxRef<IQxDetectLaser>();
    MakeTool();
    EXPECT_EQ(kePointCloudProcMode_Encoder, m_tool->GetPointCloudProcMode());
    EXPECT_EQ(keObjRunDirect_Reverse, m_tool->GetRunDirection());
    EXPECT_DOUBLE_EQ(5.0, m_tool->GetRunSpeedValue());
    EXPECT_DOUBLE_EQ(10.0, m_tool->GetRollerRadius());
    EXPECT_EQ(1000u, m_tool->GetEncoderResolution());
    EXPECT_EQ(keEncodeParamType_DistancePerPulse, m_tool->GetEncodeParamType());
    EXPECT_DOUBLE_EQ(0.25, m_tool->GetEncoderDistancePerPulse());
    EXPECT_DOUBLE_EQ(3.0, m_tool->GetFixedStep());
    EXPECT_DOUBLE_EQ(42.0, m_tool->GetCaptureDistance(nullptr));
    EXPECT_EQ(3u, m_tool->GetCaptureInterval());
    EXPECT_EQ(8u, m_tool->GetOutputLaserLineNumber());
    EXPECT_TRUE(m_tool->IsEnableFillPoint());
    EXPECT_FALSE(m_tool->IsKeepFrontPoint());
    double ox[2], oy[2], oz[2];
    uint32_t flags = 0;
    m_tool->GetFilterInfo(ox, oy, oz, flags);
    EXPECT_EQ(0x112u, flags);
    EXPECT_DOUBLE_EQ(2.0, ox[1]);
    EXPECT_DOUBLE_EQ(4.0, oy[1]);
    EXPECT_DOUBLE_EQ(6.0, oz[1]);
    // Reverse encoder mode: the run tells the sensor the signed step.
    Start();
    EXPECT_EQ(1, m_device->m_speedMode);
    EXPECT_FLOAT_EQ(-0.25f, m_device->m_speedCoe);
}

TEST_F(LaserTool, BadStoredValuesFallBackToDefaults) {
    // The store belongs to the device and outlives the tool, so values put in here meet the next
    // tool at its creation.
    CFakeStore& s = *m_device->m_store.get();
    s.template Put<uint32_t>(0, 7);           // mode outside its enumeration
    s.template Put<double>(1, std::nan(""));  // not finite
    s.template Put<uint32_t>(3, 0);           // encoder resolution 0
    s.template Put<uint32_t>(9, 5);           // direction outside its enumeration
    s.template Put<uint32_t>(12, 9);
    s.template Put<uint32_t>(7, 4096);    // not below the image height: rewritten as 1
    s.template Put<uint32_t>(23, 20000);  // above 10000: rewritten as 1
    s.template Put<double>(13, INFINITY);
    // The record is laid out by hand: y and z limits as four doubles, then the flags at byte 32.
    uint8_t rec40[40] = {0};
    double yz[4] = {1, 2, 3, 4};
    std::memcpy(rec40, yz, 32);
    uint32_t f = 0x11;
    std::memcpy(rec40 + 32, &f, 4);
    s.WriteAppParam(IQxDeviceAppDataStore::EQxDeviceAppDataParam(5), rec40, 40);  // older 40-byte form, no key 22
    m_tool = CQxRef<IQxDetectLaser>();
    MakeTool();
    EXPECT_EQ(kePointCloudProcMode_Speed, m_tool->GetPointCloudProcMode());
    EXPECT_DOUBLE_EQ(0.0, m_tool->GetRunSpeedValue());
    EXPECT_EQ(1u, m_tool->GetEncoderResolution());
    EXPECT_EQ(keObjRunDirect_Forward, m_tool->GetRunDirection());
    EXPECT_EQ(keEncodeParamType_RollerRadius, m_tool->GetEncodeParamType());
    EXPECT_EQ(1u, m_tool->GetCaptureInterval());
    // The corrected value is also written back to the store, so the bad one is gone for later
    // tools; the same holds for key 23.
    EXPECT_EQ(1u, s.template Get<uint32_t>(7));
    EXPECT_EQ(1u, m_tool->GetOutputLaserLineNumber());
    EXPECT_EQ(1u, s.template Get<uint32_t>(23));
    EXPECT_DOUBLE_EQ(0.0, m_tool->GetCaptureDistance(nullptr));
    // The 9s make sure that the zeros checked below were written by the getter. Without a stored x
    // range it must report 0 to 0.
    double ox[2] = {9, 9}, oy[2], oz[2];
    uint32_t flags = 0;
    m_tool->GetFilterInfo(ox, oy, oz, flags);
    EXPECT_EQ(0x11u, flags);
    EXPECT_DOUBLE_EQ(2.0, oy[1]);
    EXPECT_DOUBLE_EQ(4.0, oz[1]);
    EXPECT_DOUBLE_EQ(0.0, ox[0]);
    EXPECT_DOUBLE_EQ(0.0, ox[1]);
}

TEST_F(LaserTool, LaserStandardRecordClearAndRestoreByteExact) {
    // Without a valid record the tool starts uncalibrated.
    EXPECT_FALSE(m_tool->IsCalibration());
    ASSERT_EQ(0, m_tool->ClearLaserStandard());
    // Clearing overwrites the whole area of 108 bytes, not just the check byte.
    EXPECT_EQ(108u, m_device->m_area1Writes);
    for (uint8_t b : m_device->m_area1) EXPECT_EQ(0x01, b);
    m_tool = CQxRef<IQxDetectLaser>();
    MakeTool();
    EXPECT_FALSE(m_tool->IsCalibration());  // a cleared record fails its check byte

    // A valid record is applied; a wrong check byte is not.
    uint8_t rec[108];
    std::memset(rec, 0x01, sizeof(rec));
    SQxReferenceLaserLine line{};
    // Sets the diagonal entries 0, 4 and 8 to 1 and the rest to 0, which is the identity rotation.
    for (int i = 0; i < 9; ++i) line.dRotate[i] = i == 0 || i == 4 || i == 8;
    line.dZScale = 1.0;
    line.dMaxDeviation = 200.0;
    std::memcpy(rec, &line, 104);
    // The check byte covers the 104 bytes before it, so it has to be computed after the line has
    // been copied in.
    rec[104] = QxVerifyUtils::XORDataCheck(rec, 104);
    std::memcpy(m_device->m_area1, rec, 108);
    m_tool = CQxRef<IQxDetectLaser>();
    MakeTool();
    EXPECT_TRUE(m_tool->IsCalibration());
    // Flipping all bits guarantees a different check byte, whatever the right one was.
    m_device->m_area1[104] ^= 0xFF;
    m_tool = CQxRef<IQxDetectLaser>();
    MakeTool();
    EXPECT_FALSE(m_tool->IsCalibration());
}

TEST_F(LaserTool, ReleasingATool_DetachesItsCallback) {
    Start();
    EXPECT_TRUE(Push(0));
    m_tool = CQxRef<IQxDetectLaser>();  // stops its own detection first
    EXPECT_FALSE(m_device->IsAutoDetecting());
    // The device is still alive and takes the call, but no receiver is left, so the sink's count
    // stays at one.
    EXPECT_FALSE(Push(1000));
    EXPECT_EQ(1u, m_sink->Calls().size());
}

TEST(LaserToolConcurrency, DestroyToolAndCaptureDuringAStream) {
    for (int round = 0; round < 20; ++round) {
        CQxRef<IQxDataCaptureEngine> engine;
        ASSERT_TRUE(QxCreateCaptureEngine(engine.put()));
        CQxRef<CFakeDevice> device(new CFakeDevice());
        CQxRef<CFakeSink> sink(new CFakeSink());
        SQxCreateDetectParam p;
        p.pCaptureEngine = engine.get();
        CQxRef<IQxDetect> d;
        ASSERT_TRUE(QxCreateLumoDetectLaser(p, device.get(), d.put()));
        // A plain pointer without a reference of its own; it is valid only as long as d holds the
        // tool.
        auto* tool = static_cast<IQxDetectLaser*>(d.get());
        tool->RegisterResultSink(sink.get());
        tool->SetPointCloudProcMode(kePointCloudProcMode_FixedStep);
        tool->SetFixedStep(1.0);
        ASSERT_EQ(0, tool->EnableAutoDetect(true));
        std::atomic<bool> stop{false};
        std::thread pusher([&] {
            uint64_t i = 0;
            while (!stop) {
                CQxRef<CFakeBlock> b(new CFakeBlock(i, i * 1000, i));
                device->Push(b.get());
                ++i;
            }
        });
        std::thread setter([&] {
            for (int i = 0; i < 50 && !stop; ++i) {
                tool->SetOffsetValue(i);
                tool->SetFixedStep(1.0 + i);
                // Far beyond what such a short run covers, so the distance stop is exercised
                // without ending the stream.
                tool->SetCaptureDistance(1e9);
            }
        });
        QxSleep(2);
        // The setter uses the plain tool pointer and must be finished before d lets go of the
        // tool. The pusher touches only the device, so it may keep streaming through the release.
        setter.join();
        if (round % 2) {
            d = CQxRef<IQxDetect>();  // tool released while its stream runs
        } else {
            engine->RemoveCacheSource(device.get());  // capture dropped while streaming
            tool->UnRegisterResultSink();
            d = CQxRef<IQxDetect>();
        }
        // Checked while the pusher is still running, so it must be the tool's release that ended
        // detection.
        EXPECT_FALSE(device->IsAutoDetecting());
        stop = true;
        // The pusher has to be joined before the device goes out of scope, and destroying a thread
        // that is still joinable would end the program.
        pusher.join();
    }
}

}  // namespace
