// The linear actuator of the swing motor controller through the public header
// against the simulated controller (127.53.0.0/16 belongs to these tests):
// each export reaches the controller with its own message, the controller's
// state follows, and a sensor without a motor controller refuses them all.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MotorSensorFixture.h"
#include "QxLvDetect.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

using qxsim::MotorState;

// Drives the linear actuator exports against the simulated motor controller and checks three
// things: the export's result, the message the controller took, and the state it holds afterwards.
// Each test first calls Open with its own number and a capability, which decides whether a motor
// controller is there. Motor then runs a lambda on the controller's MotorState, both to prepare it
// and to inspect it.
class LinearActuator : public qxe2e::CQxMotorSensorTest {
protected:
    LinearActuator() : CQxMotorSensorTest("127.53.0.", "qxlv-actuator") {}
};

// Folds a query's two outputs into one int so that it fits the table's result column: the error if
// there is one, otherwise the flag. With e = 0 and v = 1 it returns 1.
int Flag(int (*f)(void*, int*), void* h) {
    // If the export never writes its error, 12345 comes back and matches no expected result.
    int e = 12345;
    const int v = f(h, &e);
    return e != 0 ? e : v;
}

// One step of the table: the call, its expected result, and optional checks of the message sent
// and of the controller's state.
struct SQxActuatorRow {
    const char* what;
    std::function<int(void*)> call;
    int result;
    uint8_t wire;  // the message the controller must have taken (0: none)
    // Left empty (nullptr) where the step has no state to check.
    std::function<bool(const MotorState&)> state;
};

TEST_F(LinearActuator, ExportsReachTheController) {
    Open(1, qxsim::kCapSwingMotor);
    using H = void*;
    using S = const MotorState&;
    // The rows share one controller and depend on their order: each query reads what the row
    // before it set, and the counters equal 1 because each of those actions runs once.
    const std::vector<SQxActuatorRow> rows = {
        {"fitted at open", [](H h) { return Flag(QxLv_IsSupportLinearActuatorCover, h); }, 1, 0,
         [](S s) { return s.coverFitted; }},
        {"marked as not fitted", [](H h) { return QxLv_SetSupportLinearActuatorDevice(h, 0); }, 0, 64,
         [](S s) { return !s.coverFitted; }},
        {"no longer fitted", [](H h) { return Flag(QxLv_IsSupportLinearActuatorCover, h); }, 0, 0, nullptr},
        {"marked as fitted", [](H h) { return QxLv_SetSupportLinearActuatorDevice(h, 1); }, 0, 63,
         [](S s) { return s.coverFitted; }},
        {"zero search", [](H h) { return QxLv_LinearActuatorFindZero(h); }, 0, 62,
         [](S s) { return s.coverFindZero == 1; }},
        {"manual zero search", [](H h) { return QxLv_LinearActuatorMFindZero(h); }, 0, 71,
         [](S s) { return s.coverMFindZero == 1; }},
        {"closed position kept", [](H h) { return QxLv_LinearActuatorSaveClosePos(h); }, 0, 74,
         [](S s) { return s.closePosSaves == 1; }},
        {"cover on", [](H h) { return QxLv_EnableLinearActuatorCover(h, 1); }, 0, 58,
         [](S s) { return s.coverEnabled; }},
        {"reads on", [](H h) { return Flag(QxLv_IsEnableLinearActuatorCover, h); }, 1, 0, nullptr},
        {"cover off", [](H h) { return QxLv_EnableLinearActuatorCover(h, 0); }, 0, 59,
         [](S s) { return !s.coverEnabled; }},
        {"reads off", [](H h) { return Flag(QxLv_IsEnableLinearActuatorCover, h); }, 0, 0, nullptr},
        {"camera covered by the actuator", [](H h) { return QxLv_CoverCamera(h, 1); }, 0, 61,
         [](S s) { return !s.coverOpen; }},
        {"reads covered", [](H h) { return Flag(QxLv_IsCoverCamera, h); }, 1, 0, nullptr},
        {"camera opened by the actuator", [](H h) { return QxLv_CoverCamera(h, 0); }, 0, 60,
         [](S s) { return s.coverOpen; }},
        {"reads open", [](H h) { return Flag(QxLv_IsCoverCamera, h); }, 0, 0, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the message log so that what is found later belongs to this row. The comma
        // expression gives the lambda a value to return.
        Motor([](MotorState& s) { return s.messages.clear(), 0; });
        EXPECT_EQ(r.call(handle), r.result);
        // The lambda returns by value, so taken is a copy of the log.
        const auto taken = Motor([](MotorState& s) { return s.messages; });
        // One message with the expected code is enough; others may accompany it. Rows with wire 0
        // skip the check and do not prove that nothing was sent.
        if (r.wire) {
            bool sent = false;
            for (const auto& m : taken) sent = sent || m.wire == r.wire;
            // Without the cast to int, the uint8_t would print as a character.
            EXPECT_TRUE(sent) << "nothing of wire code " << int(r.wire) << " was sent";
        }
        // Calling an empty std::function throws, so rows without a state check are skipped.
        if (r.state) {
            EXPECT_TRUE(Motor([&](MotorState& s) { return r.state(s); }));
        }
    }
}

// A refused message is the export's result, and the state stays.
TEST_F(LinearActuator, ControllerSilenceIsTheResult) {
    Open(2, qxsim::kCapSwingMotor);
    Motor([](MotorState& s) {
        s.noAnswer = 3;
        // 58 is the code the "cover on" row expects, so the fault is aimed at the enabling message
        // sent below.
        s.faultWire = 58;
        return 0;
    });
    EXPECT_EQ(QxLv_EnableLinearActuatorCover(handle, 1), keErrorCode_CommandTimeout);
    EXPECT_FALSE(Motor([](MotorState& s) { return s.coverEnabled; }));
    // Flag gives 0 only if the query reports no error and the cover reads off, so the failed call
    // left no trace in what the export reports.
    EXPECT_EQ(Flag(QxLv_IsEnableLinearActuatorCover, handle), 0);
}

TEST_F(LinearActuator, SensorWithoutController) {
    // Capability 0 replaces kCapSwingMotor, so the sensor has no motor controller.
    Open(3, 0);
    EXPECT_EQ(QxLv_SetSupportLinearActuatorDevice(handle, 1), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_LinearActuatorFindZero(handle), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_LinearActuatorMFindZero(handle), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_LinearActuatorSaveClosePos(handle), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_EnableLinearActuatorCover(handle, 1), keErrorCode_NotSupported);
    int e = 12345;
    // Called directly because Flag would return any non-zero e in place of the flag, and the flag
    // is what is checked here.
    EXPECT_EQ(QxLv_IsSupportLinearActuatorCover(handle, &e), 0);
}

}  // namespace
