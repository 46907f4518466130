// Replacement templates of any units against fixed matches, compared with a
// model of the template rules written here: "$&", "$`", "$'", "$+",
// "$+{name}", "$1"-"$9" (more digits while the number names a group), a
// backslash before any of those, "\n", "\t", a backslash before anything
// else, and every other unit copied. The model reads the subject, the match
// and its groups; the expansion, its measured size and the text of a
// replacement (through buffers of every size) must all be the model's.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "fuzz.h"
#include "regex/regex.h"

namespace {

struct Case {
    const char16_t* pattern;
    const char16_t* subject;
    int last_group; // slot of the group that closes last in the match
};

// The first byte of an input picks one. The second pattern has named groups
// and more than nine (the 11th pair and later only group), for "$+{name}"
// and two-digit references; the third matches after a line break, with CR
// LF after the match, for "$`" and "$'".
const Case kCases[] = {
    {u"(a)(b)?(z)?-(c)(d)\\s*(あ)", u"xx\U0001F600ab-cd あい\r\nend", 5},
    {u"(?<first>a)(b)?(z)?-(c)(d)\\s*(あ)(い)?()()(x)?(?<tail>\\r)?(\\n)", u"xx\U0001F600ab-cd あい\r\nend",
     8},
    {u"(?<first>a)(b)?(z)?-(c)(?<d>d)", u"zz\r\nq\nxab-cd\U0001F600\r\nend\n", 4},
};

Regex* compiled(size_t k) {
    static Regex* cases[3] = {regex_compile(kCases[0].pattern, 0), regex_compile(kCases[1].pattern, 0),
                              regex_compile(kCases[2].pattern, 0)};
    return cases[k];
}

bool is_ref_char(char16_t c) {
    return c == u'&' || c == u'\'' || c == u'`' || c == u'+' || (c >= u'1' && c <= u'9');
}

// The expansion by the rules, for a match [start, end) of subject whose group
// g (0-based) spans groups[g] (start, length; -1 when it did not take part).
std::u16string model(const std::u16string& t, const std::u16string& subject, int start, int end,
                     const std::vector<std::pair<int, int>>& groups, const std::vector<std::u16string>& names,
                     int last_group) {
    std::u16string out;
    const int count = static_cast<int>(groups.size());
    auto group = [&](int g) {
        if (g >= 0 && g < count && groups[static_cast<size_t>(g)].second >= 0)
            out += subject.substr(static_cast<size_t>(groups[static_cast<size_t>(g)].first),
                                  static_cast<size_t>(groups[static_cast<size_t>(g)].second));
    };
    // One character at i (a surrogate pair whole), appended.
    auto copy_char = [&](size_t& i) {
        out += t[i];
        if (utf16_is_high_surrogate(t[i]) && i + 1 < t.size() && utf16_is_low_surrogate(t[i + 1]))
            out += t[++i];
        ++i;
    };
    size_t i = 0;
    while (i < t.size()) {
        const char16_t c = t[i];
        const bool backslash = c == u'\\';
        if (!backslash && !(c == u'$' && i + 1 < t.size() && is_ref_char(t[i + 1]))) {
            copy_char(i);
            continue;
        }
        if (i + 1 == t.size()) {
            out += c; // a backslash that ends the template stands for itself
            break;
        }
        const char16_t r = t[++i];
        if (r == u'&') {
            out += subject.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
            ++i;
        } else if (r == u'`') {
            out += subject.substr(0, static_cast<size_t>(start));
            ++i;
        } else if (r == u'\'') {
            size_t stop = subject.find(u'\n', static_cast<size_t>(end));
            if (stop == std::u16string::npos) stop = subject.size();
            if (stop > static_cast<size_t>(end) && stop < subject.size() && subject[stop - 1] == u'\r')
                --stop;
            out += subject.substr(static_cast<size_t>(end), stop - static_cast<size_t>(end));
            ++i;
        } else if (r == u'+') {
            ++i;
            size_t close = i < t.size() && t[i] == u'{' ? t.find(u'}', i) : std::u16string::npos;
            if (close == std::u16string::npos) {
                group(last_group);
                continue;
            }
            std::u16string name = t.substr(i + 1, close - i - 1);
            for (int g = 0; !name.empty() && g < count; ++g) {
                if (names[static_cast<size_t>(g)] == name) {
                    group(g);
                    break;
                }
            }
            i = close + 1;
        } else if (r >= u'1' && r <= u'9') {
            int number = r - u'0';
            ++i;
            while (i < t.size() && t[i] >= u'0' && t[i] <= u'9' && number * 10 + (t[i] - u'0') <= count) {
                number = number * 10 + (t[i] - u'0');
                ++i;
            }
            group(number - 1);
        } else if (backslash && r == u'n') {
            out += u'\n';
            ++i;
        } else if (backslash && r == u't') {
            out += u'\t';
            ++i;
        } else {
            copy_char(i);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::u16string tmpl;
    for (size_t i = 1; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        tmpl += c ? c : u'$';
    }
    if (tmpl.size() > 4000) return 0;
    int refs = regex_template_has_refs(tmpl.c_str());
    bool has_refs = tmpl.find(u'\\') != std::u16string::npos;
    for (size_t i = 0; i + 1 < tmpl.size(); ++i)
        if (tmpl[i] == u'$' && is_ref_char(tmpl[i + 1])) has_refs = true;
    fuzz_check(refs == (has_refs ? 1 : 0), "a template's references are misjudged");

    const size_t k = data[0] % 3;
    const Case& c = kCases[k];
    Regex* re = compiled(k);
    fuzz_check(re != nullptr, "fixed pattern");
    const std::u16string subject(c.subject);
    RegexStrSubject str{};
    RegexPositionOps ops{};
    regex_init_str_ops(&ops, &str, c.subject);
    int start = -1, length = -1;
    fuzz_check(regex_search_str(re, c.subject, 0, &start, &length) == 1, "fixed match");
    fuzz_check(re->last_group == c.last_group, "the group that closed last");
    std::vector<std::pair<int, int>> groups;
    std::vector<std::u16string> names;
    for (int g = 0; g < re->group_count; ++g) {
        groups.emplace_back(static_cast<int>(re->groups[g].start.column),
                            static_cast<int>(re->groups[g].length));
        names.emplace_back(re->group_names[g]);
    }
    const std::u16string want =
        refs ? model(tmpl, subject, start, start + length, groups, names, c.last_group) : tmpl;

    RegexPos ms{0, start}, me{0, start + length};
    int64_t need = regex_expand_template(&ops, ms, me, tmpl.c_str(), re, nullptr);
    fuzz_check(need >= 1 && need < (int64_t(1) << 30), "measured size");
    std::vector<char16_t> out(static_cast<size_t>(need));
    int64_t wrote = regex_expand_template(&ops, ms, me, tmpl.c_str(), re, out.data());
    fuzz_check(wrote == need, "written size differs from the measured one");
    fuzz_check(out[static_cast<size_t>(need - 1)] == 0, "terminator");
    if (refs) fuzz_check(std::u16string(out.data(), static_cast<size_t>(need - 1)) == want, "expansion");

    // Replace through buffers of every size up to the result: the subject
    // around the match, the model's text in its place.
    const std::u16string whole = subject.substr(0, static_cast<size_t>(start)) + want +
                                 subject.substr(static_cast<size_t>(start + length));
    int step = whole.size() > 64 ? static_cast<int>(whole.size() / 16) : 1;
    for (int cap = 0; cap <= static_cast<int>(whole.size()) + 1; cap += step) {
        std::vector<char16_t> buf(static_cast<size_t>(cap) + 1);
        char16_t* r = regex_replace_str(re, c.subject, tmpl.c_str(), cap & 1, cap ? buf.data() : nullptr, cap,
                                        nullptr, nullptr);
        fuzz_check(r != nullptr, "replace");
        fuzz_check(r != c.subject, "a match replaced gives the text back");
        std::u16string got(r);
        if (r == buf.data()) {
            fuzz_check(static_cast<int>(got.size()) < cap, "capacity exceeded");
        } else {
            std::free(r);
        }
        fuzz_check(got == whole, "replacement");
    }
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char16_t* const pieces[] = {
        u"$&",   u"$'",  u"$`",         u"$+",           u"$1",         u"$2",     u"$3",
        u"$9",   u"$0",  u"$",          u"\\",           u"\\1",        u"\\n",    u"\\t",
        u"\\\\", u"\\$", u"x",          u"あ",           u"\U0001F600", u"\xD800", u"$$",
        u"\\0",  u"\\9", u"\\u3042",    u"$+{first}",    u"$+{tail}",   u"$+{}",   u"$+{nope}",
        u"$+{",  u"$12", u"$13",        u"$10",          u"$+{d}",      u"\\&",    u"\\'",
        u"\\`",  u"\\+", u"\\+{first}", u"\\\U0001F600", u"}",          u"{",      u"n",
        u"$5",   u"\\6"};
    std::u16string t;
    size_t n = rng() % 20;
    for (size_t i = 0; i < n; i++) t += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    std::string s(1, static_cast<char>(rng() % 3));
    return s + fuzz_bytes16(t);
}
const uint64_t fuzz_default_count = 3000;
