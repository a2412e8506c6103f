// The in-memory file system of the simulated sensor behind the file-system
// command (19): directories, files copied in by transfers (sub-operation 3:
// begin, data, end), rename (5), a directory walk (7 open, 8 read, 9 close)
// and the start file (10 set, 11 get).
//
// Paths are absolute ("/" the root; a name without a leading "/" lies in the
// root). The common messages are exactly 1024 bytes with length-prefixed
// texts. A directory entry (288 bytes) is the name char[256], uint32 kind
// (1 file, 2 directory), uint32 0, uint64 size, 16 zero bytes; reading past
// the last entry answers kSimNoEntry.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimModel.h"

namespace qxsim {

namespace {

// The file-system command works on one state held by the model: a set of directory paths, a map
// from file path to bytes, one transfer and one listing. Request paths are normalised before they
// are looked up or stored, so plain string comparison is enough. A file enters the map only when
// its transfer ends with the announced size, and a listing is a snapshot taken when it is opened.
// A model reset drops the transfer and the listing but keeps directories, files and start file.
// The query functions at the end take the model lock and return copies.
constexpr uint64_t kMaxFile = 16ull << 20;

// Paths in dirs, files and target are in the form Normal returns. The root is in dirs from the
// start and cannot be removed, so the parent test for top-level names succeeds.
struct FileSystemState {
    std::set<std::string> dirs{"/"};
    std::map<std::string, Bytes> files;
    std::string autoRun;
    bool listing = false;
    std::vector<Bytes> entries;
    size_t next = 0;
    // the transfer in progress
    bool receiving = false;
    std::string target;
    uint64_t size = 0;
    Bytes data;
};

// Gives a path one leading and no trailing slash: "logs/" becomes "/logs", and an empty name
// becomes "/". Doubled slashes inside a path and "." or ".." are kept as they are.
std::string Normal(std::string p) {
    if (p.empty() || p[0] != '/') p = "/" + p;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
// Expects a normalised path, which has at least one slash. "/a/b" gives "/a", "/a" gives "/", and
// the root is its own parent.
std::string Parent(const std::string& p) {
    const size_t at = p.rfind('/');
    return at == 0 ? "/" : p.substr(0, at);
}
std::string Leaf(const std::string& p) { return p.substr(p.rfind('/') + 1); }

// The texts of a common message; false when it is not well formed.
bool Texts(const Bytes& p, std::vector<std::string>& out, size_t want) {
    if (p.size() != 1024) return false;
    // The texts start behind the sub-operation word. Each length counts the closing zero, so "ab"
    // has length 3 and takes 7 bytes with its length word.
    size_t at = 4;
    for (size_t i = 0; i < want; ++i) {
        // The length word must lie inside the message before it is read; n is 64 bits wide, so the
        // next sum cannot wrap.
        if (at + 4 > p.size()) return false;
        const uint64_t n = LoadU32(&p[at]);
        if (n == 0 || at + 4 + n > p.size() || p[at + 4 + n - 1] != 0) return false;
        const std::string t(reinterpret_cast<const char*>(&p[at + 4]), size_t(n - 1));
        if (t.empty() || t.find('\0') != std::string::npos) return false;
        out.push_back(t);
        at += 4 + size_t(n);
    }
    return true;
}

bool HasChildren(const FileSystemState& s, const std::string& dir) {
    // The closing slash in the prefix keeps "/ab" from counting as a child of "/a".
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    for (const auto& d : s.dirs)
        if (d != dir && d.compare(0, prefix.size(), prefix) == 0) return true;
    for (const auto& f : s.files)
        if (f.first.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

Bytes Entry(const std::string& name, uint32_t kind, uint64_t size) {
    Bytes e(288, 0);
    // At most 255 bytes are copied, so the name field keeps a closing zero.
    memcpy(e.data(), name.data(), std::min<size_t>(255, name.size()));
    StoreU32(&e[256], kind);
    StoreU64(&e[264], size);
    return e;
}

// Runs the begin, data and end steps of a transfer. A valid begin replaces a transfer in progress,
// while a refused begin leaves it running.
Reply OnTransfer(FileSystemState& s, const Bytes& p) {
    if (p.size() < 8) return {kSimBadRequest, {}};
    const uint32_t step = LoadU32(&p[4]);
    if (step == 1) {
        if (p.size() < 16) return {kSimBadRequest, {}};
        const uint64_t size = LoadU32(&p[8]), n = LoadU32(&p[12]);
        // n counts the name's closing zero: "a.bin" has n = 6 and makes a message of 22 bytes. A
        // size of 0 is refused, so a transfer cannot create an empty file.
        if (p.size() != 16 + n || n < 2 || p.back() != 0 || size == 0 || size > kMaxFile) return {kSimBadRequest, {}};
        const std::string name(reinterpret_cast<const char*>(&p[16]), size_t(n - 1));
        if (name.find('\0') != std::string::npos) return {kSimBadRequest, {}};
        const std::string target = Normal(name);
        // Only a directory of the same name blocks the target; an existing file is accepted and
        // replaced when the transfer ends.
        if (!s.dirs.count(Parent(target)) || s.dirs.count(target)) return {kSimNoEntry, {}};
        s.receiving = true;
        s.target = target;
        s.size = size;
        s.data.clear();
        return {};
    }
    if (step == 2) {
        if (!s.receiving || p.size() < 12) return {kSimBadRequest, {}};
        const uint64_t n = LoadU32(&p[8]);
        // A chunk with a wrong length or one that would pass the announced size ends the transfer,
        // and the host must begin again. A file of 5000 bytes can come as 4096 + 904.
        if (n == 0 || n > 4096 || p.size() != 12 + n || s.data.size() + n > s.size) {
            s.receiving = false;
            return {kSimBadRequest, {}};
        }
        s.data.insert(s.data.end(), p.begin() + 12, p.end());
        return {};
    }
    if (step == 3 && p.size() == 8) {
        // The receiving flag is needed beside the size, since a refused surplus chunk ends the
        // transfer but leaves the data at full length.
        const bool complete = s.receiving && s.data.size() == s.size;
        s.receiving = false;
        if (!complete) return {kSimBadRequest, {}};
        s.files[s.target] = std::move(s.data);
        s.data.clear();
        return {};
    }
    return {kSimBadRequest, {}};
}

Reply OnFileSystem(SimModel& m, const Request& f) {
    const Bytes& p = f.payload;
    if (p.size() < 4) return {kSimBadRequest, {}};
    FileSystemState& s = m.State<FileSystemState>();
    const uint32_t sub = LoadU32(&p[0]);
    std::vector<std::string> t;
    auto texts = [&](size_t n) { return Texts(p, t, n); };
    switch (sub) {
        case 1: {
            if (!texts(1)) return {kSimBadRequest, {}};
            const std::string d = Normal(t[0]);
            // The parent must exist already, so nested directories are made one level at a time.
            if (s.dirs.count(d) || s.files.count(d) || !s.dirs.count(Parent(d))) return {kSimNoEntry, {}};
            s.dirs.insert(d);
            return {};
        }
        case 2: {
            if (!texts(1)) return {kSimBadRequest, {}};
            const std::string d = Normal(t[0]);
            if (d == "/" || !s.dirs.count(d) || HasChildren(s, d)) return {kSimNoEntry, {}};
            s.dirs.erase(d);
            return {};
        }
        case 3:
            return OnTransfer(s, p);
        case 4: {
            if (!texts(1)) return {kSimBadRequest, {}};
            return s.files.erase(Normal(t[0])) ? Reply{} : Reply{kSimNoEntry, {}};
        }
        case 5: {  // rename a file
            if (!texts(2)) return {kSimBadRequest, {}};
            const std::string from = Normal(t[0]), to = Normal(t[1]);
            auto it = s.files.find(from);
            // An existing target is never overwritten, and renaming a file to its own name is
            // refused by the same test.
            if (it == s.files.end() || s.files.count(to) || s.dirs.count(to) || !s.dirs.count(Parent(to)))
                return {kSimNoEntry, {}};
            // The bytes are moved out first because erasing the entry destroys them.
            Bytes data = std::move(it->second);
            s.files.erase(it);
            s.files[to] = std::move(data);
            return {};
        }
        case 7: {
            if (!texts(1)) return {kSimBadRequest, {}};
            const std::string d = Normal(t[0]);
            if (!s.dirs.count(d)) return {kSimNoEntry, {}};
            s.entries.clear();
            // Directories come before files, each group in path order because the containers are
            // sorted. The root is skipped in its own listing, being its own parent.
            for (const auto& x : s.dirs)
                if (x != d && Parent(x) == d) s.entries.push_back(Entry(Leaf(x), 2, 0));
            for (const auto& x : s.files)
                if (Parent(x.first) == d) s.entries.push_back(Entry(Leaf(x.first), 1, x.second.size()));
            s.listing = true;
            s.next = 0;
            return {};
        }
        case 8: {
            // A listing that is not open and one read to its end give the same answer.
            if (!s.listing || s.next >= s.entries.size()) return {kSimNoEntry, {}};
            return {0, s.entries[s.next++]};
        }
        case 9:
            if (!texts(0)) return {kSimBadRequest, {}};
            s.listing = false;
            s.entries.clear();
            return {};
        case 10:
            if (!texts(1)) return {kSimBadRequest, {}};
            s.autoRun = Normal(t[0]);
            return {};
        case 11: {
            Reply r;
            // With no start file set the answer is a single zero byte.
            r.data.assign(s.autoRun.begin(), s.autoRun.end());
            r.data.push_back(0);
            return r;
        }
        default:
            return {kSimUnsupported, {}};
    }
}

}  // namespace

void InstallFileSystemFeature(SimModel& m) {
    m.SetCommand(cmd::FileSystem, [&m](const Request& f) { return OnFileSystem(m, f); });
    // After a reset, data chunks and listing reads are refused until a new begin or open.
    m.AddResetHook([&m] {
        auto lock = m.Lock();
        FileSystemState& s = m.State<FileSystemState>();
        s.receiving = false;
        s.listing = false;
    });
}

std::map<std::string, Bytes> SimFiles(SimModel& m) {
    auto lock = m.Lock();
    return m.State<FileSystemState>().files;
}
std::set<std::string> SimDirectories(SimModel& m) {
    auto lock = m.Lock();
    return m.State<FileSystemState>().dirs;
}

}  // namespace qxsim
