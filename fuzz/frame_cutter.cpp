// Fuzzes the receive path of the command channel: a byte stream cut in
// arbitrary pieces by the frame cutter, every frame parsed as a command
// frame, and response payloads read as device-information payloads.
// Input: byte 0 picks the framing (% 3) and pieces of the cutter's room,
// whole buffers or the receive thread's reads (the rest of a body into its
// block, a guessed frame into the block offered, else a whole buffer)
// (/ 3 % 3), the next 8 bytes the piece sizes, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzCommon.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMemBlock.h"
#include "link/QxFrameCutter.h"
#include "link/QxXilinxEyeInnerUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        QxLogUtils::SetLogParam(0);
        return true;
    }();
    (void)init;
    if (size < 9) return 0;
    static qxfuzz::CHeapPool* pool = new qxfuzz::CHeapPool;
    CQxFrameCutter cutter;
    SQxProtocolInfo p;
    switch (data[0] % 3) {
        case 0:
            QxMakeProtocolInfo(p, "QXEB", "QXEE", 4, 4, true, false);
            break;
        case 1:
            QxMakeProtocolInfo(p, "cmds", "cmde", 16, 4, false, false);
            break;
        default:
            QxMakeProtocolInfo(p, "Q", "", 1, 2, true, true);
            break;
    }
    cutter.SetProtocol(p);
    cutter.SetPool(pool);
    cutter.SetMaxFrameLength(1u << 20);
    cutter.SetGuessFloor(16);  // short frames reach the guessed reads too
    auto parse = [](IQxMemBlock* frame) {
        SQxLockMemory mem;
        if (!frame->LockMemory(mem)) return;
        SQxEthernetProtocolData head{};
        if (QxXilinxEyeInnerUtils::ParseCommand(mem.data, mem.size, head) && head.nDataLen >= 4) {
            SQxLvEyeDeviceInfoEx info{};
            SQxNetCardInfo card{};
            QxXilinxEyeInnerUtils::FillDeviceInfo(head.pData + 4, head.nDataLen - 4, card, info);
        }
        frame->UnLockMemory();
    };
    // Whole buffers handed over, the receive thread's reads, or piece by piece.
    const uint32_t mode = (data[0] / 3) % 3;
    const bool whole = mode == 1;
    const uint8_t* pieces = data + 1;
    const uint8_t* stream = data + 9;
    size_t n = size - 9, pos = 0, k = 0;
    while (pos < n) {
        size_t piece = size_t(pieces[k++ % 8]) + 1;
        if (piece > n - pos) piece = n - pos;
        if (mode == 2) {
            uint32_t room = 0;
            uint8_t* dst = cutter.WritePtr(room);
            uint8_t* guess = cutter.InBody() ? nullptr : cutter.GuessPtr(room);
            if (cutter.InBody() || guess) piece = piece < room ? piece : room;
            if (cutter.InBody()) {
                std::memcpy(dst, stream + pos, piece);
                IQxMemBlock* frame = nullptr;
                if (cutter.Commit(uint32_t(piece), &frame) == CQxFrameCutter::keCutResult_Frame) {
                    parse(frame);
                    frame->Release();
                }
            } else if (guess) {
                std::memcpy(guess, stream + pos, piece);
                cutter.CommitGuess(uint32_t(piece), parse);
            } else {
                cutter.Feed(stream + pos, piece, parse);
            }
            pos += piece;
            continue;
        }
        if (whole) {
            cutter.Feed(stream + pos, piece, parse);
            pos += piece;
            continue;
        }
        while (piece > 0) {
            uint32_t room = 0;
            uint8_t* dst = cutter.WritePtr(room);
            uint32_t take = uint32_t(piece < room ? piece : room);
            std::memcpy(dst, stream + pos, take);
            pos += take;
            piece -= take;
            IQxMemBlock* frame = nullptr;
            if (cutter.Commit(take, &frame) != CQxFrameCutter::keCutResult_Frame) continue;
            parse(frame);
            frame->Release();
        }
    }
    return 0;
}
