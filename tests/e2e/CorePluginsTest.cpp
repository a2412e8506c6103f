// The plug-in branches of search and open through the stand-in plug-ins
// (built into <build>/plugins): laser eyes and smart cameras of the
// laser-eye plug-in's enumerator, made by the laser-eye and smart-camera
// factories; and the same calls with the plug-ins absent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "QxLvDetect.h"

namespace {
std::string PluginDir() {
    std::string lib = QX_LIB_PATH;
    return lib.substr(0, lib.rfind('/')) + "/plugins";
}

std::vector<SQxLvNubraInfo> Found() {
    int count = 0;
    EXPECT_EQ(QxLv_GetNubraDeviceInfo(nullptr, &count), 0);
    std::vector<SQxLvNubraInfo> v(size_t(std::max(count, 1)));
    EXPECT_EQ(QxLv_GetNubraDeviceInfo(v.data(), &count), 0);
    v.resize(size_t(count));
    return v;
}

const SQxLvNubraInfo* ByKey(const std::vector<SQxLvNubraInfo>& v, const char* key) {
    for (auto& i : v)
        if (strncmp(i.szKey, key, sizeof i.szKey) == 0) return &i;
    return nullptr;
}

// A whole smart-camera record that no search found.
SQxLvEyeDeviceInfoEx SmartRecord(const char* key, uint32_t sensorCode) {
    SQxLvEyeDeviceInfoEx r;
    memset(&r, 0, sizeof r);
    r.nSize = sizeof r;
    r.eDeviceType = keDeviceType_Tavix;
    r.bValid = 1;
    r.nSensorCode = sensorCode;
    strncpy(r.szKey, key, sizeof r.szKey - 1);
    return r;
}

std::string ModelOf(void* h) {
    SQxLvEyeDeviceInfoEx info{};
    info.nSize = sizeof info;
    EXPECT_EQ(QxLv_GetDeviceInfo(h, reinterpret_cast<SQxLvNubraInfo*>(&info)), 0);
    return std::string(info.szModel, strnlen(info.szModel, sizeof info.szModel));
}
}  // namespace

TEST(CorePlugins, PresentSearchFamiliesByFlags) {
    setenv("QXLV_PLUGIN_DIR", PluginDir().c_str(), 1);
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    struct {
        uint32_t flags;
        size_t found;
    } cases[] = {{0x1, 1}, {0x2, 4}, {0x4, 4}, {0xE, 4}, {0x8, 4}, {0x9, 5}};  // 0x9 last: both families
    for (auto& c : cases) {
        EXPECT_EQ(QxLv_ResearchDevice(c.flags), 0) << c.flags;
        EXPECT_EQ(Found().size(), c.found) << c.flags;
    }
    std::vector<SQxLvNubraInfo> found = Found();
    ASSERT_NE(ByKey(found, "NUBRA-STUB"), nullptr);
    ASSERT_NE(ByKey(found, "SMART-STUB"), nullptr);
    EXPECT_EQ(ByKey(found, "SMART-STUB")->nSize, 1084u);
    EXPECT_EQ(ByKey(found, "NUBRA-STUB")->nSize, 736u);
    QxLv_Destroy();
    unsetenv("QXLV_PLUGIN_DIR");
}

TEST(CorePlugins, PresentOpenChoosesFactoryBySensorCode) {
    setenv("QXLV_PLUGIN_DIR", PluginDir().c_str(), 1);
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    ASSERT_EQ(QxLv_ResearchDevice(0x8), 0);
    std::vector<SQxLvNubraInfo> found = Found();
    struct {
        const char* key;
        const char* factory;  // null: no device
    } cases[] = {
        {"LUMO-STUB", "QxCreateLumoDevice"},
        {"SMART-STUB", "QxCreateSmartDevice"},             // 0x2000
        {"SMALL-SMART-STUB", "QxCreateSmallSmartDevice"},  // 0x1000 wins over 0x2000
        {"ODD-SMART-STUB", nullptr},                       // neither bit
    };
    std::vector<void*> open;
    for (auto& c : cases) {
        const SQxLvNubraInfo* head = ByKey(found, c.key);
        ASSERT_NE(head, nullptr) << c.key;
        int err = 1;
        void* h = QxLv_OpenDevice(head, nullptr, &err);
        if (!c.factory) {
            EXPECT_EQ(h, nullptr) << c.key;
            EXPECT_EQ(err, -79983) << c.key;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.key << " " << err;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(ModelOf(h), c.factory) << c.key;
        open.push_back(h);
    }
    // Opening a key that is open again gives a second handle on the device.
    int err = 1;
    void* again = QxLv_OpenDevice(ByKey(found, "SMART-STUB"), nullptr, &err);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, open[1]);
    int n = 0;
    EXPECT_EQ(QxLv_GetAllOpenDevice(nullptr, &n), 0);
    EXPECT_EQ(n, 3);
    // Every open device's head is filled, not only control boards'.
    std::vector<SQxLvNubraInfo> heads(3);
    EXPECT_EQ(QxLv_GetAllOpenDevice(heads.data(), &n), 0);
    for (auto& h : heads) EXPECT_NE(h.szKey[0], 0);
    // A whole record that no search found is made from the record itself.
    SQxLvEyeDeviceInfoEx whole = SmartRecord("UNSEEN-SMART", 0x3000);
    void* unseen = QxLv_OpenDevice(reinterpret_cast<SQxLvNubraInfo*>(&whole), nullptr, &err);
    ASSERT_NE(unseen, nullptr) << err;
    EXPECT_EQ(ModelOf(unseen), "QxCreateSmallSmartDevice");
    // ... but not from its 492-byte head.
    whole = SmartRecord("UNSEEN-HEAD", 0x2000);
    whole.nSize = 492;
    EXPECT_EQ(QxLv_OpenDevice(reinterpret_cast<SQxLvNubraInfo*>(&whole), nullptr, &err), nullptr);
    EXPECT_EQ(err, -79983);
    // Closing one of two handles on a device closes it for both.
    EXPECT_EQ(QxLv_CloseDevice(again), 0);
    EXPECT_EQ(QxLv_GetAllOpenDevice(nullptr, &n), 0);
    EXPECT_EQ(n, 3);                                     // the smart camera went, the unseen one came
    EXPECT_EQ(ModelOf(open[1]), "QxCreateSmartDevice");  // the handle still holds its device
    EXPECT_EQ(QxLv_CloseDevice(open[1]), 0);             // only frees the handle
    EXPECT_EQ(QxLv_CloseDevice(open[0]), 0);
    QxLv_Destroy();  // closes the rest
    unsetenv("QXLV_PLUGIN_DIR");
}

TEST(CorePlugins, AbsentPluginsOnlyDisableTheirFamilies) {
    unsetenv("QXLV_PLUGIN_DIR");
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    int r = QxLv_ResearchDevice(0xF);  // nothing found: 0, or the card check's code
    EXPECT_TRUE(r == 0 || r == -69987) << r;
    EXPECT_TRUE(Found().empty());
    int err = 0;
    SQxLvEyeDeviceInfoEx whole = SmartRecord("UNSEEN-SMART", 0x2000);
    EXPECT_EQ(QxLv_OpenDevice(reinterpret_cast<SQxLvNubraInfo*>(&whole), nullptr, &err), nullptr);
    EXPECT_EQ(err, -79983);
    whole.eDeviceType = keDeviceType_Lumo;
    EXPECT_EQ(QxLv_OpenDevice(reinterpret_cast<SQxLvNubraInfo*>(&whole), nullptr, &err), nullptr);
    EXPECT_EQ(err, -79983);
    whole.eDeviceType = keDeviceType_LumotrixVariant;  // no factory makes type 5
    EXPECT_EQ(QxLv_OpenDevice(reinterpret_cast<SQxLvNubraInfo*>(&whole), nullptr, &err), nullptr);
    EXPECT_EQ(err, -79983);
    QxLv_Destroy();
}
