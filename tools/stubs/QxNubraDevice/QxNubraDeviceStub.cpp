// Stand-in control-board plug-in: one board named "NUBRA-STUB".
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

extern "C" __attribute__((visibility("default"))) bool QxCreateNubraDevice(const SQxLvNubraDeviceInfoEx& info,
                                                                           IQxSurfacePool*, IQxRandomMemBlockPool*,
                                                                           IQxDevice** out) {
    *out = new CQxStubNubraDevice(info);
    return true;
}
extern "C" __attribute__((visibility("default"))) int QxResetNubraDevice(SQxLvNubraDeviceInfoEx*, IQxSurfacePool*,
                                                                         IQxRandomMemBlockPool*) {
    return 0;
}
extern "C" __attribute__((visibility("default"))) int QxTestLaserData(const char*) { return 0; }
extern "C" __attribute__((visibility("default"))) bool QxCreateNubraEnumrator(IQxNubraDeviceEnumrator** out) {
    *out = new CStubEnum();
    return true;
}
