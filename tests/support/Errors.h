// The message of the error a step raises, for tests that compare it with the
// exact text the program shows.
#pragma once

#include <exception>
#include <functional>
#include <string>

// What ErrorMessage gives for a step that raises nothing.
inline const std::string NoError = "(no error)";

// The message of the exception Step throws, NoError when it throws none.
inline std::string ErrorMessage(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return NoError;
}
