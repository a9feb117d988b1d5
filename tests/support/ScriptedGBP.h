// A scriptable stand-in for the phone library, linked into the window tests in
// place of the real one (same five exports). Each test sets the results and the
// bytes ReadNVMFile delivers; every call is recorded with its arguments and the
// window caption at the moment it was made.
#pragma once

#include "tests/support/GuiTestSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ScriptedGBP {

struct Call {
    std::string name;
    int port = -1;
    int first = -1;
    int second = -1;
    std::int32_t fourth = 0;         // ReadNVMFile's fourth argument, WriteNVMFile's length
    std::string caption;             // the window caption during the call
    std::vector<std::uint8_t> data;  // what WriteNVMFile received
};

struct Script {
    std::int32_t initResult = 1;
    std::int32_t clearResult = 1;
    std::int32_t writeResult = 1;
    std::int32_t readResult = 1;
    // What ReadNVMFile writes from byte 0, all of it, more than the entry's
    // 5565 bytes too.
    std::vector<std::uint8_t> readBytes;
    // The texts InitGBPMode passes to the program's status callback
    // (GBPStatus.h), in turn, when the program set one (not on Windows).
    std::vector<std::string> initStatus;
};

extern Script script;
extern std::vector<Call> calls;
// Reads the caption to record with each call.
extern std::function<std::string()> captionProbe;
// Runs inside each call, after it is recorded and before it returns, with the
// call's name: what happens while the phone has not answered yet. Reset
// clears it.
extern std::function<void(const std::string& name)> whileCalled;
// The caption after each status text of script.initStatus was passed on.
extern std::vector<std::string> statusCaptions;
// Whether the program has a status callback set now.
bool HasStatusCallback();

void Reset();
std::string CallNames();  // "InitGBPMode,ReadNVMFile,EndGBPMode"

}  // namespace ScriptedGBP

// A fresh main window for each test, with the scripted library reset first: an
// empty script and call log, the caption of the new window recorded with each
// call.
class ScriptedWindowTest : public MainWindowTest {
protected:
    void SetUp() override;
};
