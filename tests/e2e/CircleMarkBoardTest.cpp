// The infrared-mark tool on a control board, through the public header,
// against the stand-in board plug-in (boards cannot run here; its mark
// algorithm is tools/stubs/QxNubraDevice/QxNubraMarkProducer.cpp): the
// algorithm switch with the variant word, the diameter as a board command,
// single detections of the board's marks, and the settings and the start a
// board does not have.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "BoardUtil.h"
#include "QxLvDetect.h"

namespace {

using qxboard::Journal;

class CircleMarkBoard : public qxboard::CQxBoardTest {
protected:
    CircleMarkBoard() : CQxBoardTest(nullptr) {}
    void Open(const char* scene = "") {
        CQxBoardTest::Open(scene);
        Journal();
    }
    void TearDown() override {
        if (h) QxLv_EndDetectCircleMark(h);
        CQxBoardTest::TearDown();
    }
};

int OnMarks(SQxCircleMarkPosInfo*, int, void*) { return 0; }

TEST_F(CircleMarkBoard, TheBoardsAlgorithmFindsItsMarks) {
    Open("marks=4");
    ASSERT_EQ(QxLv_BeginDetectCircleMark(h, 1), 0);
    EXPECT_NE(Journal().find("switch 18 4 01000000"), std::string::npos);
    ASSERT_EQ(QxLv_SetCircleMarkDiameter(h, 12), 0);
    EXPECT_NE(Journal().find("103 4 0c000000"), std::string::npos);
    ASSERT_EQ(QxLv_DetectCircleMark(h), 0);
    ASSERT_EQ(QxLv_GetCircleMarkResultPointCount(h), 4);
    SQxCircleMarkPosInfo marks[4]{};
    int n = 4;
    ASSERT_EQ(QxLv_GetCircleMark3DResult(h, marks, &n), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(marks[i].x, 10.0 * i);
        EXPECT_EQ(marks[i].y, 5.0 * i - 10.0);
        EXPECT_EQ(marks[i].z, 412.0);  // the diameter reached the board
        EXPECT_EQ(marks[i].nSeqId, -1);
    }
    // What a board does not have.
    int status = 0;
    EXPECT_EQ(QxLv_GetCircleMarkSatureate(h, &status), -1);
    EXPECT_EQ(status, keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_SetCircleMarkSatureate(h, 5), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_EnableTraceMark(h, 1), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_StartAutoDetectCircleMark(h, OnMarks, nullptr), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_StopAutoDetectCircleMark(h), 0);  // nothing runs
    // Variant 2 under type 19: the same algorithm with the variant word 2.
    ASSERT_EQ(QxLv_BeginDetectCircleMark(h, 0), 0);
    EXPECT_NE(Journal().find("switch 18 4 02000000"), std::string::npos);
}

TEST_F(CircleMarkBoard, ABoardThatRefusesTheAlgorithmBindsNoTool) {
    Open("refuse_algo=18");
    EXPECT_EQ(QxLv_BeginDetectCircleMark(h, 1), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_DetectCircleMark(h), -1);
}

}  // namespace
