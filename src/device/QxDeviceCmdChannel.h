// The command channel of one sensor as the device and its hardware objects
// use it. The product channel forwards to the link layer's command executer;
// tests replace it with a scripted double.
#pragma once
#include <cstdint>

#include "kernel/QxMemBlock.h"
#include "kernel/QxThread.h"
#include "kernel/QxUnknown.h"
#include "link/QxXilinxEyeInnerUtils.h"

// Receives what the sensor sends unasked, on the channel's receive thread
// (or on a thread that reads while the receive thread delivers a line):
// pushes (opera type 3) and responses nobody waits for (type 2), each with a
// window block over the payload; and the channel's work statuses.
class IQxDeviceReceiver {
public:
    virtual int OnTransData(uint32_t operaType, uint32_t command, IQxMemBlock* payload) = 0;
    virtual void OnNotifyDeviceWorkStatus(uint32_t status) = 0;

protected:
    ~IQxDeviceReceiver() = default;
};

class IQxDeviceCmdChannel : public IQxUnknown {
public:
    virtual int SetRegister(uint32_t address, const void* data, uint32_t length) = 0;
    // Copies exactly length bytes on success; another reply length gives
    // keErrorCode_ResponseLengthMismatch and copies nothing.
    virtual int GetRegister(uint32_t address, void* data, uint32_t length) = 0;
    // With outSignal the call returns after sending; the signal fires when the
    // response arrives.
    virtual int SetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxSignal** outSignal = nullptr) = 0;
    virtual int GetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxMemBlock** outReply) = 0;
    virtual int ReConnect(const uint8_t address[4]) = 0;
    // Chunked transfer of a sensor data area.
    virtual int ReadCustomData(uint32_t address, void* dst, uint32_t size, const void* prefix, uint32_t prefixLength,
                               uint32_t command) = 0;
    virtual int WriteCustomData(uint32_t address, const void* src, uint32_t size, const void* prefix,
                                uint32_t prefixLength, uint32_t command, uint64_t extra) = 0;
    // Receive-thread delivery: inside IQxDeviceReceiver::OnTransData on the
    // receive thread, when the frame ended its read, the receive thread stops
    // reading until the call returns and true is returned; other threads
    // may then read (PumpReceive: what arrives within waitUs, its frames
    // handed to the receiver on the calling thread; 1 read, 0 nothing or not
    // lent, -1 connection ended). A channel without it never lends.
    virtual bool LendReader() { return false; }
    virtual int PumpReceive(uint32_t waitUs) { return (void)waitUs, 0; }
};
