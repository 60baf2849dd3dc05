#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace yrt::test {

// Changes environment variables for one scope and puts each back as it was
// when the scope ends, so that a test that sets the locale or YRT_CODE_PAGE
// leaves no trace. Change variables only through set(): it notes a
// variable's former value the first time it touches it.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            apply(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets a variable; nullptr unsets it.
    void set(const char* name, const char* value) {
        if (!noted(name)) {
            const char* former = std::getenv(name);
            saved_.emplace_back(name, former != nullptr ? std::optional<std::string>(former)
                                                        : std::nullopt);
        }
        apply(name, value);
    }

    void unset(const char* name) { set(name, nullptr); }

  private:
    [[nodiscard]] bool noted(const std::string& name) const {
        for (const auto& entry : saved_) {
            if (entry.first == name) {
                return true;
            }
        }
        return false;
    }

    static void apply(const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace yrt::test
