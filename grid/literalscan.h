// The scan of NUL-terminated cell texts for a literal the regex engine
// would find, set up once and used for many cells: the model's find and its
// filter share it. The filter asks for a batch of texts at a time, which is
// read 32 bytes at a time where the processor has AVX2.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/utf16.h"
#include "regex/literal_scan.h"
#include "regex/regex.h"

// Test seam: set, the batch scans keep to the 16-byte reads.
extern bool grid_scan_narrow;

namespace gridscan {

// Whether the batch scans read 32 bytes at a time (AVX2, not held back by
// grid_scan_narrow).
bool WideScan();

constexpr int kBatch = 64; // texts a batch scan takes at most

// Bits 0 to n - 1 (n at most kBatch): every text of a batch of n.
constexpr uint64_t AllOf(int n) {
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

#if defined(__SSE2__)
// Bit i set when texts[i] (of n, at most kBatch) holds a window that
// accept(text, q) takes; a text at an odd address is decided by odd(text).
// (See LiteralPairScan, whose exemption from the address sanitizer this
// carries as it inlines the scan.)
template <bool Fold, bool Pair, class Accept, class Odd>
__attribute__((no_sanitize("address"))) uint64_t
ScanEach(const LiteralPairScanner& s, const char16_t* const* texts, int n, Accept accept, Odd odd) {
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t* t = texts[i];
        const bool holds = (reinterpret_cast<uintptr_t>(t) & 1)
                               ? odd(t)
                               : LiteralPairScan<Fold, Pair>(
                                     s, t, [&](const char16_t* q) { return accept(t, q); }) != nullptr;
        bits |= uint64_t{holds} << i;
    }
    return bits;
}
#endif

#if defined(LITERAL_SCAN_WIDE)
// ScanEach reading 32 bytes at a time: only where WideScan() is true.
template <bool Fold, bool Pair, class Accept, class Odd>
__attribute__((target("avx2"), no_sanitize("address"))) uint64_t
ScanEachWide(const LiteralPairScanner& s, const char16_t* const* texts, int n, Accept accept, Odd odd) {
    const LiteralPairScannerWide w = LiteralPairWiden(s);
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t* t = texts[i];
        const bool holds = (reinterpret_cast<uintptr_t>(t) & 1)
                               ? odd(t)
                               : LiteralPairScanWide<Fold, Pair>(
                                     w, t, [&](const char16_t* q) { return accept(t, q); }) != nullptr;
        bits |= uint64_t{holds} << i;
    }
    return bits;
}
#endif

// The texts that hold a unit, or another that stands for it.
class UnitScan {
public:
    void Prepare(char16_t unit, char16_t other) {
        m_unit = unit;
        m_other = other;
#if defined(__SSE2__)
        const char16_t units[2] = {unit, 0}, others[2] = {other, 0};
        m_scanner.Prepare(units, others, 0);
#endif
        m_wide = WideScan();
    }

    // Bit i set when texts[i] (of n, at most kBatch) holds either unit (a
    // text at an odd address counts as holding it: the vector scans skip it).
    uint64_t HoldsEach(const char16_t* const* texts, int n) const {
        auto accept = [](const char16_t*, const char16_t*) { return true; };
        auto odd = [](const char16_t*) { return true; };
#if defined(LITERAL_SCAN_WIDE)
        if (m_wide)
            return m_unit != m_other ? ScanEachWide<true, false>(m_scanner, texts, n, accept, odd)
                                     : ScanEachWide<false, false>(m_scanner, texts, n, accept, odd);
#endif
#if defined(__SSE2__)
        return m_unit != m_other ? ScanEach<true, false>(m_scanner, texts, n, accept, odd)
                                 : ScanEach<false, false>(m_scanner, texts, n, accept, odd);
#else
        uint64_t bits = 0;
        for (int i = 0; i < n; ++i) {
            const char16_t* q = texts[i];
            while (*q && *q != m_unit && *q != m_other) ++q;
            bits |= uint64_t{*q != 0} << i;
        }
        return bits;
#endif
    }

private:
#if defined(__SSE2__)
    LiteralPairScanner m_scanner;
#endif
    char16_t m_unit = 0, m_other = 0;
    bool m_wide = false;
};

// The case fold of the literal search: A-Z and full-width A-Z to lower case.
inline char16_t FoldUnit(char16_t u) {
    if ((u >= 'A' && u <= 'Z') || (u >= 0xFF21 && u <= 0xFF3A)) return static_cast<char16_t>(u + 32);
    return u;
}

// How often a unit stands in the cells searched (table data: ASCII words and
// numbers, Japanese text): the higher, the more often a scan for it stops.
inline int Commonness(char16_t u) {
    static const char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz"; // most frequent first
    if (u == ' ') return 100;
    if (u >= 'a' && u <= 'z') return 70 - static_cast<int>(std::find(kLetters, kLetters + 26, u) - kLetters);
    if (u >= 'A' && u <= 'Z')
        return 50 - static_cast<int>(std::find(kLetters, kLetters + 26, u + 32) - kLetters) / 2;
    if (u >= '0' && u <= '9') return 60;
    if (u == '-' || u == '.' || u == ',' || u == '/' || u == ':' || u == '_') return 45;
    if (u < 128) return 20;
    if (u >= 0x3040 && u <= 0x30FF) return 40; // kana
    if (u >= 0x3000 && u <= 0x303F) return 35; // CJK punctuation
    if (u >= 0xD800 && u <= 0xDBFF) return 30; // high surrogates: few distinct ones
    return 15;
}

// A literal looked for in NUL-terminated cell texts, with what a search
// compiled by regex_compile_literal (without the width fold) finds: the
// units compared as they are or case-folded, and no occurrence that starts
// on the low half of a surrogate pair or ends inside one.
class LiteralScan {
public:
    // Takes the literal when regex is it, compiled as above (a literal
    // strategy of the same length that matches the literal whole); false
    // leaves the regex to do the search.
    bool Prepare(Regex* regex, const char16_t* literal) {
        if (!regex || !literal || regex->strategy != REGEX_STRATEGY_LITERAL || regex->root) return false;
        int64_t m = 0;
        while (literal[m]) ++m;
        if (m != regex->literal_length || m > kMaxLength) return false;
        if (regex_test_str(regex, literal) != 1 || regex->match_start.column != 0 ||
            regex->match_end.column != m)
            return false;
        // Whether the regex folds case: it matches the literal with the case
        // of each letter turned (a literal without letters compares alike
        // either way).
        char16_t* turned = m_pattern;
        bool letters = false;
        for (int64_t j = 0; j < m; ++j) {
            char16_t u = literal[j], f = FoldUnit(u);
            turned[j] = f != u ? f : Upper(u);
            letters = letters || turned[j] != u;
        }
        turned[m] = 0;
        m_fold = letters && regex_test_str(regex, turned) == 1;
        m_length = m;
        for (int64_t j = 0; j < m; ++j) m_pattern[j] = m_fold ? FoldUnit(literal[j]) : literal[j];
        // The adjacent pair the vector scan looks for: the least common (the
        // first on a tie); a one-unit literal has only its unit.
        m_pairOffset = 0;
        for (int64_t j = 1; j + 1 < m; ++j)
            if (Commonness(m_pattern[j]) + Commonness(m_pattern[j + 1]) <
                Commonness(m_pattern[m_pairOffset]) + Commonness(m_pattern[m_pairOffset + 1]))
                m_pairOffset = j;
        for (int k = 0; k < 2; ++k) {
            char16_t u = m_pairOffset + k < m ? m_pattern[m_pairOffset + k] : 0;
            m_pair[k] = u;
            m_pairOther[k] = m_fold ? Upper(u) : u;
        }
#if defined(__SSE2__)
        m_scanner.Prepare(m_pair, m_pairOther, m_pairOffset);
#endif
        m_wide = WideScan();
        return true;
    }

    bool Folds() const {
        return m_fold;
    }
    bool Pair() const {
        return m_length > 1;
    }

    // Whether text holds the literal.
    template <bool Fold, bool Pair> bool Holds(const char16_t* text) const {
        if (m_length == 0) return true;
#if defined(__SSE2__)
        if ((reinterpret_cast<uintptr_t>(text) & 1) == 0) return HoldsVector<Fold, Pair>(text);
#endif
        for (const char16_t* q = text; *q; ++q)
            if (EqualAt<Fold>(q) && !SplitsPair(text, q)) return true;
        return false;
    }

    // Bit i set when texts[i] (of n, at most kBatch) holds the literal.
    template <bool Fold, bool Pair> uint64_t HoldsEach(const char16_t* const* texts, int n) const {
        if (m_length == 0) return AllOf(n);
#if defined(__SSE2__)
        auto accept = [this](const char16_t* text, const char16_t* q) {
            return EqualAt<Fold>(q) && !SplitsPair(text, q);
        };
        auto odd = [this](const char16_t* text) { return Holds<Fold, Pair>(text); };
#if defined(LITERAL_SCAN_WIDE)
        if (m_wide) return ScanEachWide<Fold, Pair>(m_scanner, texts, n, accept, odd);
#endif
        return ScanEach<Fold, Pair>(m_scanner, texts, n, accept, odd);
#else
        uint64_t bits = 0;
        for (int i = 0; i < n; ++i) bits |= uint64_t{Holds<Fold, Pair>(texts[i])} << i;
        return bits;
#endif
    }

private:
    static constexpr int64_t kMaxLength = 256; // longer literals go to the regex

    static char16_t Upper(char16_t u) {
        bool lower = (u >= 'a' && u <= 'z') || (u >= 0xFF41 && u <= 0xFF5A);
        return lower ? static_cast<char16_t>(u - 32) : u;
    }

    // The comparison stops at the terminator, which no unit of the literal
    // equals.
    template <bool Fold> bool EqualAt(const char16_t* q) const {
        for (int64_t j = 0; j < m_length; ++j)
            if ((Fold ? FoldUnit(q[j]) : q[j]) != m_pattern[j]) return false;
        return true;
    }

    // An occurrence at q (which EqualAt accepted, so q[m] is in the text or
    // its terminator) that starts on the low half of a pair or ends inside one.
    bool SplitsPair(const char16_t* text, const char16_t* q) const {
        if (q > text && utf16_is_low_surrogate(q[0]) && utf16_is_high_surrogate(q[-1])) return true;
        return utf16_is_high_surrogate(q[m_length - 1]) && utf16_is_low_surrogate(q[m_length]);
    }

#if defined(__SSE2__)
    // One pass for the terminator and the pair together (see LiteralPairScan,
    // whose exemption from the address sanitizer this carries as it inlines
    // the scan).
    template <bool Fold, bool Pair>
    __attribute__((no_sanitize("address"))) bool HoldsVector(const char16_t* text) const {
        return LiteralPairScan<Fold, Pair>(m_scanner, text, [&](const char16_t* q) {
                   return EqualAt<Fold>(q) && !SplitsPair(text, q);
               }) != nullptr;
    }
#endif

#if defined(__SSE2__)
    LiteralPairScanner m_scanner; // m_pair and m_pairOther broadcast for the scan
#endif
    char16_t m_pattern[kMaxLength + 1];
    int64_t m_length = 0;
    int64_t m_pairOffset = 0;
    char16_t m_pair[2] = {};
    char16_t m_pairOther[2] = {};
    bool m_fold = false;
    bool m_wide = false;
};

} // namespace gridscan
