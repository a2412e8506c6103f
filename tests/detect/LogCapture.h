// The log capture of the detection tests.
#pragma once
#include "common/QxTestLog.h"

using CLogCapture = qxtest::CQxLogCapture;
