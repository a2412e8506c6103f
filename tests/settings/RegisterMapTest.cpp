// The library's register map against the simulator's register table, which
// was written apart from it: wherever both know an address they must agree on
// the width, the longer write and what may be done with the register.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/QxSimSensor.h"
#include "device/QxRegisterMap.h"

namespace {

TEST(RegisterMapTest, AgreesWithTheSimulatorTable) {
    qxsim::SimSensor sim;  // never started: only its table is read
    size_t shared = 0;
    std::string missing;
    for (const SQxRegDesc& r : QxDevReg::kMap) {
        SCOPED_TRACE(r.szName);
        const auto def = sim.RegisterDefinition(r.nAddress);
        if (!def) {
            char line[64];
            std::snprintf(line, sizeof line, " %s(0x%06X)", r.szName, r.nAddress);
            missing += line;
            continue;
        }
        ++shared;
        EXPECT_EQ(def->width, r.nWidth) << std::hex << r.nAddress;
        EXPECT_EQ(def->writeWidth, r.nWideWidth) << std::hex << r.nAddress;
        const uint8_t uses = r.nAccess & keRegAccess_RW;
        EXPECT_EQ(def->access & uses, uses) << std::hex << r.nAddress << ": the library uses it beyond its access";
        if (r.nAccess & keRegAccess_Short) {
            EXPECT_TRUE(def->access & qxsim::kRegShortWrite) << std::hex << r.nAddress;
        }
    }
    std::printf("register map: %zu rows, %zu in the simulator; not simulated:%s\n", std::size(QxDevReg::kMap), shared,
                missing.c_str());
    EXPECT_GT(shared, std::size(QxDevReg::kMap) / 2);
}

TEST(RegisterMapTest, RowsAreWhole) {
    for (const SQxRegDesc& r : QxDevReg::kMap) {
        SCOPED_TRACE(r.szName);
        EXPECT_NE(r.nAccess & keRegAccess_RW, 0);
        EXPECT_EQ(QxDevReg::Find(r.nAddress), &r);  // one row per address
        if (r.nWideWidth) {
            EXPECT_GT(r.nWideWidth, r.nWidth);
        }
    }
    EXPECT_EQ(std::size(QxDevReg::kLaserAlgoRows), 38u);
    const SQxRegDesc wide = QxDevReg::Wide(QxDevReg::kFrameRate);
    EXPECT_EQ(wide.nAddress, 0x400014u);
    EXPECT_EQ(wide.nWidth, 8u);
}

}  // namespace
