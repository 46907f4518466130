// Keyword files of any UTF-16 text (written with a byte-order mark, so the
// reader's detection is not in question here), then lookups, completions
// and word lengths. The loaded table is compared with a model of the file's
// lines: each line (LF, CR LF or CR ends one) loses its trailing blanks; an
// empty line or one that begins with "//" adds nothing; any other adds one
// row, its key the text before the first "," (trailing blanks cut again),
// folded to lower case, and its kind the number after the comma when that
// is 1 or 2, else 1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "editor/sqltoken.h"
#include "fuzz.h"

namespace {

// key, kind, display, type, comments, letter mask
using Row = std::tuple<std::u16string, int, std::u16string, std::u16string, std::u16string, int32_t>;

void cut_blanks(std::u16string* s) {
    while (!s->empty() && s->back() == u' ') s->pop_back();
}

std::vector<Row> model(const std::u16string& text) {
    std::vector<Row> rows;
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') i++;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    for (std::u16string line : lines) {
        cut_blanks(&line);
        if (line.empty() || line.starts_with(u"//")) continue;
        int kind = 1;
        if (const size_t comma = line.find(u','); comma != std::u16string::npos) {
            size_t i = comma + 1;
            while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) i++;
            const bool minus = i < line.size() && line[i] == u'-';
            if (i < line.size() && (line[i] == u'-' || line[i] == u'+')) i++;
            long n = 0;
            for (; i < line.size() && line[i] >= u'0' && line[i] <= u'9'; i++)
                n = std::min(n * 10 + (line[i] - u'0'), 100L);
            kind = !minus && (n == 1 || n == 2) ? static_cast<int>(n) : 1;
            line.resize(comma);
            cut_blanks(&line);
        }
        std::u16string key = line;
        int32_t mask = 0;
        for (char16_t& c : key) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
            if (c >= u'a' && c <= u'z') mask |= 1 << (c - u'a');
            if (c == u'$') mask |= 1 << 26;
            if (c >= u'0' && c <= u'9') mask |= 1 << 27;
        }
        rows.emplace_back(key, kind, line, kind == 2 ? u"KEYWORD2" : u"KEYWORD", u"", mask);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch("kw.txt");
    // The text, a lone surrogate made a "?"; the file, UTF-16 with its mark.
    std::u16string text = fuzz_text16(data, size);
    for (size_t i = 0; i < text.size(); i++) {
        const bool hi = text[i] >= 0xD800 && text[i] < 0xDC00, lo = text[i] >= 0xDC00 && text[i] < 0xE000;
        if (hi && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            i++;
        else if (hi || lo)
            text[i] = u'?';
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const std::string bytes = "\xFF\xFE" + fuzz_bytes16(text);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    CSQLStrToken tok;
    CString msg;
    std::u16string wpath(path.begin(), path.end());
    int r = tok.initDefaultKeyword(wpath.c_str(), &msg);
    fuzz_check(r == 0 || r == 1, "result");
    fuzz_check(r == 0, "a readable file is refused");
    std::vector<Row> want = model(text), got;
    for (int i = 0; i < tok.m_keywordCount; i++) {
        const KeywordEntry& e = tok.m_keywords[i];
        got.emplace_back(std::u16string(e.key, static_cast<size_t>(e.keyLength)), e.kind, e.display, e.type,
                         e.comments, e.letterMask);
        fuzz_check(std::u16string(e.folded) == std::get<0>(got.back()), "folded text");
        // Sorted by key, then kind.
        if (i > 0)
            fuzz_check(std::tie(std::get<0>(got[got.size() - 2]), std::get<1>(got[got.size() - 2])) <=
                           std::tie(std::get<0>(got.back()), std::get<1>(got.back())),
                       "order");
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    if (want != got) std::fprintf(stderr, "%zu rows loaded, %zu in the model\n", got.size(), want.size());
    fuzz_check(want == got, "the rows loaded are not the model's");

    // Lookups over the input read as text, and over the keywords themselves.
    for (int pass = 0; pass < 2; pass++) {
        const char16_t* p = text.c_str();
        const char16_t* end = p + text.size();
        while (p < end) {
            int n = tok.getWordLength(p, pass);
            fuzz_check(n >= 0 && n <= end - p, "word length");
            if (n == 0) break;
            int row = tok.findKeyword(p, n);
            fuzz_check(row >= -1 && row < tok.m_keywordCount, "row");
            // The hash index and the binary searches agree.
            CStrToken::HashSlot* hash = tok.m_hash;
            tok.m_hash = nullptr;
            fuzz_check(tok.findKeyword(p, n) == row, "hash index");
            tok.m_hash = hash;
            if (row >= 0) {
                const KeywordEntry& e = tok.m_keywords[row];
                for (int k = 0; k < e.keyLength; k++) {
                    char16_t t = p[k];
                    if (t >= u'A' && t <= u'Z') t = static_cast<char16_t>(t + 32);
                    fuzz_check(t == e.key[k], "found key");
                }
            }
            p += n;
        }
    }
    char16_t out[64];
    for (int i = 0; i < tok.m_keywordCount && i < 50; i++) {
        std::u16string prefix(tok.m_keywords[i].display,
                              static_cast<size_t>(std::min(tok.m_keywords[i].keyLength, 3)));
        for (int backward = 0; backward < 2; backward++) {
            int ordinal = -1;
            for (int step = 0; step < 8; step++) {
                ordinal = tok.findCompletion(prefix.c_str(), ordinal, out, sizeof(out), backward);
                fuzz_check(ordinal >= -1 && ordinal < tok.m_keywordCount, "ordinal");
                if (ordinal < 0) break;
            }
        }
    }
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char16_t* const pieces[] = {
        u"select", u"ORDER BY", u"order",  u",2",         u",1",     u",",  u", 2",  u",99",
        u",-1",    u",+2",      u",02",    u"//",         u"/",      u"\n", u"\r\n", u"\r",
        u" ",      u"\t",       u"\u3000", u"あ",         u"$",      u"9",  u"Q'[",  u"'",
        u"\"",     u"\xD800",   u"\xDC00", u"\U0001F600", u"\uFEFF", u"x"};
    if (rng() % 4) return fuzz_pieces16(rng, pieces, 80);
    static const char* const bytes[] = {
        "select",   "ORDER BY",     "order",    ",2",           ",1", ",",  ",99",          ",-1",
        "//",       "\n",           "\r\n",     "\r",           " ",  "\t", "\xE3\x80\x80", "\x82\xA0",
        "\xA4\xA2", "\xEF\xBB\xBF", "\xFF\xFE", "\xED\xA0\x80", "$",  "9",  "q'[",          "'",
        "\"",       "\x80",         "\xFF"};
    std::string s;
    size_t n = rng() % 60;
    for (size_t i = 0; i < n; i++) {
        switch (rng() % 6) {
        case 0: s += std::string(1 + rng() % 300, static_cast<char>('a' + rng() % 26)); break;
        case 1: s += static_cast<char>(rng() % 256); break;
        default: s += bytes[rng() % (sizeof(bytes) / sizeof(bytes[0]))]; break;
        }
    }
    if (rng() % 20 == 0) s += std::string(5000 + rng() % 6000, 'k');
    if (rng() % 10 == 0) s = (rng() % 2 ? "\xFF\xFE" : "\xFE\xFF") + s;
    return s;
}
const uint64_t fuzz_default_count = 2000;
