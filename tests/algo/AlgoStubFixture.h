// The ground of the tests of the application detectors' algorithm objects:
// the stand-in libraries' directory as the library directory, a simulated
// sensor (127.31.0.0/16 with the other algorithm tests) and the real
// algorithm factory. Derived fixtures release their objects in Release(),
// which runs before the ground is taken down.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "algo/QxEyeAlgoFactory.h"
#include "algo/QxEyeAlgoLibUtils.h"
#include "settings/SettingsFixture.h"

class AlgoStubTest : public qxsettings::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        QxEyeAlgoLibUtils::ResetRowsForTest();
        QxEyeAlgoLibUtils::SetLibraryDirectory(QX_ALGO_STUB_DIR);
        m_dev = std::make_unique<qxsettings::SimDevice>(qxsim::SimConfig{}, 1280, 1024, "127.31.");
        ASSERT_TRUE(m_dev->Open());
        ASSERT_TRUE(QxCreateEyeAlgoFactory(m_factory.put()));
    }
    void TearDown() override {
        Release();
        QxEyeAlgoLibUtils::SetLibraryDirectory(nullptr);
        QxEyeAlgoLibUtils::ResetRowsForTest();
        m_factory.reset();
        m_dev.reset();
        SettingsTest::TearDown();
    }
    virtual void Release() {}

    std::unique_ptr<qxsettings::SimDevice> m_dev;
    CQxRef<IQxEyeAlgoFactory> m_factory;
};
