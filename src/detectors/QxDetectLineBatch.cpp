/*
 * Reads integer settings from a text profile, picks the material points out of a laser line, and
 * creates and deletes algorithm library objects. Results go into the caller's variables, and the
 * looked-up entries stay in the caller's SCoreEntries.
 */
#include "detectors/QxDetectLineBatch.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "algo/QxEyeAlgoLibUtils.h"
#include "kernel/QxFilesUtils.h"

void QxLineBatch::ReadProfile(const char* name, std::initializer_list<SProfileKey> keys) {
    std::ifstream f(QxFilesUtils::MakeCurDirFileName(name, "ini"));
    if (!f) return;
    std::string line;
    while (std::getline(f, line)) {
        if (line.size() > 255) line.resize(255);
        for (const SProfileKey& k : keys) {
            // The key may stand anywhere in the line, so it also matches at the end of a longer
            // key.
            const size_t at = line.find(k.key);
            if (at == std::string::npos) continue;
            int v = 0;
            const std::string format = std::string(k.key) + ":%d";
            if (std::sscanf(line.c_str() + at, format.c_str(), &v) == 1) *k.value = uint32_t(v);
        }
    }
}

bool QxLineBatch::FilterLine(IQxDetectLaserResult* line, double threshold, std::vector<SQxLv3DPosition>& kept) {
    kept.clear();
    int count = 0;
    const auto* p = static_cast<const SQxLv3DPosition*>(line->Get3DResult(keResultDataType_Position, count));
    if (!p || count <= 0) return false;
    kept.reserve(size_t(count));
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        if (threshold > p[i].z) {
            kept.push_back(p[i]);
            kept.back().nIndex = int32_t(kept.size() - 1);
        }
        // The mean covers the dropped points too: threshold 10 with z 4, 6 and 26 keeps two
        // points, but the mean 12 gives false.
        sum += p[i].z;
    }
    return threshold > sum / count;
}

QX_FOREIGN_CALL void* QxLineBatch::CreateCore(SCoreEntries& e) {
    if (!e.create)
        e.create = reinterpret_cast<SCoreEntries::FnCreate>(QxEyeAlgoLibUtils::QueryLibFunction(e.row, e.createName));
    if (!e.del)
        e.del = reinterpret_cast<SCoreEntries::FnDelete>(QxEyeAlgoLibUtils::QueryLibFunction(e.row, e.deleteName));
    // Both entries are required, so no object is made that DeleteCore could not delete.
    return e.create && e.del ? e.create.load()() : nullptr;
}

QX_FOREIGN_CALL void QxLineBatch::DeleteCore(SCoreEntries& e, void* core) {
    if (core && e.del) e.del.load()(core);
}
