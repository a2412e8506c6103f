// The USB serial relay functions: the library drives no relay board, so each
// answers its fixed value before and after QxLv_Init, with null pointers and
// with pointers it must not touch.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "QxLvDetect.h"

namespace {

// Calls ten relay exports in two rounds, before and after QxLv_Init, and expects the same constant
// from each one every time. In a round each export is called with null pointers and then with two
// pattern-filled buffers, which must come back unchanged. Nine answer keErrorCode_NotSupported;
// the open query answers 1.
TEST(USBRelay, FixedAnswersTouchNothing) {
    unsigned char a[16], b[16];
    struct Case {
        const char* name;
        std::function<int(void*, void*)> call;
        int value;
    } cases[] = {
        {"search", [](void* x, void* y) { return QxLv_SearchUSBSerialRelay(x, y); }, keErrorCode_NotSupported},
        {"config", [](void* x, void* y) { return QxLv_GetUSBSerialRelayCfgPara(x, y); }, keErrorCode_NotSupported},
        {"is open", [](void* x, void*) { return QxLv_IsUSBSerialRelayOpen(x); }, 1},
        {"open", [](void* x, void*) { return QxLv_OpenUSBSerialRelay(x); }, keErrorCode_NotSupported},
        {"close", [](void* x, void*) { return QxLv_CloseUSBSerialRelay(x); }, keErrorCode_NotSupported},
        {"opened", [](void* x, void* y) { return QxLv_GetOpenedUSBSerialRelayList(x, y); }, keErrorCode_NotSupported},
        {"channel state", [](void* x, void* y) { return QxLv_GetUSBSerialRelayChannelOnOffState(x, 2, y); },
         keErrorCode_NotSupported},
        {"set channel", [](void* x, void* y) { return QxLv_SetUSBSerialRelayChannelOnOff(x, 2, 1, y); },
         keErrorCode_NotSupported},
        {"all states", [](void* x, void* y) { return QxLv_GetUSBSerialRelayAllChannelOnOffState(x, y); },
         keErrorCode_NotSupported},
        {"set all", [](void* x, void* y) { return QxLv_SetUSBSerialRelayAllChannelOnOff(x, 1, y); },
         keErrorCode_NotSupported},
    };
    // Makes the first round start uninitialised, whatever ran earlier in the same process.
    QxLv_Destroy();
    for (bool initialised : {false, true}) {
        if (initialised) {
            const int param = 0;
            ASSERT_EQ(QxLv_Init(&param), 0);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(nullptr, nullptr), c.value);
            // Refilled for every case, so a stray write is reported under the name of the export
            // that made it. The two patterns differ, so copying one buffer into the other would
            // show as well.
            std::memset(a, 0x5A, sizeof a);
            std::memset(b, 0xA5, sizeof b);
            EXPECT_EQ(c.call(a, b), c.value);
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(a[i], 0x5A);
                EXPECT_EQ(b[i], 0xA5);
            }
        }
    }
    // Leaves the library closed for whatever test runs next.
    QxLv_Destroy();
}

}  // namespace
