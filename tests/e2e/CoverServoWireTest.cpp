// The wire table of the camera cover, servo and IO-control exports through
// the public header against the simulator's command log (127.55.0.0/16
// belongs to this file), written from the description: the register each
// export reads or writes with its payload when the sensor accepts, the
// sensor's code when it refuses, and the argument checks that send nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace {

constexpr uint32_t RD = 1, WR = 2;
constexpr int kRefused = -5;  // what the simulated sensor answers a refused request
using Words = std::vector<uint32_t>;
using H = void*;

// Servo record as the sensor holds it by default: {polarity field, covered,
// open, period, steps, wait}.
Words Record(uint32_t open = 50000, uint32_t period = 2000000, uint32_t steps = 100, uint32_t wait = 10) {
    return {2, 200000, open, period, steps, wait};
}

struct SQxServoRow {
    const char* what;
    std::function<int64_t(H, int*)> call;  // the value seen by the caller; the code to the int
    uint32_t command, address;
    Words payload;         // after the address word (writes); empty for reads
    Words preset;          // register content before the call (reads)
    int64_t value;         // the value when the sensor accepts
    int64_t refusedValue;  // the value when the sensor refuses the (first) request
};

// A code export: the code is its value too.
std::function<int64_t(H, int*)> Code(std::function<int(H)> f) {
    return [f](H h, int* c) { return int64_t(*c = f(h)); };
}
// A getter into an unsigned out value that starts at 7.
std::function<int64_t(H, int*)> Out(int (*f)(H, uint32_t*)) {
    return [f](H h, int* c) {
        uint32_t v = 7;
        *c = f(h, &v);
        return int64_t(v);
    };
}
// A value getter with a trailing code pointer.
std::function<int64_t(H, int*)> Value(int (*f)(H, int*)) {
    return [f](H h, int* c) { return int64_t(f(h, c)); };
}

class CoverServoWire : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_work.path.empty());
        qxsim::SimConfig cfg;
        // one address per test: the tests of this file may run at once
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cfg.ip = name == "RegistersAcceptedAndRefused" ? "127.55.0.1" : "127.55.0.2";
        cfg.rate = 0;
        cfg.points = 16;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start());
        m_sim->SetRegisterU32(0x521008, 1);  // strobe fitted: the anti-reflection settings go through it
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    // Requests of `command` to `address` since the log was cleared.
    std::vector<qxsim::LogEntry> To(uint32_t command, uint32_t address) const {
        std::vector<qxsim::LogEntry> out;
        for (const auto& e : m_sim->Log(command))
            if (e.Word(0) == address) out.push_back(e);
        return out;
    }
    qxtest::CQxWorkDir m_work{"qxlv-coverwire"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

TEST_F(CoverServoWire, RegistersAcceptedAndRefused) {
    // The record rows build on each other: each sends the whole record with
    // the values the rows before it got the sensor to take (a refused record
    // changes nothing).
    const std::vector<SQxServoRow> rows = {
        {"servo polarity", Code([](H h) { return QxLv_SetCameraServoPola(h, 1); }), WR, 0x53000C, {1}, {}, 0, kRefused},
        {"servo polarity read", Out(QxLv_GetCameraServoPola), RD, 0x53000C, {}, {3}, 3, 7},
        {"default pulse width",
         Code([](H h) { return QxLv_SetCameraServoDefaultPlusWidth(h, 123456); }),
         WR,
         0x530010,
         {123456},
         {},
         0,
         kRefused},
        {"default pulse width read", Out(QxLv_GetCameraServoDefaultPlusWidth), RD, 0x530010, {}, {654321}, 654321, 7},
        {"one pulse width",
         Code([](H h) { return QxLv_SetCameraServoPlusWidth(h, 70000); }),
         WR,
         0x530004,
         {70000},
         {},
         0,
         kRefused},
        {"open pulse width: the record",
         Code([](H h) { return QxLv_SetCameraServoStatusPlusWidth(h, 1, 60000); }),
         WR,
         0x530008,
         Record(60000),
         {},
         0,
         kRefused},
        {"wait time: the record",
         Code([](H h) { return QxLv_SetCameraServoWaitTime(h, 20); }),
         WR,
         0x530008,
         Record(60000, 2000000, 100, 20),
         {},
         0,
         kRefused},
        {"steps: the record",
         Code([](H h) { return QxLv_SetCameraServoMoveCount(h, 50); }),
         WR,
         0x530008,
         Record(60000, 2000000, 50, 20),
         {},
         0,
         kRefused},
        {"period: the period register",
         Code([](H h) { return QxLv_SetCameraServoSpeedCycle(h, 3000000); }),
         WR,
         0x530000,
         {3000000},
         {},
         0,
         kRefused},
        {"IO control on", Code([](H h) { return QxLv_EnableIOControl(h, 1); }), WR, 0x530018, {1}, {}, 0, kRefused},
        {"IO control read: the low byte", Value(QxLv_IsEnableIOControl), RD, 0x530018, {}, {0x101}, 1, 0},
        {"IO debounce", Code([](H h) { return QxLv_SetIOControlDbcTh(h, 250); }), WR, 0x53001C, {250}, {}, 0, kRefused},
        {"IO debounce read", Value(QxLv_GetIOControlDbcTh), RD, 0x53001C, {}, {300}, 300, 1000},
        {"anti-reflection gain type",
         Code([](H h) { return QxLv_SetAntiReflectGainType(h, 2); }),
         WR,
         0x521040,
         {2},
         {},
         0,
         kRefused},
        {"anti-reflection gain type read", Value(QxLv_GetAntiReflectGainType), RD, 0x521040, {}, {3}, 3, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // accepted
        if (!r.preset.empty()) {
            qxsim::Bytes b;
            for (uint32_t w : r.preset)
                for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
            ASSERT_TRUE(m_sim->SetRegister(r.address, b));
        }
        m_sim->ClearLog();
        int code = 12345;
        EXPECT_EQ(r.call(m_handle, &code), r.value);
        EXPECT_EQ(code, 0);
        const auto sent = To(r.command, r.address);
        ASSERT_FALSE(sent.empty()) << "nothing sent to " << std::hex << r.address;
        if (r.command == WR) {
            Words got;
            for (size_t i = 1; i < sent.back().payload.size() / 4; ++i) got.push_back(sent.back().Word(i));
            EXPECT_EQ(got, r.payload);
        }
        // refused by the sensor: its code, the caller's value as described
        m_sim->SetFault(r.command, r.address, qxsim::Fault{qxsim::Fault::Error, kRefused, 0, 1, 1});
        code = 12345;
        EXPECT_EQ(r.call(m_handle, &code), r.refusedValue);
        EXPECT_EQ(code, kRefused);
        m_sim->ClearFaults();
    }
}

// Argument checks come before the sensor: nothing is sent.
TEST_F(CoverServoWire, RefusedArgumentsSendNothing) {
    uint32_t v = 0;
    struct SQxArgRow {
        const char* what;
        std::function<int()> call;
        int code;
    } rows[] = {
        {"status 2", [&] { return QxLv_SetCameraServoStatusPlusWidth(m_handle, 2, 1000); }, keErrorCode_NullParam},
        {"status -1", [&] { return QxLv_GetCameraServoStatusPlusWidth(m_handle, -1, &v); }, keErrorCode_NullParam},
        {"no width out", [&] { return QxLv_GetCameraServoStatusPlusWidth(m_handle, 0, nullptr); },
         keErrorCode_InvalidParam},
        {"no polarity out", [&] { return QxLv_GetCameraServoPola(m_handle, nullptr); }, keErrorCode_InvalidParam},
        {"no steps", [&] { return QxLv_SetCameraServoMoveCount(m_handle, 0); }, keErrorCode_InvalidParam},
        {"no parameter out", [&] { return QxLv_GetAutoCoverControlParam(m_handle, nullptr); },
         keErrorCode_InvalidParam},
    };
    for (const auto& r : rows) {
        m_sim->ClearLog();
        EXPECT_EQ(r.call(), r.code) << r.what;
        for (const auto& e : m_sim->Log())
            EXPECT_FALSE(!e.udp && e.command != qxsim::cmd::CheckOnline) << r.what << ": sent command " << e.command;
    }
}

}  // namespace
