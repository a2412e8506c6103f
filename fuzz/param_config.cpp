// Fuzzes the readers of the parameter-configuration records and their name
// list: the first byte picks the reader, the rest is the record. A record is
// either refused whole or every item it lists lies inside the record's body;
// restoring gives the check's code, and when it passes the items are applied
// to a device that answers every operation with keErrorCode_NotSupported (an
// inert sink: only the reader's walk over the values runs), the caller data
// coming back with the length of their item. A name list is refused or holds
// at most 200 entries, each order and slot once, with terminated names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "config/QxParamConfigRecord.h"
#include "config/QxParameterConfig.h"
#include "device/QxLumotrixDeviceDefaults.h"
#include "kernel/QxLogUtils.h"

namespace {
class CInertSensor final : public CQxLumotrixDeviceDefaults {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        QxLogUtils::SetLogParam(0);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t kind = data[0];
    ++data, --size;
    if (kind & 1) {
        std::vector<CQxParameterConfig::SQxEntry> entries;
        if (CQxParameterConfig::ParseNameList(data, size, entries) != 0) {
            if (!entries.empty()) std::abort();
            return 0;
        }
        std::set<uint32_t> orders, slots;
        for (const auto& e : entries)
            if (e.nOrder >= entries.size() || e.nSlot >= 200 || !orders.insert(e.nOrder).second ||
                !slots.insert(e.nSlot).second || !memchr(e.sInfo.szName, 0, sizeof e.sInfo.szName))
                std::abort();
        return 0;
    }
    std::vector<SQxConfigItem> items;
    const int checked = QxParamConfigRecord::Check(data, size, items);
    if (checked == 0) {
        for (const SQxConfigItem& i : items)
            if (i.nOffset < 54 || i.nOffset + i.nLength > size) std::abort();
    } else if (!items.empty()) {
        std::abort();
    }
    static CInertSensor* sensor = new CInertSensor();  // kept for the process: the fuzzer never releases it
    void* extra = nullptr;
    uint32_t length = 0;
    if (QxParamConfigRecord::Restore(sensor, nullptr, data, size, &extra, &length) != checked) std::abort();
    bool known = length == 0;
    for (const SQxConfigItem& i : items)
        known = known || (i.nTag == QxParamConfigRecord::kiCallerDataTag && i.nLength == length);
    if ((extra != nullptr) != (length != 0) || !known) std::abort();
    delete[] static_cast<uint8_t*>(extra);
    return 0;
}
