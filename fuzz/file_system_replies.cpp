// Fuzzes what the library reads from a sensor's file system: the directory
// entry and the start-file path of the replies, and the common message built
// from texts of any length.
// Input: byte 0 picks the use, the rest is the reply (or the texts).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCommon.h"
#include "hardware/QxXilinxFileSystemOpera.h"
#include "kernel/QxLogUtils.h"

namespace {

// Answers every file-system request with the bytes of the current input.
class CReplyChannel : public IQxDeviceCmdChannel {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    int SetRegister(uint32_t, const void*, uint32_t) override { return 0; }
    int GetRegister(uint32_t, void*, uint32_t) override { return -1; }
    int SetCustomMsg(uint32_t, const void* p, uint32_t n, IQxSignal** s) override {
        if (s) *s = nullptr;
        return p && n ? 0 : -1;
    }
    int GetCustomMsg(uint32_t, const void*, uint32_t, IQxMemBlock** r) override {
        *r = size ? qxfuzz::Block(data, size) : nullptr;
        return 0;
    }
    int ReConnect(const uint8_t*) override { return 0; }
    int ReadCustomData(uint32_t, void*, uint32_t, const void*, uint32_t, uint32_t) override { return -1; }
    int WriteCustomData(uint32_t, const void*, uint32_t, const void*, uint32_t, uint32_t, uint64_t) override {
        return -1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CReplyChannel* channel = new CReplyChannel();
    static IQxInnerFileSystemOpera* fs = [] {
        QxLogUtils::SetLogParam(0);
        IQxInnerFileSystemOpera* f = nullptr;
        CQxXilinxFileSystemOpera::CreateInstance(channel, &f);
        return f;
    }();
    if (size < 1 || !fs) return 0;
    channel->data = data + 1;
    channel->size = size - 1;
    switch (data[0] % 3) {
        case 0: {
            SQxFileDesc entry;
            memset(entry.data, 0xA5, sizeof entry.data);
            fs->ReadDir(entry);
            break;
        }
        case 1: {
            char path[CQxXilinxFileSystemOpera::kiAutoRunPath];
            memset(path, 'k', sizeof path);
            if (fs->GetAutoRunFile(path) == 0 && size > 1 && memchr(path, 0, sizeof path) == nullptr) __builtin_trap();
            break;
        }
        default: {
            // two texts split at the first zero byte
            const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
            const size_t cut = all.find('\0');
            const std::string a = all.substr(0, cut), b = cut == std::string::npos ? "" : all.substr(cut + 1);
            uint8_t msg[CQxXilinxFileSystemOpera::kiMessageSize];
            CQxXilinxFileSystemOpera::BuildCommonMessage(5, a.c_str(), b.empty() ? nullptr : b.c_str(), msg);
            break;
        }
    }
    return 0;
}
