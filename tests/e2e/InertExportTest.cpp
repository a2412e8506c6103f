// Every exported function that takes a device handle, called on a real
// opened sensor (the built-in sensor class over a simulated sensor on
// loopback; 127.29.10.0/24 belongs to this test). An export that answers
// keErrorCode_NotSupported must name, in its row of the table, the device
// operation it reached, and that operation must be on the list of operations
// not built yet (or be one this sensor family has no function for). The
// table also must list every handle export of the public header. The table's
// rows are kept by family, one file each, in tests/e2e/inert/ (see
// InertRows.h there for how a family adds its rows).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "e2e/inert/InertRows.h"
#include "common/QxTestFiles.h"
#include "device/QxPendingOperations.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

using qxinert::kNS;

// Operations the sensor family has no function for, operations of other
// device kinds and exports without a function of their own: on a sensor they
// answer keErrorCode_NotSupported by design.
const std::set<std::string> kWithoutFunction = {
    "SetDetectInterval",
    "GetDetectInterval",
    "ConfigImgBitMode",
    "SetGap",
    "SetTriggerN",
    "SetCustomCommand",
    "ReadCustomCommand",
    "EnableHeartBeat",
    "WriteSPICustomData",
    "UpdateInfo",
    "EnableCheckTrigger",
    "EnableStreamListener",
    "IQxNubraDevice::Reconnect",
    "(the export itself)",
    // control-board operations: a sensor is no board
    "(a control board's operation)",
};

// Exports that answer success although the operation they reach is not
// built: the export checks only when the operation gives a range (the
// filter range).
const std::set<std::string> kSuccessWithoutTheOperation = {
    "QxLv_SetLaserLineFilterRange",
    // the flag of the linear actuator's cover: code 0 once the guards passed
    "QxLv_IsEnableLinearActuatorCover",
    "QxLv_IsSupportLinearActuatorCover",
    // the export drops the operation's result
    "QXLV_ReleaseRGBMapData",
    // swing motor and dust cover: flags without a code of the operation
    "QxLv_IsSupportEndAngleThres",
    "QxLv_IsSupportApplyDustCoverConfig",
};

bool IsPending(const std::string& op) {
    for (const auto& e : QxPending::kOperations)
        if (op == e.name) return true;
    return false;
}

// The exported functions of the public header with a device-handle argument.
std::set<std::string> HandleExportsOfHeader() {
    std::set<std::string> names;
    const std::regex decl(R"(QXLV_API[^;]*?\b((?:Qx[Ll][Vv]|QXLV)_\w+)\s*\(([^)]*)\))");
    for (const auto& f : std::filesystem::recursive_directory_iterator(QX_HEADER)) {
        if (f.path().extension() != ".h") continue;
        std::ifstream in(f.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator i(text.begin(), text.end(), decl), e; i != e; ++i)
            if ((*i)[2].str().find("QxLvDeviceHandle") != std::string::npos) names.insert((*i)[1].str());
    }
    names.erase("QxLv_OpenDevice");  // makes a handle, takes none
    return names;
}

TEST(InertExport, TableListsEveryHandleExport) {
    std::map<int, std::string> ranks;  // the order of the families must not depend on the link order
    for (const auto& f : qxinert::Families())
        EXPECT_TRUE(ranks.emplace(f.rank, f.title).second)
            << "rank " << f.rank << " of \"" << f.title << "\" is the rank of \"" << ranks[f.rank] << "\" too";
    std::set<std::string> listed;
    for (const auto& e : qxinert::AllRows()) EXPECT_TRUE(listed.insert(e.name).second) << e.name << " listed twice";
    const std::set<std::string> header = HandleExportsOfHeader();
    ASSERT_GT(header.size(), 100u);
    for (const auto& n : header) EXPECT_TRUE(listed.count(n)) << n << " is not in the table";
    for (const auto& n : listed) EXPECT_TRUE(header.count(n)) << n << " is not a handle export of the header";
}

TEST(InertExport, NotSupportedOnlyFromOperationsNotBuilt) {
    qxtest::CQxWorkDir work{"qxlv-inert"};
    ASSERT_FALSE(work.path.empty());
    qxsim::SimConfig cfg;
    cfg.rate = 200;
    cfg.points = 64;
    cfg.images = true;
    // a colour camera, a calibration ROI and the swing motor with its dust cover, so that their exports reach them
    cfg.capabilityExtra = 0x2 | 0x100 | qxsim::kCapSwingMotor;
    cfg.calibMap = true;  // calibration: the colour map of the colour points
    std::unique_ptr<qxsim::SimSensor> sim;
    for (uint32_t n = uint32_t(getpid()) % 200; !sim; n = (n + 1) % 250) {
        cfg.ip = "127.29.10." + std::to_string(n + 1);
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) sim.reset();
    }
    // imaging: the anti-reflection settings need strobe support
    sim->SetRegisterU32(0x521008, 1);
    // algorithm registers by name: the sensor lists the four named ones
    sim->SetAutoRegisters({{"PickRgnEna", 1, 0}, {"FltrRgnTh", 1, 0}, {"YDirSmoothingTh", 1, 0}, {"MLineMode", 1, 0}});
    void* handle = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, handle);
    ASSERT_NE(handle, nullptr);
    // calibration: colour points on, so that the point convertor's exports reach it
    ASSERT_EQ(QxLv_EnableOutputColor2D(handle, 1), 0);

    std::map<std::string, std::vector<std::string>> pendingReached;  // operation -> exports
    std::vector<std::string> discarded;  // reached one but answered otherwise (the export drops its result)
    for (const auto& e : qxinert::AllRows()) {
        const int code = e.call(handle);
        const std::string op = e.op;
        if (code != kNS) {
            if (!IsPending(op)) continue;
            discarded.push_back(std::string(e.name) + " (" + op + ": " + std::to_string(code) + ")");
            EXPECT_TRUE(code != 0 || kSuccessWithoutTheOperation.count(e.name))
                << e.name << " answers success although " << op << " is not built";
            continue;
        }
        if (IsPending(op)) {
            pendingReached[op].push_back(e.name);
            continue;
        }
        EXPECT_TRUE(kWithoutFunction.count(op))
            << e.name << " answers -80000 from " << (op.empty() ? "no device operation" : op)
            << ", which is not on the list of operations not built";
    }
    QxLv_Destroy();
    sim->Stop();

    // The list of operations not built, by subject, and the exports that
    // reached one of them in this run.
    std::map<std::string, std::vector<std::string>> bySubject;
    for (const auto& e : QxPending::kOperations)
        bySubject[std::string(e.subject)].push_back(std::string(e.owner) + "::" + e.name);
    printf("Operations not built yet: %zu\n", QxPending::kOperationCount);
    for (const auto& [subject, ops] : bySubject) {
        printf("  %s (%zu):", subject.c_str(), ops.size());
        for (const auto& o : ops) printf(" %s", o.c_str());
        printf("\n");
    }
    printf("Exports answering -80000 from them:\n");
    for (const auto& [op, names] : pendingReached) {
        printf("  %s:", op.c_str());
        for (const auto& n : names) printf(" %s", n.c_str());
        printf("\n");
    }
    printf("Exports reaching one that answer otherwise:");
    for (const auto& d : discarded) printf(" %s", d.c_str());
    printf("\n");
}

}  // namespace
