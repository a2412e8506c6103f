// Pushes for the test-data notifier of the global setting's test factory:
// the sensor's statistics (kind 1) as one text line, and its test data
// (kind 7) as the bytes behind the kind word. Without a notifier nothing
// happens. Runs on the receive thread.
#include <cstdio>
#include <cstring>

#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxTestFactory.h"

namespace {
// Record bytes (behind the kind word) of the 29 numbers of the statistics
// text. The 26th, the second after "Rotate90FullCnt", shows the word at 124,
// which nothing else reads.
constexpr uint32_t kStatWords[29] = {20, 24, 32, 36, 40,  44,  48,  52,  56,  60,  64,  68,  72,  76, 80,
                                     84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128, 132, 136};
constexpr const char* kStatText =
    "SS FPS %d %d Rotate FPS %d %d Triple DMA %d LineDispath %d LinePD %d %d PkInfo %d %d %d %d %d %d RgnMacro %d "
    "%d Coe %d %d Calib %d %d RefPlane %d LrtGen %d CoeRdDma %d %dRotate90FullCnt %d %d Rotate90RsltFullCnt %d %d "
    "Unit3DFull %d";
}  // namespace

void CQxXilinxLumoDevice::_NotifyTestData(int32_t kind, const uint8_t* data, uint32_t length) {
    IQxTestFactory* factory = QxGlobalSetting::GetTestFactory();
    CQxRef<IQxTestDataNotify> notify;
    if (!factory || !factory->QueryNofity(notify.put()) || !notify) return;
    if (kind == keXilinxPushDataType_TestData) {
        if (length > 4) notify->OnMessage(this, 1, reinterpret_cast<const char*>(data + 4), length - 4);
        return;
    }
    // The record behind the kind word; words beyond the bytes present read as 0.
    int32_t v[29] = {};
    for (int i = 0; i < 29; ++i)
        if (uint64_t(4) + kStatWords[i] + 4 <= length) std::memcpy(&v[i], data + 4 + kStatWords[i], 4);
    char text[256];
    const int n = snprintf(text, sizeof text, kStatText, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                           v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22],
                           v[23], v[24], v[25], v[26], v[27], v[28]);
    if (n < 0) return;
    notify->OnMessage(this, 1, text, uint32_t(std::min<size_t>(size_t(n), sizeof text - 1)));
}
