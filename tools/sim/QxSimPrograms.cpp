// The program store of the simulated sensor behind the program command (202):
// uploads in chunks (prelude 8, begin 3, file information 0, data 1, end 2),
// the list of installed programs (7), the current program (5 set, 6 get),
// deleting (9), the new-program flag (4) and the eMMC erase (10).
//
// An upload is staged until its end message: the bytes must have arrived in
// order and complete, and their MD5 (after unmasking, for an update package)
// must equal the end message's text; only then is the program added to the
// list. An upload cut off (a lost connection) is dropped and never changes
// the list or the current program. Records are 64 bytes: the project text and
// the version text, 32 bytes each.
#include <openssl/evp.h>

#include <cstring>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimSensor.h"

namespace qxsim {

namespace {

constexpr uint64_t kMaxUpload = 64ull << 20;

struct ProgramState {
    std::vector<Bytes> programs;
    int32_t current = 0;
    uint32_t newProgramFlag = 0;
    std::vector<uint32_t> erases;
    // the upload being staged
    bool prelude = false, begun = false, described = false;
    uint32_t updateFlag = 0, kind = 0, kindWord = 0;
    uint8_t mask[8] = {};
    uint64_t size = 0;
    Bytes project, version, data;
    ProgramState() {
        programs.push_back(Record("QxSim", "1.0.0"));
        programs.push_back(Record("QxSim", "1.1.0"));
    }
    static Bytes Record(const std::string& project, const std::string& version) {
        Bytes r(64, 0);
        memcpy(r.data(), project.data(), std::min<size_t>(32, project.size()));
        memcpy(r.data() + 32, version.data(), std::min<size_t>(32, version.size()));
        return r;
    }
    void DropUpload() {
        prelude = begun = described = false;
        data.clear();
        data.shrink_to_fit();
    }
};

std::string Md5Hex(const Bytes& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += kHex[digest[i] >> 4];
        s += kHex[digest[i] & 15];
    }
    return s;
}
bool SameHex(const uint8_t* text, const std::string& hex) {
    if (hex.size() != 32) return false;
    for (size_t i = 0; i < 32; ++i)
        if (tolower(text[i]) != hex[i]) return false;
    return true;
}

Reply OnProgram(SimModel& m, const Request& f) {
    const Bytes& p = f.payload;
    if (p.size() < 4) return {kSimBadRequest, {}};
    auto w = [&](size_t i) { return LoadU32(&p[4 * i]); };
    ProgramState& s = m.State<ProgramState>();
    const uint32_t sub = w(0);
    switch (sub) {
        case 8:  // prelude: update flag, mask
            if (p.size() != 16) return {kSimBadRequest, {}};
            s.DropUpload();
            s.prelude = true;
            s.updateFlag = w(1);
            memcpy(s.mask, &p[8], 8);
            return {};
        case 3:  // begin: update kind
            if (p.size() != 8) return {kSimBadRequest, {}};
            s.begun = true;
            s.described = false;
            s.kind = w(1);
            s.data.clear();
            return {};
        case 0:  // file information
            if (p.size() != 76 || !s.begun || w(1) > kMaxUpload) return {kSimBadRequest, {}};
            s.size = w(1);
            s.kindWord = w(2);
            s.project.assign(p.begin() + 12, p.begin() + 44);
            s.version.assign(p.begin() + 44, p.begin() + 76);
            s.data.clear();
            s.data.reserve(size_t(s.size));
            s.described = true;
            return {};
        case 1: {  // data: offset, length, bytes; in order
            if (p.size() < 12 || !s.described) return {kSimBadRequest, {}};
            const uint64_t offset = w(1), n = w(2);
            if (p.size() != 12 + n || offset != s.data.size() || offset + n > s.size) return {kSimBadRequest, {}};
            s.data.insert(s.data.end(), p.begin() + 12, p.end());
            return {};
        }
        case 2: {  // end: MD5 text
            if (p.size() != 36 || !s.described || s.data.size() != s.size) {
                s.DropUpload();
                return {kSimBadRequest, {}};
            }
            Bytes plain = s.data;
            if (s.prelude && s.updateFlag == 1)
                for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= s.mask[i % 8];
            const bool ok = SameHex(&p[4], Md5Hex(plain));
            Bytes record(64, 0);
            memcpy(record.data(), s.project.data(), 32);
            memcpy(record.data() + 32, s.version.data(), 32);
            s.DropUpload();
            if (!ok) return {kSimBadRequest, {}};
            s.programs.push_back(record);
            return {};
        }
        case 4:
            if (p.size() != 8) return {kSimBadRequest, {}};
            s.newProgramFlag = w(1);
            return {};
        case 5: {
            if (p.size() != 8) return {kSimBadRequest, {}};
            const int32_t index = int32_t(w(1));
            if (index < 0 || size_t(index) >= s.programs.size()) return {kSimBadRequest, {}};
            s.current = index;
            return {};
        }
        case 6: {
            Reply r;
            r.data.resize(4);
            StoreU32(r.data.data(), uint32_t(s.current));
            return r;
        }
        case 7: {
            Reply r;
            r.data.resize(4);
            StoreU32(r.data.data(), uint32_t(s.programs.size()));
            for (const Bytes& rec : s.programs) r.data.insert(r.data.end(), rec.begin(), rec.end());
            return r;
        }
        case 9: {  // the current program cannot be deleted
            if (p.size() != 8) return {kSimBadRequest, {}};
            const int32_t index = int32_t(w(1));
            if (index < 0 || size_t(index) >= s.programs.size() || index == s.current) return {kSimBadRequest, {}};
            s.programs.erase(s.programs.begin() + index);
            if (index < s.current) --s.current;
            return {};
        }
        case 10:
            if (p.size() != 12) return {kSimBadRequest, {}};
            s.erases.push_back(w(1));
            s.erases.push_back(w(2));
            return {};
        default:
            return {kSimUnsupported, {}};
    }
}

}  // namespace

void InstallProgramFeature(SimModel& m) {
    m.SetCommand(cmd::Program, [&m](const Request& f) { return OnProgram(m, f); });
    m.AddResetHook([&m] {
        auto lock = m.Lock();
        m.State<ProgramState>().DropUpload();
    });
}

std::vector<Bytes> SimPrograms(SimModel& m) {
    auto lock = m.Lock();
    return m.State<ProgramState>().programs;
}
int32_t SimCurrentProgram(SimModel& m) {
    auto lock = m.Lock();
    return m.State<ProgramState>().current;
}

}  // namespace qxsim
