// Storage of the simulated sensor: a sparse byte memory in 4 KiB pages (the
// flash behind every data area; unwritten bytes read as erased flash, 0xFF
// or 0x00 as the sensor's flash chip has it)
// and the register file with a read width per address.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/QxSimWire.h"

namespace qxsim {

class SparseMemory {
public:
    static constexpr uint64_t kPage = 4096;
    static constexpr size_t kMaxPages = 65536;  // 256 MiB of written flash at most
    static constexpr uint8_t kDefaultErased = 0xFF;

    explicit SparseMemory(uint8_t erased = kDefaultErased) : m_erased(erased) {}
    uint8_t Erased() const { return m_erased; }
    void SetErased(uint8_t erased) { m_erased = erased; }  // before anything is written

    void Read(uint64_t addr, uint8_t* dst, size_t n) const;
    bool Write(uint64_t addr, const uint8_t* src, size_t n);  // false when the page cap is reached
    void Corrupt(uint64_t addr, size_t n, uint8_t xorMask = 0x5A);
    size_t Pages() const { return m_pages.size(); }
    void Clear() { m_pages.clear(); }

private:
    std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> m_pages;
    uint8_t m_erased;
};

// Address spaces of the storage: transfers by address (commands 13 and 14)
// and by file id (command 208) live in one sparse memory.
inline uint64_t AreaAddress(uint32_t address) { return address; }
inline uint64_t FileIdAddress(uint32_t fileId, uint32_t offset) { return (uint64_t(0x100 + fileId) << 32) + offset; }

// Register access flags.
enum RegAccess : uint8_t {
    kRegRead = 1,
    kRegWrite = 2,
    kRegRW = 3,
    kRegShortWrite = 4,  // a write may carry fewer bytes than the width; the rest becomes 0
};

// One line of the register table.
struct RegisterDef {
    uint32_t address;
    uint16_t width;  // bytes a read answers; 0 for action registers written without data
    uint8_t access;
    uint64_t value;    // default for widths up to 8 (little-endian)
    const char* text;  // default text for wider registers (zero padded), or null
    const char* name;
    uint16_t writeWidth = 0;  // a second accepted write length (0: only width)
};

class RegisterFile {
public:
    using ReadHook = std::function<void(Bytes& value)>;              // may rewrite the answer
    using WriteHook = std::function<int32_t(const Bytes& written)>;  // the bytes written; runs after the store

    void Define(const RegisterDef& def);
    void Define(uint32_t address, uint16_t width, uint8_t access, const Bytes& value, const char* name);
    void Remove(uint32_t address);
    bool Has(uint32_t address) const;
    const RegisterDef* Def(uint32_t address) const;
    std::vector<RegisterDef> Defs() const;  // every register, by address

    // Sensor side: 0 on success, else a non-zero result for the reply.
    int32_t Read(uint32_t address, Bytes& out) const;
    int32_t Write(uint32_t address, const uint8_t* data, size_t n);

    // Test side: direct access without access checks or hooks.
    bool Set(uint32_t address, const Bytes& value);
    bool SetU32(uint32_t address, uint32_t value);
    std::optional<Bytes> Get(uint32_t address) const;
    uint32_t GetU32(uint32_t address, uint32_t fallback = 0) const;

    void OnRead(uint32_t address, ReadHook hook) { m_readHooks[address] = std::move(hook); }
    void OnWrite(uint32_t address, WriteHook hook) { m_writeHooks[address] = std::move(hook); }
    // Runs `hook` after the register's present write hook, when that accepted the write.
    void ChainOnWrite(uint32_t address, WriteHook hook);

private:
    struct Entry {
        RegisterDef def;
        Bytes value;
    };
    std::map<uint32_t, Entry> m_regs;
    std::map<uint32_t, ReadHook> m_readHooks;
    std::map<uint32_t, WriteHook> m_writeHooks;
};

// Result codes the simulated sensor answers with.
constexpr int32_t kSimUnsupported = -80000;  // unknown command, register or sub-operation
constexpr int32_t kSimBadRequest = -59998;   // malformed request
constexpr int32_t kSimNoSpace = -79950;      // storage page cap reached

}  // namespace qxsim
