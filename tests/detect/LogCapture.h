// Collects the log lines written while it lives.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "kernel/QxLogUtils.h"

class CLogCapture {
public:
    CLogCapture() {
        QxLogUtils::SetLogParam(4);
        QxLogUtils::SetCaptureHook([this](int level, const std::string& s) {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_lines.push_back({level, s});
        });
    }
    ~CLogCapture() { QxLogUtils::SetCaptureHook(nullptr); }
    int Count(const std::string& part, int level = -1) {
        std::lock_guard<std::mutex> lk(m_mutex);
        int n = 0;
        for (auto& l : m_lines)
            if (l.second.find(part) != std::string::npos && (level < 0 || l.first == level)) ++n;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};
