// Stand-in "FreightEngine.dll": the logistics core handle.
#include <atomic>

#include "QxAlgoStubApi.h"

namespace {
// Handles created and not yet deleted; atomic, so concurrent calls lose no count.
std::atomic<int> g_live{0};
class Core final : public IQxStubLogisticsCore {
public:
    double BoxVolume(double l, double w, double h) override { return l * w * h; }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) void* getQxLogisticAPIHandle() {
    ++g_live;
    return static_cast<IQxStubLogisticsCore*>(new Core());
}
extern "C" __attribute__((visibility("default"))) void delQxLogisticAPIHandle(void* p) {
    // A null handle leaves the count unchanged.
    if (!p) return;
    --g_live;
    // The void pointer holds the interface address, so it must return to that type before the
    // downcast to Core.
    delete static_cast<Core*>(static_cast<IQxStubLogisticsCore*>(p));
}
extern "C" __attribute__((visibility("default"))) int qxStubLiveObjects() { return g_live; }
