// Progress receiver of a debug save (a frame's or the device dump),
// implemented by its caller: the interface of the public header.
#pragma once
#include "QxLvDetect.h"
