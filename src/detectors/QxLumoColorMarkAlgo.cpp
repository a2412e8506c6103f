/*
 * Finds coloured marks in a pair of left and right images through a library loaded at run time and
 * follows them from image to image. Process turns both surfaces into tight B G R images, has the
 * library search the current regions within the current hue window, and then adapts window, mark
 * ids and regions for the next pair. Marks keep their ids by being matched to remembered
 * positions, and an id is also the index of the mark's region. BeginProcess has to come first, as
 * it sets the regions and the state that tracking depends on; repeated misses or a library error
 * return the search to the whole base regions.
 */
#include "detectors/QxLumoColorMarkAlgo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "algo/QxEyeAlgoLibUtils.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxImageUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
constexpr int kRow = 1;
constexpr double kMatchDistance = 1000000.0;  // squared mm: farther marks are not matched
// Looked up once per process and kept for every object.
std::atomic<FnQxExtractColorMark> s_pExtract{nullptr};
std::atomic<FnQxFreeObjectList> s_pFreeList{nullptr};
std::atomic<FnQxInitReuseInfo> s_pInitReuse{nullptr};
std::atomic<FnQxDestroyReuseInfo> s_pDestroyReuse{nullptr};
std::atomic<FnQxGetMemPoolSize> s_pMemPoolSize{nullptr};
std::atomic<FnQxGetSdkVer> s_pSdkVer{nullptr};
std::atomic<int> s_nDumpCounter{0};

template <class Fn>
void Lookup(std::atomic<Fn>& slot, const char* name) {
    // A slot already filled is kept; a name that was not found leaves it null, so the next
    // object's _Init tries again.
    if (!slot) slot = reinterpret_cast<Fn>(QxEyeAlgoLibUtils::QueryLibFunction(kRow, name));
}

// The block has to have its full size before a value is put, as the offset is not checked here.
// GetDouble does check and gives 0 for a block not yet filled.
void PutDouble(std::vector<uint8_t>& block, size_t at, double v) { std::memcpy(block.data() + at, &v, sizeof v); }
void PutInt(std::vector<uint8_t>& block, size_t at, int32_t v) { std::memcpy(block.data() + at, &v, sizeof v); }
double GetDouble(const std::vector<uint8_t>& block, size_t at) {
    double v = 0;
    if (block.size() >= at + sizeof v) std::memcpy(&v, block.data() + at, sizeof v);
    return v;
}

double Dist2(const double* a, const qx3D_Object* o) {
    const double dx = a[0] - o->dX, dy = a[1] - o->dY, dz = a[2] - o->dZ;
    return dx * dx + dy * dy + dz * dz;
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A box widened by ext on every side, clamped into base (right and bottom of
// base exclusive); all in 64 bits.
qxRoi Widen(const qxRoi& box, int64_t ext, const SQxLvROIRect& base) {
    // With a box from 100 to 200, ext 20 and a base from 0 to 210, the result runs from 80 to 209:
    // the right side would be 220, but the last column inside the base is 209.
    return {Clamp32(std::max<int64_t>(int64_t(box.nLeft) - ext, base.nLeft)),
            Clamp32(std::min<int64_t>(int64_t(box.nRight) + ext, int64_t(base.nRight) - 1)),
            Clamp32(std::max<int64_t>(int64_t(box.nTop) - ext, base.nTop)),
            Clamp32(std::min<int64_t>(int64_t(box.nBottom) + ext, int64_t(base.nBottom) - 1))};
}

// A region list's one entry when reset to its base region.
qxRoi BaseRoi(const SQxLvROIRect& b) {
    // The base's right and bottom are exclusive while the library's regions include their last
    // column and row: a base of 0 to 640 becomes 0 to 639.
    return {b.nLeft, Clamp32(int64_t(b.nRight) - 1), b.nTop, Clamp32(int64_t(b.nBottom) - 1)};
}

// The channel (0 R, 1 G, 2 B) of the four pixels of a 2 x 2 cell (row 0
// left, row 0 right, row 1 left, row 1 right) of each Bayer type.
bool BayerPattern(uint32_t type, int pattern[4]) {
    // Rows are picked by the distance from keLvImageType_BayerRG, so the four Bayer types have to
    // stay consecutive in the enum and in the order of this table. The first row reads R G over G
    // B.
    static const int k[4][4] = {{0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}, {2, 1, 1, 0}};
    if (type < keLvImageType_BayerRG || type > keLvImageType_BayerBG) return false;
    std::memcpy(pattern, k[type - keLvImageType_BayerRG], sizeof k[0]);
    return true;
}
}  // namespace

bool CQxTavixColorMarkAlgo::CreateInstance(const double* q, IQxEyeAlgo** out) {
    if (!out) return false;
    const bool made = QxHandOut(new (std::nothrow) CQxTavixColorMarkAlgo(), out,
                                [&](CQxTavixColorMarkAlgo* a) { return a->_Init(q); });
    if (!made) QxLogUtils::PrintLog(1, "Create Color Mark Algo Failed");
    return made && *out;
}

QX_FOREIGN_CALL bool CQxTavixColorMarkAlgo::_Init(const double* q) {
    Lookup(s_pExtract, "qxLv_extractColorMark");
    Lookup(s_pFreeList, "qxLv_freeQx3DObjectList");
    Lookup(s_pInitReuse, "qxInitializeSysReuseInfo");
    Lookup(s_pDestroyReuse, "qxDestroySysReuseInfo");
    Lookup(s_pMemPoolSize, "qxGetMemPoolSize");
    Lookup(s_pSdkVer, "qxGetSdkVer");
    // Four entries are required. The memory pool size and the version are optional, and
    // GetAlgoVersion leaves the text alone when the version entry is null.
    if (!s_pExtract || !s_pFreeList || !s_pInitReuse || !s_pDestroyReuse) {
        QxLogUtils::PrintLog(1, "Color Mark Library Entries Missing");
        return false;
    }
    // Without a matrix the member keeps the value it already had.
    if (q) std::memcpy(m_dQMatrix, q, sizeof m_dQMatrix);
    int32_t error = 0;
    m_pReuseInfo = s_pInitReuse.load()(0, &error, 0);
    if (error != 0 || !m_pReuseInfo) {
        QxLogUtils::PrintLog(1, "Create Color Mark Sys Resource Failed");
        return false;
    }
    if (!m_vecParaBlock.empty()) return true;
    // The profile has to be read before the hue window is set below, because it may replace the
    // red range the window starts with.
    _ReadProfile();
    m_vecParaBlock.assign(kQxDMParaBlockSize, 0);
    PutInt(m_vecParaBlock, 0, 1);
    PutInt(m_vecParaBlock, 8, 1);
    PutDouble(m_vecParaBlock, 24, -1.0);
    PutDouble(m_vecParaBlock, 32, -1.0);
    PutDouble(m_vecParaBlock, 40, 0.0);
    PutDouble(m_vecParaBlock, 56, 32767.0);
    PutDouble(m_vecParaBlock, 64, 32767.0);
    PutDouble(m_vecParaBlock, 72, 0.0);
    _SetHueWindow(m_dColorRange[keColorType_Red][0], m_dColorRange[keColorType_Red][1]);
    // The library's parameters point into the vector's own storage, so later changes of the hue
    // window reach it without another step. The vector must not be resized after this, or the
    // pointer would dangle.
    m_sDMPara.pBlock = m_vecParaBlock.data();
    _ResetRois();
    return true;
}

void CQxTavixColorMarkAlgo::_ReadProfile() {
    const std::string path = QxFilesUtils::MakeCurDirFileName("ColorMarkProfile", "ini");
    std::ifstream f(path);
    // Without the file the built-in ranges and settings stay in force.
    if (!f) return;
    // The row number is the index into m_dColorRange, which _Init and ChangeDetectColor read by
    // colour type, so the order of the rows has to follow that enum.
    static const char* const kRangeKeys[4][2] = {{"Range:(", "Range:(%lf,%lf)"},
                                                 {"RedRange:(", "RedRange:(%lf,%lf)"},
                                                 {"GreenRange:(", "GreenRange:(%lf,%lf)"},
                                                 {"BlueRange:(", "BlueRange:(%lf,%lf)"}};
    std::string line;
    while (std::getline(f, line)) {
        if (line.size() > 255) line.resize(255);
        const char* s = line.c_str();
        // A key found anywhere in the line; the line is scanned from its start.
        for (int i = 0; i < 4; ++i) {
            double a = 0, b = 0;
            // Since sscanf starts at the line's beginning, a key counts only there. For
            // "RedRange:(340,20)" the search for "Range:(" succeeds, but its scan fails at the
            // second letter, so only the red row takes 340 and 20.
            if (std::strstr(s, kRangeKeys[i][0]) && std::sscanf(s, kRangeKeys[i][1], &a, &b) == 2) {
                m_dColorRange[i][0] = a;
                m_dColorRange[i][1] = b;
            }
        }
        int v = 0, w = 0;
        if (std::strstr(s, "DebugInfo") && std::sscanf(s, "DebugInfo:%d", &v) == 1) m_nDebugInfo = v;
        if (std::strstr(s, "TimeOut") && std::sscanf(s, "TimeOut:%d", &v) == 1) m_nTimeOut = v;
        if (std::strstr(s, "MarkColorOffset") && std::sscanf(s, "MarkColorOffset:[%d, %d]", &v, &w) == 2) {
            // A zero offset is taken as not given and keeps the present value; each of the two is
            // judged by itself.
            if (v != 0) m_nMarkColorOffset[0] = v;
            if (w != 0) m_nMarkColorOffset[1] = w;
        }
    }
}

QX_FOREIGN_CALL CQxTavixColorMarkAlgo::~CQxTavixColorMarkAlgo() {
    // The resource exists even when _Init failed after creating it, so the pointer is tested
    // rather than the success of _Init.
    if (m_pReuseInfo && s_pDestroyReuse) s_pDestroyReuse.load()(m_pReuseInfo);
    m_pReuseInfo = nullptr;
}

QX_FOREIGN_CALL void CQxTavixColorMarkAlgo::GetAlgoVersion(char* text) {
    if (!text || !s_pSdkVer) return;
    qxSdkVersion v{};
    s_pSdkVer.load()(&v);
    std::snprintf(text, 64, "%u.%u.%u.%lld", v.nMajor, v.nMinor, v.nPatch, (long long)v.nBuild);
}

void CQxTavixColorMarkAlgo::_SetHueWindow(double minimum, double maximum) {
    PutDouble(m_vecParaBlock, kQxDMParaMinHue, minimum);
    PutDouble(m_vecParaBlock, kQxDMParaMaxHue, maximum);
}

void CQxTavixColorMarkAlgo::GetHueWindow(double& minimum, double& maximum) const {
    minimum = GetDouble(m_vecParaBlock, kQxDMParaMinHue);
    maximum = GetDouble(m_vecParaBlock, kQxDMParaMaxHue);
}

void CQxTavixColorMarkAlgo::GetColorRange(int index, double& minimum, double& maximum) const {
    // An index outside 0 to 3 is moved to the nearest end instead of being refused.
    const int i = std::clamp(index, 0, 3);
    minimum = m_dColorRange[i][0];
    maximum = m_dColorRange[i][1];
}

void CQxTavixColorMarkAlgo::GetMarkColorOffset(int& same, int& other) const {
    same = m_nMarkColorOffset[0];
    other = m_nMarkColorOffset[1];
}

// Returns to one region per side that covers the whole base, so the next search looks everywhere.
// The capacity has to match the lists' size, since _UpdateObjRoiFromResult checks indices against
// it.
void CQxTavixColorMarkAlgo::_ResetRois() {
    m_vecLeftRois.assign(1, BaseRoi(m_sLeftROI));
    m_vecRightRois.assign(1, BaseRoi(m_sRightROI));
    m_nRoiCapacity = 1;
}

// Remembered positions are left in place, but with a count of 0 they are not used; the next image
// with the expected number of marks overwrites them.
void CQxTavixColorMarkAlgo::_ClearTracking() {
    m_nTrackedCount = 0;
    std::memset(m_bTaken, 0, sizeof m_bTaken);
}

// Regions given by SetROI take precedence over the arguments. The hue window is not reset here, so
// a window adapted in the previous batch carries on.
int CQxTavixColorMarkAlgo::BeginProcess(const SQxLvROIRect& left, const SQxLvROIRect& right) {
    if (!m_bFixedROI) {
        m_sLeftROI = left;
        m_sRightROI = right;
    }
    _ResetRois();
    m_nDetectState = 1;
    _ClearTracking();
    std::memset(m_dTrackedPos, 0, sizeof m_dTrackedPos);
    m_nLostCount = 0;
    return 0;
}

int CQxTavixColorMarkAlgo::EndProcess() {
    // In this state Process still extracts marks and returns a result, but it logs a state error
    // and does no tracking.
    m_nDetectState = 4;
    return 0;
}

int CQxTavixColorMarkAlgo::SetROIExternLength(uint32_t n) {
    QxLogUtils::PrintLog(3, "SetROIExternLength : %d", int(n));
    // Clamped so that the signed member cannot turn negative, which would shrink the boxes instead
    // of widening them.
    m_nROIExternLength = int32_t(std::min<uint32_t>(n, INT32_MAX));
    return 0;
}

int CQxTavixColorMarkAlgo::SetCheckMarkCount(uint32_t n) {
    QxLogUtils::PrintLog(3, "SetCheckMarkCount : %d", int(n));
    m_nCheckMarkCount = n;
    return 0;
}

int CQxTavixColorMarkAlgo::SetROI(const SQxLvROIRect& left, const SQxLvROIRect& right) {
    m_sLeftROI = left;
    m_sRightROI = right;
    // From now on BeginProcess ignores its own regions. The current region lists are not rebuilt
    // here; they take the new base at the next reset, while boxes widened before that are already
    // clamped to it.
    m_bFixedROI = true;
    return 0;
}

int CQxTavixColorMarkAlgo::ChangeDetectColor(EQxColorType color) {
    // Other values are ignored and still answered with 0. The window set here is only a start,
    // since _UpdateMarkColorRange moves it with the hue that is found.
    if (color >= keColorType_Red && color <= keColorType_Blue)
        _SetHueWindow(m_dColorRange[color][0], m_dColorRange[color][1]);
    return 0;
}

int CQxTavixColorMarkAlgo::_SurfaceToImage(IQxSurface* s, _QxImage& image, std::vector<uint8_t>& buffer) {
    SQxSurfaceDesc d;
    s->GetDesc(d);
    int pattern[4];
    const bool colour = d.eImageType == keLvImageType_RGB24 || d.eImageType == keLvImageType_BGR24;
    const bool bayer = BayerPattern(d.eImageType, pattern);
    if (!colour && !bayer) return keErrorCode_NotSupported;
    const uint64_t w = d.nWidth, h = d.nHeight, bpp = colour ? 3 : 1;
    // A pitch of 0 means rows without padding.
    const uint64_t pitch = d.nPitch ? d.nPitch : w * bpp;
    // An empty image has to be refused before the size test below, where h - 1 would wrap for h =
    // 0.
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX || pitch < w * bpp) return keErrorCode_NotSupported;
    SQxLockMemory m;
    if (!s->LockSurface(m)) return keErrorCode_NotSupported;
    int rc = 0;
    // The last row needs no padding: 100 RGB pixels per row, a pitch of 320 and 10 rows need 9 *
    // 320 + 300 = 3180 bytes. The failure is kept in rc instead of returned, so that the surface
    // is unlocked first.
    if (!m.data || uint64_t(m.size) < pitch * (h - 1) + w * bpp) {
        rc = keErrorCode_NotSupported;
    } else if (colour) {
        // The library takes B G R: BGR24 rows are copied as they are (a padded
        // pitch tight), RGB24 pixels with their outer channels exchanged.
        buffer.resize(w * h * 3);
        for (uint64_t y = 0; y < h; ++y) {
            uint8_t* o = buffer.data() + y * w * 3;
            std::memcpy(o, m.data + y * pitch, w * 3);
            if (d.eImageType == keLvImageType_RGB24)
                for (uint64_t x = 0; x < w; ++x) std::swap(o[3 * x], o[3 * x + 2]);
        }
    } else {
        buffer.resize(w * h * 3);
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x) {
                // Clearing the lowest bit finds the 2 x 2 cell of the pixel: x = 5, y = 2 belongs
                // to columns 4 and 5, rows 2 and 3. All pixels of a cell get the same colour, so
                // the image keeps its size but not its full detail. The minimum keeps the second
                // column and row inside an image of odd size.
                const uint64_t cx = x & ~uint64_t(1), cy = y & ~uint64_t(1);
                const uint64_t xs[2] = {cx, std::min(cx + 1, w - 1)}, ys[2] = {cy, std::min(cy + 1, h - 1)};
                unsigned sum[3] = {0, 0, 0}, cnt[3] = {0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    // k counts through the cell in the order of the pattern: k / 2 is the row, k %
                    // 2 the column. A channel that occurs twice is averaged below with the
                    // fraction dropped, so 100 and 103 give 101.
                    sum[pattern[k]] += m.data[ys[k / 2] * pitch + xs[k % 2]];
                    ++cnt[pattern[k]];
                }
                uint8_t* o = buffer.data() + (y * w + x) * 3;
                for (int c = 0; c < 3; ++c) o[2 - c] = uint8_t(cnt[c] ? sum[c] / cnt[c] : 0);  // B G R
            }
    }
    s->UnLockSurface();
    if (rc != 0) return rc;
    // The image only points into the caller's buffer, so that buffer has to stay unchanged until
    // the library call is over.
    image = {3, int32_t(w), int32_t(h), 0, buffer.data()};
    return 0;
}

void CQxTavixColorMarkAlgo::_UpdateMarkColorRange(double hue, uint32_t n) {
    // The negated test also turns away a hue that is not a number. More than half of the expected
    // marks are needed: with 4 expected at least 3, with 5 also 3, because the division drops the
    // fraction.
    if (!(hue >= 0) || n <= m_nCheckMarkCount / 2) return;
    // The first offset applies when all expected marks were found, the second otherwise.
    const double offset = m_nMarkColorOffset[n == m_nCheckMarkCount ? 0 : 1];
    double maximum = hue + offset, minimum = hue - offset;
    // Hue is an angle, so the window may run across 0: hue 350 with offset 20 gives minimum 330
    // and maximum 10. A minimum above the maximum is therefore a valid window.
    if (maximum >= 360) maximum -= 360;
    if (minimum < 0) minimum += 360;
    _SetHueWindow(minimum, maximum);
}

// Gives the marks ids that stay the same from image to image and returns the list relinked in its
// new order; the nodes themselves still belong to the library. The vector of pointers allows
// sorting without moving the nodes.
void CQxTavixColorMarkAlgo::_TraceObjWithLastRes(qx3D_Object*& list, uint32_t n) {
    std::vector<qx3D_Object*> marks;
    for (qx3D_Object* o = list; o; o = o->pNext) marks.push_back(o);
    const uint64_t tracked = uint64_t(std::max(m_nTrackedCount, 0));
    if (tracked > 0) {
        std::memset(m_bTaken, 0, sizeof m_bTaken);
        for (qx3D_Object* o : marks) {
            int best = -1;
            double bestD = kMatchDistance;
            for (uint64_t i = 0; i < tracked; ++i) {
                // Each mark in list order takes the nearest position still free, so an early mark
                // can take one that suits a later mark better. The limit is a squared distance:
                // 1,000,000 stands for 1000 mm, and a mark exactly that far away is not matched.
                const double dd = Dist2(m_dTrackedPos[i], o);
                if (!m_bTaken[i] && dd < bestD) {
                    bestD = dd;
                    best = int(i);
                }
            }
            if (best >= 0) {
                o->nID = best;
                m_bTaken[best] = 1;
            }
        }
        double oldCost = 0, newCost = 0;
        for (uint64_t k = 0; k < std::min<uint64_t>(marks.size(), tracked); ++k)
            oldCost += Dist2(m_dTrackedPos[k], marks[k]);
        for (qx3D_Object* o : marks)
            if (o->nID >= 0 && uint64_t(o->nID) < tracked) newCost += Dist2(m_dTrackedPos[o->nID], o);
        // Checks the greedy matching against plain list order. With positions 0 and 10 on one axis
        // and marks at 6 and 11, the first mark takes 10 and the second is left with 0, costing 16
        // + 121 = 137; list order costs 36 + 1 = 37 and wins. On a tie the matching stays.
        if (oldCost < newCost) {
            for (size_t k = 0; k < marks.size(); ++k) marks[k]->nID = int32_t(k);
            std::memset(m_bTaken, 1, sizeof m_bTaken);
        } else {
            std::stable_sort(marks.begin(), marks.end(),
                             [](const qx3D_Object* a, const qx3D_Object* b) { return a->nID < b->nID; });
        }
        if (n > uint32_t(kMaxTracked)) {
            QxLogUtils::PrintLog(1, "_StoreDetectdRes Error, Input ObjCount Too Much: %d!!!\n", int(n));
        } else {
            for (qx3D_Object* o : marks) {
                // A mark that found no position keeps the id it came with, which may lie outside
                // the table, so it is tested before it is used as an index.
                if (o->nID < 0 || o->nID >= kMaxTracked) continue;  // no tracked slot for it
                m_dTrackedPos[o->nID][0] = o->dX;
                m_dTrackedPos[o->nID][1] = o->dY;
                m_dTrackedPos[o->nID][2] = o->dZ;
                m_bTaken[o->nID] = 0;
            }
        }
    } else {
        // Tracking starts only from an image with exactly the expected number of marks; otherwise
        // the marks are merely numbered in list order and no position is remembered.
        if (n == m_nCheckMarkCount) {
            if (n > uint32_t(kMaxTracked)) {
                QxLogUtils::PrintLog(1, "_StoreDetectdRes Error, Input ObjCount Too Much: %d!!!\n", int(n));
            } else {
                for (size_t k = 0; k < marks.size(); ++k) {
                    m_dTrackedPos[k][0] = marks[k]->dX;
                    m_dTrackedPos[k][1] = marks[k]->dY;
                    m_dTrackedPos[k][2] = marks[k]->dZ;
                    m_bTaken[k] = 0;
                }
                m_nTrackedCount = int32_t(n);
            }
        }
        for (size_t k = 0; k < marks.size(); ++k) marks[k]->nID = int32_t(k);
    }
    // The list in its new order.
    for (size_t k = 0; k < marks.size(); ++k) marks[k]->pNext = k + 1 < marks.size() ? marks[k + 1] : nullptr;
    // The caller's pointer has to follow the sort, because the old first node may now be in the
    // middle and reading from it would miss marks.
    list = marks.empty() ? nullptr : marks[0];
}

void CQxTavixColorMarkAlgo::_UpdateObjRoiFromResult(const qx3D_Object* list, uint32_t n) {
    // Lists grow here but do not shrink, so a missing mark's region keeps its slot until
    // _ResetRois. Growing discards the old regions, which are then filled again by id from the
    // present boxes.
    if (m_nRoiCapacity < n) {
        m_vecLeftRois.assign(n, qxRoi{});
        m_vecRightRois.assign(n, qxRoi{});
        m_nRoiCapacity = n;
    }
    const int64_t ext = m_nROIExternLength;
    for (const qx3D_Object* o = list; o; o = o->pNext) {
        if (o->nID < 0 || uint64_t(o->nID) >= m_nRoiCapacity) continue;  // no region for it
        // The widening is the room a mark has to move until the next image; a mark that leaves its
        // region would not be searched for there.
        m_vecLeftRois[size_t(o->nID)] = Widen(o->sLeftBox, ext, m_sLeftROI);
        m_vecRightRois[size_t(o->nID)] = Widen(o->sRightBox, ext, m_sRightROI);
    }
    if (m_nRoiCapacity > n) {
        // Bounded by both the region count and the table size, so that i is a valid index for the
        // lists and for the flags.
        const uint64_t tracked = std::min<uint64_t>(uint64_t(std::max(m_nTrackedCount, 0)), m_nRoiCapacity);
        for (uint64_t i = 0; i < tracked && i < uint64_t(kMaxTracked); ++i) {
            if (m_bTaken[i]) continue;
            m_vecLeftRois[i] = Widen(m_vecLeftRois[i], ext, m_sLeftROI);
            m_vecRightRois[i] = Widen(m_vecRightRois[i], ext, m_sRightROI);
        }
    }
}

QX_FOREIGN_CALL int CQxTavixColorMarkAlgo::Process(IQxSurface* left, IQxSurface* right, IQxDetectResult** result) {
    // The result pointer is not written on this return nor when a conversion below fails.
    if (!left || !right || !result) return keErrorCode_InvalidParam;
    _QxImage li{}, ri{};
    // Each side has its own buffer, because both images have to be in place at the same time for
    // the library call.
    if (int rc = _SurfaceToImage(left, li, m_vecLeftRGB)) {
        QxLogUtils::PrintLog(2, "Color Mark Algo: Left Image Is Not Colour");
        return rc;
    }
    if (int rc = _SurfaceToImage(right, ri, m_vecRightRGB)) {
        QxLogUtils::PrintLog(2, "Color Mark Algo: Right Image Is Not Colour");
        return rc;
    }
    // Saved before the library is entered and under a fixed name, so the files on disk show the
    // latest pair handed to it. The debug setting is compared as a whole value, so only one kind
    // of dump can be active.
    if (m_nDebugInfo == 1) _SaveImageFile(1, left, right, 0);
    double minimum = 0, maximum = 0;
    GetHueWindow(minimum, maximum);
    QxLogUtils::PrintLog(3, "Enter Color Mark Algo, RoiNum: %d, Min %lf Max %lf", int(m_vecLeftRois.size()), minimum,
                         maximum);
    int32_t error = 0;
    double hue = 0;
    qx3D_Object* list = s_pExtract.load()(&li, &ri, int32_t(m_vecLeftRois.size()), m_vecLeftRois.data(),
                                          int32_t(m_vecRightRois.size()), m_vecRightRois.data(), &m_sDMPara, m_dQMatrix,
                                          m_pReuseInfo, &error, &hue, 0, m_nCheckMarkCount);
    if (error != 0) {
        QxLogUtils::PrintLog(3, "Color Mark Algo ErrCode: %d\n", int(error));
        // The dump has to come before the reset, so that it records the regions this failed search
        // used.
        if (m_nDebugInfo == 8) _SaveImageFile(8, left, right, error);
        _ResetRois();
        _ClearTracking();
    } else {
        uint32_t n = 0;
        for (const qx3D_Object* o = list; o; o = o->pNext) ++n;
        QxLogUtils::PrintLog(3, "Color Mark Algo Finish %lf, objNum: %d, extractedHue: %f", 0.0, int(n), hue);
        if (n != m_nCheckMarkCount && m_nDebugInfo == 4) _SaveImageFile(4, left, right, 0);
        // Comes after the dump above, which therefore shows the window used for this image; the
        // new window applies from the next call.
        _UpdateMarkColorRange(hue, n);
        if (m_nDetectState == 1) {
            // The first image after BeginProcess only moves the state on and adapts the hue; ids
            // and regions are worked out from the second one.
            m_nDetectState = 3;
        } else if (m_nDetectState == 3) {
            if (n == m_nCheckMarkCount) {
                // The ids have to be settled first, since the region update uses them as indices.
                _TraceObjWithLastRes(list, n);
                _UpdateObjRoiFromResult(list, n);
                m_nLostCount = 0;
            } else {
                ++m_nLostCount;
                _TraceObjWithLastRes(list, n);
                // One image with a wrong number of marks is bridged with the tracked regions; at
                // the second in a row the search returns to the whole base and the positions are
                // forgotten. An image with the right number sets the count back to 0.
                if (m_nLostCount > 1) {
                    _ResetRois();
                    _ClearTracking();
                } else {
                    _UpdateObjRoiFromResult(list, n);
                }
            }
        } else {
            QxLogUtils::PrintLog(3, "Color Mark Algo DetectState Error: %d\n", int(m_nDetectState));
        }
    }
    CQxRef<CQxTavixColorMarkResult> r(new (std::nothrow) CQxTavixColorMarkResult());
    // Reads the list, so it has to run before the list is given back to the library. A library
    // error also ends here: the caller then gets 0 and a result object, and the error itself
    // appears only in the log.
    if (r) r->ParseAlgoResult(left, right, list);
    // Freed even when the result object could not be allocated, so the list does not leak on that
    // path.
    if (list) s_pFreeList.load()(list);
    *result = r.detach();
    return *result ? 0 : keErrorCode_AllocFailed;
}

void CQxTavixColorMarkAlgo::_SaveImageFile(int kind, IQxSurface* left, IQxSurface* right, int code) {
    // An unknown kind writes nothing; the names follow the debug values 1, 4 and 8.
    const char* folder = kind == 1 ? "Crash" : kind == 4 ? "Incorrect" : kind == 8 ? "AlgoErr" : nullptr;
    if (!folder) return;
    const std::string dir = QxFilesUtils::GetCurrentPath() + "/" + folder;
    QxFilesUtils::CreateDir(dir.c_str());
    char tag[32];
    if (kind == 1)
        std::snprintf(tag, sizeof tag, "Crash");
    else
        std::snprintf(tag, sizeof tag, "%d", s_nDumpCounter.fetch_add(1));
    SQxSurfaceDesc l, r;
    left->GetDesc(l);
    right->GetDesc(r);
    QxLogUtils::PrintLog(3, "Begin Save File, left: %d, %d, %d,right: %d, %d, %d", int(l.nWidth), int(l.nHeight),
                         int(l.eImageType), int(r.nWidth), int(r.nHeight), int(r.eImageType));
    const SQxVideoResolution limit{16384, 16384};
    QxImageUtils::SaveImage(left, (dir + "/Left_Image_" + tag + ".png").c_str(), limit);
    QxImageUtils::SaveImage(right, (dir + "/Right_Image_" + tag + ".png").c_str(), limit);
    QxLogUtils::PrintLog(3, "End Save File");
    QxLogUtils::PrintLog(3, "Begin Save ROI File");
    if (FILE* f = std::fopen((dir + "/ROI_" + tag + ".txt").c_str(), "w")) {
        for (size_t i = 0; i < m_vecLeftRois.size(); ++i) {
            const qxRoi& a = m_vecLeftRois[i];
            std::fprintf(f, "LeftROI%zu(%d,%d,%d,%d)\n", i, a.nLeft, a.nRight, a.nTop, a.nBottom);
            // The right list is tested separately so that a shorter one is not read past its end.
            if (i < m_vecRightRois.size()) {
                const qxRoi& b = m_vecRightRois[i];
                std::fprintf(f, "RightROI%zu(%d,%d,%d,%d)\n", i, b.nLeft, b.nRight, b.nTop, b.nBottom);
            }
        }
        std::fclose(f);
    }
    QxLogUtils::PrintLog(3, "End Save ROI File");
    QxLogUtils::PrintLog(3, "Begin Save CFG File");
    if (FILE* f = std::fopen((dir + "/CFGInfo_" + tag + ".txt").c_str(), "w")) {
        double minimum = 0, maximum = 0;
        // Reads the window from the parameter block itself, so the file shows what the library was
        // given rather than the configured range.
        GetHueWindow(minimum, maximum);
        std::fprintf(f, "ColorRange:[ %f, %f ]\n", minimum, maximum);
        if (kind == 8 && code != 0) std::fprintf(f, "AlgoErrCode:%d\n", code);
        std::fclose(f);
    }
    QxLogUtils::PrintLog(3, "End Save CFG File");
}
