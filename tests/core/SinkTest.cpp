// Result sink: dispatch per family, batch rules, records and deep copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/QxLumoDetectSink.h"

namespace {
// A laser line of n points in layout 0 (32-byte 3D, 20-byte 2D).
class CFakeLine : public IQxDetectLaserResult {
public:
    // Index and x both hold the point's position in its own line, so a callback can tell which
    // points arrived and in what order. The type defaults to 0, the laser family; other values
    // pose as a foreign result.
    explicit CFakeLine(int n, uint32_t type = 0) : m_type(type), m_3D(n), m_2D(n) {
        for (int i = 0; i < n; ++i) m_3D[i] = {i, double(i), 0, 0}, m_2D[i] = {i, {i, 0}, {i, 0}};
    }
    uint32_t GetType() override { return m_type; }
    bool GetSurface(IQxSurface** l, IQxSurface** r) override {
        *l = *r = nullptr;
        return false;
    }
    // The stamp encodes the line's size: a line of 4 points reports 1004. A batch test can thus
    // tell which line supplied the header.
    uint64_t GetTimeStamp() override { return 1000 + m_3D.size(); }
    uint64_t GetFrameIndex() override { return 7; }
    void GetDesc(char*) override {}
    void ClearResource() override {}
    int ProcessResult(const SQxLaserResultAfterProcParam&) override { return 0; }
    void QueryColorSurface(IQxSurface** c) override { *c = nullptr; }
    // Ignores the requested layout, so the caller must read the data as layout 0. An empty line
    // gives null together with a count of 0.
    const void* Get3DResult(EQxResultDataType, int& count) override {
        count = int(m_3D.size());
        return m_3D.empty() ? nullptr : m_3D.data();
    }
    const void* Get2DResult(EQxResultDataType, int& count) override {
        count = int(m_2D.size());
        return m_2D.empty() ? nullptr : m_2D.data();
    }
    void GetOffsetValue(double& x, double& f) override { x = 1.5, f = 0.5; }
    uint64_t GetEncodeNo() override { return 42; }
    float GetSwingAngle(bool& v) override { return v = true, 3.0f; }
    bool IsEndOnceScan() override { return true; }
    void ClearSourceData() override {}
    void Dump(const char*) override {}
    // Hands out an added reference that the caller has to release. With m_add unset the output is
    // null and the answer is false.
    bool QueryAdditionData(IQxUnknown** out) override {
        *out = QxSafeAddRef(m_add);
        return m_add != nullptr;
    }
    IQxUnknown* m_add = nullptr;

private:
    uint32_t m_type;
    std::vector<SQxLv3DPosition> m_3D;
    std::vector<SQxLv2DPosition> m_2D;
};

// What one point callback delivered, copied by value so that the tests never read the sink's
// buffers after the callback has returned.
struct SPointCall {
    int count;
    std::vector<int> indices;
    uint64_t ts;
};
// Global because the callbacks are plain functions; the fixture empties it before each test.
std::vector<SPointCall> g_points;
int PointCB(SQxLv3DPosition* p3, SQxLv2DPosition*, int count, uint64_t ts, double, double, SQxLvImageData*,
            SQxLvImageData*, void*) {
    SPointCall c{count, {}, ts};
    for (int i = 0; i < count; ++i) c.indices.push_back(p3[i].nIndex);
    g_points.push_back(c);
    return 0;
}

std::vector<SQxLaserLineImageData> g_lines;
int LineCB(EQxResultDataType, SQxLaserLineData* line, void*) {
    // The line arrives typed as the plain record but is read as the larger image record, which
    // holds only while the sink passes that type. The copy is shallow: pResult stays a borrowed
    // pointer.
    g_lines.push_back(*reinterpret_cast<SQxLaserLineImageData*>(line));
    return 0;
}

SQxVideoResolution kRes{640, 480};

class SinkTest : public ::testing::Test {
protected:
    // Clears the two shared lists, so counts such as g_points.size() start from zero. The counter
    // and the 3D record further down are not covered here.
    void SetUp() override {
        g_points.clear();
        g_lines.clear();
    }
};

// The callback's signature selects what the sink delivers: this one takes points, while LineCB,
// DivCB and ObjCB below make sinks of other kinds.
CQxRef<CQxLumoDeviceSink> PointSink() {
    return CQxRef<CQxLumoDeviceSink>(new CQxLumoDeviceSink(&PointCB, nullptr, kRes, kRes, nullptr));
}
}  // namespace

// Capacity is lines x rows x 3 points: 5 x 480 x 3 = 7200 and 2 x 1 x 3 = 6. A single line or an
// unsupported layout gives capacity 0, yet the call still returns 0, so callers must look at the
// capacity.
TEST_F(SinkTest, InitLaserLineBufferSizes) {
    struct {
        uint32_t lines, rows;
        int type;
        uint32_t capacity;
    } cases[] = {{1, 480, 0, 0}, {5, 480, 0, 7200}, {2, 1, 1, 6}, {3, 10, 7, 0}, {4, 10, 99, 0}};
    for (auto& c : cases) {
        auto s = PointSink();
        EXPECT_EQ(s->InitLaserLineBuffer(c.lines, c.rows, EQxResultDataType(c.type)), 0);
        EXPECT_EQ(s->GetBatchCapacity(), c.capacity) << c.lines << "x" << c.rows << " type " << c.type;
    }
}

TEST_F(SinkTest, SingleLineZeroDataFlag) {
    auto s = PointSink();
    CQxRef<CFakeLine> empty(new CFakeLine(0));
    s->OutputResult(empty.get());
    ASSERT_EQ(g_points.size(), 1u);  // zero-data output is on by default
    EXPECT_EQ(g_points[0].count, 0);
    s->EnableOutputZeroData(false);
    s->OutputResult(empty.get());
    EXPECT_EQ(g_points.size(), 1u);
}

TEST_F(SinkTest, BatchFlushAndPointlessFlushIsDropped) {
    auto s = PointSink();
    s->EnableOutputZeroData(false);
    ASSERT_EQ(s->InitLaserLineBuffer(3, 10, keResultDataType_Position), 0);  // 90 points
    CQxRef<CFakeLine> a(new CFakeLine(4)), empty(new CFakeLine(0)), b(new CFakeLine(2));
    // Four points wait in the batch; nothing is delivered until a flush is accepted or space runs
    // out.
    s->OutputResultEx(a.get(), false);
    s->OutputResultEx(empty.get(), true);  // dropped: no flush
    EXPECT_TRUE(g_points.empty());
    s->OutputResultEx(b.get(), true);
    ASSERT_EQ(g_points.size(), 1u);
    EXPECT_EQ(g_points[0].count, 6);
    // Indices stay as they were in their own lines: 0 to 3 from the first, then 0 and 1 from the
    // second. The batch does not renumber them.
    EXPECT_EQ(g_points[0].indices, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(g_points[0].ts, 1004u);  // header of the first line
    s->OutputResultEx(nullptr, true);  // empty batch with zero-data off: nothing
    EXPECT_EQ(g_points.size(), 1u);
}

// Capacity is 2 x 2 x 3 = 12. Two lines of 5 make 10 and a third would make 15, so the 10 go out
// first and the third waits. The line of 40 can never fit: the waiting 5 are delivered, then the
// 40 by themselves, which keeps the order of arrival.
TEST_F(SinkTest, BatchNeverWritesPastItsBuffers) {
    auto s = PointSink();
    ASSERT_EQ(s->InitLaserLineBuffer(2, 2, keResultDataType_Position), 0);  // 12 points
    CQxRef<CFakeLine> five(new CFakeLine(5)), big(new CFakeLine(40));
    s->OutputResultEx(five.get(), false);
    s->OutputResultEx(five.get(), false);
    s->OutputResultEx(five.get(), false);  // would not fit: the first two go early
    ASSERT_EQ(g_points.size(), 1u);
    EXPECT_EQ(g_points[0].count, 10);
    s->OutputResultEx(big.get(), false);  // larger than a batch: flushed, then alone
    ASSERT_EQ(g_points.size(), 3u);
    EXPECT_EQ(g_points[1].count, 5);
    EXPECT_EQ(g_points[2].count, 40);
}

// InitLaserLineBuffer was not called, so there is nowhere to collect lines and each one is
// delivered at once, even with the flush flag false.
TEST_F(SinkTest, WithoutBuffersLinesGoSingly) {
    auto s = PointSink();
    CQxRef<CFakeLine> a(new CFakeLine(3));
    s->OutputResultEx(a.get(), false);
    s->OutputResultEx(a.get(), false);
    EXPECT_EQ(g_points.size(), 2u);
}

TEST_F(SinkTest, LineRecordCarriesHeaderAndResult) {
    CQxRef<CQxLumoDeviceSink> s(new CQxLumoDeviceSink(&LineCB, nullptr, kRes, kRes, nullptr));
    CQxRef<CFakeLine> a(new CFakeLine(3));
    s->OutputResult(a.get());
    ASSERT_EQ(g_lines.size(), 1u);
    const auto& l = g_lines[0];
    EXPECT_EQ(l.sLine.nPointCount, 3u);
    EXPECT_DOUBLE_EQ(l.sLine.dXOffset, 1.5);
    EXPECT_DOUBLE_EQ(l.sLine.dFrameOffset, 0.5);
    EXPECT_EQ(l.sLine.nFrameIndex, 7u);
    EXPECT_EQ(l.sLine.nEncoderNo, 42u);
    EXPECT_EQ(l.sLine.bEndOnceScan, 1);
    // The cast goes through the interface first because a void pointer keeps the address of the
    // exact base it was made from. The sink stores the interface pointer, so the test must compare
    // that same address.
    EXPECT_EQ(l.pResult, static_cast<void*>(static_cast<IQxDetectLaserResult*>(a.get())));
    // In a batch the result object is null.
    s->InitLaserLineBuffer(2, 10, keResultDataType_Position);
    s->OutputResultEx(a.get(), true);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[1].pResult, nullptr);
}

// A sink answers only its own family: a laser sink ignores other types and
// a divided-rebar sink ignores laser lines.
namespace {
int g_divCalls = 0;
void DivCB(SQxLvDivRebarBlockData*, void*) { ++g_divCalls; }
}  // namespace

TEST_F(SinkTest, DispatchOnlyToOwnFamily) {
    auto s = PointSink();
    // The objects are still CFakeLine with two points each, so a sink that skipped the GetType
    // check would call PointCB and be noticed.
    for (uint32_t type : {1u, 11u, 12u, 13u, 14u, 16u, 17u, 18u, 20u, 23u, 99u}) {
        CQxRef<CFakeLine> r(new CFakeLine(2, type));
        s->OutputResult(r.get());
    }
    EXPECT_TRUE(g_points.empty());
    g_divCalls = 0;
    CQxRef<CQxLumoDeviceSink> d(new CQxLumoDeviceSink(&DivCB, nullptr, kRes, kRes, nullptr));
    CQxRef<CFakeLine> laser(new CFakeLine(2));
    d->OutputResult(laser.get());
    EXPECT_EQ(g_divCalls, 0);
}

namespace {
// Two objects, each lacking one half: object 0 has only a 3D part and object 1 only a 2D part. The
// other half is reported as null.
class CFake3D : public IQxDetect3DObjectResult {
public:
    uint32_t GetType() override { return keDetectType_3DModelObject; }
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return 0; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    void ClearResource() override {}
    int Get3DObjectResultCnt() override { return m_n; }
    const SQx3DObjectInfo* Get3DObjectResult(int i) override { return i == 0 ? &m_info : nullptr; }
    const SQx3DObject2DInfo* Get2DObjectResult(int i) override { return i == 1 ? &m_2d : nullptr; }
    int m_n = 2;
    SQx3DObjectInfo m_info;
    SQx3DObject2DInfo m_2d;
};

// Takes the nested panel indices and the grab point by value, since they are reached through
// pointers in the descriptors.
struct S3DSeen {
    int count = -1;
    std::vector<SQxLv3DObjectDesc> d;
    std::vector<SQxLv3DObject2DResult> r;
    std::vector<uint32_t> panel0;
    double grabX = 0;
} g_3d;
int ObjCB(SQxLv3DObjectDesc* d, SQxLv3DObject2DResult* r, int n, void*) {
    g_3d.count = n;
    // A shallow copy: the pointers inside the descriptors may be compared or tested for null
    // later, but are followed only within this callback.
    g_3d.d.assign(d, d + n);
    g_3d.r.assign(r, r + n);
    if (n > 0 && d[0].pPanels)
        g_3d.panel0.assign(d[0].pPanels[0].pIndices, d[0].pPanels[0].pIndices + d[0].pPanels[0].nIndexCount);
    if (n > 0 && d[0].pGrabPoint) g_3d.grabX = d[0].pGrabPoint->x;
    return 0;
}
}  // namespace

TEST_F(SinkTest, ThreeDObjectsAreDeepCopiesWithMissingPartsZero) {
    CQxRef<CQxLumoDeviceSink> s(new CQxLumoDeviceSink(&ObjCB, nullptr, kRes, kRes, nullptr));
    CQxRef<CFake3D> r(new CFake3D());
    r->m_info.sGrabPoint = {9, 8, 7};
    r->m_info.vecPoints = {{1, 2, 3}, {4, 5, 6}};
    r->m_info.vecLines = {{0, 1}};
    r->m_info.vecPanels = {{0, 1, 0}};
    r->m_2d.vecLeftPoints = {{1, 1}};
    r->m_2d.vecRightPoints = {{2, 2}, {3, 3}};
    s->OutputResult(r.get());
    ASSERT_EQ(g_3d.count, 2);
    EXPECT_EQ(g_3d.d[0].nGrabPointCount, 1);
    EXPECT_EQ(g_3d.d[0].nPointCount, 2);
    EXPECT_NE(g_3d.d[0].pPoints, r->m_info.vecPoints.data());  // a copy
    EXPECT_EQ(g_3d.panel0, (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_DOUBLE_EQ(g_3d.grabX, 9);
    EXPECT_EQ(g_3d.d[1].nGrabPointCount, 0);  // no 3D part: all zero
    EXPECT_EQ(g_3d.d[1].pPoints, nullptr);
    EXPECT_EQ(g_3d.r[0].bValid, 0);  // no 2D part
    EXPECT_EQ(g_3d.r[1].bValid, 1);
    EXPECT_EQ(g_3d.r[1].nLeftPointCount, 1);
    // Shrinks the count while the parts stay filled in, so the result must follow
    // Get3DObjectResultCnt.
    r->m_n = 0;
    s->OutputResult(r.get());
    EXPECT_EQ(g_3d.count, 0);  // zero objects still call back
}
