// A temporary directory for tests that write files; removed with everything
// in it when the object goes.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qxtest {

class CQxTempDir {
public:
    explicit CQxTempDir(const char* prefix = "qxtest") {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        path = mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~CQxTempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    CQxTempDir(const CQxTempDir&) = delete;
    CQxTempDir& operator=(const CQxTempDir&) = delete;

    std::string File(const std::string& name) const { return path + "/" + name; }
    // Writes text into name and answers the file's path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string p = File(name);
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    std::string path;
};

// A temporary directory that is the working directory while it lives (for
// "DeviceList.ini" and the files the library writes next to the program).
class CQxWorkDir : public CQxTempDir {
public:
    explicit CQxWorkDir(const char* prefix = "qxwork") : CQxTempDir(prefix), m_old(std::filesystem::current_path()) {
        if (!path.empty()) std::filesystem::current_path(path);
    }
    ~CQxWorkDir() {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }

private:
    std::filesystem::path m_old;
};

}  // namespace qxtest
