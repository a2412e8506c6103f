// The one process-wide switch the result blocks read: the sensor's on-board
// application algorithm (block id and volume values come from the frame head
// while it is on). Stand-in until the global setting record carries it.
#pragma once

namespace QxBlockSetting {
bool IsAppAlgoEnabled();
void SetAppAlgoEnabled(bool on);
}  // namespace QxBlockSetting
