// Finds the sensors of the built-in family: by UDP discovery on every local
// network card, by the device list file ("[Global]", "DeviceCount=",
// "Device%d=") or by a TCP query of each address of the global address list.
// Keeps one information record per sensor found.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QxLv/plugin/QxLvPluginInterface.h"
#include "QxLvDetect.h"
#include "device/QxRegisterMap.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"
#include "link/QxUDPTransfer.h"

bool QxCreateXilinxEnumrator(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* pool, IQxEyeDeviceEnumrator** out);

class CQxXilinxEyeDeviceEnumrator final : public IQxEyeDeviceEnumrator, public IQxUDPTransferNotify {
public:
    static constexpr uint32_t kSearchFlag = 0x10;
    static constexpr uint32_t kReplyWindowMs = 800;
    static constexpr uint32_t kDeviceNameRegister = QxDevReg::kDeviceName.nAddress;
    // Device ids whose key is kept: a device id seen again keeps its key, the
    // id seen longest ago is forgotten first (it gets a new key when it comes
    // back). The same bound holds for the sensors one search lists.
    static constexpr size_t kMaxKeys = 1024;

    // Where a search finds the device list path and the address list.
    struct SQxSearchSettings {
        std::string deviceListPath;
        std::vector<std::string> ipList;
    };
    using SettingsSource = std::function<SQxSearchSettings()>;

    static bool CreateInstance(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* pool,
                               CQxXilinxEyeDeviceEnumrator** out);
    // Replaces the global setting as the source of the search settings (tests).
    void SetSettingsSource(SettingsSource source) { m_source = std::move(source); }
    // TCP port of the queried addresses (tests); 6679 by default.
    void SetTcpPort(uint32_t port) { m_nTcpPort = port; }

    int EnumEyeDevice(uint32_t flags) override;
    void GetAllDeviceInfo(std::vector<SQxLvEyeDeviceInfoEx>& out) override;
    int GetAllDeviceInfo(SQxLvEyeDeviceInfoEx* out, int capacity) override;
    int QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out) override;
    int UpdateEthInfo(const char*, const uint8_t*) override { return 0; }
    int ReFindUnknownInfo(SQxLvEyeDeviceInfoEx&) override { return 0; }
    bool SearchDeviceInfo(const char* key, const char* ip, SQxLvEyeDeviceInfoEx& out) override;

    void OnReceiveMsg(const uint8_t* data, int length, const SQxHostInfo& host, const SQxNetCardInfo& card,
                      SQxReplyMsg& reply) override;

    // The address texts named by a device list file (at most 255 characters
    // a line); empty without "[Global]". Entries that are no IPv4 address are left out.
    static std::vector<std::string> ReadDeviceList(const char* path);

private:
    CQxXilinxEyeDeviceEnumrator(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* pool);
    ~CQxXilinxEyeDeviceEnumrator() override;

    struct SQxSNGUIDPair {
        char szDeviceID[64];
        char szGUID[64];
    };

    void _SearchDevice();
    void _ReadDevInfoFromDevice(const std::string& path);
    bool _GetDeviceInfoFromTCP(const char* ip, const std::vector<SQxNetCardInfo>& cards, SQxLvEyeDeviceInfoEx& out);
    void _AssignKey(SQxLvEyeDeviceInfoEx& info);
    // Opens one transfer per card (loopback excepted) and sends the discovery
    // request to ip, or to the card's broadcast address when ip is null.
    std::vector<CQxRef<IQxUDPTransfer>> _Broadcast(const char* ip, const char* logFormat);
    static void _CloseAll(std::vector<CQxRef<IQxUDPTransfer>>& transfers);

    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxRandomMemBlockPool> m_pPool;
    SettingsSource m_source;
    uint32_t m_nTcpPort;

    std::mutex m_listMutex;
    std::vector<SQxLvEyeDeviceInfoEx> m_found;
    SQxLvEyeDeviceInfoEx m_last{};
    std::atomic<bool> m_bReply{false};

    std::mutex m_keyMutex;
    std::vector<SQxSNGUIDPair> m_keys;  // the id seen last at the end
    bool m_bFoundFull = false;          // the list's bound was logged in this search (m_listMutex)
};
