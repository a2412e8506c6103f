// Laser frames from arbitrary bytes: parse, make the result block and decode
// it into every layout under every capability and mode combination.
//
// Input: byte 0 frame format bits (push prefix, 40-byte header, single eye,
// delta, angle, C mode, 16-bit frame id, 16-bit images), byte 1 block bits
// (bin, gray, colour 2D, convertor, colour image, application algorithm,
// inverse RT, result RT), byte 2 capacity / 32, byte 3 after-processing
// selector, then the frame.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/blocks/BlockTestUtil.h"
#include "kernel/QxGlobalSetting.h"
#include "device/QxXilinxDeviceFrameParamData.h"
#include "hardware/QxXilinxPointConvertor.h"
#include "kernel/QxLogUtils.h"

using namespace blocktest;

namespace {

// Built once, on the first input, and then shared by every later one; nothing here is released
// between inputs.
struct SEnv {
    CTestPool* pool = new CTestPool;
    CQxXilinxPointConvertor* conv = nullptr;
    CTestSurface* colour = new CTestSurface(640, 480, keLvImageType_BGR24, 3);
    CQxXilinxDeviceFrameParamData fp, fpRT;
    // The two entries meet at 500; the count handed over with this array, nZComp = 2, must match
    // its length.
    SQxLumoZCompensateData zc[2] = {{0, 500, 1}, {500, 1e9f, -1}};
    SEnv() {
        QxLogUtils::SetLogParam(0);
        const double q[16] = {0, 0, 0, -320, 0, 0, 0, -240, 0, 0, 0, 500, 0, 0, 0.02, 0};
        const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Unlike id, this one changes the points: its upper-left 2x2 part has determinant 0.82, so
        // it scales as well as rotates, and the last column adds an offset of 5, 1, -3.
        const double rt[16] = {0.9, 0.1, 0, 5, -0.1, 0.9, 0, 1, 0, 0, 1, -3, 0, 0, 0, 1};
        fp.UpdateQMatrix(q);
        fp.SetInverseRT(id);
        fp.SetResultRT(id);
        fpRT.UpdateQMatrix(q);
        fpRT.SetInverseRT(rt);
        fpRT.SetResultRT(rt);
        fpRT.EnableStereo2LeftConvert(1);
        fpRT.SetStereo2LeftMatrix(rt);
        CQxXilinxPointConvertor::CreateInstance(&conv);
        const float in[4] = {500, 320, 500, 240};
        const float ex[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        conv->SetRGBCalcParam(in, ex);
        std::vector<SQxLv2DPointShortU> map(640 * 480);
        for (uint32_t u = 0; u < 640; ++u)
            for (uint32_t v = 0; v < 480; ++v) map[u * 480 + v] = {uint16_t(u + 3), uint16_t(v)};
        conv->SetRGBMap(640, 480, map.data());
    }
};

// Bits of sel switch the options independently, but the fill rows also use its whole value.
SQxLaserResultAfterProcParam Param(uint8_t sel, uint32_t capacity) {
    SQxLaserResultAfterProcParam p;
    p.dXOffset = sel & 1 ? 12.5 : 0;
    p.nFlip = (sel >> 1) & 1;
    p.nCaptureInterval = (sel >> 2) & 3;  // 0 included
    if (sel & 16) {
        p.bFillPoint = 1;
        // With bit 4 set, sel is 16 to 255, so the first row runs from -184 to 55. For sel 0x10
        // and capacity 32 the rows are -184 to -157; at capacity 0 the end falls before the
        // beginning.
        p.nFillBeginRow = int32_t(sel) - 200;
        p.nFillEndRow = p.nFillBeginRow + int32_t(capacity) + (sel & 32 ? 100 : -5);
        p.bKeepFrontPoint = (sel >> 6) & 1;
    }
    if (sel & 128) {
        p.bIsCalibration = 1;
        p.sRefLaserLine.dRotate[0] = p.sRefLaserLine.dRotate[4] = p.sRefLaserLine.dRotate[8] = 1;
        p.sRefLaserLine.dZScale = 1;
        p.sRefLaserLine.dMaxDeviation = 1e6;
        // The X and Y ranges are wide and Z spans only 10 to 20.
        p.nFilterFlags = kQxFilterKeepY | kQxFilterCutZ | kQxFilterKeepX;
        p.dYRange[0] = -1e4;
        p.dYRange[1] = 1e4;
        p.dZRange[0] = 10;
        p.dZRange[1] = 20;
        p.dXRange[0] = -1e5;
        p.dXRange[1] = 1e5;
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SEnv env;
    // The four selector bytes must be there; an input of exactly four gives an empty frame.
    if (size < 4) return 0;
    const uint8_t f0 = data[0], f1 = data[1];
    SQxLumoFrameFormat fmt;
    fmt.bPushPrefix = f0 & 1;
    fmt.nProjectType = f0 & 2 ? 3 : 0;
    fmt.nCapability = (f0 & 4 ? kQxLumoCapSingleEye : 0) | (f0 & 8 ? kQxLumoCapDelta : 0) |
                      (f0 & 16 ? kQxLumoCapSwingAngle : 0) | (f0 & 32 ? kQxLumoCapCMode : 0);
    fmt.nFrameIdMode = (f0 >> 6) & 1;
    fmt.nImageBytesPerSample = f0 & 128 ? 2 : 1;
    fmt.nImageLimit = 2048;

    auto* frame = new CTestMemBlock(Bytes(data + 4, data + size));
    SQxLumoLaserFrameInfo info;
    if (QxParseLumoLaserFrame(frame->Data().data(), frame->Data().size(), fmt, info) != 0) {
        frame->Release();
        return 0;
    }
    SQxLumoBlockSource src;
    src.bBinMode = f1 & 1;
    src.bGrayAttr = (f1 >> 1) & 1;
    src.bColor2D = (f1 >> 2) & 1;
    src.pConvertor = f1 & 8 ? env.conv : nullptr;
    src.pColorLookup = f1 & 16 ? env.colour : nullptr;
    // This setting is process-wide, so it is written for each input and cannot carry over from the
    // one before.
    QxGlobalSetting::GetSetting()->bAppAlgorithm = (f1 & 32) ? 1 : 0;
    src.pFrameParam = f1 & 64 ? &env.fpRT : &env.fp;
    src.pZComp = f1 & 128 ? env.zc : nullptr;
    src.nZComp = 2;
    src.pPool = env.pool;
    // From 0 to 8160 in steps of 32, zero included.
    src.nCapacity = uint32_t(data[2]) * 32;
    src.fAngleResolution = 0.01f;

    IQxDataBlock* out = nullptr;
    if (QxCreateLumoLaserBlock(frame, info, src, &out) == 0 && out) {
        // The cast is unchecked and relies on the factory making this very class.
        auto* b = static_cast<CQxXilinxLumoResultBlock*>(out);
        b->QuerySaveDataTotleSize();  // the debug save's reads of the frame (no files)
        // One spare record in each buffer keeps them non-empty at capacity 0.
        std::vector<uint8_t> a3(size_t(src.nCapacity) * 32 + 32), a2(size_t(src.nCapacity) * 20 + 20);
        for (int round = 0; round < 2; ++round) {
            // The XOR turns over bits 1, 3, 4 and 6, so the same block is processed again with
            // other options. For data[3] = 0 the first round uses 0x5A: flip, interval 2, and fill
            // from row -110; the second uses none of them.
            b->ProcessData(Param(round ? data[3] : uint8_t(data[3] ^ 0x5A), src.nCapacity));
            for (int t = 0; t <= 7; ++t) {
                int32_t n = 0;
                const auto* p3 = static_cast<const uint8_t*>(b->Get3DResult(EQxResultDataType(t), n));
                const uint32_t rec = QxLumo3DRecordSize(t);
                if (p3 && n > 0) {
                    if (uint32_t(n) > src.nCapacity) __builtin_trap();
                    // The last byte of record n - 1; volatile keeps the read from being optimised
                    // away, so a sanitizer can see it.
                    volatile uint8_t sink = p3[size_t(n) * rec - 1];  // touch the last record
                    (void)sink;
                }
                b->Get2DResult(EQxResultDataType(t), n);
                b->GetResult(EQxResultDataType(t), a3.data(), a2.data(), n);
                if (n < 0 || uint32_t(n) > src.nCapacity) __builtin_trap();
            }
            uint32_t tc = 0;
            b->GetSingleEyeTearPoint(1, tc);
            b->GetSingleEyeTearPoint(0, tc);
            // Tests the count as the second call left it.
            if (tc > 32) __builtin_trap();
            SQxCoalBlockData v;
            b->GetVolume(&v, nullptr);
        }
        out->Release();
    }
    // The harness holds its own reference until the block has been released.
    frame->Release();
    return 0;
}
