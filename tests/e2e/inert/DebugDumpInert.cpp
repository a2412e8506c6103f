// Rows of the inert-export test: the device debug dump.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

Rows DebugDumpRows() {
    using H = void*;
    return {
        // the device debug dump (cfgB): the caller stops it after the Q matrix
        {"QxLv_QueryDeviceDebugDataTotleSize", "",
         [](H h) {
             QxLv_QueryDeviceDebugDataTotleSize(h);
             return 0;
         }},
        {"QxLv_SaveDeviceDebugInfo", "",
         [](H h) {
             struct CStop : IQxDebugSaveProgress {
                 void OnSaveProgress(uint32_t, uint32_t) override {}
                 bool IsContinueSave() override { return false; }
             } stop;
             return QxLv_SaveDeviceDebugInfo(h, ".", &stop, 0);
         }},
    };
}
const CQxFamily kDebugDump{3600, "debug dump", DebugDumpRows};

}  // namespace
}  // namespace qxinert
