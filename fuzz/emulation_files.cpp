// Fuzzes the readers of the emulation files: the bitmap reader (with the
// half turn), the acquisition-parameter text and both map texts. Input: the
// bytes of one file, read as each kind in turn.
#include <cstddef>
#include <cstdint>

#include "device/QxEmulationFiles.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        QxLogUtils::SetLogParam(0);
        return true;
    }();
    (void)init;
    namespace F = QxEmulationFiles;
    std::vector<uint8_t> pixels, map;
    uint32_t w = 0, h = 0;
    if (F::ParseBmpGrey(data, size, pixels, w, h)) {
        if (uint64_t(w) * h != pixels.size()) __builtin_trap();
        F::RotateHalfTurn(pixels);
    }
    const char* text = reinterpret_cast<const char*>(data);
    SQxVerilogPara p;
    F::ParseVerilogPara(text, size, p);
    if (F::ParseMapData(text, size, map) > 0 && map.size() % 8) __builtin_trap();
    if (F::ParseSparseMapData(text, size, map) > 0 && map.size() % 64) __builtin_trap();
    float value = 0;
    std::vector<SQxPanelCalibData> panels;
    F::ParseStaticPanelParam(text, size, value, panels);
    if (panels.size() > QxSwingPanelPacker::kSwingPanelMaxRecords) __builtin_trap();
    return 0;
}
