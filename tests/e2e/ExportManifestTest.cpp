// The shared library exports exactly the names of the export manifest, each
// resolves with dlsym, and each is declared in the public header.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> ManifestNames() {
    std::vector<std::string> names;
    std::ifstream in(QX_EXPORT_LIST);
    std::string line;
    while (std::getline(in, line)) {
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
}

// Defined global symbols of the library's dynamic symbol table.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::string img = ReadText(path);
    std::vector<std::string> out;
    if (img.size() < sizeof(Elf64_Ehdr)) return out;
    Elf64_Ehdr eh;
    memcpy(&eh, img.data(), sizeof eh);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
    auto section = [&](size_t i, Elf64_Shdr& sh) {
        uint64_t off = eh.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr);
        if (i >= eh.e_shnum || off + sizeof sh > img.size()) return false;
        memcpy(&sh, img.data() + off, sizeof sh);
        return sh.sh_offset + sh.sh_size <= img.size();
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh, str;
        if (!section(i, sh) || sh.sh_type != SHT_DYNSYM || !section(sh.sh_link, str)) continue;
        for (uint64_t at = sh.sh_offset; at + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            memcpy(&sym, img.data() + at, sizeof sym);
            int bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= str.sh_size)
                continue;
            const char* name = img.data() + str.sh_offset + sym.st_name;
            out.emplace_back(name, strnlen(name, str.sh_size - sym.st_name));
        }
    }
    return out;
}

std::string Demangled(const std::string& sym) {
    int status = 0;
    char* d = abi::__cxa_demangle(sym.c_str(), nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : sym;
    free(d);
    return out;
}

// The plain name of an exported symbol: C names as they are, C++ names
// without their parameter list.
std::string PlainName(const std::string& sym) {
    std::string d = Demangled(sym);
    size_t paren = d.find('(');
    return paren == std::string::npos ? d : d.substr(0, paren);
}

std::string HeaderText() {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(QX_HEADER))
        if (e.is_regular_file() && e.path().extension() == ".h") all += ReadText(e.path().string()) + "\n";
    return all;
}

TEST(ExportManifest, EveryNameResolvesAndIsDeclared) {
    ASSERT_TRUE(std::filesystem::exists(QX_EXPORT_LIST)) << QX_EXPORT_LIST;
    void* lib = dlopen(QX_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();

    // Plain name -> symbol as exported (mangled for the C++ ones).
    std::multimap<std::string, std::string> exported;
    for (const auto& s : DefinedDynamicSymbols(QX_LIB_PATH)) exported.emplace(PlainName(s), s);

    // Every name that stands before an opening parenthesis in the headers, read in one pass
    // (a search of the whole text per name is quadratic, and slow under the sanitizers).
    const std::string header = HeaderText();
    std::set<std::string> declared;
    const std::regex call("\\b(Q[Xx][Ll][Vv]_\\w+)\\s*\\(");
    for (std::sregex_iterator it(header.begin(), header.end(), call), end; it != end; ++it) declared.insert((*it)[1]);
    const auto names = ManifestNames();
    std::set<std::string> listed(names.begin(), names.end());
    for (const auto& name : names) {
        auto range = exported.equal_range(name);
        ASSERT_NE(range.first, range.second) << name << " is listed but not exported";
        for (auto it = range.first; it != range.second; ++it)
            EXPECT_NE(dlsym(lib, it->second.c_str()), nullptr) << name << ": " << dlerror();
        EXPECT_TRUE(declared.count(name)) << name << " is not declared in the public header";
    }
    // Nothing else leaks out of the library.
    for (const auto& [plain, sym] : exported) EXPECT_TRUE(listed.count(plain)) << sym << " is exported but not listed";
    dlclose(lib);
}

// Every function declared in the public headers carries a comment of its own
// directly above its declaration: not a section heading, not shared with the
// declaration before it, and more than a label.
TEST(ExportManifest, EveryDeclaredFunctionHasItsOwnComment) {
    const std::regex decl("^QXLV_(?:CXX_)?API\\b[^(]*\\b(Q[Xx]L[Vv]_\\w+)\\s*\\(");
    int declared = 0;
    std::map<std::string, std::string> seen;  // comment text -> function
    for (const auto& e : std::filesystem::recursive_directory_iterator(QX_HEADER)) {
        if (!e.is_regular_file() || e.path().extension() != ".h") continue;
        std::vector<std::string> lines;
        std::istringstream in(ReadText(e.path().string()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            if (!std::regex_search(lines[i], m, decl)) continue;
            ++declared;
            const std::string name = m[1];
            const std::string where = e.path().filename().string() + ":" + std::to_string(i + 1) + " " + name;
            ASSERT_GT(i, 0u) << where;
            if (lines[i - 1].find("*/") == std::string::npos) {
                ADD_FAILURE() << where << " has no comment of its own directly above it";
                continue;
            }
            size_t start = i - 1;
            while (start > 0 && lines[start].find("/*") == std::string::npos) --start;
            std::string text;
            for (size_t k = start; k < i; ++k) text += lines[k] + "\n";
            EXPECT_EQ(text.find("----"), std::string::npos) << where << ": a section heading is not its comment";
            EXPECT_GE(text.size(), 40u) << where << ": the comment is only a label: " << text;
            auto [it, fresh] = seen.emplace(text, name);
            EXPECT_TRUE(fresh) << where << " shares its comment with " << it->second;
        }
    }
    EXPECT_EQ(size_t(declared), ManifestNames().size()) << "declarations found and exports listed differ";
}

}  // namespace
