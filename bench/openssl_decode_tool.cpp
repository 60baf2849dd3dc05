// The reference for yrtcat's extraction: a small program that reads a bare
// Base64 text, strips its line breaks, decodes it with OpenSSL and writes
// the bytes to stdout.
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: openssl_decode_tool FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string bare;
    bare.resize(text.size());
    std::size_t length = 0;
    for (std::size_t at = 0; at < text.size();) {
        const void* found = std::memchr(text.data() + at, '\r', text.size() - at);
        const std::size_t end =
            found != nullptr ? static_cast<const char*>(found) - text.data() : text.size();
        std::memcpy(bare.data() + length, text.data() + at, end - at);
        length += end - at;
        at = end + 2; // CR LF
    }
    auto out = std::make_unique<unsigned char[]>(length / 4 * 3 + 3);
    int written = EVP_DecodeBlock(out.get(), reinterpret_cast<const unsigned char*>(bare.data()),
                                  static_cast<int>(length));
    if (written < 0) {
        return 3;
    }
    written -= length >= 1 && bare[length - 1] == '=' ? (bare[length - 2] == '=' ? 2 : 1) : 0;
    std::fwrite(out.get(), 1, static_cast<std::size_t>(written), stdout);
    return 0;
}
