// The grid's export of any values, in every character code and line end,
// comma- or TAB-separated, with and without quotes and the column-name line,
// read back by glibc's iconv and the RFC 4180 reader below: the names and
// values come back, a NULL cell as an empty field that is not quoted. The
// values hold only characters the code carries alike here and in iconv
// (fuzz_carried); without quotes, values that hold a separator, a quote or
// a line break cannot be told apart and are not compared.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz.h"
#include "tests/grid/testmodel.h"

const uint64_t fuzz_default_count = 1500;

namespace {

const int kCodes[] = {CHARCODE_SJIS,       CHARCODE_EUC,     CHARCODE_JIS,
                      CHARCODE_UNICODE,    CHARCODE_UTF8,    CHARCODE_UNICODE_NOSIG,
                      CHARCODE_UTF8_NOSIG, CHARCODE_UTF16BE, CHARCODE_UTF16BE_NOSIG};

struct Field {
    std::u16string text;
    bool quoted;
};

// RFC 4180 with the separator and line end given: records end at the line
// end, fields at the separator; a field that begins with a quote runs to
// the quote that is not doubled, "" standing for one quote. Without quotes
// the text is only split. False when the text is no such file.
bool read_records(const std::u16string& s, char16_t sep, const std::u16string& eol, bool quotes,
                  std::vector<std::vector<Field>>* out) {
    size_t i = 0;
    while (i < s.size()) {
        std::vector<Field> record;
        for (;;) {
            Field f{u"", quotes && s[i] == u'"'};
            if (f.quoted) {
                for (i++;; i++) {
                    if (i >= s.size()) return false;
                    if (s[i] != u'"') {
                        f.text += s[i];
                    } else if (i + 1 < s.size() && s[i + 1] == u'"') {
                        f.text += u'"';
                        i++;
                    } else {
                        i++;
                        break;
                    }
                }
            } else {
                while (i < s.size() && s[i] != sep && s.compare(i, eol.size(), eol) != 0) f.text += s[i++];
            }
            record.push_back(f);
            if (i < s.size() && s[i] == sep) {
                i++;
                continue;
            }
            if (s.compare(i, eol.size(), eol) != 0) return false;
            i += eol.size();
            break;
        }
        out->push_back(record);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int code = kCodes[data[0] % (sizeof(kCodes) / sizeof(kCodes[0]))];
    const LineEndCode lineEnd = static_cast<LineEndCode>(1 + data[1] % 3);
    const int sepKind = data[1] >> 2 & 1, withNames = data[1] >> 3 & 1, withQuotes = data[1] >> 4 & 1;
    const int cols = 1 + data[2] % 4;
    const char16_t sep = sepKind ? u'\t' : u',';
    const std::u16string eol = lineEnd == LINE_END_LF ? u"\n" : lineEnd == LINE_END_CR ? u"\r" : u"\r\n";

    // The values: the text's pieces between U+0001; U+0002 alone is NULL.
    std::vector<std::u16string> values(1);
    for (char16_t c : fuzz_carried(code, fuzz_text16(data + 3, size - 3))) {
        if (c == 1)
            values.emplace_back();
        else
            values.back() += c;
    }
    for (const std::u16string& v : values)
        if (!withQuotes && v.find_first_of(sepKind ? u"\r\n\"\t" : u"\r\n\",") != std::u16string::npos)
            return 0;
    const int rows = static_cast<int>(values.size() + static_cast<size_t>(cols) - 1) / cols;
    VectorGridData g(rows, cols);
    for (size_t k = 0; k < static_cast<size_t>(rows * cols); k++) {
        const size_t r = k / static_cast<size_t>(cols), c = k % static_cast<size_t>(cols);
        g.cells[r][c] = k < values.size() ? values[k] : u"";
        g.nulls[r][c] = k < values.size() && values[k] == u"\x02";
    }
    if (withNames)
        for (size_t c = 0; c < static_cast<size_t>(cols); c++)
            g.names[c] = g.nulls[0][c] ? u"" : g.cells[0][c];
    g.Bind();

    static const std::string path = fuzz_scratch("export.csv");
    const std::u16string wpath(path.begin(), path.end());
    CString err;
    fuzz_check(g.ExportToFile(wpath.c_str(), static_cast<CharCode>(code), lineEnd, sepKind, withNames,
                              withQuotes, &err) == 1,
               "export failed");
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) bytes += static_cast<char>(ch);
        std::fclose(f);
    }
    const std::string sig = fuzz_signature(code);
    fuzz_check(bytes.compare(0, sig.size(), sig) == 0, "the signature");
    std::string utf16;
    fuzz_check(fuzz_converter(code, false).whole(bytes.substr(sig.size()), &utf16),
               "iconv cannot read the file");
    std::u16string text = fuzz_from_utf16le(utf16);
    if (code == CHARCODE_JIS)
        for (char16_t& c : text) c = fuzz_jis_as_932(c);

    std::vector<std::vector<Field>> records;
    fuzz_check(read_records(text, sep, eol, withQuotes, &records),
               "the file is no CSV of the separator and line end");
    fuzz_check(records.size() == static_cast<size_t>(rows + withNames), "the number of records");
    for (size_t r = 0; r < records.size(); r++) {
        fuzz_check(records[r].size() == static_cast<size_t>(cols), "the number of fields");
        for (size_t c = 0; c < records[r].size(); c++) {
            const bool names = withNames && r == 0;
            const size_t row = r - static_cast<size_t>(withNames && r > 0);
            const bool null = !names && g.nulls[row][c];
            std::u16string want = names ? g.names[c] : null ? u"" : g.cells[row][c];
            if (code == CHARCODE_JIS)
                for (char16_t& ch : want) ch = fuzz_jis_as_932(ch);
            fuzz_check(records[r][c].text == want, "a value does not come back");
            fuzz_check(records[r][c].quoted == (withQuotes && !null), "a field quoted or not");
        }
    }
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char16_t* const pieces[] = {
        u"\x01", u"\x01",   u"\x01\x02\x01", u"a",      u"\"",     u"\"\"",       u",",      u"\t",
        u"\r",   u"\n",     u"\r\n",         u" ",      u"日本",   u"あ",         u"ｱ",      u"\\",
        u"~",    u"\u301C", u"\uFF5E",       u"\u2460", u"\u00E9", u"\U0001F600", u"\xD800", u"x,y"};
    std::string s;
    s += static_cast<char>(rng() % 9);
    s += static_cast<char>(rng() % 32);
    s += static_cast<char>(rng() % 4);
    return s + fuzz_pieces16(rng, pieces, 40);
}
