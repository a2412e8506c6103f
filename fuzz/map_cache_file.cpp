// Fuzzes the reader of the local map cache file (a file on the host's disk,
// outside input) and what the maps it hands out feed: the stereo map store
// with its ROI conversion, and the colour map of the point convertor with
// its projection.
//
// Input: byte 0 picks the maps asked for (bit 0: two stereo maps of an
// 8 x 8 sensor at scale 2..5 from bits 1-2; else one colour map of
// (1 + byte 1 % 8) x (1 + byte 2 % 8) entries); bytes 3.. are the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/QxMapCacheFile.h"
#include "hardware/QxXilinxPointConvertor.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMapData.h"
#include "kernel/QxMemBlock.h"

namespace {

const std::string& FilePath() {
    // /dev/shm is normally held in memory, so rewriting the file for each input avoids the disk.
    // The process id keeps parallel fuzzing processes from overwriting each other's file.
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/qx_fuzz_map_cache." + std::to_string(::getpid());
    return path;
}

bool WriteFile(const uint8_t* data, size_t n) {
    // Mode wb truncates, so no tail of a longer earlier input is left behind.
    FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    // fclose comes first in the condition so that it runs even after a short write, and a failed
    // flush counts as failure.
    return std::fclose(f) == 0 && ok;
}

// The caller owns the returned block and must release it; null means none could be made.
IQxMemBlock* BlockOf(const std::vector<uint8_t>& bytes) {
    IQxMemBlock* b = nullptr;
    if (!QxCreateCustomMemBlock(uint32_t(bytes.size()), &b) || !b) return nullptr;
    SQxLockMemory mem;
    if (b->LockMemory(mem)) {
        std::memcpy(mem.data, bytes.data(), bytes.size());
        b->UnLockMemory();
    }
    return b;
}

void StereoMaps(uint32_t scale, std::vector<uint8_t>& first, std::vector<uint8_t>& second) {
    IQxMapDataStore* store = nullptr;
    if (!QxCreateMapStore(8, 8, scale, scale, &store) || !store) return;
    IQxMemBlock* a = BlockOf(first);
    IQxMemBlock* b = BlockOf(second);
    IQxMapData* map = nullptr;
    if (a && b && store->CreateMapData(a, b, 2, nullptr, &map) && map) {
        SQxVideoResolution res{0, 0};
        map->GetResolution(res);
        SQxLvROIRect sensor{};
        for (uint32_t eye : {0u, 1u}) {
            map->ConvertROI(eye, {0, int32_t(res.nWidth), 0, int32_t(res.nHeight)}, sensor);
            // Tries a one-cell region after the full one. At scale 5 the buffers hold a single
            // cell (8 / 5 = 1), so this region lies outside the map.
            map->ConvertROI(eye, {1, 2, 1, 2}, sensor);
        }
        map->Release();
    }
    // Either block may be null here, since one can fail while the other was made.
    QxSafeRelease(&a);
    QxSafeRelease(&b);
    store->Release();
}

void ColourMap(uint32_t w, uint32_t h, const std::vector<uint8_t>& bytes) {
    CQxXilinxPointConvertor* conv = nullptr;
    if (!CQxXilinxPointConvertor::CreateInstance(&conv) || !conv) return;
    std::vector<SQxLv2DPointShortU> entries(size_t(w) * h);
    // Relies on bytes holding w * h entries, which the caller ensures by allocating 4 bytes for
    // each.
    std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(SQxLv2DPointShortU));
    // With focal length 1, the centre at half the size and no rotation or shift, a pinhole
    // projection takes the points below back to (u, v): for w = 8 and u = 3, x is -1 and -1 + 4 =
    // 3.
    const float in[4] = {1.0f, 0.5f * float(w), 1.0f, 0.5f * float(h)};
    const float rt[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    conv->SetRGBCalcParam(in, rt);
    if (conv->SetRGBMap(w, h, entries.data())) {
        SQxLv2DPoint px{};
        for (uint32_t u = 0; u < w; ++u)
            for (uint32_t v = 0; v < h; ++v)
                conv->CalcColor2DFrom3D(SQxLv3DPoint{double(u) - 0.5 * w, double(v) - 0.5 * h, 1.0}, px);
        SQxVideoResolution res{};
        SQxLv2DPointShortU* copy = nullptr;
        if (conv->GetRGBMapData(&res, &copy) == 0) CQxXilinxPointConvertor::ReleaseRGBMapData(&copy);
    }
    conv->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        QxLogUtils::SetLogParam(0);
        // Removes the file on a normal exit only; abort or a fatal signal skips atexit handlers.
        std::atexit([] { std::remove(FilePath().c_str()); });
        return true;
    }();
    (void)once;
    if (size < 3 || size > 65536) return 0;
    if (!WriteFile(data + 3, size - 3)) return 0;
    if (data[0] & 1) {
        const uint32_t scale = 2 + ((data[0] >> 1) & 3);
        // Integer division sets the cells per side: scale 3 gives 2 * 2 * 8 = 32 bytes, scale 5
        // gives 8.
        const uint32_t bytes = (8 / scale) * (8 / scale) * 8;
        std::vector<uint8_t> first(bytes), second(bytes);
        uint8_t* parts[2] = {first.data(), second.data()};
        const uint32_t lengths[2] = {bytes, bytes};
        // The buffers are exactly as long as the lengths passed, so ASan catches a read that
        // writes past them. The maps are used only when the whole read succeeded.
        if (QxMapCacheFile::Read(FilePath().c_str(), parts, lengths, 2) == 0) StereoMaps(scale, first, second);
    } else {
        // Adding 1 keeps both sides in 1 to 8, so the map is never empty and takes at most 256
        // bytes.
        const uint32_t w = 1 + data[1] % 8, h = 1 + data[2] % 8;
        std::vector<uint8_t> map(size_t(w) * h * 4);
        uint8_t* parts[1] = {map.data()};
        const uint32_t lengths[1] = {uint32_t(map.size())};
        if (QxMapCacheFile::Read(FilePath().c_str(), parts, lengths, 1) == 0) ColourMap(w, h, map);
    }
    return 0;
}
