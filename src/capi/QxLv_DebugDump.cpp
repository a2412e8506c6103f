// The device debug dump of a built-in sensor.
#include "capi/QxLvCallFrame.h"
#include "config/QxDeviceDebugDump.h"

using namespace QxLvFrame;

namespace {
using Sensor = Device<IQxLumotrixDevice>;
}  // namespace

// The 64-bit total is capped, not truncated: 5000000000 is returned as 4294967295. A refused
// handle gives 0 with no further code.
QXLV_API uint32_t QxLv_QueryDeviceDebugDataTotleSize(QxLvDeviceHandle handle) {
    return Get<Sensor>({__func__}, handle, nullptr, uint32_t(0), [](IQxLumotrixDevice* d, int&) {
        const uint64_t total = CQxDeviceDebugDump::QueryTotalSize(d);
        return uint32_t(total > UINT32_MAX ? UINT32_MAX : total);
    });
}

QXLV_API int QxLv_SaveDeviceDebugInfo(QxLvDeviceHandle handle, const char* dir, IQxDebugSaveProgress* progress,
                                      double intervalMs) {
    // The total is fetched up front through the export above, with its own guards, so a refused
    // handle simply gives a total of 0.
    CQxDeviceDebugDump dump(progress, intervalMs, QxLv_QueryDeviceDebugDataTotleSize(handle));
    // Starts true so that a call refused before Run still gets its last report; Run takes it by
    // reference and can clear it.
    bool finalStep = true;
    const int rc = Call<Sensor>(
        {__func__}, handle, {},
        [&](IQxLumotrixDevice* d) {
            CQxRef<IQxDetectLaser> tool;
            // The lookup's outcome is not checked, so Run must cope with a null tool.
            QxSDKAppHelper::QueryDetectTool<IQxDetectLaser>(handle, 0, tool.put());
            return dump.Run(d, tool.get(), dir, finalStep);
        },
        dir, static_cast<void*>(progress), intervalMs);
    // The last report, also after a refused guard; not when dir is missing.
    if (finalStep)
        ProtectCode(__func__, [&] {
            dump.Final();
            return 0;
        });
    // The code of the dump is returned; that of the final report is dropped.
    return rc;
}
