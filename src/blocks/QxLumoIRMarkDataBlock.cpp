/*
 * Turns decoded infrared marks and up to two images into a data block that can be queried and
 * saved. Payload bytes go through the mark parser into a vector, the CreateInstance that takes a
 * vector moves it into a new block, and the free factories at the end wrap this path with error
 * codes. Marks of a frame arrive sorted, while those of a trace keep their sent order and come
 * without images. SaveFile works on the held surfaces with one thread per side, first for the
 * bitmaps and then for the hex dumps.
 */
#include "blocks/QxLumoIRMarkDataBlock.h"

#include <cstdio>
#include <thread>

#include "QxLv/QxLvErrors.h"
#include "blocks/QxHexDump.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxImageUtils.h"
#include "kernel/QxStringUtils.h"

namespace {
constexpr uint32_t kNameBytes = 256;
// Images larger than this are not written (the writer's bound).
constexpr SQxVideoResolution kSaveLimit{16384, 16384};

// Runs both jobs on threads of their own and waits for both.
template <class A, class B>
void RunPair(A&& a, B&& b) {
    std::thread ta(std::forward<A>(a));
    std::thread tb(std::forward<B>(b));
    // Both joins come before the return because the jobs use the caller's locals by reference;
    // after them the caller can read the results without a lock.
    ta.join();
    tb.join();
}
}  // namespace

CQxXilinxInfraredMarkDataBlock::CQxXilinxInfraredMarkDataBlock(IQxSurface* left, IQxSurface* right,
                                                               IQxSurfacePool* pool,
                                                               std::vector<SQxCircleMarkPosInfo> marks)
    : m_pLeftSurface(CQxRef<IQxSurface>::Share(left)),
      m_pRightSurface(CQxRef<IQxSurface>::Share(right)),
      m_pSurfacePool(CQxRef<IQxSurfacePool>::Share(pool)),
      m_Marks(std::move(marks)) {}

bool CQxXilinxInfraredMarkDataBlock::CreateInstance(std::vector<SQxCircleMarkPosInfo> marks, IQxSurface* left,
                                                    IQxSurface* right, IQxSurfacePool* pool, IQxDataBlock** out) {
    if (!out) return false;
    *out = new CQxXilinxInfraredMarkDataBlock(left, right, pool, std::move(marks));
    return true;
}

// The decoder sorts the marks. A count of 0 with null marks is accepted and gives a block without
// marks, while a null pointer with a positive count is refused.
bool CQxXilinxInfraredMarkDataBlock::CreateInstance(const uint8_t* marks, uint32_t count, const double*, uint32_t,
                                                    IQxSurface* left, IQxSurface* right, IQxSurfacePool* pool,
                                                    IQxDataBlock** out) {
    if (!out) return false;
    *out = nullptr;
    if (count > keMaxInfraredMarks || (count && !marks)) return false;
    std::vector<SQxCircleMarkPosInfo> list;
    QxDecodeInfraredMarks(marks, count, list);
    return CreateInstance(std::move(list), left, right, pool, out);
}

bool CQxXilinxInfraredMarkDataBlock::CreateInstance(const uint8_t* trace, uint32_t size, IQxDataBlock** out) {
    if (!out) return false;
    *out = nullptr;
    if (!trace || size == 0) return false;
    std::vector<SQxCircleMarkPosInfo> list;
    if (QxParseInfraredTrace(trace, size, list) != 0) return false;
    return CreateInstance(std::move(list), nullptr, nullptr, nullptr, out);
}

// An argument left null is not asked for and does not affect the result, so asking for the left
// image alone succeeds even when the right one is missing. The caller has to release each
// reference it receives.
bool CQxXilinxInfraredMarkDataBlock::QuerySurface(IQxSurface** left, IQxSurface** right) {
    bool all = true;
    if (left) {
        *left = QxSafeAddRef(m_pLeftSurface.get());
        all = all && *left;
    }
    if (right) {
        *right = QxSafeAddRef(m_pRightSurface.get());
        all = all && *right;
    }
    return all;
}

// The pointer leads into the block's own vector; with count 0 it must not be read.
SQxCircleMarkPosInfo* CQxXilinxInfraredMarkDataBlock::QueryInfraredMarkCount(int& count) {
    count = int(m_Marks.size());
    return m_Marks.data();
}

// A block without images, such as one made from a trace, writes nothing here and returns 0.
int CQxXilinxInfraredMarkDataBlock::SaveFile(const char* path) {
    if (!path) return keErrorCode_NullParam;
    char dir[kNameBytes] = {}, name[kNameBytes] = {};
    QxFilesUtils::GetPurePath(path, dir, kNameBytes);
    QxFilesUtils::GetPureName(path, name, kNameBytes);
    char leftFile[kNameBytes], rightFile[kNameBytes];
    _qxsprintf(leftFile, kNameBytes, "%s/%s_L.bmp", dir, name);
    _qxsprintf(rightFile, kNameBytes, "%s/%s_R.bmp", dir, name);
    IQxSurface* l = m_pLeftSurface.get();
    IQxSurface* r = m_pRightSurface.get();
    // The result is the first write's failure (left before right), else 0.
    int codes[2] = {0, 0};
    RunPair(
        [&] {
            if (l) codes[0] = QxImageUtils::SaveImage(l, leftFile, kSaveLimit);
        },
        [&] {
            if (r) codes[1] = QxImageUtils::SaveImage(r, rightFile, kSaveLimit);
        });
    // The first pair has joined, so the name buffers can be reused without a thread still reading
    // them.
    if (l && r) {
        _qxsprintf(leftFile, kNameBytes, "%s/%s_L_verilog.txt", dir, name);
        _qxsprintf(rightFile, kNameBytes, "%s/%s_R_verilog.txt", dir, name);
        int dumps[2] = {0, 0};
        RunPair([&] { dumps[0] = QxWriteSurfaceHexDump(l, leftFile); },
                [&] { dumps[1] = QxWriteSurfaceHexDump(r, rightFile); });
        // A dump's code counts only where the bitmap of the same side succeeded. With bitmap codes
        // {0, -5} and dump codes {-3, 0} the left entry becomes -3, and -3 is returned.
        if (!codes[0]) codes[0] = dumps[0];
        if (!codes[1]) codes[1] = dumps[1];
    }
    return codes[0] ? codes[0] : codes[1];
}

int QxWriteSurfaceHexDump(IQxSurface* surface, const char* path) {
    if (!surface || !path) return keErrorCode_NullParam;
    SQxSurfaceDesc d;
    surface->GetDesc(d);
    SQxLockMemory m;
    if (!surface->LockSurface(m)) return keErrorCode_BadRecord;
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        surface->UnLockSurface();
        return keErrorCode_BadRecord;
    }
    // Rows of width bytes at the surface's pitch, never past its memory.
    const bool ok = QxWriteHexRows(f, m.data, m.size, d.nPitch ? d.nPitch : d.nWidth, d.nWidth, d.nHeight);
    surface->UnLockSurface();
    // fclose stands first so that the file is closed even when a row failed. It also flushes
    // buffered output, so its own failure counts as a write error.
    return std::fclose(f) == 0 && ok ? 0 : keErrorCode_BadRecord;
}

int32_t QxCreateInfraredMarkFrameBlock(const uint8_t* payload, uint64_t size, IQxSurface* left, IQxSurface* right,
                                       IQxSurfacePool* pool, IQxDataBlock** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    std::vector<SQxCircleMarkPosInfo> marks;
    if (int rc = QxParseInfraredMarkFrame(payload, size, marks)) return rc;
    return CQxXilinxInfraredMarkDataBlock::CreateInstance(std::move(marks), left, right, pool, out)
               ? 0
               : keErrorCode_AllocFailed;
}

int32_t QxCreateInfraredTraceBlock(const uint8_t* data, uint64_t size, IQxDataBlock** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    // Checked before the cast below, which would cut a size of 2^32 + 12 down to 12.
    if (size > UINT32_MAX) return keErrorCode_ParseFailed;
    return CQxXilinxInfraredMarkDataBlock::CreateInstance(data, uint32_t(size), out) ? 0 : keErrorCode_ParseFailed;
}
