// A reference reader of TAB-separated text, written as lenient CSV readers
// read it, one character at a time through a small state machine: a field
// that begins with a double quote runs to the quote that closes it (two
// quotes are one, TAB and line ends inside are text), and what follows the
// closing quote on its line belongs to the field; TAB ends a field; CR, LF
// and CR LF end a line; a line end that is the text's last character starts
// no line. Independent of the program's reader, for the tests to compare.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsvmodel {

using Lines = std::vector<std::vector<std::u16string>>;

inline Lines Read(std::u16string_view t) {
    Lines lines;
    if (t.empty()) return lines;
    enum { Start, Plain, Quoted, AfterQuote } state = Start;
    std::vector<std::u16string> line;
    std::u16string field;
    auto endField = [&] {
        line.push_back(field);
        field.clear();
        state = Start;
    };
    auto endLine = [&] {
        endField();
        lines.push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (state == Start && c == u'"') {
            state = Quoted;
            continue;
        }
        if (state == Quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < t.size() && t[i + 1] == u'"') {
                field += c;
                ++i;
            } else {
                state = AfterQuote;
            }
            continue;
        }
        if (c == u'\t') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
            endLine();
            if (i + 1 == t.size()) return lines;
        } else {
            field += c;
            if (state == Start) state = Plain;
        }
    }
    endLine();
    return lines;
}

// A field as the grid copies it when asked to quote: quoted (quotes doubled)
// when it holds a TAB or a line end or begins with a quote, else as it is.
inline std::u16string Quote(const std::u16string& f) {
    bool quote = !f.empty() && f[0] == u'"';
    for (char16_t c : f) quote = quote || c == u'\t' || c == u'\r' || c == u'\n';
    if (!quote) return f;
    std::u16string s = u"\"";
    for (char16_t c : f) {
        if (c == u'"') s += u'"';
        s += c;
    }
    return s + u"\"";
}

} // namespace tsvmodel
