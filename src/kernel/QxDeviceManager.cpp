/*
 * Keeps the open devices in a vector in the order added, compared by pointer for adding and
 * removing and by key for lookup. One mutex guards the vector. Pointers are handed out with their
 * reference added under that lock, so a RemoveDevice on another thread cannot drop the last
 * reference between finding a device and sharing it.
 */
#include "kernel/QxDeviceManager.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {
class CQxDeviceManager final : public IQxDeviceManager {
public:
    bool AddDevice(IQxUnknown* device, const char* key, int id) override {
        (void)id;
        if (!device) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& e : m_devices)
            if (e.device.get() == device) return false;
        // strnlen stops at 64 characters, so a full key field without a terminator is not read
        // past its end. Keys are not checked for duplicates.
        m_devices.push_back(
            {CQxRef<IQxUnknown>::Share(device), key ? std::string(key, strnlen(key, 64)) : std::string()});
        return true;
    }
    bool RemoveDevice(IQxUnknown* device) override {
        CQxRef<IQxUnknown> drop;  // released outside the lock: it may destroy the device
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
                if (it->device.get() == device) {
                    drop = std::move(it->device);
                    m_devices.erase(it);
                    break;
                }
            }
        }
        // A null device matches no entry, since AddDevice refuses null, and so gives false.
        return bool(drop);
    }
    bool HasDevice(IQxUnknown* device) override {
        if (!device) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& e : m_devices)
            if (e.device.get() == device) return true;
        return false;
    }
    bool QueryDeviceByKey(const char* key, IQxUnknown** out) override {
        if (!key || !out) return false;
        // Cut to the same length as in AddDevice, so that a longer key still matches.
        std::string k(key, strnlen(key, 64));
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& e : m_devices) {
            // The earliest device added under a key wins; one added without a key is never found
            // here.
            if (!e.key.empty() && e.key == k) {
                *out = QxSafeAddRef(e.device.get());
                return true;
            }
        }
        return false;
    }
    uint32_t GetAllDevice(IQxUnknown** array, uint32_t capacity) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (array)
            for (uint32_t i = 0; i < capacity && i < m_devices.size(); ++i)
                array[i] = QxSafeAddRef(m_devices[i].device.get());
        // The full count even when capacity was smaller, which tells the caller that entries were
        // left out.
        return static_cast<uint32_t>(m_devices.size());
    }

private:
    struct SQxEntry {
        CQxRef<IQxUnknown> device;
        std::string key;
    };
    std::mutex m_mutex;
    std::vector<SQxEntry> m_devices;
};
}  // namespace

bool QxCreateDeviceManager(IQxDeviceManager** out) {
    if (!out) return false;
    *out = new CQxDeviceManager();
    return true;
}
