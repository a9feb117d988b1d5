// Bytes in hex, and a byte-for-byte comparison for GoogleTest: a mismatch
// names the first byte that differs and shows the bytes from there, where
// EXPECT_EQ on two vectors would print only their first elements.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// `count` bytes of `bytes` from `from` in hex, fewer where the bytes end.
inline std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t from,
                       std::size_t count) {
    std::string out;
    char text[4];
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        std::snprintf(text, sizeof text, "%02X ", bytes[i]);
        out += text;
    }
    return out;
}

// EXPECT_TRUE(SameBytes(got, want)) << "which row";
inline ::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& got,
                                            const std::vector<std::uint8_t>& want) {
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (g == got.end() && w == want.end()) {
        return ::testing::AssertionSuccess();
    }
    const auto at = static_cast<std::size_t>(g - got.begin());
    return ::testing::AssertionFailure()
           << "first difference at byte " << at << " of " << got.size() << " (expected "
           << want.size() << "): " << Hex(got, at, 8) << "instead of " << Hex(want, at, 8);
}
