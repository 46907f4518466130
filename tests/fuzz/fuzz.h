// Shared by the fuzz entry points and their test driver.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// One generated input for the entry point of this executable.
std::string fuzz_generate(std::mt19937_64& rng);

// Generated inputs per run unless TAVRELIX_FUZZ_COUNT says otherwise.
extern const uint64_t fuzz_default_count;

// Stops the run with a report when a property fails (the fuzzer and the
// driver both see the abort).
inline void fuzz_check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The input read as UTF-16 text, two bytes a unit, low byte first (an odd
// last byte is dropped); a NUL unit becomes a space, as the parsers take
// terminated strings.
inline std::u16string fuzz_text16(const uint8_t* data, size_t size) {
    std::u16string text;
    text.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        text += c ? c : u' ';
    }
    return text;
}

// A text as the input bytes fuzz_text16 reads back.
inline std::string fuzz_bytes16(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The bytes of a text of fewer than `most` pieces, each picked at random.
template <size_t N>
std::string fuzz_pieces16(std::mt19937_64& rng, const char16_t* const (&pieces)[N], size_t most) {
    std::u16string s;
    const size_t n = rng() % most;
    for (size_t i = 0; i < n; i++) s += pieces[rng() % N];
    return fuzz_bytes16(s);
}

// glibc's iconv as a reference for the character codes (named as iconv names
// them: "CP932", "EUC-JP-MS", "ISO-2022-JP", "UTF-8", "UTF-16LE", ...).
class FuzzIconv {
public:
    FuzzIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        fuzz_check(cd_ != reinterpret_cast<iconv_t>(-1), "iconv_open");
    }
    ~FuzzIconv() { iconv_close(cd_); }
    FuzzIconv(const FuzzIconv&) = delete;
    FuzzIconv& operator=(const FuzzIconv&) = delete;

    // The whole of in converted from the initial state, or false.
    bool whole(const std::string& in, std::string* out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out->clear();
        return step(in, out) == in.size() && flush(out);
    }

    // One character of in: its bytes and what it converts to; a byte iconv
    // refuses is a character of its own with ok false. The shift state goes
    // on from one call to the next (reset() starts again).
    struct Char {
        std::string bytes, out;
        bool ok;
    };
    std::vector<Char> chars(const std::string& in) {
        reset();
        std::vector<Char> result;
        for (size_t at = 0; at < in.size();) {
            std::string out;
            size_t used = 0;
            for (size_t len = 1; at + len <= in.size() && len <= 8 && used == 0; len++) {
                used = step(in.substr(at, len), &out);
                if (used == 0 && errno != EINVAL) break;
            }
            if (used == 0) {
                result.push_back({in.substr(at, 1), "", false});
                at++;
            } else {
                result.push_back({in.substr(at, used), out, true});
                at += used;
            }
        }
        return result;
    }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    // Converts what it can of in onto out: the bytes consumed (errno tells
    // why it stopped short).
    size_t step(const std::string& in, std::string* out) {
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        errno = 0;
        while (left > 0) {
            char buf[256];
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            out->append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) break;
        }
        return in.size() - left;
    }
    bool flush(std::string* out) {
        char buf[64];
        char* dst = buf;
        size_t room = sizeof buf;
        const bool ok = iconv(cd_, nullptr, nullptr, &dst, &room) != static_cast<size_t>(-1);
        out->append(buf, static_cast<size_t>(dst - buf));
        return ok;
    }
    iconv_t cd_;
};

// UTF-16 text as little-endian bytes and back.
inline std::string fuzz_utf16le(const std::u16string& s) {
    return fuzz_bytes16(s);
}
inline std::u16string fuzz_from_utf16le(const std::string& b) {
    std::u16string s;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        s += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    return s;
}
