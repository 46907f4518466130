// Shared by the fuzz entry points and their test driver.
#pragma once

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// One generated input for the entry point of this executable.
std::string fuzz_generate(std::mt19937_64& rng);

// Generated inputs per run unless TAVRELIX_FUZZ_COUNT says otherwise.
extern const uint64_t fuzz_default_count;

// A scratch file of this process: on a memory file system where there is
// one (the file layer syncs what it writes).
inline std::string fuzz_scratch(const char* name) {
    return std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tavrelix_fuzz_" + name + "_" +
           std::to_string(getpid());
}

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

// The text-file character codes (1 SJIS, 2 EUC, 3 JIS, 5 UTF-16LE with its
// signature, 6 UTF-8 with its signature, 7 and 8 without, 10 UTF-16BE with
// its signature, 11 without) by their iconv names, and their signatures.
inline const char* fuzz_iconv_name(int code) {
    switch (code) {
    case 1: return "CP932";
    case 2: return "EUC-JP-MS";
    case 3: return "ISO-2022-JP";
    case 6:
    case 8: return "UTF-8";
    case 10:
    case 11: return "UTF-16BE";
    default: return "UTF-16LE";
    }
}
inline std::string fuzz_signature(int code) {
    return code == 5 ? "\xFF\xFE" : code == 6 ? "\xEF\xBB\xBF" : code == 10 ? "\xFE\xFF" : "";
}
// A converter between UTF-16LE and a code, kept for the process.
inline FuzzIconv& fuzz_converter(int code, bool to_code) {
    static std::map<std::pair<int, bool>, std::unique_ptr<FuzzIconv>> cache;
    auto& slot = cache[{code, to_code}];
    if (!slot)
        slot = to_code ? std::make_unique<FuzzIconv>(fuzz_iconv_name(code), "UTF-16LE")
                       : std::make_unique<FuzzIconv>("UTF-16LE", fuzz_iconv_name(code));
    return *slot;
}

// Decided differences from iconv (fuzz_codepage.cpp explains them): the JIS
// X 0208 characters of ISO-2022-JP as 932's table reads them, JIS-Roman as
// ASCII; the EUC-JP codes not carried (by their first byte).
inline char16_t fuzz_jis_as_932(char16_t c) {
    static const char16_t pairs[][2] = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                                        {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
                                        {0x00A5, u'\\'},  {0x203E, u'~'}};
    for (const auto& p : pairs)
        if (c == p[0]) return p[1];
    return c;
}
inline bool fuzz_euc_not_carried(uint8_t lead) {
    return lead == 0x8F || lead >= 0xF5 || (lead >= 0x80 && lead <= 0xA0 && lead != 0x8E);
}

// The characters of text that a text-file code carries alike here and in
// iconv: iconv writes them as a code that reads back as them, and no
// decided difference applies (nor are they U+FEFF or NUL).
inline std::u16string fuzz_carried(int code, const std::u16string& text) {
    FuzzIconv& to = fuzz_converter(code, true);
    FuzzIconv& from = fuzz_converter(code, false);
    std::u16string kept;
    for (const FuzzIconv::Char& c : to.chars(fuzz_bytes16(text))) {
        std::string out, back;
        if (!c.ok || !to.whole(c.bytes, &out) || !from.whole(out, &back) || back != c.bytes) continue;
        const std::u16string ch = fuzz_from_utf16le(c.bytes);
        if (ch[0] == 0xFEFF || ch[0] == 0) continue;
        if (code == 2 && fuzz_euc_not_carried(static_cast<uint8_t>(out[0]))) continue;
        if (code == 3 && ((ch[0] >= 0xFF61 && ch[0] <= 0xFF9F) || fuzz_jis_as_932(ch[0]) != ch[0] ||
                          ch[0] == 0x1B || ch[0] == 0x0E || ch[0] == 0x0F))
            continue;
        kept += ch;
    }
    return kept;
}
