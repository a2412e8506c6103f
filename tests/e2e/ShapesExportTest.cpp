// The line, rectangle and triangle families through the public header, on the
// built-in sensor class over a simulated sensor (127.202.0.0/24 belongs to
// this test) and on the stand-in control board: no tool of these types is
// ever bound, so every member takes its path for a missing tool or result and
// the board is told nothing; and the guards of the frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BoardUtil.h"
#include "OneSensorFixture.h"

namespace {

// One member of a family: what it answers once Begin has failed.
struct SQxMember {
    const char* name;
    int unbound;  // answer with the guards passed and no tool or result
    std::function<int(void*)> call;
};

std::vector<SQxMember> Members() {
    static SQxLvSizeD sizes[2] = {{10, 20}, {30, 40}};
    static SQxLvTriangleInfo triangles[1] = {{{3, 4, 5}}};
    auto copy = [](auto fn) {
        return [fn](void* h) {
            int count = 7;  // stays 7 when there is no result
            const int rc = fn(h, &count);
            return rc == keErrorCode_NoResult && count != 7 ? -12345 : rc;
        };
    };
    return {
        {"QxLv_BeginDetectLine", keErrorCode_CreateToolFailed, [](void* h) { return QxLv_BeginDetectLine(h); }},
        {"QxLv_ConfigDetectLineDistance", -1, [](void* h) { return QxLv_ConfigDetectLineDistance(h, 10, 100); }},
        {"QxLv_DetectLine", -1, [](void* h) { return QxLv_DetectLine(h); }},
        {"QxLv_GetLineResultCount", 0, [](void* h) { return QxLv_GetLineResultCount(h); }},
        {"QxLv_GetLine2DResult", keErrorCode_NoResult, copy([](void* h, int* n) {
             SQxLv2DLineResult r[2];
             return QxLv_GetLine2DResult(h, r, n);
         })},
        {"QxLv_GetLine3DResult", keErrorCode_NoResult, copy([](void* h, int* n) {
             SQxLv3DLineResult r[2];
             return QxLv_GetLine3DResult(h, r, n);
         })},
        {"QxLv_BeginDetectRect", keErrorCode_CreateToolFailed, [](void* h) { return QxLv_BeginDetectRect(h); }},
        {"QxLv_ConfigDetectRectDistance", -1, [](void* h) { return QxLv_ConfigDetectRectDistance(h, 10, 100); }},
        {"QxLv_DetectRect", -1, [](void* h) { return QxLv_DetectRect(h, sizes, 2); }},
        {"QxLv_DetectRect (negative count)", -1, [](void* h) { return QxLv_DetectRect(h, sizes, -1); }},
        {"QxLv_GetRectResultCount", 0, [](void* h) { return QxLv_GetRectResultCount(h); }},
        {"QxLv_GetRect2DResult", keErrorCode_NoResult, copy([](void* h, int* n) {
             SQxLv2DRectResult r[2];
             return QxLv_GetRect2DResult(h, r, n);
         })},
        {"QxLv_GetRect3DResult", keErrorCode_NoResult, copy([](void* h, int* n) {
             SQxLv3DRectResult r[2];
             return QxLv_GetRect3DResult(h, r, n);
         })},
        {"QxLv_BeginDetectTriangle", keErrorCode_CreateToolFailed, [](void* h) { return QxLv_BeginDetectTriangle(h); }},
        {"QxLv_ConfigDetectTriangleDistance", -1, [](void* h) { return QxLv_ConfigDetectTriangleDistance(h, 10, 10); }},
        {"QxLv_DetectTriangle", -1, [](void* h) { return QxLv_DetectTriangle(h, triangles, 1); }},
        {"QxLv_DetectTriangle (null list)", -1, [](void* h) { return QxLv_DetectTriangle(h, nullptr, 3); }},
        {"QxLv_GetTriangleResultCount", 0, [](void* h) { return QxLv_GetTriangleResultCount(h); }},
        {"QxLv_GetTriangle2DResult", keErrorCode_NoResult, copy([](void* h, int* n) {
             SQxLv2DTriangleResult r[2];
             return QxLv_GetTriangle2DResult(h, r, n);
         })},
        {"QxLv_GetTriangle3DResult", keErrorCode_NoResult, copy([](void* h, int* n) {
             SQxLv3DTriangleResult r[2];
             return QxLv_GetTriangle3DResult(h, r, n);
         })},
    };
}

class ShapeExports : public qxe2e::COneSensorTest {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        OpenSensor("127.202.0.", {"NoToolIsBoundAndEveryMemberSaysSo", "GuardsComeFirst"}, cfg);
    }
};

TEST_F(ShapeExports, NoToolIsBoundAndEveryMemberSaysSo) {
    for (int round = 0; round < 2; ++round)  // a failed Begin leaves nothing behind
        for (const auto& m : Members()) EXPECT_EQ(m.call(m_handle), m.unbound) << m.name << " round " << round;
    // The laser tool of the same handle is not a shape tool.
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    ASSERT_EQ(QxLv_DetectLaser(m_handle, 0), 0);
    for (const auto& m : Members()) EXPECT_EQ(m.call(m_handle), m.unbound) << m.name << " beside a laser tool";
    QxLv_EndDetectLine(m_handle);
    QxLv_EndDetectRect(m_handle);
    QxLv_EndDetectTriangle(m_handle);
    EXPECT_GT(QxLv_GetLaserResultPointCount(m_handle), 0) << "ending the shapes leaves the laser tool";
    EXPECT_EQ(QxLv_CreateObjCenterHandle(nullptr), nullptr);
    EXPECT_EQ(QxLv_CreateObjCenterHandle(m_handle), nullptr);
    QxLv_DestroyObjectCenterHandle(nullptr);
    QxLv_DestroyObjectCenterHandle(m_handle);
}

TEST_F(ShapeExports, GuardsComeFirst) {
    int stale = 0;
    for (const auto& m : Members()) {
        EXPECT_EQ(m.call(nullptr), keErrorCode_NullHandle) << m.name;
        EXPECT_EQ(m.call(&stale), keErrorCode_NullHandle) << m.name;
    }
    int count = 3;
    SQxLv2DLineResult r[1];
    EXPECT_EQ(QxLv_GetLine2DResult(m_handle, r, nullptr), keErrorCode_NoResult) << "no result before the count";
    EXPECT_EQ(count, 3);
    // End with a null or stale handle does nothing.
    QxLv_EndDetectLine(nullptr);
    QxLv_EndDetectRect(&stale);
    QxLv_EndDetectTriangle(nullptr);
    EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
    m_handle = nullptr;
    QxLv_Destroy();
    for (const auto& m : Members()) EXPECT_EQ(m.call(&stale), keErrorCode_NotInitialized) << m.name;
    QxLv_EndDetectLine(&stale);  // before QxLv_Init: nothing
    EXPECT_EQ(QxLv_CreateObjCenterHandle(nullptr), nullptr);
}

// The families are the board's: on a board they answer the same, and no
// command reaches it.
class ShapeExportsOnBoard : public qxboard::CQxBoardTest {};

TEST_F(ShapeExportsOnBoard, NoToolIsBoundAndTheBoardIsToldNothing) {
    qxboard::Journal();
    for (int round = 0; round < 2; ++round)
        for (const auto& m : Members()) EXPECT_EQ(m.call(h), m.unbound) << m.name << " round " << round;
    QxLv_EndDetectLine(h);
    QxLv_EndDetectRect(h);
    QxLv_EndDetectTriangle(h);
    EXPECT_EQ(qxboard::Journal(), "");
}

}  // namespace
