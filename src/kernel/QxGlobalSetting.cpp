/*
 * Holds the process's one setting record and, beside it, the device list path and address list.
 * The record's flags, image type and factory pointer are atomics used without a lock. The texts
 * share one mutex and are returned as copies, so a caller's copy stays unchanged when a setter
 * runs later.
 */
#include "kernel/QxGlobalSetting.h"

#include <mutex>

#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"

namespace {
SQxGlobalSetting g_setting;
std::mutex g_mutex;  // guards the texts below
std::string g_deviceList;
std::vector<std::string> g_deviceIps;
constexpr size_t kIpTextSize = 16;  // size of one SQxLvDeviceIp
}  // namespace

namespace QxGlobalSetting {

SQxGlobalSetting* GetSetting() { return &g_setting; }

void SetOutputImageFormat(uint32_t imageType) { g_setting.eOutputImageType = imageType; }
void EnableEveryNetSearch(bool enable) { g_setting.bEveryNetSearch = enable ? 1 : 0; }
void SetOutputROIPicMode(bool enable) { g_setting.bOutputROIPicMode = enable ? 1 : 0; }
void SetTestFactory(IQxTestFactory* factory) { g_setting.pTestFactory = factory; }
IQxTestFactory* GetTestFactory() { return g_setting.pTestFactory.load(); }

void SetDeviceList(const char* path) {
    std::lock_guard<std::mutex> lk(g_mutex);
    // Assigning a null pointer to a std::string is undefined, so null becomes "".
    g_deviceList = path ? path : "";
}

std::string GetDeviceList() {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_deviceList;
}

void SetDeviceIpList(uint32_t count, const SQxLvDeviceIp* list) {
    // Filled before the lock is taken, and left empty for null or 0, so the swap then clears the
    // list.
    std::vector<std::string> ips;
    if (list && count) {
        if (count > kMaxDeviceIpCount) {
            QxLogUtils::PrintLog(2, "SetDeviceIpList: %u addresses, keeping the first %u", count, kMaxDeviceIpCount);
            count = kMaxDeviceIpCount;
        }
        // The record type is only declared here, so entries are reached by byte offset: entry 3
        // starts at byte 48.
        const char* p = reinterpret_cast<const char*>(list);
        ips.reserve(count);
        for (uint32_t i = 0; i < count; ++i) ips.push_back(QxFieldText(p + size_t(i) * kIpTextSize, kIpTextSize));
    }
    std::lock_guard<std::mutex> lk(g_mutex);
    // The old list moves into ips, which is freed after lk has released the mutex.
    g_deviceIps.swap(ips);
}

std::vector<std::string> GetDeviceIpList() {
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_deviceIps;
}

void Reset() {
    g_setting.eOutputImageType = 0;
    // Atomics cannot be copied, so the record is not reset by one assignment; a new flag has to be
    // added to this list.
    for (auto* f : {&g_setting.bUseSurfaceResolution, &g_setting.bEveryNetSearch, &g_setting.bAppAlgorithm,
                    &g_setting.bStopStream, &g_setting.bOutputROIPicMode, &g_setting.bLoadMapAtOpen,
                    &g_setting.bOnlineCheck, &g_setting.bOpenWithoutSetup, &g_setting.bAutoChangeSwingROI})
        f->store(0);
    g_setting.pTestFactory = nullptr;
    std::lock_guard<std::mutex> lk(g_mutex);
    g_deviceList.clear();
    g_deviceIps.clear();
}

}  // namespace QxGlobalSetting
