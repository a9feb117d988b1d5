/*
 * Stands in for the phone library in tests. Each exported C function records a Call (its name, the
 * window caption at that moment and its arguments) in calls, then returns the result the test put
 * in script. A test's fixture calls Reset, the test fills script, drives the window, and then
 * inspects calls or CallNames. whileCalled lets a test act at the moment of a call. The status
 * callback the program registers is kept, and during InitGBPMode it is fed each text of
 * script.initStatus, with the caption after each one saved in statusCaptions.
 */
#include "tests/support/ScriptedGBP.h"

#include "gbp/include/GBP.h"
#include "gbp/include/GBPStatus.h"
#include "tests/support/GuiTestSupport.h"

#include <algorithm>

namespace ScriptedGBP {

Script script;
std::vector<Call> calls;
std::function<std::string()> captionProbe;
std::function<void(const std::string& name)> whileCalled;
std::vector<std::string> statusCaptions;

namespace {
GBPStatusCallback statusCallback = nullptr;
}  // namespace

bool HasStatusCallback() {
    return statusCallback != nullptr;
}

// Leaves captionProbe and the registered status callback as they are; ScriptedWindowTest::SetUp
// sets captionProbe again.
void Reset() {
    script = Script{};
    calls.clear();
    whileCalled = nullptr;
    statusCaptions.clear();
}

// Names in call order, comma-joined with no spaces, for example
// "InitGBPMode,ReadNVMFile,EndGBPMode"; empty when nothing was called.
std::string CallNames() {
    std::string names;
    for (const Call& c : calls) {
        names += (names.empty() ? "" : ",") + c.name;
    }
    return names;
}

namespace {

// The caption is read before the call is stored, and whileCalled runs after it, so it already sees
// this call in calls; the caller fills in the arguments after that.
Call& Record(const char* name) {
    Call c;
    c.name = name;
    if (captionProbe) {
        c.caption = captionProbe();
    }
    calls.push_back(c);
    if (whileCalled) {
        whileCalled(c.name);
    }
    return calls.back();
}
}  // namespace

}  // namespace ScriptedGBP

// Reset comes before the window is made, so calls made while it is created land in a clean list;
// the probe gives "" while Form1 is null.
void ScriptedWindowTest::SetUp() {
    ScriptedGBP::Reset();
    ScriptedGBP::captionProbe = [] { return Form1 ? Form1->Caption() : std::string(); };
    MainWindowTest::SetUp();
}

extern "C" {

int32_t InitGBPMode(uint8_t port) {
    ScriptedGBP::Record("InitGBPMode").port = port;
    // Without a registered callback the texts are dropped and no captions are recorded.
    for (const std::string& text : ScriptedGBP::script.initStatus) {
        if (ScriptedGBP::statusCallback != nullptr) {
            ScriptedGBP::statusCallback(text.c_str());
            ScriptedGBP::statusCaptions.push_back(
                ScriptedGBP::captionProbe ? ScriptedGBP::captionProbe() : std::string());
        }
    }
    return ScriptedGBP::script.initResult;
}

// Our libGBP.so's optional status export, which the program looks up; GBP.dll
// has none.
#if !defined(_WIN32)
void GBPSetStatusCallback(GBPStatusCallback callback) {
    ScriptedGBP::statusCallback = callback;
}
#endif

void EndGBPMode(void) {
    ScriptedGBP::Record("EndGBPMode");
}

int32_t ClearNVMFile(uint8_t first, uint8_t second) {
    auto& c = ScriptedGBP::Record("ClearNVMFile");
    c.first = first;
    c.second = second;
    return ScriptedGBP::script.clearResult;
}

int32_t ReadNVMFile(uint8_t first, uint8_t second, uint8_t* data, int32_t fourth) {
    auto& c = ScriptedGBP::Record("ReadNVMFile");
    c.first = first;
    c.second = second;
    c.fourth = fourth;
    // All of them, also beyond the entry's 5565 bytes, as a faulty library does.
    const auto& bytes = ScriptedGBP::script.readBytes;
    std::copy(bytes.begin(), bytes.end(), data);
    return ScriptedGBP::script.readResult;
}

int32_t WriteNVMFile(uint8_t first, uint8_t second, uint8_t* data, int32_t length) {
    auto& c = ScriptedGBP::Record("WriteNVMFile");
    c.first = first;
    c.second = second;
    // fourth holds the length here, not a fourth argument.
    c.fourth = length;
    // For a length of zero or less, data is not read and the recorded data stays empty.
    if (length > 0) {
        c.data.assign(data, data + length);
    }
    return ScriptedGBP::script.writeResult;
}
}
