// Start and stop of the base layer. Init may be called more than once; each
// call is matched by a Close.
#pragma once

namespace QxKernel {
// Returns 0. The value is accepted for compatibility and not used.
int Init(int value);
void Close();
int GetInitCount();
}  // namespace QxKernel
