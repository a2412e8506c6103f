// System programs and sensor sub-interfaces through the public header against
// a simulated sensor (127.62.1.0/24 belongs to this file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"

namespace {

// Runs the system program calls and a few sensor calls against a simulator started afresh for each
// fixture test, comparing what the library returns with what the simulator holds or has logged.
// The fixture finds a free address, starts the simulator and opens it as the handle that the tests
// use. The last test takes no fixture, so it meets the library uninitialised.
class ProgramsExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(work.path.empty());
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        // Tries addresses until a simulator starts. As 7 and 250 share no factor, the steps reach
        // all 250 values before repeating: n = 245 gives host 246, then 252 % 250 = 2 gives host
        // 3.
        for (uint32_t n = uint32_t(getpid()) % 240; !sim; n = (n + 7) % 250) {
            cfg.ip = "127.62.1." + std::to_string(n + 1);
            sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!sim->Start()) sim.reset();
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, handle);
    }
    void TearDown() override {
        // Handle and simulator can still be null here if SetUp stopped early. The simulator stops
        // last, so the device is closed while its peer still runs.
        if (handle) QxLv_CloseDevice(handle);
        QxLv_Destroy();
        if (sim) sim->Stop();
    }
    size_t ProgramMessages() const { return sim->Log(qxsim::cmd::Program).size(); }

    qxtest::CQxWorkDir work{"qxlv-programs"};
    std::unique_ptr<qxsim::SimSensor> sim;
    void* handle = nullptr;
};

TEST_F(ProgramsExport, ListedAndSwitched) {
    ASSERT_NE(handle, nullptr);
    int count = -1;
    SQxSystemProjectInfo* list = QxLv_GetSystemPrjArray(handle, &count);
    ASSERT_EQ(count, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(list[1].data), "QxSim");
    // The data block holds two strings, the second starting at byte 32.
    EXPECT_STREQ(reinterpret_cast<const char*>(list[1].data + 32), "1.1.0");
    EXPECT_EQ(QxLv_GetCurrentSystemPrj(handle), 0);
    EXPECT_EQ(QxLv_SwitchSystemPrj(handle, 1), 0);
    EXPECT_EQ(QxLv_GetCurrentSystemPrj(handle), 1);
    // Asks the simulator itself, so an index merely remembered by the library would not pass.
    EXPECT_EQ(qxsim::SimCurrentProgram(sim->Model()), 1);
    EXPECT_NE(QxLv_SwitchSystemPrj(handle, 5), 0);  // the sensor's refusal
    EXPECT_EQ(QxLv_GetCurrentSystemPrj(handle), 1);

    // A null count sends nothing.
    const size_t before = ProgramMessages();
    EXPECT_EQ(QxLv_GetSystemPrjArray(handle, nullptr), nullptr);
    EXPECT_EQ(ProgramMessages(), before);
    // A sensor that refuses the list gives none.
    sim->SetFault(qxsim::cmd::Program, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -7});
    // The count still holds 2 from the first call, so the 0 below proves that a refused list
    // resets it.
    EXPECT_EQ(QxLv_GetSystemPrjArray(handle, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QxLv_GetCurrentSystemPrj(handle), -1);
}

TEST_F(ProgramsExport, GuardsAndSubInterfaces) {
    ASSERT_NE(handle, nullptr);
    int count = 5;
    EXPECT_EQ(QxLv_GetSystemPrjArray(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QxLv_GetCurrentSystemPrj(nullptr), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_SwitchSystemPrj(nullptr, 0), keErrorCode_NullHandle);

    // The calibration-tool capability is bit 0 of the boot loader capability word.
    struct Case {
        uint32_t word;
        int cap;
    } const cases[] = {{1, 1}, {3, 1}, {2, 0}, {0, 0}};
    // Word 3 (binary 11) has bit 0 set and gives 1; word 2 (binary 10) gives 0.
    for (const Case& c : cases) {
        sim->SetRegisterU32(0x700074, c.word);
        EXPECT_EQ(QxLv_HasCalibToolCap(handle), c.cap) << c.word;
    }
    EXPECT_EQ(QxLv_HasCalibToolCap(nullptr), 0);

    float a = 0, b = 0, c = 0;
    EXPECT_EQ(QxLv_QueryChipInfo(handle, 1, &a, nullptr, &c), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_QueryChipInfo(handle, 1, &a, &b, &c), 0);
    int code = 1;
    // The call itself returns 0; the error arrives through the code argument.
    EXPECT_EQ(QxLv_GetCenterSensorImageType(nullptr, &code), 0);
    EXPECT_EQ(code, keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_SetCenterSensorImageType(nullptr, 1), keErrorCode_NullHandle);
}

TEST(ProgramsExportGuards, BeforeInit) {
    int count = 3;
    EXPECT_EQ(QxLv_GetSystemPrjArray(nullptr, &count), nullptr);
    // The address 1 is not null, yet initialisation is what gets reported.
    EXPECT_EQ(QxLv_GetCurrentSystemPrj(reinterpret_cast<void*>(1)), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_HasCalibToolCap(reinterpret_cast<void*>(1)), 0);
    int code = 0;
    EXPECT_EQ(QxLv_GetSensorLenType(reinterpret_cast<void*>(1), &code), 0);
    EXPECT_EQ(code, keErrorCode_NotInitialized);
}

}  // namespace
