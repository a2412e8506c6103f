/*
 * Links the C-built probe into the C++ tests and checks its result.
 */
#include <gtest/gtest.h>

#include "QxLvDetect.h"

// C linkage, or the C definition would not be found.
extern "C" int QxHeaderC99Probe(void);

TEST(PublicHeader, CompilesAsC99) { EXPECT_EQ(QxHeaderC99Probe(), int(keErrorCode_NotInitialized)); }
