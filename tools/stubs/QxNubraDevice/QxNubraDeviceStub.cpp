// Stand-in control-board plug-in: one board named "NUBRA-STUB" running the
// scripted scene of QxNubraScene.h.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "QxNubraEntry.h"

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

QXLV_PLUGIN_ENTRY bool QxCreateNubraDevice(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool* pool,
                                           IQxRandomMemBlockPool*, IQxDevice** out) {
    *out = QxBoardStub::MakeBoard(info, pool);
    return true;
}
QXLV_PLUGIN_ENTRY int QxResetNubraDevice(SQxLvNubraDeviceInfoEx*, IQxSurfacePool*, IQxRandomMemBlockPool*) { return 0; }
QXLV_PLUGIN_ENTRY int QxTestLaserData(const char*) { return 0; }
QXLV_PLUGIN_ENTRY bool QxCreateNubraEnumrator(IQxNubraDeviceEnumrator** out) {
    *out = new CStubEnum();
    return true;
}

// Tests only (not a plug-in entry of the library): copies what the boards
// were told since the last clearing into out (at most capacity bytes with the
// terminator) and returns the text's full length; clear 1 empties the journal.
QXLV_PLUGIN_ENTRY int QxNubraStubJournal(char* out, int capacity, int clear) {
    const std::string text = QxBoardStub::JournalText(clear != 0);
    if (out && capacity > 0) {
        const size_t n = std::min(text.size(), size_t(capacity) - 1);
        memcpy(out, text.data(), n);
        out[n] = 0;
    }
    return int(text.size());
}

// The entry points have the types the library loads them as.
static_assert(std::is_same_v<decltype(&QxCreateNubraDevice), QxLvPlugin::FnCreateNubraDevice>);
static_assert(std::is_same_v<decltype(&QxResetNubraDevice), QxLvPlugin::FnResetNubraDevice>);
static_assert(std::is_same_v<decltype(&QxTestLaserData), QxLvPlugin::FnTestLaserData>);
static_assert(std::is_same_v<decltype(&QxCreateNubraEnumrator), QxLvPlugin::FnCreateNubraEnumrator>);
