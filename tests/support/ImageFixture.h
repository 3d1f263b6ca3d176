#pragma once

#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

/** Starts every test from the device image's initial bytes and a filled program table. */
class ImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceImage::restoreInitial();
        fillProgramTable();
    }

    static std::vector<int> imageBytes() { return { curr, curr + imageSize }; }

    static std::vector<int> valueBytes() { return { curr + ImageOffset::values, curr + ImageOffset::values + 8 }; }
    static std::vector<int> channelBytes() { return { curr + ImageOffset::channels, curr + ImageOffset::channels + 8 }; }
};
