// Stand-in laser-eye plug-in: a device factory and an enumerator that finds
// one laser eye (type 2) and three smart cameras (type 3) whose sensor codes
// select the smart, the small smart and no factory.
#include <type_traits>
#include <vector>

#include "../QxStubDevices.h"

namespace {
// The record is zeroed before anything is set, so unset fields read as 0 and the two bounded
// copies, each one byte short of its field, always end in a terminator.
SQxLvEyeDeviceInfoEx Record(uint32_t type, const char* key, uint32_t sensorCode) {
    SQxLvEyeDeviceInfoEx r;
    memset(&r, 0, sizeof r);
    r.nSize = sizeof r;
    r.eDeviceType = type;
    r.bValid = 1;
    r.nSensorCode = sensorCode;
    r.nSupportUDPFilter = 1;
    strncpy(r.szKey, key, sizeof r.szKey - 1);
    strncpy(r.szIP, "127.23.9.9", sizeof r.szIP - 1);
    return r;
}

std::vector<SQxLvEyeDeviceInfoEx> Found() {
    return {Record(keDeviceType_Lumo, "LUMO-STUB", 0), Record(keDeviceType_Tavix, "SMART-STUB", 0x2000),
            Record(keDeviceType_Tavix, "SMALL-SMART-STUB", 0x3000), Record(keDeviceType_Tavix, "ODD-SMART-STUB", 0)};
}

class CStubEyeEnum : public IQxEyeDeviceEnumrator {
public:
    int EnumEyeDevice(uint32_t flags) override {
        // Any of bits 1 to 3 brings in all four records, without filtering by type: flags 4 finds
        // four, flags 1 finds none. A run that finds none also drops the earlier list, so later
        // queries by key fail until the next successful one.
        m_found = (flags & 0xE) ? Found() : std::vector<SQxLvEyeDeviceInfoEx>{};
        return 0;
    }
    void GetAllDeviceInfo(std::vector<SQxLvEyeDeviceInfoEx>& out) override { out = m_found; }
    // Returns how many devices were found, not how many were copied. With four found, a capacity
    // of 2 copies two and still returns 4, and a null array just asks for the count.
    int GetAllDeviceInfo(SQxLvEyeDeviceInfoEx* out, int capacity) override {
        for (int i = 0; out && i < capacity && i < int(m_found.size()); ++i) out[i] = m_found[i];
        return int(m_found.size());
    }
    int QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out) override {
        // A match copies the record and then yields 0 through the comma operator; without a match
        // the caller's record stays untouched.
        for (auto& r : m_found)
            if (strncmp(r.szKey, key, sizeof r.szKey) == 0) return out = r, 0;
        return keErrorCode_NotFound;
    }
    int UpdateEthInfo(const char*, const uint8_t*) override { return 0; }
    int ReFindUnknownInfo(SQxLvEyeDeviceInfoEx&) override { return 1; }
    bool SearchDeviceInfo(const char*, const char*, SQxLvEyeDeviceInfoEx&) override { return false; }

private:
    std::vector<SQxLvEyeDeviceInfoEx> m_found;
};
}  // namespace

QXLV_PLUGIN_ENTRY bool QxCreateLumoDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool*, IQxRandomMemBlockPool*,
                                          IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Lumo, info, "QxCreateLumoDevice");
    return true;
}
QXLV_PLUGIN_ENTRY bool QxCreateLumoDeviceEnumrator(IQxEyeDeviceEnumrator** out) {
    *out = new CStubEyeEnum();
    return true;
}

// The entry points have the types the library loads them as.
static_assert(std::is_same_v<decltype(&QxCreateLumoDevice), QxLvPlugin::FnCreateEyeDevice>);
// A changed signature must fail the build here, since a function looked up by name at run time
// gets no type check.
static_assert(std::is_same_v<decltype(&QxCreateLumoDeviceEnumrator), QxLvPlugin::FnCreateLumoDeviceEnumrator>);
