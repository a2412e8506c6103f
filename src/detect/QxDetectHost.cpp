/*
 * Keeps the process-wide test factory pointer and stop-stream switch in atomics, so threads can
 * set and read them without a lock, and adds small path and checksum helpers.
 */
#include "detect/QxDetectHost.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace QxDetectHost {
namespace {
std::atomic<IQxTestFactory*> g_pTestFactory{nullptr};
std::atomic<bool> g_bStopStream{false};
}  // namespace

void SetTestFactory(IQxTestFactory* f) { g_pTestFactory.store(f); }
IQxTestFactory* GetTestFactory() { return g_pTestFactory.load(); }

IQxDebugProfile* GetDebugProfile() {
    IQxTestFactory* f = GetTestFactory();
    IQxDebugProfile* p = nullptr;
    if (f && f->QueryDebugProfile(&p)) return p;
    return nullptr;
}

void SetStopStreamSwitch(bool on) { g_bStopStream.store(on); }
bool GetStopStreamSwitch() { return g_bStopStream.load(); }

// Null data gives 0. Bytes 0x12 and 0x34 give 0x26; with that check byte appended the result is 0.
uint8_t XORDataCheck(const uint8_t* data, uint32_t length) {
    uint8_t x = 0;
    for (uint32_t i = 0; data && i < length; ++i) x ^= data[i];
    return x;
}

std::string GetCurrentPath() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

bool EnsureDir(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    // create_directories also answers false when someone else made the directory in the meantime,
    // so a second look decides.
    return std::filesystem::create_directories(path, ec) || std::filesystem::is_directory(path, ec);
}
}  // namespace QxDetectHost
