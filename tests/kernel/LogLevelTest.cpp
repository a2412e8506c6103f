// QXLV_LOG_LEVEL decides which lines reach stderr: every level up to the one
// set, none above it; without it errors and warnings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/QxTestFiles.h"
#include "kernel/QxLogUtils.h"

namespace {

// What the library writes to stderr while fn runs.
template <class Fn>
std::string Stderr(const qxtest::CQxTempDir& dir, Fn fn) {
    const std::string path = dir.File("stderr.txt");
    // Text buffered before the switch must go to the real stderr, not into the captured file.
    fflush(stderr);
    const int saved = dup(2);
    FILE* f = fopen(path.c_str(), "w");
    if (!f || saved < 0) return "";
    // Descriptor 2 itself is redirected, so output is caught whether it goes through stdio or
    // straight to the descriptor.
    dup2(fileno(f), 2);
    fn();
    // Flushed before descriptor 2 is put back, or buffered lines of fn would land on the real
    // stderr and be missing from the result.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(f);
    FILE* in = fopen(path.c_str(), "r");
    std::string out;
    for (int c; in && (c = fgetc(in)) != EOF;) out += char(c);
    if (in) fclose(in);
    return out;
}

TEST(LogLevel, EachLevelShowsItsLinesOnStderr) {
    qxtest::CQxTempDir dir("qxlv-loglevel");
    const int old = QxLogUtils::g_nMaxLevel;
    const char* tags[] = {"[QxLv E]", "[QxLv W]", "[QxLv I]", "[QxLv D]"};
    for (const char* env : {"", "1", "2", "3", "4"}) {
        if (*env)
            setenv("QXLV_LOG_LEVEL", env, 1);
        else
            unsetenv("QXLV_LOG_LEVEL");
        // Init runs again in each pass, so the level left by the pass before is cleared first;
        // with the variable unset, this 2 is what must remain.
        QxLogUtils::g_nMaxLevel = 2;  // the library's default
        const std::string out = Stderr(dir, [] {
            QxLogUtils::Init();
            for (int level = 1; level <= 4; ++level) QxLogPrint(level, "line of level %d", level);
        });
        const int shown = *env ? atoi(env) : 2;
        for (int level = 1; level <= 4; ++level)
            EXPECT_EQ(
                out.find(std::string(tags[level - 1]) + " line of level " + std::to_string(level)) != std::string::npos,
                level <= shown)
                << "QXLV_LOG_LEVEL=" << env << " level " << level << ":\n"
                << out;
    }
    unsetenv("QXLV_LOG_LEVEL");
    QxLogUtils::g_nMaxLevel = old;
}

}  // namespace
