// Infrared marks of the stand-in board (the board's mark algorithm, switched
// with detection type 18 and the variant word 1 or 2): every frame holds the
// same marks at known places, in mark order, with sequence id -1 and a tag
// word. Scene keys: marks (how many, 1..8; default 3). Command 103 sets the
// mark diameter (i32), which the board keeps.
#include <algorithm>

#include "QxNubraScene.h"

namespace {

// The board's own result object of a mark frame.
class CBoardMarks final : public IQxDetectInfraredMarkResult {
public:
    CBoardMarks(uint64_t timeStamp, uint64_t frame, std::vector<SQxCircleMarkPosInfo> marks)
        : m_nTimeStamp(timeStamp), m_nFrame(frame), m_vecMarks(std::move(marks)) {}
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrame; }
    void GetDesc(char*) override {}
    void ClearResource() override {}
    const void* GetMarkPos(int& count) override {
        count = int(m_vecMarks.size());
        return m_vecMarks.data();
    }
    int SaveFile(const char*) override { return keErrorCode_NotSupported; }

private:
    uint64_t m_nTimeStamp, m_nFrame;
    std::vector<SQxCircleMarkPosInfo> m_vecMarks;
};

class CMarkProducer final : public QxBoardStub::IQxBoardProducer {
public:
    bool Serves(uint32_t type) const override { return type == keDetectType_InfraredMark1; }
    IQxDetectResult* Make(const QxBoardStub::SQxBoardFrame& f) override {
        const int n = std::clamp(int(f.pScript->Number("marks", 3)), 1, 8);
        std::vector<SQxCircleMarkPosInfo> marks(size_t(n), SQxCircleMarkPosInfo{});
        for (int i = 0; i < n; ++i) {  // on a diagonal: already in mark order
            marks[size_t(i)].nSeqId = -1;
            marks[size_t(i)].x = 10.0 * i;
            marks[size_t(i)].y = 5.0 * i - 10.0;
            marks[size_t(i)].z = 400.0 + m_nDiameter;
            marks[size_t(i)].nTag = 0x100u + uint32_t(i);
            marks[size_t(i)].nTagLow = uint32_t(i);
        }
        return new CBoardMarks(f.nTimeStamp, f.nFrame, std::move(marks));
    }
    bool OnCommand(QxBoardStub::SQxBoardCommand& cmd) override {
        if (cmd.nCode != keNubraDeviceCmd_SetMarkDiameter) return false;
        int32_t d = 0;
        cmd.nStatus = QxBoardStub::ReadAt(cmd.pData, cmd.nLength, 0, d) ? 0 : keErrorCode_InvalidParam;
        if (cmd.nStatus == 0) m_nDiameter = d;
        return true;
    }

private:
    int32_t m_nDiameter = 0;
};
QX_BOARD_PRODUCER(CMarkProducer);
}  // namespace
