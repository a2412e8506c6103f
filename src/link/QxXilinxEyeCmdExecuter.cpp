/*
 * Turns register accesses and custom messages for one sensor into requests on the command channel
 * it owns. Custom messages pass through unchanged, while register calls first build a payload that
 * begins with the address, low byte first. Requests made with SendData use the five-second default
 * time-out. The calls after creation rely on m_pTransfer, which CreateInstance fills in while it
 * sets the object up.
 */
#include "link/QxXilinxEyeCmdExecuter.h"

#include <cstring>
#include <memory>
#include <new>

bool CQxXilinxEyeCmdExecuter::CreateInstance(IQxSurfacePool*, IQxRandomMemBlockPool* pool, const char* ip,
                                             IQxXilinxDeviceTCPTransferCallBack* callback,
                                             CQxXilinxEyeCmdExecuter** out, const SQxTransferMemHelpers* helpers,
                                             uint32_t port) {
    if (!out) return false;
    *out = nullptr;
    CQxRef<CQxXilinxDeviceTCPTransfer> transfer;
    // The channel comes before the executer, so a failure here returns with *out already null and
    // nothing to undo.
    if (!CQxXilinxDeviceTCPTransfer::CreateInstance(pool, ip, port, transfer.put(), helpers)) return false;
    return QxHandOut(new (std::nothrow) CQxXilinxEyeCmdExecuter(), out, [&](CQxXilinxEyeCmdExecuter* exe) {
        // The callback is registered while transfer still refers to the channel; the next step
        // hands that reference to the executer.
        transfer->Register(callback);
        exe->m_pTransfer = std::move(transfer);
        return true;
    });
}

int CQxXilinxEyeCmdExecuter::SetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxSignal** signal) {
    return m_pTransfer->SendData(command, data, length, nullptr, kDefaultTimeoutMs, signal);
}

int CQxXilinxEyeCmdExecuter::GetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxMemBlock** reply) {
    return m_pTransfer->SendData(command, data, length, reply, kDefaultTimeoutMs, nullptr);
}

int CQxXilinxEyeCmdExecuter::SetRegister(uint32_t address, const void* data, uint32_t length) {
    if (length && !data) return keErrorCode_NullParam;
    // Added in 64 bits so that the four address bytes cannot wrap the sum: a length of 0xFFFFFFFF
    // must fail the limit below, not turn into a total of 3.
    uint64_t total = uint64_t(length) + 4;
    if (total > 0xFFFFFFFFull - QxXilinxEyeInnerUtils::kTcpFrameOverhead) return keErrorCode_InvalidParam;
    uint8_t local[128];
    std::unique_ptr<uint8_t[]> heap;
    uint8_t* buf = local;
    // A 4-byte value gives a total of 8 and uses the stack buffer. 124 bytes give 128 and go to
    // the heap, as does a total that is not a multiple of four.
    if (total % 4 != 0 || total > 127) {
        heap.reset(new (std::nothrow) uint8_t[total]);
        if (!heap) return keErrorCode_AllocFailed;
        buf = heap.get();
    }
    for (int i = 0; i < 4; ++i) buf[i] = uint8_t(address >> (8 * i));
    if (length) std::memcpy(buf + 4, data, length);
    return m_pTransfer->SendData(keXilinxCommand_WriteRegister, buf, uint32_t(total), nullptr, kDefaultTimeoutMs);
}

int CQxXilinxEyeCmdExecuter::GetRegister(uint32_t address, void* data, uint32_t length) {
    if (length && !data) return keErrorCode_NullParam;
    uint8_t addr[4];
    for (int i = 0; i < 4; ++i) addr[i] = uint8_t(address >> (8 * i));
    CQxRef<IQxMemBlock> reply;
    int ret = m_pTransfer->SendData(keXilinxCommand_ReadRegister, addr, 4, reply.put(), kDefaultTimeoutMs);
    if (ret == 0 && reply) {
        SQxLockMemory mem;
        // A reply that cannot be locked is reported in the same way as one of the wrong length.
        if (!reply->LockMemory(mem)) {
            ret = keErrorCode_ResponseLengthMismatch;
        } else {
            if (mem.size != length)
                ret = keErrorCode_ResponseLengthMismatch;
            else if (length)
                std::memcpy(data, mem.data, length);
            reply->UnLockMemory();
        }
    }
    return ret;
}

int CQxXilinxEyeCmdExecuter::PushMessage(uint32_t command, const void* data, uint32_t length) {
    return m_pTransfer->PushData(command, data, length);
}

int CQxXilinxEyeCmdExecuter::ReConnect(const uint8_t address[4]) { return m_pTransfer->ReConnect(address); }
bool CQxXilinxEyeCmdExecuter::IsConnect() { return m_pTransfer->IsConnect(); }
const char* CQxXilinxEyeCmdExecuter::GetLocalAddr() { return m_pTransfer->GetLocalAddr(); }
