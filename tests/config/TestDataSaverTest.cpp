// The test-data saver's files: a series whose line carries finished
// logistics objects (two line numbers, the objects' points), a single laser
// result with its two images as PNG files, and the save task object.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "blocks/QxXilinxLumoResultBlock.h"
#include "common/QxTestFiles.h"
#include "config/QxSaveTestDataTask.h"
#include "config/QxTestDataSaver.h"
#include "core/QxSinkResultInterfaces.h"
#include "detect/QxDetectLaserLineResult.h"
#include "detect/QxLumoDetectLaserAlgoResult.h"
#include "kernel/QxMemBlock.h"

namespace {

// Addition data of a finished parcel: one object record (304 bytes) whose
// point array and count sit behind four words and eight corners. The
// logistics data block is another component's; this stands for its output.
class CFinishedParcel final : public IQxLogisticsAdditionData {
public:
    // The record holds the raw address of this object's own m_points at 208 and the count right
    // behind it at 216. A copy of the object would still point into the original, so it is created
    // once and passed by reference. The address is taken in the constructor body, when both arrays
    // are already initialised.
    CFinishedParcel() {
        const SQxLv3DPoint* p = m_points;
        const uint32_t n = 2;
        std::memcpy(m_obj + 208, &p, sizeof p);
        std::memcpy(m_obj + 216, &n, sizeof n);
    }
    EQxLogisticsStatus GetWorkStatus() override { return keLogisticsStatus_ObjResult; }
    bool IsResetOffset() override { return false; }
    void ResetOffset() override {}
    void SetXOffset(double) override {}
    SQxLogisticsObjInfo* GetLogisticsResult(int* count) override {
        *count = 1;
        // The caller gets a pointer into this object, not a copy, so the parcel has to outlive the
        // use of the result.
        return reinterpret_cast<SQxLogisticsObjInfo*>(m_obj);
    }

private:
    // Aligned to 8 because the bytes are read through a struct pointer and carry a pointer
    // themselves.
    alignas(8) uint8_t m_obj[304] = {};
    SQxLv3DPoint m_points[2] = {{1, 2, 3}, {4, 5, 6}};
};

// Builds a laser result on the host from an otherwise empty result block; only the time stamp, the
// addition data and the optional images vary. Failures are reported with EXPECT, since ASSERT
// cannot be used in a function that returns a value.
CQxRef<IQxDetectLaserResult> Line(uint64_t ts, IQxUnknown* addition, IQxSurface* left = nullptr,
                                  IQxSurface* right = nullptr) {
    CQxRef<IQxDataBlock> b;
    EXPECT_TRUE(CQxXilinxLumoResultBlock::CreateInstance(left, right, nullptr, nullptr, 0, 0, 0, 0, 0, 0, ts, 0, 0,
                                                         false, 0.f, 0, 0, 0, nullptr, nullptr, addition, nullptr, 0,
                                                         CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Raw, 0,
                                                         nullptr, nullptr, nullptr, 0, nullptr, b.put()));
    CQxRef<IQxDetectLaserResult> r;
    EXPECT_TRUE(CQxDetectLaserLineResult::CreateInstance(false, dynamic_cast<IQxLumoResultBlock*>(b.get()), r.put()));
    return r;
}

// The file once it has contents (the saver's thread writes it).
std::string WaitFor(const std::string& path) {
    for (int i = 0; i < 400; ++i) {
        std::ifstream f(path, std::ios::binary);
        std::string s(std::istreambuf_iterator<char>(f), {});
        if (!s.empty()) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

// PNG stores its integers with the high byte first. The cast to uint8_t keeps a byte of 0x80 or
// more from being sign-extended before the shift.
uint32_t BE32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

TEST(TestDataSaver, FinishedParcelTakesTwoLineNumbers) {
    // Declared first, so it is destroyed last, after the saver that writes into it.
    qxtest::CQxTempDir dir;
    CQxRef<IQxTestDataSaver> saver;
    ASSERT_TRUE(CQxTestDataSaver::CreateInstance(saver.put()));
    CQxRef<IQxUnknown> parcel(new CFinishedParcel());
    CQxRef<IQxDetectLaserResult> plain = Line(10, nullptr), finished = Line(20, parcel.get());
    double q[16] = {};
    ASSERT_EQ(saver->BeginSaveLaserData(dir.path.c_str(), 1.5, q, {}, {}, 7, 0.5), 0);
    saver->SaveLaserData(plain.get());
    saver->SaveLaserData(finished.get());
    saver->EndSaveLaserData();
    const std::string text = WaitFor(dir.path + "/LaserData.txt");
    // The three numbers of a line are its running index, the time stamp and the point count. The
    // plain result takes index 0; the finished one takes index 1 without points and index 2 with
    // the parcel's two points, both at time stamp 20, hence LineNum 3 for two results. Object
    // points have no image positions, so both pairs are zero.
    EXPECT_EQ(text,
              "LineNum:3\nScanSpeed:1.5\nPointAdjust:1\nMaxTimeStamp:7_0.5\n"
              "Line_0_10_0\nLine_1_20_0\nLine_2_20_2\n{1,2,3}-{0,0}-{0,0}\n{4,5,6}-{0,0}-{0,0}\n");
}

TEST(TestDataSaver, SingleResultWithItsImages) {
    qxtest::CQxTempDir dir;
    CQxRef<IQxRandomMemBlockPool> mem;
    CQxRef<IQxSurfacePool> pool;
    ASSERT_TRUE(QxCreateRandomMemPool(60.0, mem.put()));
    ASSERT_TRUE(QxCreateSurfacePool(mem.get(), pool.put()));
    CQxRef<IQxSurface> left, right;
    // The two images differ in size and format, so swapped files would show in the headers checked
    // below.
    ASSERT_TRUE(pool->QuerySurface(64, 32, keLvImageType_Mono8, left.put()));
    ASSERT_TRUE(pool->QuerySurface(48, 16, keLvImageType_BGR24, right.put()));
    // A laser result made on the host, with one point and both images.
    alignas(8) uint8_t object[600] = {}, point[112] = {};
    // Two doubles from v[0] go to offset 8 of the point and two from v[3] to offset 32. They come
    // out as the pairs {11,12} and {13,14} behind the coordinates from offset 56; the zeros are
    // not copied.
    const double v[7] = {11, 12, 0, 13, 14, 0, 0};
    std::memcpy(point + 8, v, 16);
    std::memcpy(point + 32, v + 3, 16);
    const double xyz[3] = {1.5, -2, 300};
    std::memcpy(point + 56, xyz, sizeof xyz);
    uint8_t* pp = point;
    // Only the pointer at 584 is set in the object; the other bytes stay zero. The point array
    // lives on this stack frame and has to stay in place while the result may still read it.
    std::memcpy(object + 584, &pp, sizeof pp);
    CQxRef<CQxLumoDetectLaserAlgoResult> r(new CQxLumoDetectLaserAlgoResult());
    r->SetResultData(reinterpret_cast<const qx3D_Object*>(object), left.get(), right.get(), 99, nullptr);
    CQxRef<IQxTestDataSaver> saver;
    ASSERT_TRUE(CQxTestDataSaver::CreateInstance(saver.put()));
    ASSERT_EQ(saver->SaveResultData((dir.path + "/one.txt").c_str(), r.get()), 0);
    EXPECT_EQ(WaitFor(dir.path + "/one.txt"), "TimeStamp:99\nPointCnt:1\n{1.5,-2,300}-{11,12}-{13,14}\n");
    // The images land beside the text file, under names with an index prefix.
    const std::string l = WaitFor(dir.path + "/0_LeftImage.png"), rr = WaitFor(dir.path + "/0_RightImage.png");
    ASSERT_GT(l.size(), 24u);
    ASSERT_GT(rr.size(), 24u);
    // Byte 0 of a PNG is 0x89, so the letters start at 1. The 8-byte signature and the 8 bytes of
    // chunk length and type put the width at 16, the height at 20 and the colour type at 25.
    EXPECT_EQ(l.substr(1, 3), "PNG");
    EXPECT_EQ(BE32(l, 16), 64u);  // IHDR width, height
    EXPECT_EQ(BE32(l, 20), 32u);
    EXPECT_EQ(BE32(rr, 16), 48u);
    EXPECT_EQ(uint8_t(rr[25]), 2u);  // colour type RGB
}

TEST(SaveTestDataTask, KeepsPushedResults) {
    CQxSaveTestDataTask* task = nullptr;
    EXPECT_FALSE(CQxSaveTestDataTask::CreateInstance(0, 0, 0, {}, {}, nullptr, 0, 0, nullptr));
    ASSERT_TRUE(CQxSaveTestDataTask::CreateInstance(1, 2, 3.0, {}, {}, nullptr, 4, 5.0, &task));
    CQxRef<IQxDetectLaserResult> line = Line(1, nullptr);
    EXPECT_EQ(task->PushData(line.get()), 0);
    // A null result is accepted without an error but not stored, so the count stays at 1.
    EXPECT_EQ(task->PushData(nullptr), 0);
    EXPECT_EQ(task->GetCount(), 1u);
    // One reference is the test's and one the task's; Release of the task must give the second
    // back, which the last check shows.
    EXPECT_EQ(line->GetRefCount(), 2u);
    EXPECT_EQ(task->ProcessData() | task->Cancel() | task->IsFinish(), 0);
    task->Release();
    EXPECT_EQ(line->GetRefCount(), 1u);
}

}  // namespace
