/*
 * Writes one laser frame as a set of text, raw and image files. QxLumoSaveFrameDump builds a CSave
 * over the caller's source, which fixes the progress total, then sets the path and runs it. Run
 * does the frame-head phase on the calling thread, then the image files and the hex files in two
 * batches of three threads, then the parameter file. The threads share an atomic byte count, a
 * failure code and a cancel flag guarded by m_lock. CSave refers to the source without copying it,
 * so it must stay valid until the call returns.
 */
#include "blocks/QxLumoFrameDump.h"

#include "blocks/QxHexDump.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/QxLumoBytes.h"
#include "device/QxXilinxDeviceFrameParamData.h"
#include "kernel/QxClock.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
using QxLumoBytes::U16;
using QxLumoBytes::U32;

constexpr uint64_t kParamBytes = 116;
constexpr uint64_t kHeaderLineBytes = 24, kColourLineBytes = 16, kPointBytes = 16;
constexpr size_t kPathLimit = 256;  // directory and name parts, terminator included

// Compares without adding off and size, whose sum could wrap. With len 100, off 90 and size 12 the
// room is 10, so the range is refused.
inline bool Inside(uint64_t off, uint64_t size, uint64_t len) { return off <= len && size <= len - off; }

// The offset table and the header fields the save reads lie inside the frame.
bool HasFrameHead(const SQxLumoFrameDumpSource& s) {
    // 12 bytes cover the three table words; 30 reach the end of the 16-bit point count at header
    // byte 28.
    return s.pFrame && Inside(s.nTableOffset, 12, s.nFrameLength) && Inside(s.nHeaderOffset, 30, s.nFrameLength);
}
// Unchecked: call it after HasFrameHead succeeded, with i from 0 to 2.
uint32_t TableWord(const SQxLumoFrameDumpSource& s, int i) { return U32(s.pFrame + s.nTableOffset + 4 * i); }

// Point records whole inside the point block, at most the header's count.
uint64_t PointRecords(const SQxLumoFrameDumpSource& s, uint64_t blockBytes) {
    // Needs HasFrameHead to hold. A count of 5000 over a 1610-byte block gives 100 records, and
    // the 10 bytes left over are ignored. The size estimate and the point text both use this, so
    // they agree.
    const uint64_t p = U16(s.pFrame + s.nHeaderOffset + 28);
    const uint64_t whole = blockBytes / kPointBytes;
    const uint64_t n = p < whole ? p : whole;
    return n < kQxFrameDumpMaxBytes / kPointBytes ? n : kQxFrameDumpMaxBytes / kPointBytes;
}

uint64_t PointBlockBytes(IQxMemBlock* points) {
    SQxLockMemory m;
    if (!points || !points->LockMemory(m)) return 0;
    const uint64_t n = m.data ? m.size : 0;
    points->UnLockMemory();
    return n;
}

uint64_t SurfaceBytes(IQxSurface* s) {
    SQxLockMemory m;
    if (!s || !s->LockSurface(m)) return 0;
    const uint64_t n = m.data ? m.size : 0;
    s->UnLockSurface();
    return n;
}

// A surface's pixel rows as (width x bytes per pixel) bytes each, checked
// against its locked size; false when the description does not fit.
struct SRows {
    uint32_t nWidth = 0, nHeight = 0, nBpp = 0, nType = 0;
    uint64_t nPitch = 0;
    const uint8_t* pData = nullptr;
    uint64_t nSize = 0;
    uint64_t RowBytes() const { return uint64_t(nWidth) * nBpp; }
};
bool Rows(IQxSurface* s, const SQxLockMemory& m, SRows& r) {
    SQxSurfaceDesc d;
    s->GetDesc(d);
    r.nWidth = d.nWidth;
    r.nHeight = d.nHeight;
    r.nType = d.eImageType;
    r.nBpp = QxImageBytesPerPixel(d.eImageType);
    r.nPitch = d.nPitch ? d.nPitch : r.RowBytes();
    r.pData = m.data;
    r.nSize = m.size;
    if (!m.data || r.nBpp == 0 || r.nPitch < r.RowBytes()) return false;
    // The last row needs no padding: 5 pixels of 3 bytes with pitch 16 and height 2 need 16 + 15 =
    // 31 bytes, not 32.
    if (r.nHeight && (r.nPitch * (r.nHeight - 1) + r.RowBytes() > r.nSize)) return false;
    return r.RowBytes() * r.nHeight <= kQxFrameDumpMaxBytes;
}

// One pixel as R, G, B. Grey types repeat their value; 16-bit grey takes its
// high byte; Y U Y V takes the luma.
void PixelRGB(const SRows& r, uint32_t x, uint32_t y, uint8_t out[3]) {
    // No bounds check here: the caller must have had true from Rows and keep x and y below its
    // width and height.
    const uint8_t* p = r.pData + r.nPitch * y + uint64_t(x) * r.nBpp;
    switch (r.nType) {
        case keLvImageType_RGB24:
        case keLvImageType_RGBA32:
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
            return;
        case keLvImageType_BGR24:
            out[0] = p[2], out[1] = p[1], out[2] = p[0];
            return;
        case keLvImageType_Mono16:
            out[0] = out[1] = out[2] = p[1];
            return;
        default:  // monochrome, Bayer mosaics, the luma of Y U Y V
            out[0] = out[1] = out[2] = p[0];
            return;
    }
}

class CSave {
public:
    CSave(const SQxLumoFrameDumpSource& s, double reportMs, IQxDebugSaveProgress* p)
        : m_src(s), m_total(QxLumoFrameDumpSize(s)), m_interval(reportMs), m_progress(p), m_last(QxClock::NowUs()) {}

    std::string File(const char* suffix) const { return m_dir + "/" + m_name + suffix; }
    bool SetPath(const char* path);
    void Run();
    // 0, or the failure of the first file that could not be written.
    int Code() const { return m_code.load(); }

private:
    // A failed exchange reloads cur, so the loop retries until no other thread changed the count
    // in between. The sum is formed in 64 bits and stops at 0xFFFFFFFF instead of wrapping.
    void Add(uint64_t n) {
        uint32_t cur = m_done.load();
        uint32_t next;
        do {
            const uint64_t sum = uint64_t(cur) + n;
            next = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(sum);
        } while (!m_done.compare_exchange_weak(cur, next));
    }
    // False once the save is cancelled (by this or an earlier report).
    bool Report(bool forced = false);
    bool Cancelled() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_cancelled;
    }
    // Opens one file of the dump; a file that cannot be opened is the save's failure.
    FILE* Open(const char* suffix, const char* mode) {
        FILE* f = std::fopen(File(suffix).c_str(), mode);
        if (!f) Fail();
        return f;
    }
    void Fail() {
        // The exchange succeeds while the code is still 0, so the first failure stays, whichever
        // thread reports it.
        int none = 0;
        m_code.compare_exchange_strong(none, int(keErrorCode_FileOpenFailed));
    }
    void FrameHeadPhase();
    bool AreaDump(const char* suffix, uint32_t offset, uint64_t length);
    void ImageWorker(IQxSurface* s, const char* bmp, const char* dat, bool addBeforeDat);
    void HexWorker(IQxSurface* s, const char* suffix, bool colour);
    void ParamFile();
    template <class F>
    void Batch(F&& left, F&& right, F&& colour);

    const SQxLumoFrameDumpSource& m_src;
    std::string m_dir, m_name;
    std::atomic<uint32_t> m_done{0};
    const uint32_t m_total;
    const double m_interval;
    IQxDebugSaveProgress* const m_progress;
    uint64_t m_last;
    std::mutex m_lock;
    bool m_cancelled = false;
    std::atomic<int> m_code{0};
};

bool CSave::SetPath(const char* path) {
    m_dir = QxFilesUtils::GetPurePath(path);
    m_name = QxFilesUtils::GetPureName(path);
    if (m_dir.empty()) m_dir.assign(1, '.');
    // The name part becomes part of every file name: only plain characters.
    for (char& c : m_name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) c = '_';
    // A name such as "a b#1" arrives here as "a_b_1". The limit counts a terminator, so 255 bytes
    // is the longest part accepted.
    if (m_dir.size() >= kPathLimit || m_name.size() >= kPathLimit || m_name.empty() || m_name == "." ||
        m_name == "..") {
        QxLogUtils::PrintLog(1, "Save Frame Data: unusable path (%zu, %zu bytes)", m_dir.size(), m_name.size());
        return false;
    }
    return true;
}

// The lock is held across the receiver's calls, so two threads cannot be in it at once and a slow
// receiver holds up the other reporters. Cancellation is sticky: after one refusal, later reports
// return false without asking again.
bool CSave::Report(bool forced) {
    if (!m_progress) return true;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_cancelled) return false;
    const uint64_t now = QxClock::NowUs();
    // The clock counts microseconds: 150000 is 150 ms, which an interval of 200 skips. A skipped
    // report does not ask the receiver, so a cancel takes effect at the next due one. forced
    // bypasses the interval, not an earlier cancel.
    if (!forced && double(now - m_last) / 1000.0 < m_interval) return true;
    if (!m_progress->IsContinueSave()) {
        m_cancelled = true;
        return false;
    }
    m_progress->OnSaveProgress(m_done.load(), m_total);
    m_last = now;
    return true;
}

// False means cancelled; a file that cannot be opened still gives true, so the phase goes on. The
// bytes are not added to the progress because QxLumoFrameDumpSize leaves the areas out.
bool CSave::AreaDump(const char* suffix, uint32_t offset, uint64_t length) {
    if (Cancelled()) return false;
    const uint64_t at = m_src.nHeaderOffset + offset;
    // With the header at 1000, an offset of 500 and a 4000-byte frame, 2500 bytes remain, so a
    // length of 3000 is cut to 2500. A start past the end leaves 0 and an empty file.
    const uint64_t rest = at <= m_src.nFrameLength ? m_src.nFrameLength - at : 0;
    if (length > rest) length = rest;
    if (length > kQxFrameDumpMaxBytes) length = kQxFrameDumpMaxBytes;
    if (FILE* f = Open(suffix, "wb")) {
        if (length) std::fwrite(m_src.pFrame + at, 1, size_t(length), f);
        std::fclose(f);
    }
    return true;
}

void CSave::FrameHeadPhase() {
    if (!HasFrameHead(m_src)) return;
    // Stays open for the whole phase. If it cannot be opened, the area dumps and point text are
    // skipped too, and Run goes on to the images.
    FILE* roi = Open("_compute3D_colorROI.txt", "w");
    if (!roi) return;
    const uint32_t left = TableWord(m_src, 0), right = TableWord(m_src, 1), points = TableWord(m_src, 2);
    bool go = true;
    // Both areas are (right - left) long when the right area follows the left
    // one; otherwise each takes the parsed image area's own size.
    const bool ordered = left != 0 && right > left;
    // Offsets 4096 and 20480 give both areas 16384 bytes. A right offset of 0 makes ordered false:
    // the left takes nLeftAreaBytes and the right file is left out.
    if (left != 0) go = AreaDump("_LeftOrg.dat", left, ordered ? right - left : m_src.nLeftAreaBytes);
    if (go && right != 0) go = AreaDump("_RightOrg.dat", right, ordered ? right - left : m_src.nRightAreaBytes);
    // QxLumoFrameDumpSize counts these bytes under the same table test; change both together or
    // progress and total drift apart.
    if (go && points != 0) {
        const uint8_t* h = m_src.pFrame + m_src.nHeaderOffset;
        std::fprintf(roi, "minU=%u\ncolorW=%u\nminV=%u\ncolorH=%u\nFrm_ID=%u\nPointCount=%u\n", U16(h + 16),
                     U16(h + 18), U16(h + 20), U16(h + 22), U16(h + 24), U16(h + 28));
        Add(kHeaderLineBytes);
        go = Report();
        if (go && m_src.pColor) {
            SQxSurfaceDesc d;
            m_src.pColor->GetDesc(d);
            // Our surfaces carry no position: x and y are 0.
            std::fprintf(roi, "ClrX=%u\nClrY=%u\nClrW=%u\nClrH=%u\n", 0u, 0u, d.nWidth, d.nHeight);
            Add(kColourLineBytes);
            go = Report();
        }
        SQxLockMemory m;
        if (go && m_src.pPoints && m_src.pPoints->LockMemory(m)) {
            if (m.data) {
                if (FILE* f = Open("_compute3D_pt3d_user_rgb.txt", "w")) {
                    const uint64_t n = PointRecords(m_src, m.size);
                    for (uint64_t i = 0; i < n && go; ++i) {
                        const uint8_t* p = m.data + i * kPointBytes;
                        float x, y, z;
                        std::memcpy(&x, p, 4);
                        std::memcpy(&y, p + 4, 4);
                        std::memcpy(&z, p + 8, 4);
                        // Holds two 15-bit fields: 0x00018005 prints 0005 and 0003, and the top
                        // two bits are dropped. The words in brackets repeat x, y and z as raw
                        // bits, since %f rounds.
                        const uint32_t a = U32(p + 12);
                        std::fprintf(f, "%f_%f_%f_%04x_%04x_(%08x_%08x_%08x)\n", double(x), double(y), double(z),
                                     a & 0x7FFF, (a >> 15) & 0x7FFF, U32(p), U32(p + 4), U32(p + 8));
                        Add(kPointBytes);
                        go = Report();
                    }
                    std::fclose(f);
                }
            }
            m_src.pPoints->UnLockMemory();
        }
    }
    std::fclose(roi);
}

// A 24-bit BMP of the surface (rows bottom-up, padded to 4 bytes).
bool WriteBmp(const std::string& path, const SRows& r) {
    // Rounds up to a multiple of 4: 5 pixels take 15 bytes and become 16.
    const uint64_t row = (uint64_t(r.nWidth) * 3 + 3) & ~uint64_t(3);
    const uint64_t image = row * r.nHeight;
    // Rows limits the source bytes, this the 24-bit result: 8192 x 8192 one-byte pixels pass there
    // as 64 MiB but would need 192 MiB here. ImageWorker turns a refusal, also of an empty image,
    // into the save's failure code.
    if (r.nWidth == 0 || r.nHeight == 0 || image > kQxFrameDumpMaxBytes) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint8_t h[54] = {'B', 'M'};
    auto put = [&](int at, uint32_t v) { std::memcpy(h + at, &v, 4); };
    put(2, uint32_t(54 + image));
    put(10, 54);
    put(14, 40);
    put(18, r.nWidth);
    put(22, r.nHeight);
    h[26] = 1;
    h[28] = 24;
    put(34, uint32_t(image));
    std::fwrite(h, 1, sizeof h, f);
    std::vector<uint8_t> line(size_t(row), 0);
    // The positive height in the header declares bottom-up rows, so the last row goes first.
    // Comparing before decrementing lets the unsigned y reach 0 without wrapping inside the loop.
    for (uint32_t y = r.nHeight; y-- > 0;) {
        for (uint32_t x = 0; x < r.nWidth; ++x) {
            uint8_t rgb[3];
            PixelRGB(r, x, y, rgb);
            // BMP stores blue first. The padding behind the last pixel keeps the zeros the line
            // was built with.
            line[size_t(x) * 3] = rgb[2];
            line[size_t(x) * 3 + 1] = rgb[1];
            line[size_t(x) * 3 + 2] = rgb[0];
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    return true;
}

// The surface stays locked across both files. addBeforeDat changes when the bytes are counted, not
// how many; colour passes no dat but is counted as well.
void CSave::ImageWorker(IQxSurface* s, const char* bmp, const char* dat, bool addBeforeDat) {
    if (!s || Cancelled()) return;
    SQxLockMemory m;
    if (!s->LockSurface(m)) return;
    SRows r;
    // A description that does not fit skips the BMP without a failure, and the raw bytes below are
    // still written.
    if (Rows(s, m, r) && !WriteBmp(File(bmp), r)) Fail();
    const uint64_t size = m.data ? m.size : 0;
    if (addBeforeDat) Add(size);
    if (dat && m.data && !Cancelled()) {
        if (FILE* f = Open(dat, "wb")) {
            std::fwrite(m.data, 1, size_t(size < kQxFrameDumpMaxBytes ? size : kQxFrameDumpMaxBytes), f);
            std::fclose(f);
        }
    }
    if (!addBeforeDat) Add(size);
    Report();
    s->UnLockSurface();
}

void CSave::HexWorker(IQxSurface* s, const char* suffix, bool colour) {
    if (!s || Cancelled()) return;
    SQxLockMemory m;
    if (!s->LockSurface(m)) return;
    SRows r;
    if (Rows(s, m, r)) {
        if (FILE* f = Open(suffix, "w")) {
            if (colour) {
                bool go = true;
                for (uint32_t y = 0; y < r.nHeight && go; ++y) {
                    for (uint32_t x = 0; x < r.nWidth; ++x) {
                        uint8_t rgb[3];
                        PixelRGB(r, x, y, rgb);
                        std::fprintf(f, "%02x_%02x_%02x\n", rgb[0], rgb[1], rgb[2]);
                    }
                    // Counts the three bytes printed per pixel, which can differ from the stored
                    // size, for instance with 4-byte pixels; Run levels the difference at the end.
                    Add(uint64_t(r.nWidth) * 3);
                    go = Report();
                }
            } else {
                QxWriteHexRows(f, r.pData, r.nSize, r.nPitch, r.RowBytes(), r.nHeight, [&](uint64_t n) {
                    Add(n);
                    return Report();
                });
            }
            std::fclose(f);
        }
    }
    s->UnLockSurface();
}

// Width and height of a surface (0, 0 without one).
void SizeOf(IQxSurface* s, uint32_t& w, uint32_t& h) {
    SQxSurfaceDesc d;
    if (s) s->GetDesc(d);
    w = d.nWidth;
    h = d.nHeight;
}

uint32_t FloatBits(double v) {
    // Narrows to float first, then takes the bits: 1.0 prints as 3f800000.
    const float f = float(v);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void CSave::ParamFile() {
    if (Cancelled()) return;
    FILE* f = Open("_para_verilog.txt", "w");
    if (f) {
        uint32_t lw, lh, rw, rh;
        SizeOf(m_src.pLeft, lw, lh);
        SizeOf(m_src.pRight, rw, rh);
        // The values carry no labels, so their order and number matter: 6 here, then 4, 3, 8, 3, 7
        // and 1 make the 32 lines.
        std::fprintf(f, "%u\n%u\n%u\n%u\n%u\n%u\n", lw, rw, lh, rh, lw, lh);
        double q[16] = {};
        int rx = 0, ry = 0, rz = 0, disparity = 0;
        SQxLvROIRect a{}, b{};
        if (const CQxXilinxDeviceFrameParamData* p = m_src.pFrameParam) {
            std::memcpy(q, p->QueryQMatrix(), sizeof q);
            p->GetRefPoint(rx, ry, rz);
            p->GetUsingCalibROI(a, b);
            disparity = p->GetFixedDisparity();
        }
        std::fprintf(f, "%08x\n%08x\n%08x\n%08x\n", FloatBits(q[3]), FloatBits(q[7]), FloatBits(q[11]),
                     FloatBits(1.0 / q[14]));
        std::fprintf(f, "%d\n%d\n%d\n", rx, ry, rz);
        // Left, top, width, height: nLeft 10 and nRight 650 print 10 and 640. The 64-bit
        // difference cannot overflow as an int could.
        for (const SQxLvROIRect& r : {a, b})
            std::fprintf(f, "%d\n%d\n%lld\n%lld\n", r.nLeft, r.nTop, (long long)r.nRight - r.nLeft,
                         (long long)r.nBottom - r.nTop);
        std::fprintf(f, "%d\n%u\n%u\n", disparity, rh, m_src.nOriTimeStamp);
        if (IQxSurface* c = m_src.pColor) {
            uint32_t cw, ch;
            SizeOf(c, cw, ch);
            std::fprintf(f, "%llu\n%u\n%u\n%u\n%u\n%u\n%u\n", (unsigned long long)c->GetTimeStamp(), m_src.nOriEncoder,
                         uint32_t(c->GetFrameIndex()), 0u, 0u, cw, ch);
        } else {
            std::fprintf(f, "0\n%u\n0\n0\n0\n0\n0\n", m_src.nOriEncoder);
        }
        std::fprintf(f, "%u\n", m_src.nOriFrameIndex);
        std::fclose(f);
    }
    Add(kParamBytes);
    Report();
}

template <class F>
void CSave::Batch(F&& left, F&& right, F&& colour) {
    // Joining here keeps the caller's captured variables alive for the workers, and one batch has
    // unlocked its surfaces before the next locks them.
    std::thread a(left), b(right), c(colour);
    a.join();
    b.join();
    c.join();
}

void CSave::Run() {
    FrameHeadPhase();
    if (Cancelled()) return;
    IQxSurface* const l = m_src.pLeft;
    IQxSurface* const r = m_src.pRight;
    IQxSurface* const c = m_src.pColor;
    using Job = std::function<void()>;
    // Batch deduces one type F from three arguments, while each lambda has its own type; wrapping
    // them in Job makes them match.
    Batch(Job([&] { ImageWorker(l, "_L.bmp", "_LeftImageData.dat", false); }),
          Job([&] { ImageWorker(r, "_R.bmp", "_RightImageData.dat", true); }),
          Job([&] { ImageWorker(c, "_C.bmp", nullptr, true); }));
    if (Cancelled()) return;
    // With either image absent, the colour hex text and the parameter file are left out as well.
    if (l && r) {
        Batch(Job([&] { HexWorker(l, "_L_verilog.txt", false); }), Job([&] { HexWorker(r, "_R_verilog.txt", false); }),
              Job([&] { HexWorker(c, "_C_verilog.txt", true); }));
        ParamFile();
    }
    if (Cancelled()) return;
    // Skipped or failed files can leave the count short of the total, so it is set here for the
    // forced last report to show completion.
    m_done = m_total;
    Report(true);
}
}  // namespace

uint32_t QxLumoFrameDumpSize(const SQxLumoFrameDumpSource& s) {
    // For 100 points with a colour image the text parts give 116 + 40 + 1600 = 1756. Pixel bytes
    // count twice, once for the image files and once for the hex text: 307200 bytes add 614400.
    uint64_t total = kParamBytes;
    if (HasFrameHead(s) && TableWord(s, 2) != 0) {
        total += s.pColor ? kHeaderLineBytes + kColourLineBytes : kHeaderLineBytes;
        if (s.pPoints) total += kPointBytes * PointRecords(s, PointBlockBytes(s.pPoints));
    }
    for (IQxSurface* im : {s.pLeft, s.pRight, s.pColor}) total += 2 * SurfaceBytes(im);
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
}

int QxLumoSaveFrameDump(const SQxLumoFrameDumpSource& src, const char* path, double reportMs,
                        IQxDebugSaveProgress* progress) {
    if (!path) return keErrorCode_NullParam;
    CSave save(src, reportMs, progress);
    if (!save.SetPath(path)) return keErrorCode_InvalidParam;
    save.Run();
    return save.Code();
}
