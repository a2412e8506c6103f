// Guard order of the core exports through the public C interface: no
// library, null handle, stale handle, bad arguments; and the control-board
// branch of search and open through the stand-in plug-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QxLvDetect.h"

namespace {
// Runs one table of calls that take a handle in three states: library not started, null handle,
// and handle already closed, and compares each result with the code in the row. The tests share
// the process-wide library state and QXLV_PLUGIN_DIR, so a test that starts the library ends with
// QxLv_Destroy to leave the next one a clean start. The stale pass needs a handle that was really
// opened, which is why a board is searched for and opened before the table runs again.
std::string PluginDir() {
    std::string lib = QX_LIB_PATH;
    // Cuts at the last slash, so "/b/x.so" gives "/b/plugins". A path without a slash would be
    // kept whole, as rfind then returns npos.
    return lib.substr(0, lib.rfind('/')) + "/plugins";
}

// The handle is passed at call time, so one row serves the null and the stale pass.
struct SGuardCase {
    const char* name;
    std::function<int(void* handle)> call;
    int noApp;       // before QxLv_Init
    int nullHandle;  // null and stale handles alike
};

// For exports that report their code through an int pointer. The start value 12345 matches no
// expected code, so a call that leaves the output untouched fails the comparison.
int Value(std::function<void(int*)> f) {
    int e = 12345;
    f(&e);
    return e;
}

// Rows with -60000 first expect the library check to win over the null handle; rows with -79995
// twice expect the handle check to come first.
std::vector<SGuardCase> Cases() {
    return {
        {"CloseDevice", [](void* h) { return QxLv_CloseDevice(h); }, -60000, -79995},
        {"SetDeviceStatusNotify", [](void* h) { return QxLv_SetDeviceStatusNotify(h, nullptr, nullptr); }, -60000,
         -79995},
        {"SetDeviceStatusNotifyEx", [](void* h) { return QxLv_SetDeviceStatusNotifyEx(h, nullptr, nullptr); }, -60000,
         -79995},
        {"ReConnectDevice", [](void* h) { return QxLv_ReConnectDevice(h); }, -60000, -79995},
        {"RebootDevice", [](void* h) { return QxLv_RebootDevice(h); }, -60000, -79995},
        {"GetImageCalibMatrix",
         [](void* h) {
             double m[16];
             return QxLv_GetImageCalibMatrix(h, m);
         },
         -79995, -79995},
        {"GetFixDisparity",
         [](void* h) {
             int v;
             return QxLv_GetFixDisparity(h, &v);
         },
         -79995, -79995},
        {"EnableCalibROI", [](void* h) { return QxLv_EnableCalibROI(h, 1); }, -60000, -79995},
        {"IsEnableCalibROI", [](void* h) { return Value([h](int* e) { QxLv_IsEnableCalibROI(h, e); }); }, -60000,
         -79995},
        {"GetEyeImage",
         [](void* h) {
             SQxLvImageData* l = nullptr;
             return QxLv_GetEyeImage(h, &l, nullptr, 0);
         },
         -60000, -79995},
        {"StartCapture", [](void* h) { return QxLv_StartCapture(h, nullptr, nullptr); }, -60000, -79995},
        {"IsCapturing", [](void* h) { return Value([h](int* e) { QxLv_IsCapturing(h, e); }); }, -60000, -79995},
        {"StopCapture", [](void* h) { return QxLv_StopCapture(h); }, -60000, -79995},
        {"GetVersion",
         [](void* h) {
             SQxLvVersionInfo v;
             return QxLv_GetVersion(h, &v);
         },
         -60000, -59995},
        {"GetDeviceInfo",
         [](void* h) {
             SQxLvNubraInfo i{};
             // A live handle refuses a size of 100 with -59998, so a full head size is given here
             // to leave the handle as the reason for refusal.
             i.nSize = 492;
             return QxLv_GetDeviceInfo(h, &i);
         },
         -60000, -59995},
    };
}
}  // namespace

TEST(CoreGuards, WithoutLibrary) {
    // Library and handle are both missing here, so the code returned shows which of the two is
    // tested first.
    for (auto& c : Cases()) EXPECT_EQ(c.call(nullptr), c.noApp) << c.name;
    EXPECT_EQ(QxLv_ResearchDevice(0x1F), -60000);
    int n = 0;
    EXPECT_EQ(QxLv_GetAllOpenDevice(nullptr, &n), -60000);
    EXPECT_EQ(QxLv_GetNubraDeviceInfo(nullptr, nullptr), 0);  // null count: nothing
    EXPECT_EQ(QxLv_GetNubraDeviceInfo(nullptr, &n), -60000);
    SQxLvNubraInfo info{};
    int err = 0;
    EXPECT_EQ(QxLv_OpenDevice(&info, nullptr, &err), nullptr);
    EXPECT_EQ(err, -59998);
    // The result is 1 in both refusals and only err tells them apart: a null record is noticed
    // before the missing library, a real one is not.
    EXPECT_EQ(QxLv_IsDeviceInUse(nullptr, &err), 1);
    EXPECT_EQ(err, -59998);
    EXPECT_EQ(QxLv_IsDeviceInUse(&info, &err), 1);
    EXPECT_EQ(err, -60000);
    SQxLvImageData* img = nullptr;
    EXPECT_EQ(QxLv_ReleaseImage(&img), -60000);
    // The three that need no library.
    char text[256];
    // The fill makes the string comparison fail unless the call also writes the terminating zero.
    memset(text, 'x', sizeof text);
    // The text depends on the library state: the same code reads "Null handle" once the library is
    // started.
    EXPECT_EQ(QxLv_GetErrorInfo(-79995, text), 0);
    EXPECT_STREQ(text, "No Init SDK");
    EXPECT_NE(QxLv_GetErrorInfo(0, nullptr), 0);
    QxLv_SetOutputImageFormat(7);
    QxLv_Destroy();
}

TEST(CoreGuards, NullAndStaleHandlesAndArguments) {
    // Set before QxLv_Init so that it is in place for all later loading; setenv copies the
    // temporary string.
    setenv("QXLV_PLUGIN_DIR", PluginDir().c_str(), 1);
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    EXPECT_EQ(QxLv_Init(nullptr), -59998);
    // Control boards come from the stand-in plug-in.
    ASSERT_EQ(QxLv_ResearchDevice(0x1), 0);
    SQxLvNubraInfo found[2]{};
    // Capacity going in, number of records coming out: 2 becomes 1, and the spare slot would let
    // an unexpected second board show up.
    int count = 2;
    ASSERT_EQ(QxLv_GetNubraDeviceInfo(found, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(found[0].szKey, "NUBRA-STUB");
    int err = 0;
    EXPECT_EQ(QxLv_OpenDevice(&found[0], nullptr, &err), nullptr);  // a board needs a resolution
    EXPECT_EQ(err, -79994);
    SQxLvOpenDeviceParam p;
    p.nResolutionIndex = 1;
    void* h = QxLv_OpenDevice(&found[0], &p, &err);
    ASSERT_NE(h, nullptr) << err;
    // Arguments of a live handle.
    EXPECT_EQ(QxLv_GetEyeImage(h, nullptr, nullptr, 0), -59998);
    SQxLvNubraInfo small{};
    small.nSize = 100;
    EXPECT_EQ(QxLv_GetDeviceInfo(h, &small), -59998);
    EXPECT_EQ(QxLv_GetDeviceInfo(h, nullptr), -59998);
    SQxLvNubraDeviceInfoEx whole{};
    // The cast below hides the larger record type, so the size has to be filled in before the
    // call.
    whole.nSize = 736;
    EXPECT_EQ(QxLv_GetDeviceInfo(h, reinterpret_cast<SQxLvNubraInfo*>(&whole)), 0);
    EXPECT_EQ(whole.nSize, 736u);
    SQxLvVersionInfo v;
    EXPECT_EQ(QxLv_GetVersion(h, &v), 0);
    EXPECT_STREQ(v.szText[0], "3.6.20.116");
    EXPECT_EQ(QxLv_GetVersion(h, nullptr), -59998);
    int open = 0;
    EXPECT_EQ(QxLv_GetAllOpenDevice(nullptr, &open), 0);
    EXPECT_EQ(open, 1);
    // Zeroed first, so an empty key afterwards proves that the record was not written.
    SQxLvNubraInfo one{};
    open = 0;  // capacity 0: nothing written
    EXPECT_EQ(QxLv_GetAllOpenDevice(&one, &open), 0);
    EXPECT_EQ(one.szKey[0], 0);
    char text[256];
    EXPECT_EQ(QxLv_GetErrorInfo(-79995, text), 0);
    EXPECT_STREQ(text, "Null handle");
    EXPECT_EQ(QxLv_CloseDevice(h), 0);
    for (auto& c : Cases()) {
        EXPECT_EQ(c.call(nullptr), c.nullHandle) << c.name << " null";
        // GetVersion runs with the null handle only; its expected code is not checked for a closed
        // one.
        if (std::string(c.name) != "GetVersion") {
            EXPECT_EQ(c.call(h), c.nullHandle) << c.name << " stale";
        }
    }
    QxLv_Destroy();
    QxLv_Destroy();  // safe twice
    unsetenv("QXLV_PLUGIN_DIR");
}

TEST(CoreGuards, InitDestroyInitWorks) {
    int init = 7;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QxLv_Init(&init), 0);
        int r = QxLv_ResearchDevice(0x1);  // nothing found: 0, or the card check's code
        EXPECT_TRUE(r == 0 || r == -69987) << r;
        QxLv_Destroy();
    }
}
