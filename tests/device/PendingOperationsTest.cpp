// The answers of an operation that is not built yet, on the real objects:
// a code of keErrorCode_NotSupported, a code out-argument set to it, flags
// false, values 0 and pointers null; and the list names each one once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "device/QxPendingOperations.h"
#include "device/QxXilinxLumoDevice.h"

namespace {

TEST(PendingOperations, AnswerNotSupportedAndWriteTheCode) {
    SQxLvEyeDeviceInfoEx info{};
    info.nSize = sizeof(info);
    info.eDeviceType = keDeviceType_Lumotrix;
    CQxXilinxLumoDevice* d = nullptr;
    ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, nullptr, &info, &d));

    int code = 0;
    EXPECT_EQ(d->IsDisableStream(&code), 0);  // built: a flag with a code pointer on a closed device
    EXPECT_EQ(code, keErrorCode_DeviceNotOpened);
    code = 0;
    EXPECT_FALSE(d->IsLaserLightOn(code));  // a flag with a code reference
    EXPECT_EQ(code, keErrorCode_NotSupported);
    EXPECT_EQ(d->IsEnableTBOffset(nullptr), 0u);  // a null code pointer is left alone
    uint8_t on = 7;
    EXPECT_EQ(d->IsEnableEmulationMode(on), keErrorCode_DeviceNotOpened);  // built: a closed device
    EXPECT_EQ(on, 7);
    // A pending operation that hands out a pointer answers null and leaves
    // its outputs alone.
    struct IProbe {
        virtual ~IProbe() = default;
        virtual int* Items(int& count) = 0;
    };
    struct CProbe : IProbe{QX_PENDING_OVERRIDE(int*, Items, (int&), nullptr, "probe")} probe;
    int count = 3;
    EXPECT_EQ(probe.Items(count), nullptr);
    EXPECT_EQ(count, 3);
    // Built: the program list of a closed device is empty.
    EXPECT_EQ(d->QueryPgmList(count), nullptr);
    EXPECT_EQ(count, 0);
    IQxDeviceUpdateInterface* update = d;
    EXPECT_EQ(update->EraseEMMC(0, 1), keErrorCode_DeviceNotOpened);

    d->Release();
}

TEST(PendingOperations, EachNamedOncePerObjectWithASubject) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& e : QxPending::kOperations) {
        EXPECT_TRUE(e.subject && *e.subject) << e.name;
        // UpdateFile has two forms (a path and a file object).
        if (std::string(e.name) == "UpdateFile") continue;
        EXPECT_TRUE(seen.insert({e.owner, e.name}).second) << e.owner << "::" << e.name << " listed twice";
    }
    EXPECT_EQ(QxPending::kOperationCount, QxPending::kOperations.size());
}

}  // namespace
