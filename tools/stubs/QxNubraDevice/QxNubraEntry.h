// What the plug-in's entry points need of the stand-in board: only the
// published plug-in interface (the entry file builds against it alone).
#pragma once
#include <string>

#include "QxLv/plugin/QxLvPluginInterface.h"

namespace QxBoardStub {
// A new board (one reference) of the record; the pool is lent, the board
// keeps its own reference.
IQxDevice* MakeBoard(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool* pool);
// What the boards were told (QxNubraBoard.h); clear empties it.
std::string JournalText(bool clear);
}  // namespace QxBoardStub
