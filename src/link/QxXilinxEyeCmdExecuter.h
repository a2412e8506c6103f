// The command executer of one sensor: registers and custom messages over the
// sensor's command channel (port 6679). Every sensor setting goes through it.
#pragma once
#include <cstdint>

#include "kernel/QxSurface.h"
#include "link/QxXilinxDeviceTCPTransfer.h"

class CQxXilinxEyeCmdExecuter : public IQxUnknown {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 5000;

    // Connects to ip:6679 (the surface pool is not used) and registers the
    // callback (may be null). On failure *out is null.
    static bool CreateInstance(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* pool, const char* ip,
                               IQxXilinxDeviceTCPTransferCallBack* callback, CQxXilinxEyeCmdExecuter** out,
                               const SQxTransferMemHelpers* helpers = nullptr,
                               uint32_t port = QxXilinxEyeInnerUtils::kTcpPort);

    int SetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxSignal** signal = nullptr);
    int GetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxMemBlock** reply);
    int SetRegister(uint32_t address, const void* data, uint32_t length);
    // Copies exactly `length` bytes on success; another reply length gives
    // keErrorCode_ResponseLengthMismatch and copies nothing.
    int GetRegister(uint32_t address, void* data, uint32_t length);
    int PushMessage(uint32_t command, const void* data, uint32_t length);
    int ReConnect(const uint8_t address[4]);
    bool IsConnect();
    const char* GetLocalAddr();
    CQxXilinxDeviceTCPTransfer* GetTransfer() { return m_pTransfer.get(); }

private:
    CQxXilinxEyeCmdExecuter() = default;
    ~CQxXilinxEyeCmdExecuter() override = default;

    CQxRef<CQxXilinxDeviceTCPTransfer> m_pTransfer;
};
