// Piece finding shared by the stand-in libraries that count things on a belt
// (aggregates, grains) from the kept points of consecutive lines: along a
// line the points run in y; points closer than `gap` in y form a run; runs of
// consecutive lines whose y ranges overlap (within 1 mm) are joined; each
// joined set of runs is one piece. Pieces are numbered by their first line,
// then by their left edge.
#pragma once
#include <algorithm>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "QxLvDetect.h"

namespace qxstub {

struct SLineSpan {
    int line;  // consecutive lines differ by 1
    const SQxLv3DPosition* p;
    int n;
};

struct SRun {
    int line;
    const SQxLv3DPosition* p;  // the run's points
    int n;
    double y0, y1;
    int piece;
};

inline int FindRoot(std::vector<int>& parent, int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

// The runs of all lines in order, each with its piece; returns the number of
// pieces.
inline int FindPieces(const std::vector<SLineSpan>& lines, double gap, std::vector<SRun>& runs) {
    runs.clear();
    for (const SLineSpan& l : lines) {
        for (int i = 0; l.p && i < l.n;) {
            int j = i + 1;
            while (j < l.n && l.p[j].y - l.p[j - 1].y <= gap) ++j;
            runs.push_back(SRun{l.line, l.p + i, j - i, l.p[i].y, l.p[j - 1].y, -1});
            i = j;
        }
    }
    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i + 1; j < runs.size() && runs[j].line <= runs[i].line + 1; ++j)
            if (runs[j].line == runs[i].line + 1 && runs[j].y0 <= runs[i].y1 + 1 && runs[i].y0 <= runs[j].y1 + 1)
                parent[size_t(FindRoot(parent, int(j)))] = FindRoot(parent, int(i));
    // Order of the pieces: first line, then left edge.
    std::map<int, std::pair<int, double>> key;  // root -> (first line, left edge)
    for (size_t i = 0; i < runs.size(); ++i) {
        auto [it, fresh] = key.try_emplace(FindRoot(parent, int(i)), runs[i].line, runs[i].y0);
        if (!fresh) it->second = {std::min(it->second.first, runs[i].line), std::min(it->second.second, runs[i].y0)};
    }
    std::vector<std::pair<std::pair<int, double>, int>> order;
    for (const auto& [root, k] : key) order.push_back({k, root});
    std::sort(order.begin(), order.end());
    std::map<int, int> number;
    for (size_t k = 0; k < order.size(); ++k) number[order[k].second] = int(k);
    for (size_t i = 0; i < runs.size(); ++i) runs[i].piece = number[FindRoot(parent, int(i))];
    return int(order.size());
}

}  // namespace qxstub
