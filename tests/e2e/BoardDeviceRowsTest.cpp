// The device-configuration families on a control board, through the public
// header, against the stand-in board plug-in (boards cannot run here): the
// members that name a board reach it (ROI, exposure, gain, frame rate,
// trigger mode, image-quality switches), and the members that
// serve sensors only answer the board with their codes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "BoardUtil.h"
#include "QxLvDetect.h"

namespace {

using qxboard::Journal;
using BoardDeviceRows = qxboard::CQxBoardTest;

TEST_F(BoardDeviceRows, BoardMembersReachTheBoard) {
    Journal();
    const SQxLvROIRect left{32, 640, 64, 480}, right{0, 608, 64, 480};
    ASSERT_EQ(QxLv_ConfigDetectROI(h, &left, &right), 0);
    SQxLvROIRect l{}, r{};
    ASSERT_EQ(QxLv_GetConfigDetectROI(h, &l, &r), 0);
    EXPECT_EQ(memcmp(&l, &left, sizeof l), 0);
    EXPECT_EQ(memcmp(&r, &right, sizeof r), 0);
    ASSERT_EQ(QxLv_ConfigEyeExpose(h, 1, 1234), 0);
    int mode = -1;
    uint32_t value = 0;
    ASSERT_EQ(QxLv_GetConfigEyeExpose(h, &mode, &value), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(value, 1234u);
    int code = 1;
    EXPECT_EQ(QxLv_GetTriggerMode(h, &code), 0);  // the board's mode
    EXPECT_EQ(code, 0);

    // Setters whose value the board keeps: each goes through with its value.
    struct {
        const char* told;
        std::function<int()> call;
    } cases[] = {
        {"set gain1=23", [&] { return QxLv_SetCameraGain(h, 1, 0x10017); }},  // the low 16 bits
        {"set frame_rate=45", [&] { return QxLv_SetFrameRate(h, 45); }},
        {"set accelerator=1", [&] { return QxLv_EnableLaserAccelerator(h, 1); }},
        {"set denoise=1", [&] { return QxLv_EnableDenoiseMode(h, 1); }},
        {"set quality=3", [&] { return QxLv_ConfigImageQuality(h, 3); }},
        {"set dynamic_roi=1", [&] { return QxLv_ConfigDynamicROI(h, 1); }},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.told;
        EXPECT_NE(Journal().find(c.told), std::string::npos) << c.told;
    }
}

TEST_F(BoardDeviceRows, SensorOnlyMembersRefuseTheBoard) {
    uint16_t gain = 0;
    EXPECT_EQ(QxLv_GetCameraGain(h, 0, &gain), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_SetTriggerMode(h, 1), keErrorCode_NotSupported);
    int code = 1;
    EXPECT_EQ(QxLv_IsConfigDynamicROI(h, &code), 0);
    EXPECT_EQ(code, keErrorCode_NotSupported);
    EXPECT_EQ(Journal().find("trigger"), std::string::npos);
}

}  // namespace
