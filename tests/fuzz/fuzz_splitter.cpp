// SQL-like scripts of any UTF-16 units split to their end. The buffer holds
// the script's lines (CR LF, CR and LF each end one); every call takes the
// lines from where the last one stopped, and its statement is exactly the
// text of those lines joined by LF, but for the edits the splitter makes: a
// "/" line that ends a statement is consumed, not kept; the ";" that ends a
// statement (on its last line) becomes a blank; a ";" or a LF at the very end
// goes; a statement ending in a double quote gets a blank after it. So the
// statements and the "/" lines between them give back the script, nothing
// lost and nothing repeated.
//
// Where each statement ends and where its first token is are compared with
// a model of the SQL lexis written here: blanks, "--" and block comments,
// quoted literals ('' inside '...'), q-quoted literals ([nN]?[qQ]'<open>
// ... <close>'), words up to a delimiter, REM lines before the first token.
// A statement that is no block ends at the first line holding a ";" token
// outside every literal and comment after which only blanks and comments
// remain; a client command or script call ends at its first token's line; a
// block, and a WITH that declares a FUNCTION before its SELECT, at a "/"
// line or the end of the script.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editdata.h"
#include "editor/sqlsplit.h"
#include "editor/sqltoken.h"
#include "fuzz.h"

namespace {

// The lines of text as a text buffer keeps them.
std::vector<std::u16string> lines_of(const std::u16string& text) {
    std::vector<std::u16string> out(1);
    for (size_t i = 0; i < text.size(); i++) {
        char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') i++;
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::u16string joined(const std::vector<std::u16string>& lines, size_t from, size_t to) {
    std::u16string s;
    for (size_t i = from; i < to; i++) {
        if (i > from) s += u'\n';
        s += lines[i];
    }
    return s;
}

bool starts_with_word(const char16_t* p, const char16_t* upper) {
    for (; *upper; ++p, ++upper) {
        char16_t c = *p >= u'a' && *p <= u'z' ? char16_t(*p - 32) : *p;
        if (c != *upper) return false;
    }
    return true;
}

enum class End { Keep, Semicolon, LineFeed };

// The model's lexis.
constexpr size_t npos = std::u16string::npos;

bool blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000;
}

bool word_break(char16_t c) {
    static const std::u16string breaks = u" \t\n\r,;'\".%()=<>|@/*-!+^{}\u3000\u3001\u3002\uFF0C\uFF0E";
    return breaks.find(c) != npos;
}

bool high(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}

// The position of the next token at or after i, blanks and comments passed
// (npos when only they remain).
size_t next_token(const std::u16string& s, size_t i) {
    for (;;) {
        while (i < s.size() && blank(s[i])) i++;
        if (i >= s.size()) return npos;
        if (s.compare(i, 2, u"--") == 0) {
            i = s.find(u'\n', i);
            if (i == npos) return npos;
            i++;
        } else if (s.compare(i, 2, u"/*") == 0) {
            i = s.find(u"*/", i + 2);
            if (i == npos) return npos;
            i += 2;
        } else {
            return i;
        }
    }
}

// The units of the token at i: a literal runs to its close or the end (or
// up to a LF with lf_stop).
size_t token_length(const std::u16string& s, size_t i, bool lf_stop = false) {
    const size_t n = lf_stop ? std::min(s.size(), s.find(u'\n', i)) : s.size();
    const size_t q = i + (s[i] == u'n' || s[i] == u'N');
    if (q + 2 < n && (s[q] == u'q' || s[q] == u'Q') && s[q + 1] == u'\'' &&
        std::u16string_view(u" \t\r\n").find(s[q + 2]) == npos &&
        !(s[q + 2] >= 0xD800 && s[q + 2] < 0xE000)) {
        const char16_t open = s[q + 2];
        const char16_t close = open == u'('   ? u')'
                               : open == u'<' ? u'>'
                               : open == u'[' ? u']'
                               : open == u'{' ? u'}'
                                              : open;
        size_t k = q + 3;
        while (k < n && !(s[k] == close && k + 1 < n && s[k + 1] == u'\''))
            k += high(s[k]) && k + 1 < n && s[k + 1] >= 0xDC00 && s[k + 1] < 0xE000 ? 2 : 1;
        return std::min(k + 2, n) - i;
    }
    if (s[i] == u'\'' || s[i] == u'"') {
        size_t k = i + 1;
        while (k < n) {
            if (high(s[k])) {
                k += k + 1 < n ? 2 : 1;
            } else if (s[k] != s[i]) {
                k++;
            } else if (s[i] == u'\'' && k + 1 < n && s[k + 1] == u'\'') {
                k += 2;
            } else {
                return k + 1 - i;
            }
        }
        return n - i;
    }
    if (word_break(s[i])) return 1;
    size_t k = i;
    while (k < n && !word_break(s[k]))
        k += high(s[k]) && k + 1 < n && s[k + 1] >= 0xDC00 && s[k + 1] < 0xE000 ? 2 : 1;
    return std::min(k, n) - i;
}

// The upper-cased words read one by one with a LF ending a literal (at
// most 99 units of each).
std::u16string upper_word(const std::u16string& s, size_t i, size_t* length) {
    *length = token_length(s, i, true);
    std::u16string w = s.substr(i, std::min<size_t>(*length, 99));
    for (char16_t& c : w) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    return w;
}

// Whether a statement whose first word (at first) is WITH declares a
// function: FUNCTION among the words before SELECT.
bool with_function(const std::u16string& s, size_t first) {
    size_t n = 0;
    if (upper_word(s, first, &n) != u"WITH") return false;
    for (size_t i = first + n; (i = next_token(s, i)) != npos; i += n) {
        const std::u16string w = upper_word(s, i, &n);
        if (n == 0 || w == u"SELECT") return false;
        if (w == u"FUNCTION") return true;
    }
    return false;
}

// The first token of a statement: REM lines count as comments there.
size_t first_token(const std::u16string& s) {
    size_t i = 0;
    for (;;) {
        i = next_token(s, i);
        if (i == npos) return npos;
        bool rem = i + 3 <= s.size();
        for (size_t k = 0; rem && k < 3; k++) rem = (s[i + k] | 0x20) == u"rem"[k];
        if (!rem || (i + 3 < s.size() && !word_break(s[i + 3]))) return i;
        i = s.find(u'\n', i);
        if (i == npos) return npos;
    }
}

// Whether a ";" token after which only blanks and comments remain is in s
// from its first token on.
bool ends_at_semicolon(const std::u16string& s, size_t first) {
    for (size_t i = first; (i = next_token(s, i)) != npos;) {
        if (s[i] == u';' && next_token(s, i + 1) == npos) return true;
        i += token_length(s, i);
    }
    return false;
}

// The model's statement from line `from`: the line after its end (a "/"
// line that ends it consumed), its first token (offset in the joined text)
// and the line where that token was found.
struct Model {
    size_t next, first, firstLine;
};

Model model_statement(const std::vector<std::u16string>& lines, size_t from, bool command) {
    std::u16string text;
    Model m{lines.size(), npos, npos};
    bool with_fn = false;
    for (size_t j = from; j < lines.size(); j++) {
        if (lines[j] == u"/" && m.first != npos) return m.next = j + 1, m;
        if (j > from) text += u'\n';
        text += lines[j];
        if (lines[j].empty()) continue;
        if (m.first == npos && (m.first = first_token(text)) != npos) m.firstLine = j;
        if (m.first == npos) continue;
        if (command) return m.next = j + 1, m;
        if (with_fn || lines[j].find(u';') == npos) continue;
        // A WITH that declares a function runs to a "/" line or the end.
        if ((with_fn = with_function(text, m.first))) continue;
        if (ends_at_semicolon(text, m.first)) return m.next = j + 1, m;
    }
    return m;
}

// The statement the splitter makes of text: the ";" at blank (npos for
// none) made a blank, then the end as asked, then the blank after a quote.
std::u16string edited(std::u16string text, size_t blank, End end) {
    if (blank != std::u16string::npos) text[blank] = u' ';
    if (!text.empty()) {
        if (end == End::Semicolon && text.back() == u';') text.pop_back();
        if (end == End::LineFeed && text.back() == u'\n') text.pop_back();
    }
    if (!text.empty() && text.back() == u'"') text += u' ';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text = fuzz_text16(data, size);
    CEditData d;
    if (d.InsertTextAtCaret(text.c_str()) != 0) return 0;
    const std::vector<std::u16string> lines = lines_of(text);
    const int count = d.GetLineCount();
    fuzz_check(count == static_cast<int>(lines.size()), "line count");
    for (int i = 0; i < count; i++)
        fuzz_check(std::u16string(d.GetLineText(i), static_cast<size_t>(d.GetLineLength(i))) ==
                       lines[static_cast<size_t>(i)],
                   "line text");

    SqlBuf buf{&theSqlStrToken, nullptr, 0, nullptr, 5};
    int line = 0;
    while (line < count) {
        const int next = GetNextSqlStatement(&buf, line, &d);
        fuzz_check(next > line && next <= count, "returned line");
        fuzz_check(buf.kind >= 0 && buf.kind <= 4, "kind");
        const std::u16string got(buf.text);
        const size_t first =
            buf.firstToken ? static_cast<size_t>(buf.firstToken - buf.text) : std::u16string::npos;
        fuzz_check(first == std::u16string::npos || first < got.size(), "first token inside the text");

        // A "/" line after the statement's first token ends it and is not
        // kept; one before any token is the statement's own text.
        const size_t from = static_cast<size_t>(line), to = static_cast<size_t>(next);
        std::u16string whole = joined(lines, from, to);
        if (to - from >= 2 && lines[to - 1] == u"/") {
            std::u16string before = joined(lines, from, to - 1);
            if (first != std::u16string::npos && first < before.size()) whole = before;
        }

        // The ending ";" made a blank can only be the first place where the
        // two differ (a ";" taken off the end can look the same when a blank
        // follows the quote before it).
        size_t blank = std::u16string::npos;
        for (size_t i = 0; i < whole.size() && i < got.size(); i++) {
            if (whole[i] == got[i]) continue;
            if (whole[i] == u';' && got[i] == u' ') blank = i;
            break;
        }
        // Client commands and scripts lose a last ";"; a WITH that declares a
        // function may too (the splitter knows which it was); the others a
        // last LF.
        std::vector<End> ends;
        if (buf.kind == 3 || buf.kind == 4) {
            ends = {End::Semicolon};
        } else {
            ends = {End::LineFeed};
            if (buf.kind == 2 && first != std::u16string::npos && starts_with_word(buf.firstToken, u"WITH"))
                ends = {End::LineFeed, End::Semicolon, End::Keep};
        }
        bool ok = false, blanked = false;
        for (End end : ends) {
            if (got == edited(whole, std::u16string::npos, end)) ok = true;
            if (!ok && blank != std::u16string::npos && got == edited(whole, blank, end)) ok = blanked = true;
            if (ok) break;
        }
        if (!ok) {
            std::fprintf(stderr, "lines %d..%d, kind %d: statement of %zu units, its lines %zu\n", line, next,
                         buf.kind, got.size(), whole.size());
            fuzz_check(false, "the statement is not the text of its lines");
        }
        if (blanked) {
            const size_t lastLine = whole.rfind(u'\n');
            fuzz_check(lastLine == std::u16string::npos || blank > lastLine,
                       "the ending ';' is on the last line");
            fuzz_check(buf.kind != 3 && buf.kind != 4, "a client command ended at a ';'");
        }
        if (first != std::u16string::npos && (got[first] == u'@' || got[first] == u'!'))
            fuzz_check(buf.kind == (got[first] == u'@' ? 4 : 3), "a script call or client command");

        // The model's end and first token.
        const Model m = model_statement(lines, from, buf.kind == 3 || buf.kind == 4);
        fuzz_check(m.first == first, "the first token is not the model's");
        if (buf.kind == 1) {
            fuzz_check(to == lines.size() || lines[to - 1] == u"/",
                       "a block ends at a \"/\" line or the end");
        } else {
            if (m.next != to)
                std::fprintf(stderr, "lines %d..%d, kind %d: the model ends the statement before line %zu\n",
                             line, next, buf.kind, m.next);
            fuzz_check(m.next == to, "the statement does not end where the model's does");
        }
        line = next;
    }
    fuzz_check(line == count, "the script is used up");
    FreeSqlBuf(&buf);
    fuzz_check(buf.kind == 5 && !buf.text && buf.capacity == 0, "freed");
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char16_t* const pieces[] = {
        u"select ", u"from t",      u";",        u"\n",     u"\r\n",     u"/",      u"\n/\n",
        u"@",       u"!",           u"REM ",     u"rem",    u"BEGIN ",   u"END;",   u"DECLARE ",
        u"CREATE ", u"OR REPLACE ", u"PACKAGE ", u"BODY ",  u"TRIGGER ", u"TYPE ",  u"FUNCTION ",
        u"WITH ",   u"q'[",         u"]'",       u"Q'{",    u"'",        u"''",     u"\"",
        u"--",      u"/*",          u"*/",       u"<<l>>",  u"desc ",    u"(",      u")",
        u" ",       u"\t",          u"\u3000",   u"社員",   u"\xD800",   u"\xDC00", u"\U0001F600",
        u"x",       u".",           u"\r",       u"; -- c", u"\";"};
    std::u16string s;
    size_t n = rng() % 120;
    for (size_t i = 0; i < n; i++) {
        if (rng() % 8 == 0)
            s += static_cast<char16_t>(1 + rng() % 0xFFFF);
        else
            s += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    }
    return fuzz_bytes16(s);
}
const uint64_t fuzz_default_count = 5000;
