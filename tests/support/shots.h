// Screenshots of what a test saw, kept in the build tree for people to look at.
#pragma once

#include "support/x_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vptest {

// build/tests/shots/<Suite>.<Test>[-label].png; '/' of parameterised names becomes '_'.
inline std::filesystem::path ShotPath(const std::string& label = "") {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "shot";
    if (!label.empty())
        name += "-" + label;
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return std::filesystem::path(VEILPANE_SHOTS_DIR) / (name + ".png");
}

// Saves the whole screen; returns the picture so the test can sample the same frame.
inline Picture SaveScreenshot(const XClient& x, const std::string& label = "") {
    Picture picture = x.Capture();
    std::filesystem::path path = ShotPath(label);
    if (!picture.SavePng(path))
        ADD_FAILURE() << "could not save " << path;
    return picture;
}

} // namespace vptest
