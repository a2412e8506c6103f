// Further switches of the simulated sensor: the stream switch, re-sync,
// pupil distance, quick mode and Modbus baud rate with read-back, and the
// write accounts (add, check, clear).
#include <algorithm>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

// An empty write to the add register is refused, so an empty check finds no match.
constexpr uint32_t kAddAccount = 0x740010, kClearAccounts = 0x740014, kCheckAccount = 0x740018;
constexpr uint16_t kAccountWidth = 64;
constexpr size_t kMaxAccounts = 8;

// The three account registers get write handlers below; the other entries are only defined here.
const RegisterDef kStreamControlRegisters[] = {
    {0x100208, 4, kRegWrite, 0, nullptr, "re-synchronisation"},
    {0x10020C, 4, kRegWrite, 0, nullptr, "re-synchronise sample"},
    {0x100088, 4, kRegRW, 0, nullptr, "application algorithm on"},
    {0x100224, 4, kRegRW, 0, nullptr, "pupil distance"},
    {0x100228, 4, kRegRW, 0, nullptr, "quick mode"},
    {0x110000, 4, kRegRW, 0, nullptr, "stream disabled"},
    {0x120000, 4, kRegRW, 9600, nullptr, "Modbus baud rate"},
    {kAddAccount, kAccountWidth, kRegWrite | kRegShortWrite, 0, nullptr, "add write account"},
    {kClearAccounts, 0, kRegWrite, 0, nullptr, "clear write accounts"},
    {kCheckAccount, kAccountWidth, kRegWrite | kRegShortWrite, 0, nullptr, "check write account"},
};

// The accounts the sensor holds, each as written.
struct AccountState {
    // Kept in order of arrival, without empty or duplicate entries and at most kMaxAccounts long;
    // the add handler enforces this.
    std::vector<Bytes> accounts;
};

}  // namespace

// Defines the registers first, then attaches the handlers. These capture m by reference, so they
// must not outlive the model.
void InstallStreamControlFeature(SimModel& m) {
    for (const RegisterDef& d : kStreamControlRegisters) m.Regs().Define(d);
    m.Regs().OnWrite(kAddAccount, [&m](const Bytes& w) -> int32_t {
        auto& list = m.State<AccountState>().accounts;
        if (w.empty()) return kSimBadRequest;
        // Tested before the capacity, so writing a held account again succeeds even when the list
        // is full. With eight held, a ninth different one gets kSimNoSpace.
        if (std::find(list.begin(), list.end(), w) != list.end()) return 0;
        if (list.size() >= kMaxAccounts) return kSimNoSpace;
        list.push_back(w);
        return 0;
    });
    m.Regs().OnWrite(kClearAccounts, [&m](const Bytes&) -> int32_t {
        m.State<AccountState>().accounts.clear();
        return 0;
    });
    m.Regs().OnWrite(kCheckAccount, [&m](const Bytes& w) -> int32_t {
        const auto& list = m.State<AccountState>().accounts;
        // Compares length and bytes, so the same text with an extra trailing zero counts as
        // another account.
        return std::find(list.begin(), list.end(), w) != list.end() ? 0 : kSimBadRequest;
    });
}

}  // namespace qxsim
