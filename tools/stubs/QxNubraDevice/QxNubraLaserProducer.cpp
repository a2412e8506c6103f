// Laser lines of the stand-in board (detection type 0): the belt's profile at
// each frame (QxBoardStub::BeltProfile), and the laser threshold the board
// keeps (set with command 87, read with 88; 4 bytes).
#include "QxNubraScene.h"

namespace {
class CLaserProducer final : public QxBoardStub::IQxBoardProducer {
public:
    bool Serves(uint32_t type) const override { return type == keDetectType_Laser; }
    IQxDetectResult* Make(const QxBoardStub::SQxBoardFrame& f) override {
        return new QxBoardStub::CQxBoardLaserLine(f.nTimeStamp, f.nFrame,
                                                  QxBoardStub::BeltProfile(*f.pScript, f.nFrame));
    }
    bool OnCommand(QxBoardStub::SQxBoardCommand& cmd) override {
        if (cmd.nCode == keNubraDeviceCmd_SetLaserThres) {
            if (!QxBoardStub::ReadAt(cmd.pData, cmd.nLength, 0, m_nThres)) cmd.nStatus = keErrorCode_InvalidParam;
            return true;
        }
        if (cmd.nCode == keNubraDeviceCmd_GetLaserThres && cmd.bQuery) {
            QxBoardStub::Append(cmd.vecReply, m_nThres);
            return true;
        }
        return false;
    }

private:
    uint32_t m_nThres = 100;
};
QX_BOARD_PRODUCER(CLaserProducer);
}  // namespace
