/*
 * Keeps two kinds of state: bytes at 64-bit addresses, held page by page, and registers looked up
 * by 32-bit address. A page comes into being on its first write, so reading costs no memory.
 * Register traffic from the sensor side passes access and length checks and then a hook, while the
 * test side reaches the same buffers directly. Hooks live in maps apart from the registers, so
 * either can be set up first. Nothing here locks.
 */
#include "sim/QxSimStore.h"

#include <algorithm>
#include <cstring>

namespace qxsim {

void SparseMemory::Read(uint64_t addr, uint8_t* dst, size_t n) const {
    while (n > 0) {
        const uint64_t page = addr / kPage, off = addr % kPage;
        // A transfer is split at page borders: 10 bytes at address 4090 take 6 from page 0 and 4
        // from page 1.
        const size_t take = size_t(std::min<uint64_t>(n, kPage - off));
        auto it = m_pages.find(page);
        if (it == m_pages.end()) {
            std::memset(dst, m_erased, take);
        } else {
            std::memcpy(dst, it->second.get() + off, take);
        }
        dst += take, addr += take, n -= take;
    }
}

bool SparseMemory::Write(uint64_t addr, const uint8_t* src, size_t n) {
    while (n > 0) {
        const uint64_t page = addr / kPage, off = addr % kPage;
        const size_t take = size_t(std::min<uint64_t>(n, kPage - off));
        auto it = m_pages.find(page);
        if (it == m_pages.end()) {
            // Only a new page can hit the cap. Pages already present stay writable, and pieces
            // copied before the refusal remain.
            if (m_pages.size() >= kMaxPages) return false;
            auto mem = std::make_unique<uint8_t[]>(kPage);
            // The write may cover only part of the page, so the rest must read as erased.
            std::memset(mem.get(), m_erased, kPage);
            it = m_pages.emplace(page, std::move(mem)).first;
        }
        std::memcpy(it->second.get() + off, src, take);
        src += take, addr += take, n -= take;
    }
    return true;
}

void SparseMemory::Corrupt(uint64_t addr, size_t n, uint8_t xorMask) {
    Bytes b(n);
    Read(addr, b.data(), n);
    // An unwritten 0xFF byte becomes 0xA5 with the default mask; the same call again restores it.
    for (auto& v : b) v ^= xorMask;
    Write(addr, b.data(), n);
}

void RegisterFile::Define(const RegisterDef& def) {
    Entry e{def, Bytes(std::max(def.width, def.writeWidth), 0)};
    if (def.text) {
        std::memcpy(e.value.data(), def.text, std::min<size_t>(std::strlen(def.text), def.width));
    } else {
        // Stops at 8 bytes because shifting a 64-bit value further is undefined; 0x1234 in width 4
        // is stored as 34 12 00 00.
        for (size_t i = 0; i < std::min<size_t>(def.width, 8); ++i) e.value[i] = uint8_t(def.value >> (8 * i));
    }
    m_regs[def.address] = std::move(e);
}

void RegisterFile::Define(uint32_t address, uint16_t width, uint8_t access, const Bytes& value, const char* name) {
    // The definition keeps a default of 0; the bytes given go only into the current value, cut or
    // zero padded by Set.
    Define(RegisterDef{address, width, access, 0, nullptr, name});
    Set(address, value);
}

void RegisterFile::Remove(uint32_t address) { m_regs.erase(address); }

bool RegisterFile::Has(uint32_t address) const { return m_regs.count(address) != 0; }

const RegisterDef* RegisterFile::Def(uint32_t address) const {
    auto it = m_regs.find(address);
    return it == m_regs.end() ? nullptr : &it->second.def;
}

std::vector<RegisterDef> RegisterFile::Defs() const {
    std::vector<RegisterDef> out;
    out.reserve(m_regs.size());
    for (const auto& [address, e] : m_regs) out.push_back(e.def);
    return out;
}

int32_t RegisterFile::Read(uint32_t address, Bytes& out) const {
    auto it = m_regs.find(address);
    if (it == m_regs.end() || !(it->second.def.access & kRegRead)) return kSimUnsupported;
    out.assign(it->second.value.begin(), it->second.value.begin() + it->second.def.width);
    auto hook = m_readHooks.find(address);
    // The hook edits the answer's copy, so the stored value stays as it was.
    if (hook != m_readHooks.end()) hook->second(out);
    return 0;
}

int32_t RegisterFile::Write(uint32_t address, const uint8_t* data, size_t n) {
    auto it = m_regs.find(address);
    if (it == m_regs.end() || !(it->second.def.access & kRegWrite)) return kSimUnsupported;
    const size_t width = it->second.def.width, second = it->second.def.writeWidth;
    const bool shortOk = it->second.def.access & kRegShortWrite;
    // With width 4 and writeWidth 8, lengths 4 and 8 pass; kRegShortWrite adds the others below 8,
    // and 9 is refused.
    const bool exact = n == width || (second != 0 && n == second);
    if (!exact && (n > std::max(width, second) || !shortOk)) return kSimBadRequest;
    Bytes& v = it->second.value;
    std::fill(v.begin(), v.end(), 0);
    if (n) std::memcpy(v.data(), data, n);
    auto hook = m_writeHooks.find(address);
    // The hook gets just the n bytes sent, without padding. Its non-zero result is returned but
    // does not undo the store.
    return hook == m_writeHooks.end() ? 0 : hook->second(Bytes(data, data + n));
}

void RegisterFile::ChainOnWrite(uint32_t address, WriteHook hook) {
    auto it = m_writeHooks.find(address);
    if (it == m_writeHooks.end()) {
        m_writeHooks[address] = std::move(hook);
        return;
    }
    it->second = [first = std::move(it->second), then = std::move(hook)](const Bytes& w) {
        const int32_t r = first(w);
        return r != 0 ? r : then(w);
    };
}

bool RegisterFile::Set(uint32_t address, const Bytes& value) {
    auto it = m_regs.find(address);
    if (it == m_regs.end()) return false;
    Bytes& v = it->second.value;
    std::fill(v.begin(), v.end(), 0);
    std::memcpy(v.data(), value.data(), std::min(v.size(), value.size()));
    return true;
}

bool RegisterFile::SetU32(uint32_t address, uint32_t value) {
    uint8_t b[4];
    StoreU32(b, value);
    return Set(address, Bytes(b, b + 4));
}

std::optional<Bytes> RegisterFile::Get(uint32_t address) const {
    auto it = m_regs.find(address);
    if (it == m_regs.end()) return std::nullopt;
    return it->second.value;
}

uint32_t RegisterFile::GetU32(uint32_t address, uint32_t fallback) const {
    auto it = m_regs.find(address);
    // The buffer's size counts here, so a 2-byte register without a longer write length gives the
    // fallback.
    if (it == m_regs.end() || it->second.value.size() < 4) return fallback;
    return LoadU32(it->second.value.data());
}

}  // namespace qxsim
