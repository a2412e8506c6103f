// The process-wide setting record of the base layer. Other code reads the
// record through GetSetting; the byte offsets of its first fields are fixed
// (checked below). Flags and the image type are atomics so that readers on
// library threads and setters on the caller's thread never race; they read
// and assign like the plain values.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IQxTestFactory;
struct SQxLvDeviceIp;  // 16-byte dotted IPv4 text (public header)

struct SQxGlobalSetting {
    std::atomic<uint32_t> eOutputImageType{0};           // 0: EQxLvImageType of images handed out; 0 keeps the type
    std::atomic<uint8_t> bUseSurfaceResolution{0};       // 4: converted images keep their own size
    std::atomic<uint8_t> bEveryNetSearch{0};             // 5: search on every network card
    std::atomic<uint8_t> bAppAlgorithm{0};               // 6: stream start enters the application algorithm
    std::atomic<uint8_t> bStopStream{0};                 // 7: Open/Close stop a running stream
    std::atomic<uint8_t> bOutputROIPicMode{0};           // 8: images are cut to the ROI
    std::atomic<uint8_t> bLoadMapAtOpen{0};              // 9: Open refreshes the stereo calibration map
    std::atomic<uint8_t> bOnlineCheck{0};                // 10: online check and automatic reconnect
    std::atomic<uint8_t> bOpenWithoutSetup{0};           // 11: Open only connects the command channel
    std::atomic<uint8_t> bAutoChangeSwingROI{0};         // 12: automatic change of the swing ROI
    uint8_t reserved[27] = {};                           // 13..39
    std::atomic<IQxTestFactory*> pTestFactory{nullptr};  // 40: no reference held
};

static_assert(offsetof(SQxGlobalSetting, eOutputImageType) == 0);
static_assert(offsetof(SQxGlobalSetting, bUseSurfaceResolution) == 4);
static_assert(offsetof(SQxGlobalSetting, bAppAlgorithm) == 6);
static_assert(offsetof(SQxGlobalSetting, bStopStream) == 7);
static_assert(offsetof(SQxGlobalSetting, bLoadMapAtOpen) == 9);
static_assert(offsetof(SQxGlobalSetting, bOnlineCheck) == 10);
static_assert(offsetof(SQxGlobalSetting, bOpenWithoutSetup) == 11);
static_assert(offsetof(SQxGlobalSetting, pTestFactory) == 40);

namespace QxGlobalSetting {
// Longest accepted address list; longer lists are cut with a warning.
constexpr uint32_t kMaxDeviceIpCount = 4096;

SQxGlobalSetting* GetSetting();

void SetOutputImageFormat(uint32_t imageType);
void EnableEveryNetSearch(bool enable);
void SetOutputROIPicMode(bool enable);
// Registered by the application; the record holds no reference, so the
// owner unregisters (null) before it releases the factory.
void SetTestFactory(IQxTestFactory* factory);
IQxTestFactory* GetTestFactory();

// Path of the device list file; null or "" clears it.
void SetDeviceList(const char* path);
std::string GetDeviceList();  // copy; "" when not set

// The address list for the TCP search (count entries of 16 bytes each; a
// field of 16 characters needs no terminator). Null or 0 clears it.
void SetDeviceIpList(uint32_t count, const SQxLvDeviceIp* list);
std::vector<std::string> GetDeviceIpList();  // copy

// Restores every field to its start value (tests).
void Reset();
}  // namespace QxGlobalSetting
