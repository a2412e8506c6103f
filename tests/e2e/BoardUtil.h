// Shared steps of the end-to-end tests on the stand-in control board (boards
// cannot run here): its plug-in directory, opening it, and what it was told.
#pragma once
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "QxLvDetect.h"

namespace qxboard {

// The plug-in directory (beside the shared library, or QX_PLUGIN_DIR in
// suites that link the library's parts).
inline std::string PluginDir() {
#ifdef QX_PLUGIN_DIR
    return QX_PLUGIN_DIR;
#else
    const std::string lib = QX_LIB_PATH;
    return lib.substr(0, lib.rfind('/')) + "/plugins";
#endif
}

// Searches the boards and opens the stand-in board (the library must run
// with the plug-in directory); null with a test failure when there is none.
inline void* OpenBoard() {
    EXPECT_EQ(QxLv_ResearchDevice(0x1), 0);
    int count = 8;
    std::vector<SQxLvNubraInfo> found(8);
    EXPECT_EQ(QxLv_GetNubraDeviceInfo(found.data(), &count), 0);
    for (int i = 0; i < count; ++i) {
        if (strcmp(found[size_t(i)].szKey, "NUBRA-STUB") != 0) continue;
        SQxLvOpenDeviceParam open;
        open.nResolutionIndex = 1;
        int err = 1;
        void* h = QxLv_OpenDevice(&found[size_t(i)], &open, &err);
        EXPECT_NE(h, nullptr) << err;
        return h;
    }
    ADD_FAILURE() << "no stand-in board";
    return nullptr;
}

// A test with the library started on the stand-in board's scene and the
// board open in h. Built with a null scene, the test opens it itself with
// Open(scene).
class CQxBoardTest : public ::testing::Test {
protected:
    explicit CQxBoardTest(const char* scene = "") : m_scene(scene) {}
    void SetUp() override {
        if (m_scene) Open(m_scene);
    }
    void Open(const char* scene) {
        setenv("QXLV_PLUGIN_DIR", PluginDir().c_str(), 1);
        setenv("QX_NUBRA_STUB_SCENE", scene, 1);
        int init = 3;
        ASSERT_EQ(QxLv_Init(&init), 0);
        h = OpenBoard();
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override {
        if (h) {
            EXPECT_EQ(QxLv_CloseDevice(h), 0);
        }
        QxLv_Destroy();
        unsetenv("QX_NUBRA_STUB_SCENE");
        unsetenv("QXLV_PLUGIN_DIR");
    }
    void* h = nullptr;

private:
    const char* m_scene;
};

// What the stand-in boards were told since the last call (and clears it).
inline std::string Journal() {
    void* so = dlopen((PluginDir() + "/libQxNubraDevice.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!so) return "";
    auto fn = reinterpret_cast<int (*)(char*, int, int)>(dlsym(so, "QxNubraStubJournal"));
    std::string text;
    if (fn) {
        text.resize(size_t(fn(nullptr, 0, 0)) + 1);
        fn(text.data(), int(text.size()), 1);
        text.resize(strlen(text.c_str()));
    }
    dlclose(so);
    return text;
}

}  // namespace qxboard
