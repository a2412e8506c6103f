// The swing-panel table the simulated sensor keeps in its record register
// 0x300400: any bytes written (1 to 65535) are kept as they are and a read
// answers them. Until written it holds 64 bytes of the erased value.
#pragma once

#include "sim/QxSimStore.h"

namespace qxsim {

constexpr uint32_t kSwingPanelRecord = 0x300400;

struct SwingPanelState {
    bool written = false;
    Bytes record;  // the bytes a read answers (the erased record until written)
};

}  // namespace qxsim
