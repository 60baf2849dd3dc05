/*
 * Turns bytes written in a test into input for an XmlDocument, either in memory as a ByteBuffer or
 * as files in a scratch folder that lives as long as its TempDir.
 */
#pragma once

#include "byte_buffer.h"
#include "xml_document.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace yrt::test {

// The length comes from the view, so a zero byte inside the text is copied like the rest.
inline ByteBuffer bufferOf(std::string_view bytes) {
    ByteBuffer buffer(bytes.size());
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    buffer.setSize(bytes.size());
    return buffer;
}

inline LoadResult loads(XmlDocument& document, std::string_view bytes) {
    return document.load(bufferOf(bytes));
}

// A folder of its own for one test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("yrt-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the test run.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy's destructor would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    std::string write(const std::string& name, std::string_view bytes) const {
        const auto file = path_ / name;
        // Binary mode keeps LF from becoming CR LF on Windows, so the file holds exactly the bytes
        // given.
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

} // namespace yrt::test
