// The swing-panel record of the simulated sensor (QxSimSwingPanel.h): a
// register of variable length, kept whole.
#include "sim/QxSimSwingPanel.h"

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {
constexpr uint16_t kMaxRecord = 65535;
constexpr size_t kErasedSize = 64;
}  // namespace

void InstallSwingPanelFeature(SimModel& m) {
    m.Regs().Define(RegisterDef{kSwingPanelRecord, kMaxRecord, kRegRW | kRegShortWrite, 0, nullptr,
                                "swing-panel calibration table"});
    m.Regs().OnWrite(kSwingPanelRecord, [&m](const Bytes& w) -> int32_t {
        if (w.empty()) return kSimBadRequest;
        auto& s = m.State<SwingPanelState>();
        s.record = w;
        s.written = true;
        return 0;
    });
    m.Regs().OnRead(kSwingPanelRecord, [&m](Bytes& v) {
        auto& s = m.State<SwingPanelState>();
        if (!s.written) s.record.assign(kErasedSize, m.Config().erasedValue);
        v = s.record;
    });
}

}  // namespace qxsim
