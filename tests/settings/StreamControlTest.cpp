// Looking for a swing motor after open, and waiting for the end
// of an automatic detection, on an opened sensor against the simulator.
#include <chrono>

#include "settings/SettingsFixture.h"

namespace {

using namespace qxsettings;

class StreamControl : public SettingsTest {};

TEST_F(StreamControl, FindSwingMotorAsksOnlyWhileThereIsNone) {
    auto s = Make();
    ASSERT_TRUE(s->dev->IsOpen());
    uint8_t found = 7;
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->FindSwingMotor(found), 0);
    EXPECT_EQ(found, 0);  // capability without the swing bit
    ASSERT_EQ(s->Requests().size(), 1u);
    EXPECT_EQ(s->Requests().front().payload, LE32({0x100034}));

    qxsim::SimConfig swing;
    swing.capabilityExtra = 0x200;  // the swing motor is made at open
    auto t = Make(swing);
    ASSERT_TRUE(t->dev->IsOpen());
    t->sim->ClearLog();
    found = 0;
    EXPECT_EQ(t->dev->FindSwingMotor(found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(t->Requests().empty());  // already there: nothing is sent
}

TEST_F(StreamControl, WaitWithoutSwingMotorNeverWaits) {
    auto s = Make();
    ASSERT_TRUE(s->dev->IsOpen());
    s->sim->ClearLog();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s->dev->WaitAutoDetectFinish(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_TRUE(s->Requests().empty());
}

TEST_F(StreamControl, WriteAccountsRefuseNullBytes) {
    auto s = Make();
    ASSERT_TRUE(s->dev->IsOpen());
    s->sim->ClearLog();
    EXPECT_EQ(s->dev->AddWriteAccount(nullptr, 4), keErrorCode_NullParam);
    EXPECT_EQ(s->dev->CheckWriteAccount(nullptr, 4), keErrorCode_NullParam);
    uint32_t speeds[2] = {};
    EXPECT_EQ(s->dev->CheckNetworkSpeed(nullptr), keErrorCode_NullParam);
    EXPECT_EQ(s->dev->GetLaserContrastRatio(nullptr), keErrorCode_NullParam);
    EXPECT_TRUE(s->Requests().empty());
    EXPECT_EQ(s->dev->CheckNetworkSpeed(speeds), 0);
    EXPECT_EQ(speeds[1], 1000u);
}

}  // namespace
