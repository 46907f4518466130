// The scan of a NUL-terminated text for a literal: the terminator and an
// adjacent pair of the literal's units are looked for together, 16 units at a
// time with one branch for the lot, and a window whose pair agrees is handed
// to the caller's full comparison. Shared by the literal searcher and the
// grid's find, which sets the scanner up once and scans many short texts.
// A wide form reads 32 bytes at a time with AVX2, for callers that have
// checked the processor has it (LiteralPairScanWide) and carry its target.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#define LITERAL_SCAN_WIDE 1
#endif

#if defined(__SSE2__)

// The pair broadcast for the scan: each unit and the unit that also stands
// for it (its upper case when folding, otherwise itself), 8 times over.
struct LiteralPairScanner {
    __m128i unit[2];
    __m128i other[2];
    __m128i last;                 // the byte of the 16th unit, whose second unit is not read
    int64_t offset;               // the pair's first unit's offset in the literal
    char16_t units[2], others[2]; // as given, for the wide scan's broadcasts

    void Prepare(const char16_t pair[2], const char16_t pairOther[2], int64_t pairOffset) {
        for (int k = 0; k < 2; ++k) {
            unit[k] = _mm_set1_epi16(static_cast<short>(pair[k]));
            other[k] = _mm_set1_epi16(static_cast<short>(pairOther[k]));
            units[k] = pair[k];
            others[k] = pairOther[k];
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
// unit of the literal equals). The pair's second unit after the last unit of
// a read lies in the next block, not read: that window is handed over
// whenever its first unit agrees. The loads are aligned to 32 bytes; the
// first reads the two blocks from the text's start when they lie in one
// page, so that a text of up to 16 units is decided by one read and its
// branches, and each further read takes the next block until one holds the
// terminator: none reaches a page the text does not. They may read bytes
// beside the text within its first and last blocks, which the address
// sanitizer would report, hence its exemption (a caller inlining this
// carries it too).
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
    // A byte per unit of the block of 16 at b: whether it is a terminator
    // (z), the pair's first unit (a), its second (b). (The loads stay in
    // this function, which is exempt from the address sanitizer.)
    struct Bytes {
        __m128i z, a, b;
    };
    auto read = [&](const __m128i v0, const __m128i v1) {
        Bytes r;
        r.z = _mm_packs_epi16(_mm_cmpeq_epi16(v0, zero), _mm_cmpeq_epi16(v1, zero));
        r.a = _mm_packs_epi16(is(v0, ua, va), is(v1, ua, va));
        r.b = Pair ? _mm_packs_epi16(is(v0, ub, vb), is(v1, ub, vb)) : r.a;
        return r;
    };
    auto at = [](const char16_t* b) { return reinterpret_cast<const __m128i*>(b); };
    auto mask = [](__m128i bytes) { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); };
    // The windows (one bit per unit from block on) that start before the
    // first terminator, or null when none is taken.
    auto take = [&](const char16_t* block, uint32_t hits, uint32_t zeros) -> const char16_t* {
        if (zeros) hits &= (zeros & (0u - zeros)) - 1;
        for (; hits; hits &= hits - 1) {
            const char16_t* q = block + __builtin_ctz(hits) - s.offset;
            if (q >= text && accept(q)) return q;
        }
        return nullptr;
    };
    const char16_t* block = reinterpret_cast<const char16_t*>(addr & ~uintptr_t{31});
    // one bit per unit; those before the text do not count
    uint32_t keep = 0xFFFFu << ((addr & 31) / 2);
    if ((addr & 4064) != 4064) { // the next block is in this 4096-byte page
        const Bytes x = read(_mm_load_si128(at(block)), _mm_load_si128(at(block + 8)));
        const Bytes y = read(_mm_load_si128(at(block + 16)), _mm_load_si128(at(block + 24)));
        __m128i p0 = x.a, p1 = y.a;
        if (Pair) {
            p0 = _mm_and_si128(p0, _mm_or_si128(_mm_srli_si128(x.b, 1), _mm_slli_si128(y.b, 15)));
            p1 = _mm_and_si128(p1, _mm_or_si128(_mm_srli_si128(y.b, 1), last));
        }
        keep |= 0xFFFF0000u;
        const uint32_t zeros = (mask(x.z) | mask(y.z) << 16) & keep;
        const uint32_t hits = (mask(p0) | mask(p1) << 16) & keep;
        if (hits)
            if (const char16_t* q = take(block, hits, zeros)) return q;
        if (zeros) return nullptr;
        keep = 0xFFFFu;
        block += 32;
    }
    for (keep &= 0xFFFFu;; keep = 0xFFFFu, block += 16) {
        const Bytes x = read(_mm_load_si128(at(block)), _mm_load_si128(at(block + 8)));
        __m128i p = x.a;
        if (Pair) p = _mm_and_si128(p, _mm_or_si128(_mm_srli_si128(x.b, 1), last));
        if (!(mask(_mm_or_si128(x.z, p)) & keep)) continue;
        const uint32_t zeros = mask(x.z) & keep;
        if (const char16_t* q = take(block, mask(p) & keep, zeros)) return q;
        if (zeros) return nullptr;
    }
}

#endif

#if defined(LITERAL_SCAN_WIDE)

// The pair broadcast 16 times over for the wide scan, made where AVX2 may
// be used.
struct LiteralPairScannerWide {
    __m256i unit[2];
    __m256i other[2];
    int64_t offset;
};

__attribute__((target("avx2"), always_inline)) inline LiteralPairScannerWide
LiteralPairWiden(const LiteralPairScanner& s) {
    LiteralPairScannerWide w;
    for (int k = 0; k < 2; ++k) {
        w.unit[k] = _mm256_set1_epi16(static_cast<short>(s.units[k]));
        w.other[k] = _mm256_set1_epi16(static_cast<short>(s.others[k]));
    }
    w.offset = s.offset;
    return w;
}

// Two bits per unit (one per byte) of the 16 units at b that agree with
// the pair's unit k (k 0 or 1), or with none (k -1: the terminators).
template <bool Fold>
__attribute__((target("avx2"), always_inline, no_sanitize("address"))) inline uint64_t
LiteralPairBits(const LiteralPairScannerWide& s, const char16_t* b, int k) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    __m256i e;
    if (k < 0) {
        e = _mm256_cmpeq_epi16(v, _mm256_setzero_si256());
    } else {
        e = _mm256_cmpeq_epi16(v, s.unit[k]);
        if (Fold) e = _mm256_or_si256(e, _mm256_cmpeq_epi16(v, s.other[k]));
    }
    return static_cast<uint32_t>(_mm256_movemask_epi8(e));
}

// The windows of text (a bit per unit of the units read from block on,
// their pair's first unit agreeing) that start before the first terminator,
// whose second agrees too: the first that accept takes, or null.
template <bool Fold, bool Pair, class Accept>
__attribute__((target("avx2"), always_inline, no_sanitize("address"))) inline const char16_t*
LiteralPairTake(const LiteralPairScannerWide& s, const char16_t* text, const char16_t* block, int units,
                uint64_t hits, uint64_t zeros, Accept& accept) {
    hits &= zeros ^ (zeros - 1);
    if (Pair && hits) {
        // the last unit's second lies beyond the read: handed over
        uint64_t second = LiteralPairBits<Fold>(s, block, 1);
        if (units == 32) second |= LiteralPairBits<Fold>(s, block + 16, 1) << 32;
        hits &= (second >> 2) | uint64_t{3} << (2 * units - 2);
    }
    for (; hits; hits &= hits - 1) {
        const char16_t* q = block + __builtin_ctzll(hits) / 2 - s.offset;
        if (q >= text && accept(q)) return q;
    }
    return nullptr;
}

// LiteralPairScan read 16 units at a time: the same windows handed over in
// the same order, the same loads' bounds (the first read takes the two
// blocks from the text's start when they lie in one page). The pair's
// second unit is looked at only where its first stands before the first
// terminator.
template <bool Fold, bool Pair, class Accept>
__attribute__((target("avx2"), always_inline, no_sanitize("address"))) inline const char16_t*
LiteralPairScanWide(const LiteralPairScannerWide& s, const char16_t* text, Accept accept) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(text);
    constexpr uint64_t kUnits = 0x5555555555555555u; // one bit of the two per unit
    const char16_t* block = reinterpret_cast<const char16_t*>(addr & ~uintptr_t{31});
    // those before the text do not count
    uint64_t keep = kUnits << (addr & 31);
    if ((addr & 4064) != 4064) { // the next block is in this 4096-byte page
        const uint64_t zeros =
            (LiteralPairBits<Fold>(s, block, -1) | LiteralPairBits<Fold>(s, block + 16, -1) << 32) & keep;
        const uint64_t hits =
            (LiteralPairBits<Fold>(s, block, 0) | LiteralPairBits<Fold>(s, block + 16, 0) << 32) & keep;
        if (hits)
            if (const char16_t* q = LiteralPairTake<Fold, Pair>(s, text, block, 32, hits, zeros, accept))
                return q;
        if (zeros) return nullptr;
        block += 32;
        keep = kUnits;
    }
    for (keep &= 0xFFFFFFFFu;; block += 16, keep = kUnits & 0xFFFFFFFFu) {
        const uint64_t zeros = LiteralPairBits<Fold>(s, block, -1) & keep;
        const uint64_t hits = LiteralPairBits<Fold>(s, block, 0) & keep;
        if (hits)
            if (const char16_t* q = LiteralPairTake<Fold, Pair>(s, text, block, 16, hits, zeros, accept))
                return q;
        if (zeros) return nullptr;
    }
}

#endif
