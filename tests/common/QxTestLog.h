// Collects the library's log lines while it lives (all levels), optionally
// keeping them off stderr.
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/QxLogUtils.h"

namespace qxtest {

// Turns the library's log up to level 4 and hooks into it, so that a test can examine what was
// logged. The hook appends each line to m_lines, and Count, Lines and Clear use that list under
// the same mutex, so lines may arrive from other threads while a test reads.
class CQxLogCapture {
public:
    explicit CQxLogCapture(bool quiet = true) : m_quiet(quiet) {
        QxLogUtils::SetLogParam(4);
        if (m_quiet) QxLogUtils::SetStderr(false);
        QxLogUtils::SetCaptureHook([this](int level, const std::string& s) {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_lines.push_back({level, s});
        });
    }
    ~CQxLogCapture() {
        // The hook holds this, so it goes first; the level and stderr then get fixed values, not
        // those found at construction.
        QxLogUtils::SetCaptureHook(nullptr);
        QxLogUtils::SetLogParam(3);
        if (m_quiet) QxLogUtils::SetStderr(true);
    }
    CQxLogCapture(const CQxLogCapture&) = delete;
    CQxLogCapture& operator=(const CQxLogCapture&) = delete;

    // Lines containing part, at the given level (-1: any level).
    int Count(const std::string& part, int level = -1) {
        std::lock_guard<std::mutex> lk(m_mutex);
        int n = 0;
        for (auto& l : m_lines)
            if (l.second.find(part) != std::string::npos && (level < 0 || l.first == level)) ++n;
        return n;
    }
    // Answers a copy, so the caller loops over it without holding the lock.
    std::vector<std::pair<int, std::string>> Lines() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_lines;
    }
    void Clear() {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_lines.clear();
    }

private:
    bool m_quiet;
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};

}  // namespace qxtest
