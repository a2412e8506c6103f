// Device-handle registry: handles, slots, lookups and references.
#include <gtest/gtest.h>

#include "core/QxSDKDeviceCenter.h"
#include "device/QxLumotrixDeviceDefaults.h"
#include "kernel/QxDeviceManager.h"
#include "kernel/QxResourceManager.h"

namespace {
// Takes every device method but the type from the defaults, so a test can choose the type,
// including 0, which the registry refuses.
class CFakeDevice : public CQxLumotrixDeviceDefaults {
public:
    explicit CFakeDevice(uint32_t type = keDeviceType_Lumotrix) : m_type(type) {}
    uint32_t GetDeviceType() override { return m_type; }
    uint32_t m_type;
};

// Does nothing and reports success; the registry tests look only at its address and reference
// count.
class CFakeTool : public IQxDetect {
public:
    uint32_t GetDetectType() override { return 0; }
    void GetResolution(SQxVideoResolution&) override {}
    int Detect() override { return 0; }
    int EnableAutoDetect(bool) override { return 0; }
    bool IsAutoDetecting() override { return false; }
    int GetDetectResult(IQxDetectResult**) override { return 0; }
    void RegisterResultSink(IQxEyeDeviceSink*) override {}
    void UnRegisterResultSink() override {}
    int QueryAlgo(IQxEyeAlgo**) override { return 0; }
};
}  // namespace

TEST(Registry, HandleHoldsDeviceAndToolReferences) {
    CQxRef<CFakeDevice> dev(new CFakeDevice());
    CQxRef<CFakeTool> tool(new CFakeTool()), other(new CFakeTool());
    CQxRef<CQxSDKDeviceCenter> c(new CQxSDKDeviceCenter());
    void* h = c->CreateHandle(dev.get());
    ASSERT_NE(h, nullptr);
    // One reference belongs to the test and one to the handle. The counts in these tests all start
    // from 1 for the test's own CQxRef.
    EXPECT_EQ(dev->GetRefCount(), 2u);
    EXPECT_EQ(c->LinkDevice(h, 0, tool.get()), 0);
    EXPECT_EQ(tool->GetRefCount(), 2u);
    EXPECT_EQ(c->LinkDevice(h, 0, other.get()), 0);  // over an occupied slot
    EXPECT_EQ(tool->GetRefCount(), 1u);              // the earlier one is released
    // 24 entries, one for each slot 0..23 of a handle.
    IQxDetect* tools[24] = {};
    EXPECT_EQ(c->QueryAllLinkDetect(dev.get(), tools), 0);
    EXPECT_EQ(tools[0], other.get());
    // The query adds a reference to each tool it hands out. Without this release the count of the
    // second tool would still be 2 after DestroyHandle.
    QxSafeRelease(&tools[0]);
    c->DestroyHandle(h);
    EXPECT_EQ(dev->GetRefCount(), 1u);
    EXPECT_EQ(other->GetRefCount(), 1u);
}

TEST(Registry, UnknownHandlesBehaveLikeNull) {
    CQxRef<CFakeDevice> dev(new CFakeDevice());
    CQxRef<CFakeTool> tool(new CFakeTool());
    CQxRef<CQxSDKDeviceCenter> c(new CQxSDKDeviceCenter());
    void* h = c->CreateHandle(dev.get());
    c->DestroyHandle(h);  // now stale
    int foreign = 0;
    // Null, a destroyed handle and the address of a plain int get the same answers. The registry
    // therefore has to look a handle up by its value before using it; reading through it would
    // touch memory that is no handle.
    for (void* bad : {static_cast<void*>(nullptr), h, static_cast<void*>(&foreign)}) {
        IQxDevice* d = nullptr;
        IQxDetect* t = nullptr;
        EXPECT_EQ(c->QueryLinkDevice(bad, &d), keErrorCode_NotSupported);
        EXPECT_EQ(c->QueryLinkDetect(bad, 0, &t), keErrorCode_NotSupported);
        EXPECT_EQ(c->LinkDevice(bad, 0, tool.get()), keErrorCode_NotSupported);
        EXPECT_EQ(c->UnLinkDetect(bad, 0), keErrorCode_NotSupported);
        // Destroying an unknown handle, here also a second time for the stale one, does nothing.
        c->DestroyHandle(bad);
        EXPECT_FALSE(c->IsValidHandle(bad));
    }
    // The refused LinkDevice calls have taken no reference to the tool.
    EXPECT_EQ(tool->GetRefCount(), 1u);
}

TEST(Registry, RefusesDeviceOfTypeZeroAndBadSlots) {
    CQxRef<CFakeDevice> zero(new CFakeDevice(0)), dev(new CFakeDevice());
    CQxRef<CFakeTool> tool(new CFakeTool());
    CQxRef<CQxSDKDeviceCenter> c(new CQxSDKDeviceCenter());
    EXPECT_EQ(c->CreateHandle(zero.get()), nullptr);
    EXPECT_EQ(c->CreateHandle(nullptr), nullptr);
    void* h = c->CreateHandle(dev.get());
    // Slots run from 0 to 23, so 24 is the first one refused.
    EXPECT_EQ(c->LinkDevice(h, 24, tool.get()), keErrorCode_NotSupported);
    EXPECT_EQ(c->LinkDevice(h, 3, nullptr), keErrorCode_NotSupported);
    IQxDetect* t = nullptr;
    // The cast picks the lookup by device, not by handle. A device without a handle is reported as
    // not found, while a bad handle above gives not supported.
    EXPECT_EQ(c->QueryLinkDetect(static_cast<IQxDevice*>(zero.get()), 0, &t), keErrorCode_NotFound);
}

TEST(Registry, TwoHandlesOnOneDeviceAreDistinct) {
    CQxRef<CFakeDevice> dev(new CFakeDevice());
    CQxRef<CQxSDKDeviceCenter> c(new CQxSDKDeviceCenter());
    void* a = c->CreateHandle(dev.get());
    void* b = c->CreateHandle(dev.get());
    // A second handle for the same device is a new one with its own reference: the test's plus two
    // make 3.
    EXPECT_NE(a, b);
    EXPECT_EQ(dev->GetRefCount(), 3u);
    // put() drops the reference held before it gives out the address, so here it serves as a
    // reset.
    c.put();  // the registry's end releases every handle
    EXPECT_EQ(dev->GetRefCount(), 1u);
}

TEST(DeviceManager, KeysAreComparedWithinTheirWidth) {
    CQxRef<CFakeDevice> dev(new CFakeDevice());
    IQxDeviceManager* m = nullptr;
    ASSERT_TRUE(QxCreateDeviceManager(&m));
    char key[64];
    // All 64 bytes are used, so a strlen on the key would run past the array. The std::string
    // below holds the same 64 characters with a terminator behind them and has to find the same
    // device.
    memset(key, 'K', sizeof key);  // no terminator
    EXPECT_TRUE(m->AddDevice(dev.get(), key, -1));
    EXPECT_FALSE(m->AddDevice(dev.get(), key, -1));
    IQxUnknown* found = nullptr;
    std::string k(64, 'K');
    EXPECT_TRUE(m->QueryDeviceByKey(k.c_str(), &found));
    QxSafeRelease(&found);
    // With no buffer and a capacity of 0 the call only returns the number of devices.
    EXPECT_EQ(m->GetAllDevice(nullptr, 0), 1u);
    EXPECT_TRUE(m->RemoveDevice(dev.get()));
    EXPECT_FALSE(m->HasDevice(dev.get()));
    m->Release();
    EXPECT_EQ(dev->GetRefCount(), 1u);
}

TEST(ResourceManager, EveryErrorCodeHasAText) {
    // Every code of the public header, read from the header itself.
    std::string here = __FILE__;
    // The path is derived from this source file, so the test needs the source tree at run time and
    // '/' as the separator.
    std::string header = here.substr(0, here.rfind('/')) + "/../../include/QxLv/QxLvErrors.h";
    FILE* f = fopen(header.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int codes = 0;
    IQxResourceManager* rm = nullptr;
    ASSERT_TRUE(QxCreateResourceManager(&rm));
    while (fgets(line, sizeof line, f)) {
        int v = 0;
        char name[128];
        // Takes only lines of the form name = number; a code without a written value is skipped.
        // The width 127 leaves room for the terminator in name.
        if (sscanf(line, " keErrorCode_%127[A-Za-z0-9] = %d", name, &v) != 2) continue;
        ++codes;
        char text[256];
        EXPECT_TRUE(rm->GetErrorInfo(v, text, sizeof text)) << name;
        EXPECT_GT(strlen(text), 3u) << name;
    }
    fclose(f);
    // Without this check the test would pass with nothing compared if the header's line format
    // changed and no line matched.
    EXPECT_GT(codes, 100);
    char small[8];
    // An unknown code returns false but still fills the buffer: 7 characters and the terminator in
    // 8 bytes.
    EXPECT_FALSE(rm->GetErrorInfo(-12345, small, sizeof small));
    EXPECT_EQ(strlen(small), 7u);  // cut and terminated
    rm->Release();
}
