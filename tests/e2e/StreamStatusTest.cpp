// The stream and status exports through the public header on a simulated
// sensor on loopback (127.131.0.0/24 belongs to this test): values reach the
// sensor's registers and come back, and the guards answer as documented.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <thread>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

// Calls the exported stream and status functions on a simulated sensor and checks both ends of
// each exchange: the return value and error code on the host, and the registers or sent frames in
// the simulator. SetUp starts a simulator that sends frames only on request and opens it; the
// tests then share m_sim and m_handle. Reopen swaps both for a sensor with other capabilities at
// the same address. Closing runs in a fixed order: device, library, then simulator, so the sensor
// can still answer while the handle is being closed.
class StreamStatus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_work.path.empty());
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        for (uint32_t n = uint32_t(getpid()) % 200; !m_sim; n = (n + 1) % 250) {
            cfg.ip = "127.131.0." + std::to_string(n + 1);
            m_sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!m_sim->Start()) m_sim.reset();
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        if (m_handle) {
            EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
        }
        QxLv_Destroy();
        if (m_sim) m_sim->Stop();
    }
    // Closes the sensor and opens a new one with extra capabilities.
    void Reopen(uint32_t capability) {
        if (m_handle) {
            EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
        }
        // Cleared at once, so that TearDown does not close the old handle a second time if a later
        // step fails.
        m_handle = nullptr;
        QxLv_Destroy();
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.capabilityExtra = capability;
        cfg.ip = m_sim->Ip();
        // The old simulator has to let go of the address before the new one can bind it. The
        // address was copied into cfg above, since the old object is destroyed on the next line.
        m_sim->Stop();
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start());
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    // Reads the first four bytes as a little-endian number: 00 C2 01 00 gives 115200. A missing or
    // short register gives 0xFFFFFFFF. The top byte is widened to unsigned before its shift,
    // because shifting it as an int could reach the sign bit.
    uint32_t Reg(uint32_t address) const {
        auto v = m_sim->GetRegister(address);
        return v && v->size() >= 4 ? uint32_t((*v)[0] | (*v)[1] << 8 | (*v)[2] << 16 | uint32_t((*v)[3]) << 24)
                                   : 0xFFFFFFFF;
    }

    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    qxtest::CQxWorkDir m_work{"qxlv-streamstatus"};
};

TEST_F(StreamStatus, ValuesReachTheSensorAndComeBack) {
    ASSERT_TRUE(m_handle);
    struct Case {
        const char* name;
        int (*set)(QxLvDeviceHandle, int);
        int (*get)(QxLvDeviceHandle, int*);
        uint32_t address;
        // For a switch these differ: 0x101 is written and 1 is read back.
        int value, readBack;
    } cases[] = {
        {"stream", QxLv_DisableStreamData, QxLv_IsDisableStreamData, 0x110000, 0x101, 1},
        {"pupil", QxLv_SetPupilDistance, QxLv_GetPupilDistance, 0x100224, 62, 62},
        {"modbus", QxLv_SetModbusBaudRate, QxLv_GetModbusBaudRate, 0x120000, 115200, 115200},
        {"quick", QxLv_EnableQuickMode, QxLv_IsEnableQuickMode, 0x100228, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(m_handle, c.value), 0);
        // A readBack of 1 marks the switches, which keep just the low byte: 0x101 & 0xFF is 1. The
        // other values must arrive whole; masking 115200 the same way would give 0.
        EXPECT_EQ(Reg(c.address), uint32_t(c.readBack == 1 ? c.value & 0xFF : c.value));
        // A value no call here returns, so the check for 0 below proves that the getter wrote the
        // code.
        int code = 12345;
        EXPECT_EQ(c.get(m_handle, &code), c.readBack);
        EXPECT_EQ(code, 0);
    }
    // kept in the sensor's store
    EXPECT_EQ(QxLv_EnableLocalMapDataLoad(m_handle, 1), 0);
    int code = 12345;
    EXPECT_EQ(QxLv_IsEnableLocalMapDataLoad(m_handle, &code), 1);
    EXPECT_EQ(code, 0);
    unsigned speed[2] = {77, 0};
    EXPECT_EQ(QxLv_CheckNetworkSpeed(m_handle, speed), 0);
    EXPECT_EQ(speed[1], 1000u);
    EXPECT_EQ(QxLv_CheckNetworkSpeed(m_handle, nullptr), keErrorCode_NullParam);
}

TEST_F(StreamStatus, GuardsAnswerAsDocumented) {
    // Null handles are answered in different ways: the pupil getter returns the error as its value
    // and leaves the code alone, the stream getter returns 0 and also leaves it alone, and the
    // quick mode getter returns 0 and writes the error to the code.
    int code = 12345;
    EXPECT_EQ(QxLv_GetPupilDistance(nullptr, &code), keErrorCode_NullHandle);  // the guard is the value
    EXPECT_EQ(code, 12345);
    EXPECT_EQ(QxLv_IsDisableStreamData(nullptr, &code), 0);
    EXPECT_EQ(code, 12345);  // not written
    EXPECT_EQ(QxLv_IsEnableQuickMode(nullptr, &code), 0);
    EXPECT_EQ(code, keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_SetPupilDistance(nullptr, 1), keErrorCode_NullHandle);
    // before the library and for a null handle
    struct Guard {
        const char* name;
        std::function<int(QxLvDeviceHandle, int*)> call;
        int value;
    } guards[] = {
        {"rotate 180", QxLv_IsRgbImageRotate180, 0},    {"quick", QxLv_IsEnableQuickMode, 0},
        {"map load", QxLv_IsEnableLocalMapDataLoad, 0}, {"rotate", QxLv_IsEnableRotateRGBImage, 0},
        {"rotate type", QxLv_GetRGBRotateType, -1},     {"save original", QxLv_IsEnableSaveOriData, 0},
        {"only result", QxLv_IsOnlyResult, 0},
    };
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.name);
        // Reset for each row, or the code left by the row before would satisfy the check.
        code = 12345;
        EXPECT_EQ(g.call(nullptr, &code), g.value);
        EXPECT_EQ(code, keErrorCode_NullHandle);
    }
    EXPECT_EQ(QxLv_GetProjectType(nullptr), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_QueryStreamStatus(nullptr), 0);
    EXPECT_EQ(QxLv_IsSupportBin(nullptr), 0);
    EXPECT_EQ(QxLv_IsSupportRGBRotateType(nullptr), 0);
    code = 12345;
    EXPECT_EQ(QxLv_GetRGBOffsetDistance(nullptr, &code), 0.0f);
    EXPECT_EQ(code, 12345);
    // With a valid handle, a failed register read gives the value 0, and the sensor's own error
    // appears in the code.
    m_sim->SetFault(0x1 /* read */, 0x100224, qxsim::Fault{qxsim::Fault::Error, -5, 0, 1, 1});
    EXPECT_EQ(QxLv_GetPupilDistance(m_handle, &code), 0);
    EXPECT_EQ(code, -5);
}

// The switches of the rest of the family: each reaches its register and
// reads back through its getter.
TEST_F(StreamStatus, SwitchesReachTheirRegisters) {
    ASSERT_TRUE(m_handle);
    struct Case {
        const char* name;
        int (*set)(QxLvDeviceHandle, int);
        int (*get)(QxLvDeviceHandle, int*);
        uint32_t address;  // 0: kept on the host
    } cases[] = {
        {"laser line", QxLv_EnableOutputLaserLine, QxLv_IsEnableOutputLaserLine, 0x1000AC},
        {"coal", QxLv_EnableOutputCoalData, QxLv_IsEnableOutputCoalData, 0x1000B0},
        {"3D+RGB", QxLv_EnableTrans3DRGBImage, QxLv_IsEnableTrans3DRGBImage, 0x1000F8},
        {"rotate 180", QxLv_SetRgbImageRotate180, QxLv_IsRgbImageRotate180, 0x40015C},
        {"rotate", QxLv_EnableRotateRGBImage, QxLv_IsEnableRotateRGBImage, 0},
        {"save original", QxLv_EnableSaveOriData, QxLv_IsEnableSaveOriData, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On first, then off, so a getter stuck at either value fails. The on value 0x101 also
        // shows that just the low byte reaches the register, as 1, and that the getter answers 1.
        for (int on : {0x101, 0}) {
            EXPECT_EQ(c.set(m_handle, on), 0);
            if (c.address) {
                EXPECT_EQ(Reg(c.address), uint32_t(on & 0xFF));
            }
            int code = 12345;
            EXPECT_EQ(c.get(m_handle, &code), on ? 1 : 0);
            EXPECT_EQ(code, 0);
        }
    }
    EXPECT_EQ(QxLv_OnlyTransOriImage(m_handle, 1), 0);
    ASSERT_EQ(QxLv_SetRGBOffsetDistance(m_handle, 12.5f), 0);
    int code = 12345;
    EXPECT_FLOAT_EQ(QxLv_GetRGBOffsetDistance(m_handle, &code), 12.5f);
    EXPECT_EQ(code, 0);
    // Two different angles, so that swapping them on the way out or back would show.
    ASSERT_EQ(QxLv_SetROIOffsetAngle(m_handle, 1.5f, -2.0f), 0);
    float a = 0, b = 0;
    ASSERT_EQ(QxLv_GetROIOffsetAngle(m_handle, &a, &b), 0);
    EXPECT_FLOAT_EQ(a, 1.5f);
    EXPECT_FLOAT_EQ(b, -2.0f);
    EXPECT_EQ(QxLv_GetROIOffsetAngle(m_handle, &a, nullptr), keErrorCode_NullParam);
}

// Status and values the sensor reports, with the failures that used to be
// reported as success now giving the sensor's code.
TEST_F(StreamStatus, StatusAndValues) {
    ASSERT_TRUE(m_handle);
    EXPECT_GE(QxLv_GetProjectType(m_handle), 0);
    EXPECT_EQ(QxLv_QueryStreamStatus(m_handle), 0);
    // Filled with 9 so that an element the call leaves unwritten fails the check for at most 1.
    unsigned char status[3] = {9, 9, 9};
    EXPECT_EQ(QxLv_GetSensorStatus(m_handle, status), 0);
    for (unsigned char b : status) EXPECT_LE(b, 1);
    EXPECT_EQ(QxLv_GetSensorStatus(m_handle, nullptr), keErrorCode_NullParam);
    SQxVideoResolution res{};
    EXPECT_EQ(QxLv_GetOriResolution(m_handle, &res), 0);
    EXPECT_GT(res.nWidth, 0u);
    EXPECT_EQ(QxLv_GetOriResolution(m_handle, nullptr), keErrorCode_NullParam);
    int code = 12345;
    // The run time itself is not compared; only the code tells whether the read succeeded.
    QxLv_GetSystemRuntime(m_handle, &code);
    EXPECT_EQ(code, 0);
    QxLv_IsOnlyResult(m_handle, &code);
    EXPECT_EQ(code, 0);
    // Hides the simulator's type of the same name inside this test, which is why that one is
    // written qxsim::Fault below.
    struct Fault {
        const char* name;
        uint32_t address;
        std::function<int(int*)> call;
    } faults[] = {
        {"run time", 0x700024, [this](int* c) { return int(QxLv_GetSystemRuntime(m_handle, c)); }},
        {"only result", 0x220040, [this](int* c) { return QxLv_IsOnlyResult(m_handle, c); }},
        {"laser line", 0x1000AC, [this](int* c) { return QxLv_IsEnableOutputLaserLine(m_handle, c); }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        m_sim->SetFault(0x1 /* read */, f.address, qxsim::Fault{qxsim::Fault::Error, -7, 0, 1, 1});
        code = 12345;
        // 0 is also an ordinary answer of these getters, so the code is what separates a failure
        // from a real value.
        EXPECT_EQ(f.call(&code), 0);
        EXPECT_EQ(code, -7);
    }
}

// The user area: bytes written come back; the end of the area and negative
// arguments are refused before anything is sent.
TEST_F(StreamStatus, UserArea) {
    ASSERT_TRUE(m_handle);
    const unsigned char data[5] = {1, 2, 3, 0xFF, 0};
    // The last five bytes of the area: 0x1FFFB + 5 = 0x20000, the first offset outside it. The
    // data holds a 0 and a 0xFF, so it must be treated as raw bytes and not as text.
    ASSERT_EQ(QxLv_WriteUserData(m_handle, 0x1FFFB, data, 5), 0);
    unsigned char back[5] = {};
    ASSERT_EQ(QxLv_ReadUserData(m_handle, 0x1FFFB, back, 5), 0);
    EXPECT_EQ(std::memcmp(back, data, 5), 0);
    // The first row ends one byte too far (0x1FFFB + 6 = 0x20001) and the second starts at the
    // end. In the last row the sum of offset and length does not fit in an int, so a bounds check
    // that adds them in that type cannot be relied on.
    struct Case {
        int offset, length;
        int code;
    } cases[] = {
        {0x1FFFB, 6, keErrorCode_OutOfRange},
        {0x20000, 1, keErrorCode_OutOfRange},
        {-1, 4, keErrorCode_OutOfRange},
        {0, -1, keErrorCode_OutOfRange},
        {0x7FFFFFFF, 0x7FFFFFFF, keErrorCode_OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Eight bytes are enough even for the row with length 0x7FFFFFFF, because the refusal must
        // come before the buffer is touched.
        unsigned char b[8] = {};
        EXPECT_EQ(QxLv_WriteUserData(m_handle, c.offset, b, c.length), c.code);
        EXPECT_EQ(QxLv_ReadUserData(m_handle, c.offset, b, c.length), c.code);
    }
    // Offset and length are valid here, which leaves the null pointer as the only reason to
    // refuse.
    EXPECT_EQ(QxLv_WriteUserData(m_handle, 0, nullptr, 4), keErrorCode_NullParam);
}

// The trace table: its size, then the entries; a short or negative count is
// refused. A sensor without a swing motor has no table.
TEST_F(StreamStatus, TraceTable) {
    ASSERT_TRUE(m_handle);
    unsigned n = 0;
    EXPECT_NE(QxLv_GetROITraceTableSize(m_handle, &n), 0);
    Reopen(qxsim::kCapSwingMotor);
    // A fatal assertion inside Reopen returns from Reopen only, so the handle is checked again
    // before the test goes on.
    ASSERT_TRUE(m_handle);
    ASSERT_EQ(QxLv_GetROITraceTableSize(m_handle, &n), 0);
    // More than one entry, so that n - 1 below is still a positive count and tests a table that is
    // too short.
    ASSERT_GT(n, 1u);
    EXPECT_EQ(QxLv_GetROITraceTableSize(m_handle, nullptr), keErrorCode_NullParam);
    std::vector<unsigned> first(n, 0xFFFFFFFF), second(n, 0xFFFFFFFF);
    EXPECT_EQ(QxLv_GetROITraceTable(m_handle, first.data(), second.data(), int(n)), 0);
    EXPECT_EQ(QxLv_GetROITraceTable(m_handle, first.data(), second.data(), -1), keErrorCode_InvalidParam);
    EXPECT_NE(QxLv_GetROITraceTable(m_handle, first.data(), second.data(), int(n) - 1), 0);
}

int CountLine(EQxResultDataType, SQxLaserLineData*, void* user) {
    ++*static_cast<std::atomic<int>*>(user);
    return 0;
}
// Succeeds only on the exact count. The wait ends at the wanted number or after 10 seconds, and
// the extra 50 ms lets surplus lines arrive, which then make the comparison fail. The result of
// the wait can be ignored because that comparison decides.
bool WaitFor(const std::atomic<int>& n, int want) {
    qxtest::WaitUntil([&] { return n.load() >= want; }, 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing more follows
    return n.load() == want;
}

// Through the header: compression switches the sensor's points to the delta
// form at the stream start, the output interval sends one line per interval
// of captures, and a disabled stream sends nothing until it is enabled again.
TEST_F(StreamStatus, DisableIntervalAndCompressionShapeWhatTheSensorSends) {
    ASSERT_TRUE(m_handle);
    // Set before the start, since the form of the points is chosen when the stream starts.
    ASSERT_EQ(QxLv_EnableCompress(m_handle, 1), 0);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    std::atomic<int> lines{0};
    // Empties the log so that the writes counted below are those of this start.
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_PointF, 0, CountLine, &lines), 0);
    // laser lines leave the sensor's application algorithm
    size_t appAlgoWrites = 0;
    for (const auto& e : m_sim->Log(qxsim::cmd::WriteRegister))
        if (e.payload == qxsim::Bytes{0x88, 0x00, 0x10, 0x00, 0, 0, 0, 0}) ++appAlgoWrites;
    EXPECT_EQ(appAlgoWrites, 1u);
    EXPECT_EQ(Reg(0x100120), 1u);
    EXPECT_TRUE(m_sim->FrameSpec(0).delta);
    m_sim->SendFrames(4);
    EXPECT_TRUE(WaitFor(lines, 4)) << lines.load();
    ASSERT_EQ(QxLv_SetOutputLaserInterval(m_handle, 4), 0);
    m_sim->SendFrames(8);
    // The counter runs on through the whole test: 4 lines so far, and 8 captures at an interval of
    // 4 add 2, which makes 6.
    EXPECT_TRUE(WaitFor(lines, 6)) << lines.load();
    ASSERT_EQ(QxLv_DisableStreamData(m_handle, 1), 0);
    m_sim->SendFrames(8);
    EXPECT_TRUE(WaitFor(lines, 6)) << lines.load();
    // The simulator's own count shows that the frames were held back at the sensor and not dropped
    // on the host.
    EXPECT_EQ(m_sim->FramesSent(), 6u);
    ASSERT_EQ(QxLv_DisableStreamData(m_handle, 0), 0);
    // Back to one line per capture; the 3 captures that follow then bring the total from 6 to 9.
    ASSERT_EQ(QxLv_SetOutputLaserInterval(m_handle, 1), 0);
    m_sim->SendFrames(3);
    EXPECT_TRUE(WaitFor(lines, 9)) << lines.load();
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    // compression off: the next stream sends the full form
    ASSERT_EQ(QxLv_EnableCompress(m_handle, 0), 0);
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_PointF, 0, CountLine, &lines), 0);
    EXPECT_EQ(Reg(0x100120), 0u);
    EXPECT_FALSE(m_sim->FrameSpec(0).delta);
    m_sim->SendFrames(2);
    // The second stream uses the same counter, so its 2 full-form lines raise 9 to 11.
    EXPECT_TRUE(WaitFor(lines, 11)) << lines.load();
    EXPECT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    QxLv_EndDetectLaser(m_handle);
}

}  // namespace
