// The control-board settings family against the stand-in board plug-in
// (boards cannot run here), loaded by the library's own loader: every export
// reaches the board with its arguments and returns the board's code; without
// a board each answers the frame's code.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BoardUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"

namespace {

using BoardSettings = qxboard::CQxBoardTest;

// Each setter and its getter: what is set comes back.
TEST_F(BoardSettings, EverySettingReachesTheBoardAndReadsBack) {
    // Two different values, so a setter or getter that swapped the pair would fail. The same a and
    // b are read again for the exposure pair, where 40 and 4000 have to replace 17 and 230.
    const uint32_t thres[2] = {17, 230};
    ASSERT_EQ(QxLv_ConfigThres(h, thres), 0);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(QxLv_GetDetectThres(h, &a, &b), 0);
    EXPECT_EQ(a, 17u);
    EXPECT_EQ(b, 230u);
    ASSERT_EQ(QxLv_SetExposeThres(h, 40, 4000), 0);
    ASSERT_EQ(QxLv_GetExposeThres(h, &a, &b), 0);
    EXPECT_EQ(a, 40u);
    EXPECT_EQ(b, 4000u);
    // The 7 separates two kinds of getter. The eye ROI and edge image getters write a flag reduced
    // to 0 or 1, so 7 reads back as 1; the other two return the stored number itself, so 7 reads
    // back as 7, and their status goes through the pointer.
    for (int on : {1, 0, 7}) {
        int flag = -1;
        ASSERT_EQ(QxLv_EnableEyeROI(h, on), 0);
        ASSERT_EQ(QxLv_IsEnableEyeROI(h, &flag), 0);
        EXPECT_EQ(flag, on != 0);
        ASSERT_EQ(QxLv_EnableEdgeImage(h, on), 0);
        ASSERT_EQ(QxLv_IsEnableEdgeImage(h, &flag), 0);
        EXPECT_EQ(flag, on != 0);
        int code = 1;
        ASSERT_EQ(QxLv_EnableEnhancedDetection(h, on), 0);
        EXPECT_EQ(QxLv_IsEnableEnhancedDetection(h, &code), on);
        EXPECT_EQ(code, 0);
        // Passes 0x101, 0x100 and 0x107 and expects 1, 0 and 7 back. The middle one matters most:
        // a non-zero argument whose low byte is zero has to read as off.
        ASSERT_EQ(QxLv_EnableDetectLowLevelLaser(h, on + 0x100), 0);  // the low byte travels
        EXPECT_EQ(QxLv_IsEnableDetectLowLevelLaser(h, &code), on);
        // The status pointer is optional here: with null the value is still returned.
        EXPECT_EQ(QxLv_IsEnableDetectLowLevelLaser(h, nullptr), on);
    }
    const uint8_t ip[4] = {192, 168, 3, 7}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 3, 1};
    ASSERT_EQ(QxLv_ConfigEyeNetWork(h, ip, mask, gw), 0);
    uint8_t r[3][4] = {};
    ASSERT_EQ(QxLv_GetConfigEyeNetWork(h, r[0], r[1], r[2]), 0);
    EXPECT_EQ(memcmp(r[0], ip, 4), 0);
    EXPECT_EQ(memcmp(r[1], mask, 4), 0);
    EXPECT_EQ(memcmp(r[2], gw, 4), 0);
    ASSERT_EQ(QxLv_ConfigNubraNetWorkAdapterIP(h, 2, ip), 0);
    ASSERT_EQ(QxLv_GetNubraNetWorkAdapterIP(h, 2, r[0]), 0);
    EXPECT_EQ(memcmp(r[0], ip, 4), 0);
    EXPECT_NE(QxLv_GetNubraNetWorkAdapterIP(h, 99, r[0]), 0);  // the board refuses an adapter it lacks
    ASSERT_EQ(QxLv_ConfigThridNetWorkInfo(h, gw, 502, 1), 0);
    uint32_t port = 0;
    int flag = 0;
    // r[1] still holds the mask from the network read above, so a match with gw shows that this
    // call wrote it.
    ASSERT_EQ(QxLv_GetConfigThridNetWorkInfo(h, r[1], &port, &flag), 0);
    EXPECT_EQ(memcmp(r[1], gw, 4), 0);
    EXPECT_EQ(port, 502u);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(QxLv_ConfigWifiInfo(h, "belt-ap", "secret", "wpa2", "cn"), 0);
    char w[4][32] = {};
    ASSERT_EQ(QxLv_GetConfigWifiInfo(h, w[0], w[1], w[2], w[3]), 0);
    EXPECT_STREQ(w[0], "belt-ap");
    EXPECT_STREQ(w[3], "cn");
    EXPECT_NE(QxLv_ConfigWifiInfo(h, "a", nullptr, "c", "d"), 0);  // the board's own refusal
    double m[16], back[16] = {};
    // Multiples of 0.5 are exact in binary, so the bytewise comparison below holds without a
    // tolerance.
    for (int i = 0; i < 16; ++i) m[i] = i * 0.5;
    ASSERT_EQ(QxLv_SetRobotCalibParam(h, m), 0);
    ASSERT_EQ(QxLv_GetRobotCalibParam(h, back), 0);
    EXPECT_EQ(memcmp(m, back, sizeof m), 0);
    ASSERT_EQ(QxLv_ResetRobotCalibParam(h), 0);
    ASSERT_EQ(QxLv_GetRobotCalibParam(h, back), 0);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so a reset means identity. back
    // held the old values until then: back[5] has to go from 2.5 to 1.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    ASSERT_EQ(QxLv_SetFrameRate(h, 45), 0);
    int rate = 0;
    // The rate set through QxLv_SetFrameRate is read through this differently named getter; both
    // reach one value on the board.
    ASSERT_EQ(QxLv_Get3399FrameRate(h, &rate), 0);
    EXPECT_EQ(rate, 45);
    // Settings the board only keeps.
    EXPECT_EQ(QxLv_SetNubraDebugCode(h, 2.5), 0);
    EXPECT_EQ(QxLv_SetNubraLogType(h, 3), 0);
    EXPECT_EQ(QxLv_SetCounterDetectMode(h, 2), 0);
    EXPECT_EQ(QxLv_SetGangueTargetCount(h, 4), 0);
    // 70000 does not fit in 16 bits; only the return code is checked.
    EXPECT_EQ(QxLv_SetDeviceGap(h, 70000), 0);
    EXPECT_EQ(QxLv_EnableTransPicMode(h, 0x101), 0);
}

// Argument checks before the board is asked.
TEST_F(BoardSettings, RequiredPointers) {
    EXPECT_EQ(QxLv_ConfigThres(h, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_IsEnableEyeROI(h, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_IsEnableEdgeImage(h, nullptr), keErrorCode_InvalidParam);
    uint32_t v = 0;
    // One variable can serve as address and port because the call has to fail on the null flag
    // pointer.
    EXPECT_EQ(QxLv_GetConfigThridNetWorkInfo(h, &v, &v, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_Get3399FrameRate(h, nullptr), keErrorCode_InvalidParam);
}

// Without a board: null handle, before the library, and a library without the
// board plug-in (no board is found).
TEST(BoardSettingsWithoutBoard, FrameCodes) {
    struct {
        const char* name;
        std::function<int(void*)> call;
        // Picks the code expected before QxLv_Init: true means the null handle is reported even
        // then, false means the uninitialized library is reported first.
        bool bare;
    } cases[] = {
        {"ConfigThres",
         [](void* h) {
             uint32_t t[2] = {};
             return QxLv_ConfigThres(h, t);
         },
         false},
        {"EnableEyeROI", [](void* h) { return QxLv_EnableEyeROI(h, 1); }, false},
        {"SetNubraLogType", [](void* h) { return QxLv_SetNubraLogType(h, 1); }, false},
        {"SetDeviceGap", [](void* h) { return QxLv_SetDeviceGap(h, 1); }, false},
        {"EnableTransPicMode", [](void* h) { return QxLv_EnableTransPicMode(h, 1); }, false},
        {"IsEnableEnhancedDetection",
         [](void* h) {
             int c = 1;
             // The return value is the setting, so the status comes out through c, which starts at
             // 1 to show that it was written.
             EXPECT_EQ(QxLv_IsEnableEnhancedDetection(h, &c), 0);
             return c;
         },
         false},
        {"SetRobotCalibParam",
         [](void* h) {
             double m[16] = {};
             return QxLv_SetRobotCalibParam(h, m);
         },
         true},
        {"ResetRobotCalibParam", [](void* h) { return QxLv_ResetRobotCalibParam(h); }, true},
        {"Get3399FrameRate",
         [](void* h) {
             int r = 0;
             return QxLv_Get3399FrameRate(h, &r);
         },
         true},
        {"SetGangueTargetCount", [](void* h) { return QxLv_SetGangueTargetCount(h, 1); }, true},
    };
    // Has to run before QxLv_Init below, since the rows differ only while the library is not
    // initialized.
    for (auto& c : cases)
        EXPECT_EQ(c.call(nullptr), c.bare ? keErrorCode_NullHandle : keErrorCode_NotInitialized) << c.name;
    qxtest::CQxWorkDir empty{"qxlv-noboard"};
    // Set before the library starts and searches, so that the plug-in directory it is given is
    // empty.
    setenv("QXLV_PLUGIN_DIR", empty.path.c_str(), 1);
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    ASSERT_EQ(QxLv_ResearchDevice(0x1), 0);
    // Goes in as the capacity of found and comes back as the number of devices.
    int count = 8;
    SQxLvNubraInfo found[8]{};
    ASSERT_EQ(QxLv_GetNubraDeviceInfo(found, &count), 0);
    EXPECT_EQ(count, 0);  // no board plug-in, no board
    // Once the library is initialized, both kinds of row give the same code, so bare no longer
    // matters.
    for (auto& c : cases) EXPECT_EQ(c.call(nullptr), keErrorCode_NullHandle) << c.name;
    QxLv_Destroy();
    // The environment belongs to the whole process; left set, it would point later tests at this
    // directory.
    unsetenv("QXLV_PLUGIN_DIR");
}

}  // namespace
