// The registry of the inert-export test's families.
#include "e2e/inert/InertRows.h"

#include <algorithm>

namespace qxinert {
namespace {

// A function-local static is built on first use, so a family object in another source file can
// register during static initialisation, whichever file is initialised first.
std::vector<SQxFamily>& Registry() {
    static std::vector<SQxFamily> families;
    return families;
}

}  // namespace

CQxFamily::CQxFamily(int rank, const char* title, Rows (*rows)()) { Registry().push_back({rank, title, rows}); }

std::vector<SQxFamily> Families() {
    // Sorts a copy, leaving the registry in registration order.
    std::vector<SQxFamily> f = Registry();
    std::stable_sort(f.begin(), f.end(), [](const SQxFamily& a, const SQxFamily& b) { return a.rank < b.rank; });
    return f;
}

Rows AllRows() {
    Rows all;
    for (const auto& f : Families())
        for (auto& row : f.rows()) all.push_back(std::move(row));
    return all;
}

}  // namespace qxinert
