// The boundary maps what a body throws to a code: running out of memory is
// keErrorCode_NoMemory, anything else keErrorCode_NotSupported, and a value
// export answers its default with that code.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "capi/QxLvCallFrame.h"

namespace {

struct SQxThrowCase {
    const char* what;
    void (*raise)();
    int code;
};

const SQxThrowCase kThrowCases[] = {
    {"bad_alloc", [] { throw std::bad_alloc(); }, keErrorCode_NoMemory},
    {"runtime_error", [] { throw std::runtime_error("boom"); }, keErrorCode_NotSupported},
    {"int", [] { throw 7; }, keErrorCode_NotSupported},
};

TEST(CallFrame, ExceptionsBecomeCodes) {
    for (const auto& c : kThrowCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QxLvFrame::ProtectCode("QxLv_Test",
                                         [&]() -> int {
                                             c.raise();
                                             return 0;
                                         }),
                  c.code);

        QxLvFrame::SQxFrame f{"QxLv_Test"};
        QxLvFrame::CQxTrace<> trace(f.name);
        int error = 1;
        const int v = QxLvFrame::ProtectValue(f, trace, &error, 42, [&](int& out) -> int {
            out = 5;
            c.raise();
            return 0;
        });
        EXPECT_EQ(v, 42);
        EXPECT_EQ(error, c.code);
    }
    EXPECT_EQ(QxLvFrame::ProtectCode("QxLv_Test", [] { return -3; }), -3);
}

}  // namespace
