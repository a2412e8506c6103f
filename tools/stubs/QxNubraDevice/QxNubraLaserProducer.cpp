// Laser lines of the stand-in board (detection type 0): the belt's profile at
// each frame (QxBoardStub::BeltProfile).
#include "QxNubraScene.h"

namespace {
class CLaserProducer final : public QxBoardStub::IQxBoardProducer {
public:
    bool Serves(uint32_t type) const override { return type == keDetectType_Laser; }
    IQxDetectResult* Make(const QxBoardStub::SQxBoardFrame& f) override {
        return new QxBoardStub::CQxBoardLaserLine(f.nTimeStamp, f.nFrame,
                                                  QxBoardStub::BeltProfile(*f.pScript, f.nFrame));
    }
};
QX_BOARD_PRODUCER(CLaserProducer);
}  // namespace
