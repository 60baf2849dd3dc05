#pragma once

// yrtcat run with an output whose every write runs out of memory: what each
// mode must then give is one line and status 6.

#include "yrtcat.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace yrt::test {

// Each case is yrtcat's arguments, without the program's name.
inline void expectOutOfMemoryIsStatus6(const std::vector<std::vector<std::string>>& cases) {
    // The output's buffer stands for the allocation that fails.
    class NoMemory : public std::streambuf {
      protected:
        int_type overflow(int_type) override { throw std::bad_alloc(); }
    };
    for (const auto& args : cases) {
        std::vector<const char*> argv{"yrtcat"};
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        NoMemory buffer;
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit); // the allocation's exception comes through
        std::ostringstream err;
        EXPECT_EQ(yrt::yrtcatMain(static_cast<int>(argv.size()), argv.data(), out, err), 6)
            << testing::PrintToString(args);
        EXPECT_EQ(err.str(), "yrtcat: Out of memory.\n") << testing::PrintToString(args);
    }
}

} // namespace yrt::test
