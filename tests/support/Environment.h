// Environment variables changed for one scope: every variable Set or Unset
// is put back as it was before its first change (its old value, or unset)
// when the scope ends or Restore is called. Not thread-safe (setenv).
#pragma once

#include <map>
#include <optional>
#include <stdlib.h>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const std::string& name, const std::string& value) { Set(name, value); }
    ~ScopedEnvironment() { Restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value) {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Save(name);
        ::unsetenv(name.c_str());
    }

    // Puts every changed variable back now; a later change is saved afresh.
    void Restore() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        saved_.clear();
    }

private:
    void Save(const std::string& name) {
        if (saved_.count(name) != 0) {
            return;
        }
        const char* old = ::getenv(name.c_str());
        saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::map<std::string, std::optional<std::string>> saved_;
};
