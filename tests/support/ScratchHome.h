// Settings and data folders of a scratch user for the tests that run orvanectl, so that its
// shared settings file (and the installation folder it registers) never touch the real user's.
#pragma once

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class ScratchHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(configHome());
        std::filesystem::create_directories(m_home.file("data"));
        ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    }

    std::string configHome() const { return m_home.file("config"); }
    // Appends lines to the settings file both programs share.
    void addSettings(const std::string& lines) const {
        std::filesystem::create_directories(configHome() + "/Karst");
        std::ofstream(configHome() + "/Karst/Orvane.conf", std::ios::app) << lines;
    }

    ScratchDir m_home{"orvanectl-home"};
};

}  // namespace testsupport
