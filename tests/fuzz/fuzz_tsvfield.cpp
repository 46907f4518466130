// The TAB-separated reading of pasted text, over any UTF-16 text: every
// field ends at a TAB, a line end or the end; a bounded read is the whole
// read's beginning by whole characters; the grid's paste puts every line in
// its own row as the reference reader splits it (or refuses, changing
// nothing, more lines than rows or a field longer than its column takes); and
// cells written in the copy's quoted form paste back as themselves when every
// one fits its column.
#include <string>
#include <vector>

#include "base/utf16.h"
#include "fuzz.h"
#include "tests/grid/testmodel.h"
#include "tests/grid/tsvmodel.h"

const uint64_t fuzz_default_count = 3000;

namespace {

constexpr int kRows = 4, kCols = 3;
// The longest text a column takes: short, so that fields past it are common.
constexpr size_t kMaxLen = 32;

std::u16string Original(int r, int c) {
    return VectorGridData::Num(r) + u"-" + VectorGridData::Num(c);
}

// Pastes text at the top left of a fresh model; the cells after it.
std::vector<std::vector<std::u16string>> Paste(const std::u16string& text, int* result) {
    VectorGridData g(kRows, kCols);
    g.maxLen.assign(kCols, static_cast<int>(kMaxLen));
    g.Bind();
    g.SetCursor(0, 0);
    *result = g.PasteText(text.c_str());
    std::vector<std::vector<std::u16string>> cells(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) cells[static_cast<size_t>(r)].push_back(g.GetText(r, c));
    return cells;
}

void CheckReader(const std::u16string& text) {
    std::vector<char16_t> whole(text.size() + 1), part(8);
    for (const char16_t* p = text.c_str();;) {
        const char16_t* end = utf16_get_tsv_field(p, whole.data(), static_cast<int>(whole.size()));
        fuzz_check(end >= p, "a field never ends before it starts");
        fuzz_check(!*end || *end == u'\t' || *end == u'\r' || *end == u'\n',
                   "a field ends at TAB, CR, LF or NUL");
        fuzz_check(!(*end == u'\r' && end[1] == u'\n'), "CR LF ends at its LF");
        const std::u16string full = whole.data();
        for (int cap = 1; cap <= 6; ++cap) {
            fuzz_check(utf16_get_tsv_field(p, part.data(), cap) == end,
                       "a bounded read ends where the whole one does");
            const std::u16string got = part.data();
            fuzz_check(got.size() < static_cast<size_t>(cap) && full.compare(0, got.size(), got) == 0,
                       "a bounded read is the beginning");
            const bool splitPair = got.size() < full.size() && !got.empty() &&
                                   utf16_is_high_surrogate(got.back()) &&
                                   utf16_is_low_surrogate(full[got.size()]);
            fuzz_check(!splitPair, "a bounded read keeps pairs whole");
        }
        if (!*end) break;
        p = end + 1;
    }
}

void CheckPasteAsReferenceReads(const std::u16string& text) {
    const tsvmodel::Lines lines = tsvmodel::Read(text);
    int result = -1;
    const auto cells = Paste(text, &result);
    bool refused = lines.size() > static_cast<size_t>(kRows);
    for (size_t r = 0; r < lines.size() && !refused; ++r)
        for (size_t c = 0; c < lines[r].size() && c < static_cast<size_t>(kCols); ++c)
            refused = refused || lines[r][c].size() > kMaxLen;
    fuzz_check(
        result == (refused ? 1 : 0),
        "more lines than rows, or a field longer than its column takes, refuse the paste, and only they");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const auto lr = static_cast<size_t>(r), lc = static_cast<size_t>(c);
            std::u16string want = Original(r, c);
            if (!refused && lr < lines.size() && lc < lines[lr].size()) want = lines[lr][lc];
            fuzz_check(cells[lr][lc] == want, "each line's fields land in its own row");
        }
}

// Cells from the text: U+001E ends a row, U+001F a cell; the copy's form of
// them pastes back as the same cells.
void CheckCopyFormRoundTrip(const std::u16string& text) {
    std::vector<std::vector<std::u16string>> rows(1, std::vector<std::u16string>(1));
    for (char16_t c : text) {
        if (c == 0x1E && rows.size() < static_cast<size_t>(kRows))
            rows.emplace_back(1);
        else if (c == 0x1F && rows.back().size() < static_cast<size_t>(kCols))
            rows.back().emplace_back();
        else if (c != 0x1E && c != 0x1F)
            rows.back().back() += c;
    }
    for (auto& row : rows) row.resize(kCols);
    std::u16string copy;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) copy += (c ? u"\t" : u"") + tsvmodel::Quote(row[c]);
        copy += u"\r\n";
    }
    bool fits = true;
    for (const auto& row : rows)
        for (const auto& cell : row) fits = fits && cell.size() <= kMaxLen;
    int result = -1;
    const auto cells = Paste(copy, &result);
    fuzz_check(result == (fits ? 0 : 1),
               "the copy's form pastes when every cell fits its column, and only then");
    for (size_t r = 0; r < static_cast<size_t>(kRows); ++r)
        for (size_t c = 0; c < static_cast<size_t>(kCols); ++c) {
            const std::u16string want =
                fits && r < rows.size() ? rows[r][c] : Original(static_cast<int>(r), static_cast<int>(c));
            fuzz_check(cells[r][c] == want, "the copy's form pastes back as the same cells");
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = fuzz_text16(data, size);
    CheckReader(text);
    CheckPasteAsReferenceReads(text);
    CheckCopyFormRoundTrip(text);
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char16_t* const pieces[] = {u"\"",     u"\"\"", u"\t",  u"\r",   u"\n",
                                             u"\r\n",   u"ABC",  u" ",   u"日本", u"\U0001F600",
                                             u"\xD800", u"\x1E", u"\x1F"};
    return fuzz_pieces16(rng, pieces, 14);
}
