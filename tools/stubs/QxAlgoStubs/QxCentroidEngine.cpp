// Stand-in "CentroidEngine.dll": base object and object-centre core.
#include <atomic>

#include "QxAlgoStubApi.h"

namespace {
// Counts bases and cores together: one of each makes 2.
std::atomic<int> g_live{0};
struct Base {
    int magic = 0x51;
};
class Core final : public IQxStubObjCenterCore {
public:
    // From here the core owns the base: deleting the core deletes it too, so the caller must not
    // delete it separately.
    void SetCommonAPI(void* base) override { m_base = static_cast<Base*>(base); }
    // Averages each axis: (0,0,0) and (2,4,6) give (1,2,3). On -1 out is left unchanged.
    int Center(const double* xyz, int n, double out[3]) override {
        if (!m_base || m_base->magic != 0x51 || !xyz || n <= 0 || !out) return -1;
        double s[3] = {};
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) s[k] += xyz[3 * i + k];
        for (int k = 0; k < 3; ++k) out[k] = s[k] / n;
        return 0;
    }
    Base* m_base = nullptr;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) void* getQeltaCommonAPIHandle() {
    ++g_live;
    return new Base();
}
extern "C" __attribute__((visibility("default"))) void delQeltaCommonAPIHandle(void* p) {
    if (!p) return;
    --g_live;
    delete static_cast<Base*>(p);
}
extern "C" __attribute__((visibility("default"))) void* getQeltaObjCenterAPIHandle() {
    ++g_live;
    // Converted to the interface before becoming void*, because the caller casts back to that
    // type; the delete function reverses the same steps.
    return static_cast<IQxStubObjCenterCore*>(new Core());
}
extern "C" __attribute__((visibility("default"))) void delQeltaObjCenterAPIHandle(void* p) {
    if (!p) return;
    auto* core = static_cast<Core*>(static_cast<IQxStubObjCenterCore*>(p));
    // Goes through the base's own delete function so that the count drops for both objects.
    if (core->m_base) delQeltaCommonAPIHandle(core->m_base);
    --g_live;
    delete core;
}
extern "C" __attribute__((visibility("default"))) int qxStubLiveObjects() { return g_live; }
