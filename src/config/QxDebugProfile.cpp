/*
 * Turns the lines of three text profiles into the switches of a CQxDebugProfile. CreateInstance
 * runs _ReadProfiles before it hands the object out, so a caller gets it with the profiles already
 * applied. ForEachLine passes each line to a lambda that finds the key and parses the number; a
 * missing profile leaves the defaults.
 */
#include "config/QxDebugProfile.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "kernel/QxFilesUtils.h"

namespace {
// Reads a profile line by line; a line that does not fit 255 characters ends it.
void ForEachLine(const char* profile, const std::function<void(const char*)>& fn) {
    const std::string path = QxFilesUtils::MakeCurDirFileName(profile, "ini");
    if (path.empty() || QxFilesUtils::IsFileExist(path.c_str()) != 0) return;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        const size_t n = strlen(line);
        // A full buffer without a newline may hold only part of a line, whose rest the next fgets
        // would deliver as a line of its own. A line of 254 characters plus its newline still
        // fits.
        if (n == sizeof line - 1 && line[n - 1] != '\n' && !feof(f)) break;
        fn(line);
    }
    fclose(f);
}

// "Key:%d" from the line start: the switch is 1 for a non-zero number, else 0.
uint8_t Switch(const char* line, const char* key) {
    char pattern[64];
    // The doubled percent sign survives as "%d": the key "DebugInfo" gives "DebugInfo:%d".
    // "DebugInfo:-2" then yields 1 and "DebugInfo:x" yields 0.
    snprintf(pattern, sizeof pattern, "%s:%%d", key);
    int v = 0;
    return sscanf(line, pattern, &v) == 1 && v != 0 ? 1 : 0;
}
}  // namespace

bool CQxDebugProfile::CreateInstance(IQxDebugProfile** out) {
    if (!out) return false;
    auto* p = new (std::nothrow) CQxDebugProfile();
    if (!p) return false;
    p->_ReadProfiles();
    *out = p;
    return true;
}

void CQxDebugProfile::_ReadProfiles() {
    ForEachLine("QxGlobalSetting", [this](const char* l) {
        if (strstr(l, "EnableDebugMode")) {
            m_bCheckEmpty = Switch(l, "EnableDebugMode");
            return;
        }
        if (strstr(l, "EnableTransPic")) m_bTransPic = Switch(l, "EnableTransPic");
        if (strstr(l, "EnableLogisticsImg")) m_bLogistics = Switch(l, "EnableLogisticsImg");
    });
    ForEachLine("LaserProfile", [this](const char* l) {
        if (strstr(l, "DebugInfo")) m_bSaveLaserData = Switch(l, "DebugInfo");
    });
    ForEachLine("MarkProfile", [this](const char* l) {
        if (strstr(l, "EnableDebugMode")) {
            m_bSaveMark = Switch(l, "EnableDebugMode");
        } else if (strstr(l, "SaveMarkInterval")) {
            unsigned v = 0;
            // An unreadable number keeps the interval as it was, whereas an unreadable switch
            // falls to 0.
            if (sscanf(l, "SaveMarkInterval:%u", &v) == 1) m_nMarkInterval = v;
        }
    });
}
