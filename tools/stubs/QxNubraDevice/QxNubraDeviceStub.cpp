// Stand-in control-board plug-in: one board named "NUBRA-STUB".
#include <type_traits>

#include "../QxStubDevices.h"

namespace {
SQxLvNubraDeviceInfoEx Board() {
    SQxLvNubraDeviceInfoEx r;
    memset(&r, 0, sizeof r);
    r.nSize = sizeof r;
    r.eDeviceType = keDeviceType_Nubra;
    r.bValid = 1;
    strcpy(r.szKey, "NUBRA-STUB");
    strcpy(r.szIP, "127.0.0.9");
    return r;
}

class CStubEnum : public IQxNubraDeviceEnumrator {
public:
    int Search() override { return 0; }
    int GetCount() override { return 1; }
    bool GetDeviceInfo(int index, SQxLvNubraDeviceInfoEx& out) override {
        if (index != 0) return false;
        out = Board();
        return true;
    }
};
}  // namespace

QXLV_PLUGIN_ENTRY bool QxCreateNubraDevice(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool*, IQxRandomMemBlockPool*,
                                           IQxDevice** out) {
    *out = new CQxStubNubraDevice(info);
    return true;
}
QXLV_PLUGIN_ENTRY int QxResetNubraDevice(SQxLvNubraDeviceInfoEx*, IQxSurfacePool*, IQxRandomMemBlockPool*) { return 0; }
QXLV_PLUGIN_ENTRY int QxTestLaserData(const char*) { return 0; }
QXLV_PLUGIN_ENTRY bool QxCreateNubraEnumrator(IQxNubraDeviceEnumrator** out) {
    *out = new CStubEnum();
    return true;
}

// The entry points have the types the library loads them as.
static_assert(std::is_same_v<decltype(&QxCreateNubraDevice), QxLvPlugin::FnCreateNubraDevice>);
static_assert(std::is_same_v<decltype(&QxResetNubraDevice), QxLvPlugin::FnResetNubraDevice>);
static_assert(std::is_same_v<decltype(&QxTestLaserData), QxLvPlugin::FnTestLaserData>);
static_assert(std::is_same_v<decltype(&QxCreateNubraEnumrator), QxLvPlugin::FnCreateNubraEnumrator>);
