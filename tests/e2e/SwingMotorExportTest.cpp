// The swing motor family through the public header against the simulated
// motor controller (127.42.2.0/24 belongs to these tests): a wire table of
// what each export sends to the controller or refuses without sending,
// written from the description, and a sensor without the motor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MotorSensorFixture.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

using qxsim::MotorState;

// Calls the swing exports on a simulated sensor and checks the returned code, what reached the
// controller or its registers, and what the getters read back. Each test opens its own sensor,
// numbered 1 to 6, so no motor state passes between tests. Inside a test the calls build on each
// other: limits and angles set first decide what later calls accept and read. The scan tests add
// an SQxScan, which the library's callbacks fill under a mutex while the test thread waits for a
// status or a line count.
class SwingExports : public qxe2e::CQxMotorSensorTest {
protected:
    SwingExports() : CQxMotorSensorTest("127.42.2.", "qxlv-swing") {}
};

// One row: the call, its code, and the last message of `wire` the controller
// took with its value (wire 0: the call must send none of `absent`).
struct SQxWireRow {
    const char* what;
    std::function<int(void*)> call;
    int code;
    uint8_t wire;
    uint32_t value;
    // Set on rows that must not send. Those rows leave wire at 0 and name here the message code
    // that would betray a send.
    uint8_t absent = 0;
};

constexpr uint32_t kAny = 0xFFFFFFFFu;

// Runs the rows in order on one handle, so each accepted call leaves its value in the controller
// for the read-back at the end. A new row placed after an existing one can change what that
// read-back must expect.
TEST_F(SwingExports, WireTable) {
    Open(1);
    using H = void*;
    // The values show the scaling on the wire. An end angle of 20 degrees goes out as 200, a speed
    // of 50 as 500, and a factor of 1.5 as 1.5 * 1024 = 1536. A PI pair shares one value with the
    // first number in the high byte, so 3 and 4 give 3 * 256 + 4 = 0x0304. Refusals sit just past
    // a limit: 12 to 21 spans 9 degrees, one short of 10.
    const std::vector<SQxWireRow> rows = {
        {"laser level", [](H h) { return QxLv_SetLaserLight(h, 500); }, 0, 3, 500},
        {"laser level 1000", [](H h) { return QxLv_SetLaserLight(h, 1000); }, 0, 3, 1000},
        {"laser level too high", [](H h) { return QxLv_SetLaserLight(h, 1001); }, keErrorCode_OutOfRange, 0, 0, 3},
        {"laser on", [](H h) { return QxLv_EnableLaserLight(h, 1); }, 0, 1, 0},
        {"laser off", [](H h) { return QxLv_EnableLaserLight(h, 0); }, 0, 2, 0},
        {"angles in tenths", [](H h) { return QxLv_SetSwingMotorAngle(h, 10, 20); }, 0, 22, 200},
        {"span below 10", [](H h) { return QxLv_SetSwingMotorAngle(h, 12, 21); }, keErrorCode_OutOfRange, 0, 0, 21},
        {"end above the motor", [](H h) { return QxLv_SetSwingMotorAngle(h, 10, 61); }, keErrorCode_OutOfRange, 0, 0,
         22},
        {"stop time", [](H h) { return QxLv_SetSwingStopTime(h, 700); }, 0, 34, 700},
        {"stop time too short", [](H h) { return QxLv_SetSwingStopTime(h, 499); }, keErrorCode_OutOfRange, 0, 0, 34},
        {"speed in pulses", [](H h) { return QxLv_SetSwingAngleSpeed(h, 50); }, 0, 8, 500},
        {"speed above 192", [](H h) { return QxLv_SetSwingAngleSpeed(h, 193); }, keErrorCode_OutOfRange, 0, 0, 8},
        {"rotation in tenths", [](H h) { return QxLv_RotateSwing(h, 25.5f); }, 0, 9, 255},
        {"rotation beyond the motor", [](H h) { return QxLv_RotateSwing(h, 61.0f); }, keErrorCode_OutOfRange, 0, 0, 9},
        {"rotation not finite", [](H h) { return QxLv_RotateSwing(h, std::nanf("")); }, keErrorCode_InvalidParam, 0, 0,
         9},
        {"speed PI packed", [](H h) { return QxLv_SetSpeedPI(h, 3, 4); }, 0, 41, 0x0304},
        {"current PI packed", [](H h) { return QxLv_SetCurrentPI(h, 5, 6); }, 0, 43, 0x0506},
        {"PI above a byte", [](H h) { return QxLv_SetCurrentPI(h, 256, 6); }, keErrorCode_OutOfRange, 0, 0, 43},
        {"speed factor in 1/1024", [](H h) { return QxLv_SetSwingSpeedFactor(h, 1.5f); }, 0, 53, 1536},
        {"flash on", [](H h) { return QxLv_EnableSaveSwingParam(h, 1); }, 0, 39, 0},
        {"flash off", [](H h) { return QxLv_EnableSaveSwingParam(h, 0); }, 0, 40, 0},
        {"loop adjustment", [](H h) { return QxLv_EnableSwingAdjustPI(h, 1); }, 0, 46, 0},
        {"zero position", [](H h) { return QxLv_SetSwingZeroPos(h); }, 0, 10, 0},
        {"left limit", [](H h) { return QxLv_SetSwingLeftLimit(h); }, 0, 11, 0},
        {"right limit", [](H h) { return QxLv_SetSwingRightLimit(h); }, 0, 12, 0},
        {"one step left", [](H h) { return QxLv_SwingMoveLeft(h); }, 0, 26, 0},
        {"one step right", [](H h) { return QxLv_SwingMoveRight(h); }, 0, 25, 0},
        {"reset", [](H h) { return QXLV_ResetSwing(h); }, 0, 51, 0},
        {"zero search", [](H h) { return QXLV_FindMotorZero(h); }, 0, 54, 0},
        {"self check", [](H h) { return QXLV_MotorSelfCheck(h); }, 0, 55, 0},
        {"link check", [](H h) { return QxLv_CheckSwingSPIComm(h); }, 0, 56, 0},
        {"reboot after turning to the end", [](H h) { return QxLv_RebootSwing(h); }, 0, 45, 0},
        {"stop position", [](H h) { return QxLv_SetSwingStopAngle(h, 33); }, 0, 9, 330},
        {"stop position beyond the motor", [](H h) { return QxLv_SetSwingStopAngle(h, 61); }, keErrorCode_OutOfRange, 0,
         0, 9},
        {"log without a length", [](H h) { return QxLv_GetSwingDevLog(h, nullptr, nullptr); }, keErrorCode_NullData, 0,
         0, 52},
        {"scan mode stays a register", [](H h) { return QxLv_SetSwingScanMode(h, 1); }, 0, 0, 0, 18},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Empties the message log so a row is judged by its own messages, not by those of the row
        // before. clear() returns nothing, so the comma expression gives the lambda an int result.
        Motor([](MotorState& s) { return s.messages.clear(), 0; });
        EXPECT_EQ(r.call(handle), r.code);
        // The copy must live until the row ends, because last points into it.
        const auto taken = Taken();
        if (r.wire) {
            const qxsim::MotorMessage* last = nullptr;
            // Keeps the last match, as one call may send several messages; a stop position, for
            // example, is judged by its final rotation message.
            for (const auto& m : taken)
                if (m.wire == r.wire) last = &m;
            // Ends the whole test, not just this row, since last is dereferenced below.
            ASSERT_NE(last, nullptr) << "nothing of wire code " << int(r.wire) << " was sent";
            if (r.value != kAny) {
                EXPECT_EQ(last->value, r.value);
            }
        } else {
            // Messages with other codes are allowed here; only the named one counts as a failure.
            for (const auto& m : taken) {
                EXPECT_NE(m.wire, r.absent) << "sent although refused";
            }
        }
    }
    // What the controller now holds, read back through the exports.
    int a = 0, b = 0, code = 1;
    // Still 10 and 20: the two refused angle rows, 12 to 21 and 10 to 61, must not have replaced
    // any part of the accepted pair.
    ASSERT_EQ(QxLv_GetSwingMotorAngle(handle, &a, &b), 0);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    // 1000 is the last accepted level, so the refused 1001 left it alone. code started at 1, so
    // the 0 below shows that the export wrote it.
    EXPECT_EQ(QxLv_GetLaserLight(handle, &code), 1000);
    EXPECT_EQ(code, 0);
    uint8_t p = 0, i = 0;
    // Splits the packed value again: 0x0506 gives 5 and 6, which the refused 256 did not disturb.
    ASSERT_EQ(QxLv_GetCurrentPI(handle, &p, &i), 0);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(i, 6);
    EXPECT_EQ(QxLv_GetSwingScanMode(handle), 1);
    EXPECT_EQ(sim->GetRegister(qxsim::reg::SwingScanMode).value_or(qxsim::Bytes{})[0], 1);
    // The stop position row was the last to turn the motor, with wire code 9 and value 330, so the
    // stop angle and the current angle both read 33.
    EXPECT_EQ(QxLv_GetSwingStopAngle(handle, &code), 33);
    EXPECT_NEAR(QxLv_GetSwingCurAngle(handle, &code), 33.0f, 1e-4);
    // Only this one bit is compared; the other status bits may take any value.
    EXPECT_EQ(QxLv_QuerySwingStatus(handle, &code) & 0x8000, 0x8000);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_QueryMotorZero(handle, &code), 1234);
    EXPECT_EQ(QxLv_GetSwingVersionCode(handle), 320);
    int minimum = 0, maximum = 0;
    ASSERT_EQ(QxLv_GetSwingAngleSpeedRange(handle, &minimum, &maximum), 0);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 192);
    // Starts at a value other than the expected 0, so the check below proves that the export wrote
    // it.
    int direction = 7;
    EXPECT_EQ(QxLv_GetSwingRotateDirect(nullptr, nullptr), keErrorCode_NullParam);
    ASSERT_EQ(QxLv_GetSwingRotateDirect(handle, &direction), 0);
    EXPECT_EQ(direction, 0);
}

// Speeds, the working range and the switch of the swing.
TEST_F(SwingExports, SpeedsRangeAndSwitch) {
    Open(2);
    int speed = 0;
    EXPECT_EQ(QxLv_SetSwingBackAngleSpeed(handle, 0), keErrorCode_OutOfRange);
    ASSERT_EQ(QxLv_SetSwingBackAngleSpeed(handle, 90), 0);
    ASSERT_EQ(QxLv_GetSwingBackAngleSpeed(handle, &speed), 0);
    EXPECT_EQ(speed, 90);
    ASSERT_EQ(QxLv_SetSwingAngleSpeed(handle, 40), 0);
    // speed still holds 90 from the backward speed, so reading 40 proves a fresh answer and that
    // the two speeds have separate getters.
    ASSERT_EQ(QxLv_GetSwingAngleSpeed(handle, &speed), 0);
    EXPECT_EQ(speed, 40);
    // The speed check off: the motor's own range holds.
    ASSERT_EQ(QxLv_EnableCheckSwingAngleSpeed(handle, 0), 0);
    uint8_t on = 1;
    ASSERT_EQ(QxLv_IsEnableCheckSwingAngleSpeed(handle, &on), 0);
    EXPECT_EQ(on, 0);
    // With the check on, anything above 192 is refused, as the wire table shows for 193.
    EXPECT_EQ(QxLv_SetSwingAngleSpeed(handle, 500), 0);
    // 500 times ten, the same factor that turns 50 into 500 in the wire table.
    EXPECT_EQ(Motor([](MotorState& s) { return s.speedPps; }), 5000u);
    // Working range: d = 2000 * 60 / z; the left ROI is as wide as the window.
    ASSERT_EQ(QxLv_SetSwingMotorWorkRange(handle, 300.0, 600.0), 0);
    // A missing register becomes eight zero bytes, so the copy below has its full length to read
    // and the float checks fail cleanly.
    const auto wd = sim->GetRegister(qxsim::reg::SwingWorkDistance).value_or(qxsim::Bytes(8, 0));
    float f[2];
    // The register holds the near and the far distance as two consecutive 4-byte floats; memcpy
    // reads them without alignment or aliasing trouble.
    std::memcpy(f, wd.data(), 8);
    EXPECT_FLOAT_EQ(f[0], 300.0f);
    EXPECT_FLOAT_EQ(f[1], 600.0f);
    double n = 0, fa = 0;
    ASSERT_EQ(QxLv_GetSwingMotorWorkRange(handle, &n, &fa), 0);
    EXPECT_EQ(n, 300.0);
    EXPECT_EQ(fa, 600.0);
    // The near distance must not exceed the far one; here the same pair is given in reverse.
    EXPECT_EQ(QxLv_SetSwingMotorWorkRange(handle, 600.0, 300.0), keErrorCode_InvalidParam);
    // The swing on: the motor rests at the start angle, end-angle threshold within the span.
    ASSERT_EQ(QxLv_SetSwingMotorAngle(handle, 10, 50), 0);
    ASSERT_EQ(QxLv_EnableSwingMotor(handle, 1), 0);
    int code = 1;
    EXPECT_EQ(QxLv_IsEnableSwingMotor(handle, &code), 1);
    EXPECT_EQ(sim->GetRegister(qxsim::reg::SwingEnable).value_or(qxsim::Bytes(4, 0))[0], 1);
    EXPECT_NEAR(QxLv_GetSwingCurAngle(handle, &code), 10.0f, 1e-4);
    // One degree more than the 40-degree span.
    EXPECT_EQ(QxLv_SetSwingEndAngleThres(handle, 41.0f), keErrorCode_OutOfRange);
    ASSERT_EQ(QxLv_SetSwingEndAngleThres(handle, 3.0f), 0);
    EXPECT_FLOAT_EQ(QxLv_GetSwingEndAngleThres(handle, &code), 3.0f);
    ASSERT_EQ(QxLv_SetRoateAngleThres(handle, 1.5f), 0);
    EXPECT_FLOAT_EQ(QxLv_GetRoateAngleThres(handle, &code), 1.5f);
    // The other direction starts from the end angle.
    ASSERT_EQ(QxLv_SetSwingRotateDirect(handle, 1), 0);
    EXPECT_NEAR(QxLv_GetSwingCurAngle(handle, &code), 50.0f, 1e-4);
}

// A sensor without the motor: every member answers keErrorCode_NotSupported.
TEST_F(SwingExports, SensorWithoutMotor) {
    // The second argument is the capability mask, the same one SwingScan fills with its swing
    // flags; 0 gives a sensor with neither.
    Open(3, 0);
    int code = 0;
    EXPECT_EQ(QxLv_IsSupportSwingMotor(handle, &code), 0);
    EXPECT_EQ(code, keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_SetLaserLight(handle, 10), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_RotateSwing(handle, 1.0f), keErrorCode_NotSupported);
    EXPECT_EQ(QXLV_ResetSwing(handle), keErrorCode_NotSupported);
    // This getter has no code parameter, so a missing motor reads as mode 0. QxLv_QuerySwingStatus
    // below reports the error both as its result and through code.
    EXPECT_EQ(QxLv_GetSwingScanMode(handle), 0);
    EXPECT_EQ(QxLv_QuerySwingStatus(handle, &code), keErrorCode_NotSupported);
    EXPECT_EQ(code, keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_IsSupportEndAngleThres(handle, &code), 0);
    EXPECT_EQ(code, keErrorCode_NotSupported);
}

// What a swing scan delivers: the lines' angles and end marks, and the statuses.
struct SQxScan {
    // Guards angles and statuses, which the callbacks write while the test thread reads.
    std::mutex mu;
    // Signalled for statuses only. A test that waits for lines has to poll Lines().
    std::condition_variable cv;
    std::vector<float> angles;
    std::vector<int> statuses;
    // Returns true at once if the status came earlier, because statuses are kept and not consumed.
    // Two waits in a row therefore work whichever status arrived first. False means the limit
    // passed without it.
    bool Wait(int status, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lk(mu);
        return cv.wait_for(lk, limit, [&] {
            for (int s : statuses)
                if (s == status) return true;
            return false;
        });
    }
    size_t Lines() {
        std::lock_guard<std::mutex> lk(mu);
        return angles.size();
    }
};
int OnScanLine(EQxResultDataType, SQxLaserLineData* line, void* user) {
    auto* s = static_cast<SQxScan*>(user);
    std::lock_guard<std::mutex> lk(s->mu);
    // Copies the angle out, so nothing refers to the line after the callback returns.
    s->angles.push_back(line->fSwingAngle);
    return 0;
}
int OnScanStatus(EQxDeviceWorkStatus status, void* user) {
    auto* s = static_cast<SQxScan*>(user);
    {
        // The lock ends with this block, before the notify, so a woken waiter does not run
        // straight into a held mutex.
        std::lock_guard<std::mutex> lk(s->mu);
        s->statuses.push_back(int(status));
    }
    s->cv.notify_all();
    return 0;
}

class SwingScan : public SwingExports {
protected:
    // A swing scan from 10 to 50 degrees, one line a degree, in one pass.
    void Begin(int host, uint32_t scanFrames) {
        // scanFrames sets the length of the simulated scan: 41 covers 10 to 50 degrees, and 0 lets
        // it run on until something ends it.
        Open(host, qxsim::kCapSwingMotor | qxsim::kCapSwingAngle, 400, scanFrames);
        ASSERT_EQ(QxLv_SetSwingMotorAngle(handle, 10, 50), 0);
        ASSERT_EQ(QxLv_SetSwingScanMode(handle, 1), 0);
        ASSERT_EQ(QxLv_EnableSwingMotor(handle, 1), 0);
        // Registered before detection begins, so that no status of the scan is missed.
        ASSERT_EQ(QxLv_SetDeviceStatusNotify(handle, OnScanStatus, &scan), 0);
        ASSERT_EQ(QxLv_BeginDetectLaser(handle), 0);
    }
    SQxScan scan;
};

// One scan in angle order; a frame lost on the way is asked for again and
// takes its place; the scan ends with the end-of-detection status.
TEST_F(SwingScan, OneScanInAngleOrderWithItsGapFilled) {
    Begin(4, 41);
    // Queued before the start so that the fault is in place when frame 7 is due.
    sim->AddFrameFault({7, qxsim::FrameFault::Drop, 0});
    ASSERT_EQ(QxLv_StartAutoDetectEx(handle, keResultDataType_PointF, 0, OnScanLine, &scan), 0);
    ASSERT_TRUE(scan.Wait(keDeviceWorkStatus_AutoDetectFinished, std::chrono::seconds(10)));
    // angles is read directly from here on. Calling Lines() under this lock would deadlock, as the
    // mutex is not recursive.
    std::lock_guard<std::mutex> lk(scan.mu);
    ASSERT_EQ(scan.angles.size(), 41u);
    // Index 0 must be 10 degrees and index 40 must be 50. A line lost or out of place would put
    // its neighbours a degree or more off.
    for (size_t i = 0; i < scan.angles.size(); ++i) EXPECT_NEAR(scan.angles[i], 10.0f + float(i), 1e-3) << i;
    EXPECT_GE(sim->CountCommand(qxsim::cmd::GetLaserDataByFrameId), 1u) << "the gap was not asked for";
}

// The motor's time-out push ends a scan that would run on, with its status.
TEST_F(SwingScan, MotorTimeOutEndsTheScan) {
    Begin(5, 0);
    ASSERT_EQ(QxLv_StartAutoDetectEx(handle, keResultDataType_PointF, 0, OnScanLine, &scan), 0);
    // Lets the scan get under way first, so the push interrupts a running scan; the assertion
    // below turns a wait that ran out into a failure.
    qxtest::WaitUntil([&] { return scan.Lines() >= 5; }, 10000);
    ASSERT_GE(scan.Lines(), 5u);
    ASSERT_TRUE(sim->PushKind(10002, qxsim::U32s({0x1234})));
    ASSERT_TRUE(scan.Wait(keDeviceWorkStatus_SwingTimeOut, std::chrono::seconds(5)));
    ASSERT_TRUE(scan.Wait(keDeviceWorkStatus_AutoDetectFinished, std::chrono::seconds(5)));
    int code = 1;
    EXPECT_EQ(QxLv_IsAutoDetecting(handle, &code), 0);
}

// A status callback that stops the detection on its own handle while the
// library ends a swing scan returns promptly, and the scan still ends with
// its end-of-detection status.
struct SQxStopInCallback {
    void* handle = nullptr;
    SQxScan* scan = nullptr;
    // Atomic, like ms, because the callback writes it while the test body may be on another
    // thread.
    std::atomic<int> code{1};
    // -1 means that no stop has returned yet. It serves both as the once-only guard in
    // StopOnStatus and as proof in the test that the callback got there.
    std::atomic<long long> ms{-1};
};
int StopOnStatus(EQxDeviceWorkStatus status, void* user) {
    auto* s = static_cast<SQxStopInCallback*>(user);
    if (status == keDeviceWorkStatus_AutoDetectStopped && s->ms < 0) {
        const auto t0 = std::chrono::steady_clock::now();
        s->code = QxLv_StopAutoDetect(s->handle);
        // Stored after code, so a value of 0 or more means that code is set too.
        s->ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    }
    // Passes every status on to the scan; without this the test's Wait would never see the end of
    // detection.
    return OnScanStatus(status, s->scan);
}
TEST_F(SwingScan, StopFromTheStatusCallbackReturnsPromptly) {
    Begin(6, 20);
    SQxStopInCallback stop;
    stop.handle = handle;
    stop.scan = &scan;
    // Takes the place of the OnScanStatus callback that Begin registered.
    ASSERT_EQ(QxLv_SetDeviceStatusNotify(handle, StopOnStatus, &stop), 0);
    ASSERT_EQ(QxLv_StartAutoDetectEx(handle, keResultDataType_PointF, 0, OnScanLine, &scan), 0);
    ASSERT_TRUE(scan.Wait(keDeviceWorkStatus_AutoDetectFinished, std::chrono::seconds(10)));
    ASSERT_GE(stop.ms.load(), 0);
    EXPECT_LT(stop.ms.load(), 5000);
    // Either answer is accepted, as the stop arrives while the library is already ending the scan.
    EXPECT_TRUE(stop.code == 0 || stop.code == keErrorCode_Busy) << stop.code;
    int code = 1;
    EXPECT_EQ(QxLv_IsAutoDetecting(handle, &code), 0);
}

}  // namespace
