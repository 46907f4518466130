// The code-page converters over any bytes and any UTF-16 units, in every
// Japanese code page, strict and lenient, into buffers of every size, and
// compared with glibc's iconv (CP932, EUC-JP-MS, ISO-2022-JP, UTF-8) for
// every character both define, but for these decided differences:
//  - EUC-JP carries neither JIS X 0212 (8F xx xx) nor the user-defined
//    rows (leads F5-FE); the IBM extensions are written by their
//    NEC-selected codes (EUC-JP rows 89-92), which iconv reads as
//    user-defined characters. The single bytes 80-A0 (but 8E) are
//    undecodable here, C1 controls to iconv.
//  - ISO-2022-JP is 932's table moved: its JIS X 0208 characters are 932's
//    (U+FF5E, not U+301C, and likewise U+2225, U+FF0D, U+FFE0, U+FFE1 and
//    U+FFE2), JIS-Roman is read and written as ASCII (U+00A5 as "\", U+203E
//    as "~"), so a text written starting in Roman reads back the same (and
//    the characters 932 has not are not written); the
//    half-width katakana are left to the code page's own tests. ESC, SO
//    and SI are shifts here (an ESC that starts no escape sequence is
//    undecodable), control characters to iconv.
//  - A character iconv writes as a code that reads back as another (best
//    fit: U+00A5, U+301C, ...) is written as "?" without best fit, and with
//    it as ours fits it (U+301C and U+FF5E both written as 81 60 in 932 is
//    decided), not as iconv does.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz.h"

namespace {

void report(UINT cp, const std::u16string& text, const std::string& iconv_bytes, const std::string& ours) {
    std::fprintf(stderr, "code page %u, text", cp);
    for (char16_t u : text) std::fprintf(stderr, " %04X", static_cast<unsigned>(u));
    for (const std::string* b : {&iconv_bytes, &ours}) {
        std::fprintf(stderr, "\n  %s:", b == &ours ? "ours " : "iconv");
        for (char c : *b) std::fprintf(stderr, " %02X", static_cast<uint8_t>(c));
    }
    std::fprintf(stderr, "\n");
}

const char* iconv_name(UINT cp) {
    switch (cp) {
    case 932: return "CP932";
    case 20932:
    case 51932: return "EUC-JP-MS";
    case CP_UTF8: return "UTF-8";
    default: return "ISO-2022-JP";
    }
}

// ISO-2022-JP's characters as 932's table reads them.
char16_t as_932(UINT cp, char16_t c) {
    return cp == 50220 || cp == 50221 || cp == 50222 ? fuzz_jis_as_932(c) : c;
}

// ESC, SO and SI are shifts (or undecodable) to ISO-2022-JP here, control
// characters to iconv.
bool shift_control(UINT cp, const std::string& utf16) {
    const bool jis = cp == 50220 || cp == 50221 || cp == 50222;
    return jis && !utf16.empty() && utf16[1] == 0 &&
           (utf16[0] == 0x1B || utf16[0] == 0x0E || utf16[0] == 0x0F);
}

bool decided_bytes(UINT cp, const std::string& b) {
    const auto lead = static_cast<uint8_t>(b[0]);
    return (cp == 20932 || cp == 51932) && fuzz_euc_not_carried(lead);
}

// The bytes of every character iconv reads (but the decided ones), read
// by ours: what iconv read them as.
void compare_to_wide(UINT cp, const std::string& in) {
    static FuzzIconv* readers[7] = {};
    static const UINT pages[7] = {932, 20932, 51932, 50220, 50221, 50222, CP_UTF8};
    FuzzIconv* reader = nullptr;
    for (int i = 0; i < 7; i++)
        if (pages[i] == cp)
            reader = readers[i] ? readers[i] : (readers[i] = new FuzzIconv("UTF-16LE", iconv_name(cp)));
    std::string kept;
    std::u16string want;
    for (const FuzzIconv::Char& c : reader->chars(in)) {
        if (!c.ok || decided_bytes(cp, c.bytes) || shift_control(cp, c.out)) continue;
        kept += c.bytes;
        for (char16_t u : fuzz_from_utf16le(c.out)) want += as_932(cp, u);
    }
    if (kept.empty()) return;
    const bool jis = cp == 50220 || cp == 50221 || cp == 50222;
    const int n = static_cast<int>(kept.size());
    const int need = MultiByteToWideChar(cp, jis ? 0 : MB_ERR_INVALID_CHARS, kept.data(), n, nullptr, 0);
    std::u16string got(static_cast<size_t>(need), 0);
    if (need) MultiByteToWideChar(cp, jis ? 0 : MB_ERR_INVALID_CHARS, kept.data(), n, got.data(), need);
    for (char16_t& u : got) u = as_932(cp, u);
    if (got != want) report(cp, want, kept, fuzz_utf16le(got)); // the text iconv read, the bytes, ours
    fuzz_check(got == want, "to wide: not what iconv reads");
}

// Every character iconv writes (but the decided ones), written by ours:
// the bytes iconv writes (with best fit and without, where the code page
// has it); for ISO-2022-JP, ours read back by iconv is the text.
void compare_to_bytes(UINT cp, const std::u16string& in) {
    const bool jis = cp == 50220 || cp == 50221 || cp == 50222;
    FuzzIconv writer(iconv_name(cp), "UTF-16LE"), reader("UTF-16LE", iconv_name(cp));
    // kept: the characters iconv writes as a code that reads back as them;
    // fitted: those it writes as another's code (best fit).
    std::u16string kept, fitted;
    std::string want, want_fitted;
    for (const FuzzIconv::Char& c : writer.chars(fuzz_utf16le(in))) {
        std::string out, back;
        if (!c.ok || !writer.whole(c.bytes, &out) || out.empty() || (!jis && decided_bytes(cp, out)))
            continue;
        const std::u16string ch = fuzz_from_utf16le(c.bytes);
        if (jis && ((ch[0] >= 0xFF61 && ch[0] <= 0xFF9F) || as_932(cp, ch[0]) != ch[0])) continue;
        if (reader.whole(out, &back) && fuzz_from_utf16le(back) == ch) {
            kept += ch;
            want += out;
        } else if (!jis) {
            fitted += ch;
            want_fitted += '?';
        }
    }
    if (kept.empty()) return;
    const auto write = [&](const std::u16string& text, DWORD flags) {
        const int n = static_cast<int>(text.size());
        const int need = WideCharToMultiByte(cp, flags, text.data(), n, nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<size_t>(need), 0);
        if (need) WideCharToMultiByte(cp, flags, text.data(), n, out.data(), need, nullptr, nullptr);
        return out;
    };
    if (!jis) {
        for (DWORD flags : {DWORD{0}, DWORD{WC_NO_BEST_FIT_CHARS}}) {
            if (cp == CP_UTF8 && flags) continue;
            if (write(kept, flags) != want) report(cp, kept, want, write(kept, flags));
            fuzz_check(write(kept, flags) == want, "to bytes: not what iconv writes");
        }
        // Without best fit, what iconv only fits is the default character.
        if (cp != CP_UTF8 && write(fitted, WC_NO_BEST_FIT_CHARS) != want_fitted)
            report(cp, fitted, want_fitted, write(fitted, WC_NO_BEST_FIT_CHARS));
        fuzz_check(cp == CP_UTF8 || write(fitted, WC_NO_BEST_FIT_CHARS) == want_fitted,
                   "to bytes without best fit: a fitted character written");
        return;
    }
    std::string back;
    fuzz_check(reader.whole(write(kept, 0), &back), "to bytes: iconv cannot read it");
    std::u16string got = fuzz_from_utf16le(back);
    for (char16_t& u : got) u = as_932(cp, u);
    for (char16_t& u : kept) u = as_932(cp, u);
    if (got != kept) report(cp, kept, fuzz_utf16le(got), write(kept, 0));
    fuzz_check(got == kept, "to bytes: iconv reads another text");
}

const UINT kPages[] = {932, 20932, 51932, 50220, 50221, 50222, CP_UTF8};

bool jis(UINT cp) {
    return cp == 50220 || cp == 50221 || cp == 50222;
}

constexpr unsigned char kGuard = 0xA5;

// MultiByteToWideChar: the size query, a call with exactly that room, and
// calls with less room, which fail without writing past the buffer.
void check_to_wide(UINT cp, DWORD flags, const std::string& in, int short_room) {
    int n = static_cast<int>(in.size());
    if (n == 0) return;
    SetLastError(0);
    int need = MultiByteToWideChar(cp, flags, in.data(), n, nullptr, 0);
    if (need == 0) {
        // Nothing to convert (shifts alone), or an invalid sequence under the strict flag.
        DWORD e = GetLastError();
        fuzz_check(e == 0 || ((flags & MB_ERR_INVALID_CHARS) && e == ERROR_NO_UNICODE_TRANSLATION),
                   "to wide: query failed");
        return;
    }
    std::vector<char16_t> out(static_cast<size_t>(need) + 8, 0xA5A5);
    int got = MultiByteToWideChar(cp, flags, in.data(), n, out.data(), need);
    fuzz_check(got == need, "to wide: size query differs from the conversion");
    for (size_t i = static_cast<size_t>(need); i < out.size(); i++)
        fuzz_check(out[i] == 0xA5A5, "to wide: overrun");
    if (flags & MB_ERR_INVALID_CHARS) {
        // Strict success gives what the lenient conversion gives.
        std::vector<char16_t> lenient(static_cast<size_t>(need) + 1);
        int l = MultiByteToWideChar(cp, 0, in.data(), n, lenient.data(), need + 1);
        fuzz_check(l == need && std::memcmp(lenient.data(), out.data(),
                                            sizeof(char16_t) * static_cast<size_t>(need)) == 0,
                   "to wide: strict and lenient differ");
    }
    int room = short_room % need;
    if (room == 0) return;
    std::vector<char16_t> small(static_cast<size_t>(room) + 8, 0xA5A5);
    SetLastError(0);
    int r = MultiByteToWideChar(cp, flags, in.data(), n, small.data(), room);
    fuzz_check(r == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER, "to wide: short buffer");
    for (size_t i = static_cast<size_t>(room); i < small.size(); i++)
        fuzz_check(small[i] == 0xA5A5, "to wide: short buffer overrun");
}

// WideCharToMultiByte likewise; where the code page takes a default
// character, lpUsedDefaultChar says whether the text came back changed
// (best fit is off, so nothing else changes it).
void check_to_bytes(UINT cp, DWORD flags, const std::u16string& in, int short_room) {
    int n = static_cast<int>(in.size());
    bool takes_default = cp != CP_UTF8 && !jis(cp);
    BOOL used = FALSE;
    BOOL* used_ptr = takes_default ? &used : nullptr;
    SetLastError(0);
    int need = WideCharToMultiByte(cp, flags, in.data(), n, nullptr, 0, nullptr, used_ptr);
    if (need == 0) {
        fuzz_check((flags & WC_ERR_INVALID_CHARS) && GetLastError() == ERROR_NO_UNICODE_TRANSLATION,
                   "to bytes: query failed");
        return;
    }
    std::vector<char> out(static_cast<size_t>(need) + 8, static_cast<char>(kGuard));
    BOOL used2 = FALSE;
    int got = WideCharToMultiByte(cp, flags, in.data(), n, out.data(), need, nullptr,
                                  takes_default ? &used2 : nullptr);
    fuzz_check(got == need, "to bytes: size query differs from the conversion");
    fuzz_check(used == used2, "to bytes: query and conversion disagree on the default character");
    for (size_t i = static_cast<size_t>(need); i < out.size(); i++)
        fuzz_check(static_cast<unsigned char>(out[i]) == kGuard, "to bytes: overrun");
    if (takes_default && (flags & WC_NO_BEST_FIT_CHARS)) {
        int m = MultiByteToWideChar(cp, 0, out.data(), need, nullptr, 0);
        std::u16string back(static_cast<size_t>(m), 0);
        if (m) MultiByteToWideChar(cp, 0, out.data(), need, back.data(), m);
        fuzz_check((back != in) == (used != FALSE), "to bytes: used default character");
    }
    int room = short_room % need;
    if (room == 0) return;
    std::vector<char> small(static_cast<size_t>(room) + 8, static_cast<char>(kGuard));
    SetLastError(0);
    int r = WideCharToMultiByte(cp, flags, in.data(), n, small.data(), room, nullptr, nullptr);
    fuzz_check(r == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER, "to bytes: short buffer");
    for (size_t i = static_cast<size_t>(room); i < small.size(); i++)
        fuzz_check(static_cast<unsigned char>(small[i]) == kGuard, "to bytes: short buffer overrun");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    UINT cp = kPages[data[0] % (sizeof(kPages) / sizeof(kPages[0]))];
    int short_room = data[2];
    std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    if (data[1] & 1) {
        DWORD flags = (data[1] & 2) ? MB_ERR_INVALID_CHARS : 0;
        if (jis(cp)) flags = 0;
        check_to_wide(cp, flags, bytes, short_room);
        compare_to_wide(cp, bytes);
    } else {
        std::u16string units;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1])
                                                                                << 8);
        if (units.empty()) return 0;
        DWORD flags = 0;
        if (cp == CP_UTF8 && (data[1] & 2)) flags = WC_ERR_INVALID_CHARS;
        if (cp != CP_UTF8 && !jis(cp) && (data[1] & 2)) flags = WC_NO_BEST_FIT_CHARS;
        check_to_bytes(cp, flags, units, short_room);
        compare_to_bytes(cp, units);
    }
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char* const bytes[] = {
        "\x88\x9f", "\x82\xa0", "\xb1", "\xb0\xa1", "\x8e\xb1",     "\x8f\xa2\xaf",     "\x1b$B",
        "\x1b(B",   "\x1b(I",   "\x0e", "\x0f",     "\xe3\x81\x82", "\xf0\x9f\x98\x80", "\xed\xa0\x80",
        "\xfa\x40", "\xed\x40", "\x81", "abc",      "\r\n"};
    static const char16_t units[] = {u'a',   u'?',   u'\r',  u'\n',  0x3042, 0x4E9C, 0xFF71,
                                     0x9AD9, 0xFA11, 0x2170, 0x00E9, 0x00A5, 0x301C, 0xFF5E,
                                     0x2014, 0x2212, 0xD83D, 0xDE00, 0xDC00, 0xE000, 0};
    std::string s;
    s += static_cast<char>(rng() % 7);
    s += static_cast<char>(rng() % 4);
    s += static_cast<char>(rng() % 256);
    size_t n = rng() % 40;
    bool wide = (s[1] & 1) == 0;
    for (size_t i = 0; i < n; i++) {
        if (wide) {
            char16_t u =
                rng() % 4 == 0 ? static_cast<char16_t>(rng() % 0x10000) : units[rng() % (sizeof(units) / 2)];
            s += static_cast<char>(u & 0xFF);
            s += static_cast<char>(u >> 8);
        } else if (rng() % 4 == 0) {
            s += static_cast<char>(rng() % 256);
        } else {
            s += bytes[rng() % (sizeof(bytes) / sizeof(bytes[0]))];
        }
    }
    return s;
}
const uint64_t fuzz_default_count = 3000;
