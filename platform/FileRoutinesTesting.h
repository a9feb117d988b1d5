// The two ways ReplaceFileContents writes a file, reachable one by one, for
// the tests of the file routines. The program uses FileRoutines.h only.
//
// A declaration whose comment ends "Backend." is carried out by each system's
// steps (platform/posix/, platform/win32/); the rest is shared
// (FileRoutines.cpp).
#pragma once

#include "platform/FileRoutines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// ReplaceFileContents with a step run once the new content is complete and
// flushed in the temporary file, just before it is renamed over the target; it
// gets the temporary file's path. A test makes it throw, or end the process,
// to show what a program stopped at that moment leaves behind. Backend.
void ReplaceFileContents(const std::string& path, const void* data, std::size_t size,
                         FileErrorTexts texts,
                         const std::function<void(const std::string& tempPath)>& beforeRename);

// Only the in-place way: the existing regular file path (or a new one) is
// overwritten with the new length reserved first, as ReplaceFileContents does
// where the file cannot be replaced whole. Backend.
void WriteFileInPlace(const std::string& path, const void* data, std::size_t size,
                      FileErrorTexts texts);

// A step run before each write of the in-place way, with the write's offset
// and length; a test makes it throw to stand for a write the system refuses.
using InPlaceWriteStep = std::function<void(std::uint64_t offset, std::size_t count)>;

// WriteFileInPlace with that step, on Windows only: there no write can be
// made to fail for real under Wine, while the Linux tests fill small file
// systems. Backend.
void WriteFileInPlace(const std::string& path, const void* data, std::size_t size,
                      FileErrorTexts texts, const InPlaceWriteStep& beforeWrite);
