// The scan of a NUL-terminated text for a literal: the terminator and an
// adjacent pair of the literal's units are looked for together, 16 units at a
// time with one branch for the lot, and a window whose pair agrees is handed
// to the caller's full comparison. Shared by the literal searcher and the
// grid's find, which sets the scanner up once and scans many short texts.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)

// The pair broadcast for the scan: each unit and the unit that also stands
// for it (its upper case when folding, otherwise itself), 8 times over.
struct LiteralPairScanner {
    __m128i unit[2];
    __m128i other[2];
    __m128i last;   // the byte of the 16th unit, whose second unit is not read
    int64_t offset; // the pair's first unit's offset in the literal

    void Prepare(const char16_t pair[2], const char16_t pairOther[2], int64_t pairOffset) {
        for (int k = 0; k < 2; ++k) {
            unit[k] = _mm_set1_epi16(static_cast<short>(pair[k]));
            other[k] = _mm_set1_epi16(static_cast<short>(pairOther[k]));
        }
        last = _mm_slli_si128(_mm_set1_epi8(-1), 15);
        offset = pairOffset;
    }
};

// The first window of text (2-byte aligned) that accept(q) takes, or null
// when the terminator comes first. Fold: the others count as well; Pair: the
// literal has a second unit (otherwise the first alone is looked for).
// accept sees only windows that start in the text before the terminator and
// compares them in full (the comparison stops at the terminator, which no
// unit of the literal equals). The pair's second unit at the 16th unit lies
// in the next block, not read: that window is handed over whenever its first
// unit agrees. The loads are aligned to 32 bytes and stop at the block that
// holds the terminator, so none reaches a page the text does not; they may
// read bytes beside the text within its first and last blocks, which the
// address sanitizer would report, hence its exemption (a caller inlining
// this carries it too).
template <bool Fold, bool Pair, class Accept>
__attribute__((always_inline, no_sanitize("address"))) inline const char16_t*
LiteralPairScan(const LiteralPairScanner& s, const char16_t* text, Accept accept) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(text);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ua = s.unit[0], va = s.other[0], ub = s.unit[1], vb = s.other[1], last = s.last;
    auto is = [](__m128i v, __m128i u, __m128i o) {
        __m128i p = _mm_cmpeq_epi16(v, u);
        return Fold ? _mm_or_si128(p, _mm_cmpeq_epi16(v, o)) : p;
    };
    const char16_t* block = reinterpret_cast<const char16_t*>(addr & ~uintptr_t{31});
    // one bit per unit; those before the text do not count
    uint32_t keep = (0xFFFFu << ((addr & 31) / 2)) & 0xFFFFu;
    for (;;) {
        const __m128i v0 = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i v1 = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8));
        const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(v0, zero), _mm_cmpeq_epi16(v1, zero));
        __m128i p = _mm_packs_epi16(is(v0, ua, va), is(v1, ua, va));
        if (Pair) {
            const __m128i b = _mm_packs_epi16(is(v0, ub, vb), is(v1, ub, vb));
            p = _mm_and_si128(p, _mm_or_si128(_mm_srli_si128(b, 1), last));
        }
        const uint32_t any = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(z, p))) & keep;
        if (any) {
            const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(z)) & keep;
            uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(p)) & keep;
            // the windows whose first unit stands before the terminator only
            if (zeros) hits &= (1u << __builtin_ctz(zeros)) - 1;
            while (hits) {
                const char16_t* q = block + __builtin_ctz(hits) - s.offset;
                if (q >= text && accept(q)) return q;
                hits &= hits - 1;
            }
            if (zeros) return nullptr;
        }
        keep = 0xFFFFu;
        block += 16;
    }
}

#endif
