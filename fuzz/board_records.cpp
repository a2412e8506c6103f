// Control-board result records from arbitrary bytes: byte 0 picks the format
// (laser block, peak/valley list, 3D point lists, 3D object list, line,
// rectangle, triangle, workpiece slot, cow nipple, red dates, asparagus,
// circle block, circle parameter list, 3D-object block, compressed image), the rest is the
// block. A decoded record never reaches
// past the bytes given and its counts are bounded by them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "detect/QxBoardLaserResults.h"
#include "detect/QxBoardRecords.h"
#include "detect/QxBoardShapeResults.h"
#include "detect/QxDetectCircleResult.h"    // circle blocks
#include "detect/QxDetectObject3DResult.h"  // 3D-object blocks
#include "detectors/QxDetectCircle.h"       // circle parameter lists
#include "kernel/QxImageCompress.h"
#include "kernel/QxLogUtils.h"

using namespace QxBoardRecords;

namespace {
// Aborts rather than returning an error, so a broken bound ends the run as a crash on the input
// that caused it. Unlike assert, it still works in builds that define NDEBUG.
void Check(bool ok) {
    if (!ok) std::abort();
}
// A view's ranges lie in [data, data + n).
void CheckInside(const uint8_t* p, uint64_t len, const uint8_t* data, uint64_t n) {
    // A null pointer passes whatever len says, so a record without this part is accepted.
    if (!p) return;
    // len <= n is tested before n - len is formed, so the subtraction cannot wrap, and p + len is
    // never computed. With n = 100 and len = 30, an offset of 70 passes and 71 aborts.
    Check(p >= data && len <= n && uint64_t(p - data) <= n - len);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0), true);
    (void)quiet;
    if (size < 1) return 0;
    std::vector<uint8_t> block(data + 1, data + size);  // an allocation of its own for ASan
    // A one-byte input leaves the vector empty, so b may be null with n = 0, and the readers below
    // are called with that pair too.
    const uint8_t* b = block.data();
    const uint64_t n = block.size();
    const int len = int(n);
    // The modulus must equal the number of cases, default included. Raising it for a new format
    // also remaps saved inputs: a first byte of 15 picks case 0 now, but would pick 15 under % 16.
    switch (data[0] % 15) {
        case 0: {
            SQxLaserBlockView v;
            if (ParseLaserBlock(b, n, v) == 0) {
                // The count is widened before the multiplication, because in 32 bits 0x08000000 *
                // 32 would wrap to 0 and pass.
                CheckInside(v.pPoints, uint64_t(v.nCount) * 32, b, n);
                CheckInside(v.pLeft, v.nLeft, b, n);
                CheckInside(v.pRight, v.nRight, b, n);
                std::vector<SQxLv3DPosition> p3;
                std::vector<SQxLv2DPosition> p2;
                SQxLaserResultAfterProcParam after;
                after.nFlip = 1;
                QxProcessBoardLaserPoints(v, SQxBoardLaserParam{}, after, p3, p2);
                // The 3D and 2D lists must stay parallel. Processing may drop points but must not
                // return more than the block held.
                Check(p3.size() == p2.size() && p3.size() <= v.nCount);
            }
            break;
        }
        case 1: {
            SQxPeakValleyList* list = nullptr;
            if (ObjDetectPeakAndValley_MemBlockToObjInfoList(len, reinterpret_cast<const char*>(b), &list) == 0) {
                // Two counted lists share one record size after 8 leading bytes, so their sum is
                // what the block has to cover.
                Check(8 + (list->vecPeaks.size() + list->vecValleys.size()) * kPointBlockBytes <= n);
                CQxDetectLaserPeakValleyResult r;
                // The result class must accept whatever the list reader accepted, so the two
                // cannot drift apart.
                Check(r.SetResultData(b, n) == 0);
            }
            // Placed outside the success branch so that a refused block is cleaned up as well;
            // list starts as null for that path.
            ObjDetectPeakAndValley_DetectedObjInfoList_Release(&list);
            break;
        }
        case 2: {
            std::vector<SQxLv3DPosition> p;
            int used = 0;
            // This form reports how many bytes it used and may stop before the end of the block:
            // two points give 4 + 2 * 32 = 68.
            if (ObjDetect3DPonitDataForDouble(reinterpret_cast<const char*>(b), len, p, used) == 0)
                Check(uint64_t(used) <= n && 4 + p.size() * 32 == uint64_t(used));
            // The 16-byte form has to fill the block exactly, so two points are valid only when n
            // is 36. It reuses p, whose earlier contents must not survive a successful read.
            if (ObjDetect3DPonitData(reinterpret_cast<const char*>(b), len, p) == 0) Check(4 + p.size() * 16 == n);
            break;
        }
        case 3: {
            SQxObjectList* list = nullptr;
            if (ObjDetectAndMeasure_MemBlockToObjInfoList(len, reinterpret_cast<const char*>(b), &list) == 0 && list) {
                // Rebuilds the least size the decoded list could have come from. One object with
                // no features and one geometric entry of three edges needs 12 + 608 + 16 + 12 =
                // 648 bytes.
                uint64_t bytes = 12;
                for (const auto& o : list->vecObjects) {
                    bytes += 608 + o.vecFeatures.size() * kPointBlockBytes;
                    for (const auto& g : o.vecGeometric) bytes += 16 + g.vecEdges.size() * 4;
                }
                Check(bytes <= n);
            }
            ObjDetectAndMeasure_DetectedObjInfoList_Release(&list);
            break;
        }
        case 4: {
            CQxDetectLineResult r;
            if (r.SetResultData(b, n, nullptr) == 0) {
                int c3 = 0, c2 = 0;
                r.Get3DResult(c3);
                r.Get2DResult(c2);
                // Each line must appear in both results, and its 216 bytes are counted once. The
                // comparison is not an equality, so trailing bytes are allowed.
                Check(c3 == c2 && 4 + uint64_t(c3) * 216 <= n);
            }
            break;
        }
        case 5: {
            CQxDetectRectResult r;
            if (r.SetResultData(b, n, nullptr) == 0) {
                int c = 0;
                r.Get3DResult(c);
                Check(4 + uint64_t(c) * 448 <= n);
            }
            break;
        }
        case 6: {
            CQxDetectTriangleResult r;
            if (r.SetResultData(b, n, nullptr) == 0) {
                int c = 0;
                r.Get2DResult(c);
                Check(4 + uint64_t(c) * 336 <= n);
            }
            break;
        }
        case 7: {
            SQxWorkpieceSlot w;
            if (ParseWorkpieceSlotBlock(b, n, w) == 0) {
                Check(12 + w.vec3DLines.size() * 96 + w.vec3DCorners.size() * 40 <= n);
                // A non-null image pointer has to point into block itself, so w is usable only
                // while block lives.
                CheckInside(w.pImage, w.nImage, b, n);
            }
            break;
        }
        case 8: {
            SQxCowNipple c;
            if (ParseCowNippleBlock(b, n, c) == 0) {
                Check(8 + c.vec3D.size() * 128 <= n);
                CheckInside(c.pImage, c.nImage, b, n);
            }
            break;
        }
        case 9: {
            SQxRedDates r;
            if (ParseRedDatesBlock(b, n, r) == 0) CheckInside(r.pImage, r.nImage, b, n);
            break;
        }
        case 10: {
            SQxAsparagus a;
            if (ParseAsparagusBlock(b, n, a) == 0) CheckInside(a.pImage, a.nImage, b, n);
            break;
        }
        // circle blocks: every object's circles and point lists were in the bytes
        case 11: {
            CQxDetectCircleResult r;
            if (r.SetResultData(b, n, nullptr, SQxBoardLaserParam{}) == 0) {
                int count = 0;
                const SQxLv3DCircleObjectResult* o = r.GetCircle3DResult(count);
                // Adds up the nested counts while walking them, which also reads every circle
                // header. One object with one circle of 10 points needs 4 + 40 + 44 + 240 = 328
                // bytes.
                uint64_t bytes = 4;
                for (int i = 0; i < count; ++i) {
                    bytes += 40;
                    for (int k = 0; k < o[i].nCircleCount; ++k)
                        bytes += 44 + uint64_t(o[i].pCircles[k].nPointCount) * 24;
                }
                Check(bytes <= n);
            }
            break;
        }
        case 12: {
            std::vector<SQx3DCircleParam> list;
            if (QxCircleParamList::Read(b, n, list) == 0) {
                uint64_t bytes = 8;
                for (const auto& p : list) {
                    // The sum below counts 8 bytes for a value and its deviation together, so it
                    // holds only if both lists have the same length.
                    Check(p.vecValues.size() == p.vecDeviations.size());
                    bytes += 8 + p.vecValues.size() * 8;
                }
                Check(bytes <= n);
            }
            break;
        }
        // 3D-object blocks: every object's points, lines and faces were in the bytes
        case 13: {
            CQxDetect3DModelObjectResult r;
            if (r.SetResultData(b, n, nullptr) == 0) {
                uint64_t bytes = 20;
                for (int i = 0; i < r.Get3DObjectResultCnt(); ++i) {
                    const SQx3DObjectInfo* o = r.Get3DObjectResult(i);
                    // An object with 8 points, 12 lines and 6 panels adds 24 + 192 + 96 + 24 = 336
                    // bytes.
                    bytes += 24 + o->vecPoints.size() * 24 + o->vecLines.size() * 8 + o->vecPanels.size() * 4;
                    Check(r.Get2DObjectResult(i)->vecLeftPoints.size() ==
                          r.Get2DObjectResult(i)->vecRightPoints.size());
                }
                int lines = 0;
                r.Get3DLineResult(lines);
                // The 3D lines are one list for the whole result, not per object, so they are
                // added after the loop.
                Check(bytes + uint64_t(lines) * 216 <= n);
                // Asks for the index one past the last object, which must be refused with -1; with
                // no objects that is index 0.
                Check(r.Get3DObjectType(r.Get3DObjectResultCnt()) == -1);
            }
            break;
        }
        default: {
            // Built by the first input that gets here and kept for the life of the process, so
            // later inputs reuse it.
            static IQxSurfacePool* pool = [] {
                IQxRandomMemBlockPool* mem = nullptr;
                IQxSurfacePool* s = nullptr;
                QxCreateRandomMemPool(1.0, &mem);
                QxCreateSurfacePool(mem, &s);
                return s;
            }();
            CQxRef<IQxSurface> s;
            // Only a reported success is checked, and it must come with a surface; a refusal is a
            // normal outcome.
            if (QxImageUtils::CompressData2Surface(b, n, SQxVideoResolution{0, 0}, pool, s.put())) Check(s != nullptr);
            break;
        }
    }
    return 0;
}
