// Fuzzes the command channel's handling of received frames: responses
// matched by command and sequence against the one pending command (with and
// without a reader waiting for the data), stale and foreign responses, pushes,
// frames that do not parse. The channel is connected once to a listener of
// this program on loopback that only drains what it is sent; frames are
// handed to the receive entry directly, as the receive thread would.
//
// Input: frames, each a control byte and a 16-bit little-endian length, then
// that many payload bytes. Control bits: 0-1 frame type (0 raw bytes as
// given, 1 response, 2 push, 3 request), 2 send a command first (so one is
// pending), 3 give the response the pending command's sequence, 4 the pending
// command's number, 5-7 the command number (with bit 4 clear).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "FuzzCommon.h"
#include "kernel/QxLogUtils.h"
#include "link/QxXilinxDeviceTCPTransfer.h"
#include "link/QxXilinxEyeCmdExecuter.h"

namespace {

// Reads every byte of what it is given, so a window past its frame shows.
class CReader : public IQxXilinxDeviceTCPTransferCallBack {
public:
    int OnTransData(const SQxEthernetProtocolData& head, IQxMemBlock* payload) override {
        qxfuzz::Touch(head.pData, head.nDataLen);
        SQxLockMemory mem;
        if (payload && payload->LockMemory(mem)) {
            qxfuzz::Touch(mem.data, mem.size);
            payload->UnLockMemory();
        }
        return 0;
    }
    void OnNotifyDeviceWorkStatus(EQxDeviceWorkStatus) override {}
};

struct SChannel {
    CQxXilinxEyeCmdExecuter* exe = nullptr;
    CQxXilinxDeviceTCPTransfer* transfer = nullptr;
    CReader reader;
    uint32_t sequence = 0;  // of the last command sent
};

// A listener that accepts one connection and drains it for ever.
uint16_t StartDrain() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.93.2");
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 1) != 0) __builtin_trap();
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread([fd] {
        int c = ::accept(fd, nullptr, nullptr);
        char buf[65536];
        while (c >= 0 && ::recv(c, buf, sizeof(buf), 0) > 0) {
        }
    }).detach();
    return ntohs(a.sin_port);
}

SChannel* MakeChannel() {
    QxLogUtils::SetLogParam(0);
    auto* ch = new SChannel;
    const uint16_t port = StartDrain();
    if (!CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, new qxfuzz::CHeapPool, "127.0.93.2", &ch->reader, &ch->exe, nullptr,
                                                 port))
        __builtin_trap();
    ch->transfer = ch->exe->GetTransfer();
    return ch;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SChannel* ch = MakeChannel();
    static const uint32_t kCommands[8] = {1, 2, 9, 13, 14, 17, 200, 209};
    uint32_t pendingCommand = 0;
    qxfuzz::ForEachRecord(data, size, 32, [&](uint8_t control, const uint8_t* body, size_t n) {
        if (control & 0x04) {
            // A command with a signal returns once sent and stays pending;
            // without a reply reader the response data goes to the callback.
            IQxSignal* signal = nullptr;
            pendingCommand = kCommands[(control >> 5) & 7];
            const uint32_t word = 0x100004;
            if (ch->transfer->SendData(pendingCommand, &word, 4, nullptr, 0, &signal) == 0) ++ch->sequence;
            QxSafeRelease(&signal);
        }
        std::vector<uint8_t> frame;
        const uint32_t type = control & 3;
        if (type == 0) {
            frame.assign(body, body + n);
        } else {
            frame.resize(24 + n);
            std::memcpy(frame.data(), "QXEB", 4);
            Put32(frame, 4, uint32_t(frame.size()));
            Put32(frame, 8, type == 1 ? 2 : type == 2 ? 3 : 1);
            const uint32_t command = (control & 0x10) ? pendingCommand : kCommands[(control >> 5) & 7];
            Put32(frame, 12, command);
            Put32(frame, 16, (control & 0x08) ? ch->sequence : uint32_t(n));
            if (n) std::memcpy(frame.data() + 20, body, n);
            std::memcpy(frame.data() + 20 + n, "QXEE", 4);
        }
        IQxMemBlock* block = qxfuzz::Block(frame.data(), frame.size());
        if (!block) return;
        ch->transfer->OnReceiveData(block);
        block->Release();
    });
    return 0;
}
