// Fuzzes the readers of the user-profile records that come from a sensor's
// storage or from files: the profile snapshot and the profile name list.
//
// Input: byte 0 picks the reader (even: snapshot, odd: name list), the rest
// is the stored record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/QxUserProfile.h"
#include "config/QxUserProfileRecord.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* rec = data + 1;
    const size_t n = size - 1;
    // A copy of its own, so reads past the record trip ASan.
    std::vector<uint8_t> bytes(rec, rec + n);
    if (data[0] % 2 == 0) {
        std::vector<QxUserProfileRecord::SQxItem> items;
        if (QxUserProfileRecord::Parse(bytes.data(), bytes.size(), items) == 0) {
            const uint8_t* end = bytes.data() + bytes.size();
            for (const auto& it : items) {
                if (it.value < bytes.data() || it.value + it.length > end) abort();
                const uint32_t want = QxUserProfileRecord::TagLength(it.tag);
                if (want && it.length != want) abort();
                volatile uint8_t sink = it.length ? it.value[it.length - 1] : 0;
                (void)sink;
            }
        } else if (!items.empty()) {
            abort();  // a refused record hands out nothing
        }
    } else {
        std::map<std::string, int32_t> names;
        if (CQxUserProfile::ParseNameList(bytes.data(), bytes.size(), names)) {
            for (const auto& [name, slot] : names)
                if (name.empty() || name.size() > 63 || slot < 0 || slot > 9) abort();
        } else if (!names.empty()) {
            abort();
        }
    }
    return 0;
}
