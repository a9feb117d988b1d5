// Support for tests that drive the real main window headless through the
// window framework's face: a test main that sets up the application as the
// program does, and a fixture with a fresh main window for each test. Clicks,
// boxes and dialogs go through the window driver (WindowDriver.h).
#pragma once

#include "app/AttachUnits.h"
#include "app/Unit1.h"
#include "tests/support/ByteChecks.h"
#include "tests/support/TempFiles.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A fresh main window for each test, created the way the program creates it,
// with the units the program attaches to it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `bytes` to the file `name` in `dir` and returns its path.
    std::string WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    filetest::TempFolder dir;
    // The units attached to the window, as the program attaches them.
    AttachedUnits units;
};

std::vector<unsigned char> BufferCopy();

// Whether every pixel of the image is white (alpha aside).
bool AllWhite(const TPixelBuffer& image);

// "rgb(r,g,b)" of a pixel word, for failure messages.
std::string DescribePixel(std::uint32_t pixel);
