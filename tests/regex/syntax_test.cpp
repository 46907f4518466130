// The pattern language, the compiler's limits and the matcher's node kinds.
#include "regex_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The width has to be set before pcre2.h is included: it selects the 16-bit PCRE2 functions and
// makes PCRE2_SPTR a pointer to 16-bit units, so char16_t text can be passed by a plain cast.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

TEST(RegexSyntax, Quantifiers) {
    EXPECT_EQ(match_text(u"^a{2,3}$", u"aa"), u"aa");
    EXPECT_EQ(match_text(u"^a{2,3}$", u"aaa"), u"aaa");
    EXPECT_EQ(match_text(u"^a{2,3}$", u"aaaa"), u"<none>");
    EXPECT_EQ(match_text(u"^a{2}$", u"aa"), u"aa");
    EXPECT_EQ(match_text(u"^a{2}$", u"aaa"), u"<none>");
    EXPECT_EQ(match_text(u"^a{,2}$", u""), u"");
    EXPECT_EQ(match_text(u"^a{,2}$", u"aa"), u"aa");
    EXPECT_EQ(match_text(u"^a{,2}$", u"aaa"), u"<none>");
    // Spaces around the numbers inside braces are accepted, and the greedy {1,2} takes two of the
    // three a's.
    EXPECT_EQ(match_text(u"a{ 1 , 2 }", u"aaa"), u"aa");
    EXPECT_EQ(match_text(u"xa{0}y", u"xy"), u"xy");
    EXPECT_EQ(match_text(u"a{3}", u"aaaa"), u"aaa");
    // A greedy {2,4} takes four "ab" pairs out of six and leaves the last two.
    EXPECT_EQ(match_text(u"(?:ab){2,4}", u"abababababab"), u"abababab");
    EXPECT_EQ(match_text(u"(a|b){3,}", u"abbax"), u"abba");
    // A group that holds only flags can still take a count, and 65535 is accepted as a count while
    // 65536 is refused below.
    EXPECT_TRUE(valid(u"(?w){65535}"));
    EXPECT_EQ(match_text(u"a{2,}?", u"aaaa"), u"aa");
    EXPECT_EQ(match_text(u"a+?", u"aaa"), u"a");
    EXPECT_FALSE(valid(u"a{x}"));
    EXPECT_FALSE(valid(u"a{3,2}"));
    EXPECT_FALSE(valid(u"a{65536}"));
    EXPECT_FALSE(valid(u"*a"));
    EXPECT_FALSE(valid(u"a**"));
    // A comment group between an atom and its quantifier adds nothing, so the quantifier applies
    // to "a".
    EXPECT_TRUE(valid(u"a(?#c)*"));
    EXPECT_EQ(match_text(u"a(?#c)+", u"aaa"), u"aaa");
}

// Every quantifier form with maxima 0 to 3, greedy, lazy and possessive,
// against PCRE2 (whose "{,m}" is spelt "{0,m}"): the match, its span and the
// group's span agree, with and without the tree passes. A maximum of 0
// matches the empty text only.
TEST(RegexSyntax, QuantifierFormsAgreeWithPcre2) {
    // One quantifier written in both syntaxes, with its upper bound or -1 for an open one.
    struct Form {
        std::u16string ours, pcre;
        int max = -1; // -1 open
    };
    std::vector<Form> forms;
    auto num = [](int v) { return std::u16string(1, static_cast<char16_t>(u'0' + v)); };
    // For each maximum mx this adds {mx}, {,mx} and {mn,mx} for every mn up to mx. For example, mx
    // = 2 gives {2}, {,2}, {0,2}, {1,2} and {2,2}. Over mx = 0 to 3 that makes 3 + 4 + 5 + 6 = 18
    // forms.
    for (int mx = 0; mx <= 3; ++mx) {
        forms.push_back({u"{" + num(mx) + u"}", u"{" + num(mx) + u"}", mx});
        forms.push_back({u"{," + num(mx) + u"}", u"{0," + num(mx) + u"}", mx});
        for (int mn = 0; mn <= mx; ++mn)
            forms.push_back(
                {u"{" + num(mn) + u"," + num(mx) + u"}", u"{" + num(mn) + u"," + num(mx) + u"}", mx});
    }
    // Five forms without numbers or with open maxima bring the total to 23 forms.
    for (const char16_t* q : {u"*", u"+", u"?", u"{0,}", u"{2,}"})
        forms.push_back({q, q, q[0] == u'?' ? 1 : -1});
    // The atoms cover a literal, a capture, branches of different lengths, a class holding '-', a
    // surrogate pair and a backreference inside a repeated group.
    const char16_t* const atoms[] = {
        u"a", u"(a)", u"(?:ab)", u"(a|ab)", u"[a-]", u"(あ|\U0001F600)", u"(?:(a|b)\\1|ab)"};
    const char16_t* const tails[] = {u"", u"b", u"$"};
    const char16_t* const subjects[] = {
        u"", u"aaa", u"ab", u"aab", u"ababab", u"xa", u"-a--", u"2026-12-13", u"あ\U0001F600あb"};
    int compared = 0;
    for (const Form& f : forms) {
        for (const char16_t* mode : {u"", u"?", u"+"}) {
            for (const char16_t* atom : atoms) {
                for (const char16_t* tail : tails) {
                    // There are 23 forms × 3 modes × 7 atoms × 3 tails = 1449 pattern pairs,
                    // differing only in how "{,m}" is spelt.
                    std::u16string ours = atom + f.ours + mode + tail;
                    std::u16string ref = atom + f.pcre + mode + tail;
                    int err = 0;
                    PCRE2_SIZE off = 0;
                    // Each PCRE2 pattern is compiled once with start-of-match optimisation off,
                    // and both flag settings below are checked against it.
                    pcre2_code* code =
                        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(ref.c_str()), ref.size(),
                                      PCRE2_UTF | PCRE2_NO_START_OPTIMIZE, &err, &off, nullptr);
                    ASSERT_NE(code, nullptr) << narrow(ref);
                    // Match data sized from the pattern, so its ovector has a pair for every
                    // group.
                    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
                    // Each of our patterns is compiled twice, plain and with REGEX_NO_OPTIMIZE,
                    // and both must give PCRE2's answer.
                    for (int flags : {0, static_cast<int>(REGEX_NO_OPTIMIZE)}) {
                        RegexHolder h(ours.c_str(), flags);
                        ASSERT_TRUE(h) << narrow(ours);
                        for (const char16_t* subject : subjects) {
                            std::u16string s(subject);
                            int st = -1, len = -1;
                            int r = regex_search_str(h.get(), subject, 0, &st, &len);
                            int pr = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), s.size(), 0, 0,
                                                 md, nullptr);
                            std::string where = narrow(ours) + " on \"" + narrow(s) + "\"";
                            // Only whether a match exists is compared first; spans are checked
                            // only when both engines matched.
                            ASSERT_EQ(r == 1, pr > 0) << where;
                            ++compared;
                            if (r != 1) continue;
                            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
                            EXPECT_EQ(st, static_cast<int>(ov[0])) << where;
                            EXPECT_EQ(len, static_cast<int>(ov[1] - ov[0])) << where;
                            for (int g = 0; g < h.get()->group_count; ++g) {
                                const RegexGroup& gr = h.get()->groups[g];
                                // pcre2_match returns one more than the highest pair it set. With
                                // pr = 1 only the whole match is set, so group 1 (g = 0) counts as
                                // unset because 1 >= 1, as does any pair PCRE2 left as
                                // PCRE2_UNSET.
                                bool unset = g + 1 >= pr || ov[2 * g + 2] == PCRE2_UNSET;
                                ASSERT_EQ(gr.length < 0, unset) << where << " group " << g + 1;
                                if (unset) continue;
                                EXPECT_EQ(gr.start.column, static_cast<int64_t>(ov[2 * g + 2])) << where;
                                EXPECT_EQ(gr.length, static_cast<int64_t>(ov[2 * g + 3] - ov[2 * g + 2]))
                                    << where;
                            }
                        }
                    }
                    // Freed only after both flag settings have used the compiled PCRE2 pattern.
                    pcre2_match_data_free(md);
                    pcre2_code_free(code);
                }
            }
        }
    }
    // Each pattern is checked on 9 subjects under 2 flag settings, so 1449 × 18 = 26082
    // comparisons are expected.
    EXPECT_GT(compared, 10000);
    // A replace-all with a pattern that can match nothing but the empty text
    // leaves every character in place.
    for (const char16_t* pattern : {u"-{0}+", u"-{0}", u"-{0,0}+", u"(-){,0}+"}) {
        // With replacement "/" and the 1 passed to regex_replace_str, "2026-12-13" (10 units) gets
        // a slash at each of its 11 positions. The 21 units plus the terminator fit the 64-unit
        // buffer.
        RegexHolder h(pattern);
        ASSERT_TRUE(h);
        char16_t buffer[64];
        char16_t* out = regex_replace_str(h.get(), u"2026-12-13", u"/", 1, buffer, 64, nullptr, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::u16string(out), u"/2/0/2/6/-/1/2/-/1/3/") << narrow(pattern);
    }
}

TEST(RegexSyntax, SizeLimits) {
    // A thousand copies nested three times over, a billion in all, are refused. So is 65535 ×
    // 65535 in the next line, while a single {0,65535} compiles and takes all three a's.
    EXPECT_FALSE(valid(u"((a{1000}){1000}){1000}"));
    EXPECT_FALSE(valid(u"(a{0,65535}){0,65535}"));
    {
        RegexHolder h(u"a{0,65535}");
        ASSERT_TRUE(h);
        EXPECT_EQ(find_in(h.get(), u"aaa"), (Found{1, 0, 3}));
    }
    // deep nesting is compiled (or refused) without recursion
    std::u16string deep(10000, u'(');
    deep += u"a";
    deep += std::u16string(10000, u')');
    {
        RegexHolder h(deep.c_str());
        if (h) {
            EXPECT_EQ(find_in(h.get(), u"xa"), (Found{1, 1, 1}));
        }
    }
    std::u16string look;
    for (int i = 0; i < 5000; ++i) look += u"(?=";
    look += u"a";
    look += std::u16string(5000, u')');
    {
        RegexHolder h(look.c_str());
        if (h) {
            EXPECT_EQ(find_in(h.get(), u"xa"), (Found{1, 1, 0}));
        }
    }
    // A trailing backslash and an unclosed group or class are refused, while a stray ')' or "]}"
    // is read as literal text.
    EXPECT_FALSE(valid(u"abc\\"));
    EXPECT_FALSE(valid(u"("));
    EXPECT_FALSE(valid(u"(a"));
    EXPECT_FALSE(valid(u"[ab"));
    EXPECT_EQ(match_text(u"a)", u"xa)"), u"a)");
    EXPECT_EQ(match_text(u"]}", u"]}"), u"]}");
}

TEST(RegexSyntax, CaseAndWidth) {
    // (?i) folds ASCII case but does not map fullwidth letters to ASCII. Only (?w) folds width,
    // and (?iw) does both.
    EXPECT_EQ(match_text(u"(?i)abc", u"xABC"), u"ABC");
    EXPECT_EQ(match_text(u"(?i)abc", u"ＡＢＣ"), u"<none>");
    EXPECT_EQ(match_text(u"(?i)abc", u"ａｂｃ"), u"<none>");
    EXPECT_EQ(match_text(u"(?iw)abc", u"ＡＢＣ"), u"ＡＢＣ");
    EXPECT_EQ(match_text(u"(?w)abc", u"ａｂｃ"), u"ａｂｃ");
    EXPECT_EQ(match_text(u"abc", u"ABC", REGEX_IGNORE_CASE), u"ABC");
    // Fullwidth letters fold among themselves under (?i), while é and É are not folded.
    EXPECT_EQ(match_text(u"(?i)ＡＢ", u"ａｂ"), u"ａｂ");
    EXPECT_EQ(match_text(u"(?i)é", u"É"), u"<none>");
    EXPECT_EQ(match_text(u"(?i)[a-c]+", u"xAbC"), u"AbC");
    // Z-a covers the code points from 0x5A to 0x61, including '_'. Under (?i), "z" and "A" match
    // as well through their folded forms.
    EXPECT_EQ(match_text(u"(?i)[Z-a]+", u"z_A"), u"z_A");
    EXPECT_EQ(match_text(u"(?w)[0-9]+", u"１２3"), u"１２3");
    EXPECT_EQ(match_text(u"a(?i:b)c", u"aBc"), u"aBc");
    EXPECT_EQ(match_text(u"a(?i:b)c", u"aBC"), u"<none>");
    // An unscoped (?-i) turns case folding off for the rest of the pattern. A (?i) inside a group
    // lasts only until the group's ")", so the "c" after it stays exact.
    EXPECT_EQ(match_text(u"(?i)a(?-i)b", u"Ab"), u"Ab");
    EXPECT_EQ(match_text(u"(?i)a(?-i)b", u"AB"), u"<none>");
    EXPECT_EQ(match_text(u"(a(?i)b)c", u"aBc"), u"aBc");
    EXPECT_EQ(match_text(u"(a(?i)b)c", u"aBC"), u"<none>");
    // The (?x) flag is refused.
    EXPECT_FALSE(valid(u"(?x)a"));
}

TEST(RegexSyntax, ShorthandsAndClasses) {
    // \s is TAB, FF and space only, with no CR or LF. (?S) lets it take LF, and \l takes both CR
    // and LF.
    EXPECT_EQ(find(u"\\s", u"a\tb").start, 1);
    EXPECT_EQ(find(u"\\s", u"a\fb").start, 1);
    EXPECT_EQ(find(u"\\s", u"a b").start, 1);
    EXPECT_EQ(find(u"\\s", u"a\rb").result, 0);
    EXPECT_EQ(find(u"\\s", u"a\nb").result, 0);
    EXPECT_EQ(find(u"(?S)\\s", u"a\nb").start, 1);
    EXPECT_EQ(find(u"\\l", u"a\rb").start, 1);
    EXPECT_EQ(find(u"\\l", u"a\nb").start, 1);
    // Negated classes and negated shorthands never match LF, so each search moves past it. For
    // example, [^a] in "a\nb" is found at 2.
    EXPECT_EQ(find(u"[^a]", u"a\nb").start, 2);
    EXPECT_EQ(find(u"\\D", u"1\n2b").start, 3);
    EXPECT_EQ(find(u"\\W", u"a\n-").start, 2);
    EXPECT_EQ(find(u"\\S", u" \nx").start, 2);
    EXPECT_EQ(find(u"\\w", u"あa").start, 1);
    EXPECT_EQ(find(u"\\W", u"aあ").start, 1);
    // The range compares code points, so é (0xE9) lies inside a-あ while い, just above あ, does not.
    EXPECT_EQ(find(u"[a-あ]", u"b").result, 1);
    EXPECT_EQ(find(u"[a-あ]", u"é").result, 1);
    EXPECT_EQ(find(u"[a-あ]", u"い").result, 0);
    // Inside a class, \x with no hex digits stands for "x" and \b for "b". A ']' placed first is a
    // member, and a '-' after a range or first in the class is literal.
    EXPECT_EQ(match_text(u"[\\x]", u"x"), u"x");
    EXPECT_EQ(match_text(u"[\\b]", u"b"), u"b");
    EXPECT_EQ(match_text(u"[]a]+", u"]a]"), u"]a]");
    EXPECT_EQ(match_text(u"[a-c-e]+", u"b-e"), u"b-e");
    EXPECT_EQ(match_text(u"[-a]+", u"-a"), u"-a");
    EXPECT_EQ(match_text(u"[[:digit:][:upper:]]+", u"x1A2b"), u"1A2");
    EXPECT_EQ(match_text(u"[\\d\\s]+", u"x1 2y"), u"1 2");
    EXPECT_EQ(match_text(u"[^\\D]+", u"x12y"), u"12");
    EXPECT_EQ(match_text(u"[😀-😂]", u"a😁"), u"😁");
    EXPECT_EQ(match_text(u"[^😀]", u"😀x"), u"x");
    EXPECT_FALSE(valid(u"[z-a]"));
    EXPECT_FALSE(valid(u"[[:nope:]]"));
    // An empty class adds nothing here: "x[]y" matches "xy".
    EXPECT_EQ(match_text(u"x[]y", u"xy"), u"xy");
    // A dot skips LF and takes a surrogate pair as one character.
    EXPECT_EQ(match_text(u".", u"\n😀"), u"😀");
    EXPECT_EQ(match_text(u"(?s).", u"\n"), u"\n");
}

TEST(RegexSyntax, Escapes) {
    EXPECT_EQ(match_text(u"\\x41\\x{3042}\\x{1F600}", u"Aあ😀"), u"Aあ😀");
    // A code point above 10FFFF, a surrogate code point, empty braces, a single digit and a
    // non-hex digit are all refused.
    EXPECT_FALSE(valid(u"\\x{110000}"));
    EXPECT_FALSE(valid(u"\\x{D800}"));
    EXPECT_FALSE(valid(u"\\x{}"));
    EXPECT_FALSE(valid(u"\\x4"));
    EXPECT_FALSE(valid(u"\\x{12g}"));
    // The "+" after \E repeats only the last quoted unit, "(", so the match is ".*((".
    EXPECT_EQ(match_text(u"\\Q.*(\\E+", u"a.*(("), u".*((");
    // Without \E, the quoting runs to the end of the pattern.
    EXPECT_EQ(match_text(u"\\Q[x", u"a[x"), u"[x");
    EXPECT_EQ(match_text(u"\\t\\n\\r\\f", u"\t\n\r\f"), u"\t\n\r\f");
    // In these lines \= takes no character of the subject.
    EXPECT_EQ(match_text(u"a\\=b", u"ab"), u"ab");
    EXPECT_EQ(match_text(u"a\\==", u"a="), u"a=");
    EXPECT_EQ(find(u"\\=A", u"abc").result, 0);
    EXPECT_EQ(find(u"a\\=z", u"a").result, 0);
    EXPECT_FALSE(valid(u"\\k"));
    EXPECT_FALSE(valid(u"\\k<a"));
    EXPECT_FALSE(valid(u"\\g"));
    EXPECT_FALSE(valid(u"\\g{1"));
}

TEST(RegexSyntax, GroupsAndBackreferences) {
    std::u16string ten;
    for (int i = 0; i < 10; ++i) ten += u"(.)";
    {
        // With ten groups defined, \10 refers to group 10. In "abcdefghijj" the final "j" repeats
        // group 10, while "a0" after the tenth group fails.
        RegexHolder h((ten + u"\\10").c_str());
        ASSERT_TRUE(h);
        EXPECT_EQ(h.get()->group_count, 10);
        EXPECT_EQ(find_in(h.get(), u"abcdefghijj").result, 1);
        EXPECT_EQ(find_in(h.get(), u"abcdefghija0").result, 0);
    }
    {
        RegexHolder h((ten + u"\\g{10}").c_str());
        ASSERT_TRUE(h);
        EXPECT_EQ(find_in(h.get(), u"abcdefghijj").result, 1);
    }
    // A backreference to group 11, with only ten groups, or to group 0 is refused.
    EXPECT_FALSE(valid((ten + u"\\g{11}").c_str()));
    EXPECT_FALSE(valid(u"(a)\\g{0}"));
    // \10 with one group: group 1 then the digit 0
    EXPECT_EQ(match_text(u"(a)\\10", u"aa0"), u"aa0");
    // the eleventh pair of parentheses only groups
    {
        // Only ten groups capture. The eleventh pair of parentheses only groups, so \11 reads as
        // \1 followed by "1": "x" matches the eleventh pair, then "a" repeats group 1, then "1".
        RegexHolder h((ten + u"(x)\\11").c_str());
        ASSERT_TRUE(h);
        EXPECT_EQ(h.get()->group_count, 10);
        EXPECT_EQ(find_in(h.get(), u"abcdefghijxa1").result, 1);
    }
    // The quotes must pair. The first "'" has no closing "'", so the match is "x" between two
    // double quotes.
    EXPECT_EQ(match_text(u"(?<q>['\"])x\\k<q>", u"'x\"x\""), u"\"x\"");
    EXPECT_EQ(match_text(u"(?P<q>a)(?'r'b)\\k'r'\\k<q>", u"abba"), u"abba");
    // \g-1 refers to the group just before it (2, "b") and \g{-2} to group 1 ("a").
    EXPECT_EQ(match_text(u"(a)(b)\\g-1\\g{-2}", u"abba"), u"abba");
    EXPECT_EQ(match_text(u"(?i)(a)\\1", u"aA"), u"aA");
    // A call by name is accepted only after that name has been defined. A call by number refers to
    // a group that exists, and "(?1x)" is malformed.
    EXPECT_FALSE(valid(u"(?&x)(?<x>a)"));
    EXPECT_TRUE(valid(u"(?<x>a)(?&x)"));
    EXPECT_FALSE(valid(u"(?2)(a)"));
    EXPECT_FALSE(valid(u"(?1x)(a)"));
    // (a){2} uses group 1 in both copies
    RegexHolder h(u"(a){2}", REGEX_NO_OPTIMIZE);
    ASSERT_TRUE(h);
    int opens = 0, others = 0;
    for (const RegexNode* n : regex_tree_nodes(h.get())) {
        if (n->kind == RN_OPEN || n->kind == RN_CLOSE) (n->value == 0 ? opens : others)++;
    }
    EXPECT_EQ(opens, 4) << regex_tree_dump(h.get());
    EXPECT_EQ(others, 0);
    EXPECT_EQ(h.get()->group_count, 1);
}

TEST(RegexSyntax, Lookbehind) {
    // Every branch of a look-behind must have the same fixed length. ab|cd passes, while a|bc, a+,
    // a? and a backreference are refused. A look-ahead inside a look-behind may vary, because it
    // consumes nothing.
    EXPECT_TRUE(valid(u"(?<=ab|cd)x"));
    EXPECT_FALSE(valid(u"(?<=a|bc)x"));
    EXPECT_FALSE(valid(u"(?<=a+)x"));
    EXPECT_FALSE(valid(u"(?<=a?)x"));
    EXPECT_FALSE(valid(u"(?<=(a)\\1)x"));
    EXPECT_TRUE(valid(u"(?<=a{3})x"));
    EXPECT_TRUE(valid(u"(?<=(?=a+)b)x"));
    EXPECT_EQ(find(u"(?<=ab|cd)x", u"cdx abx").start, 2);
    EXPECT_EQ(find(u"(?<=ab)c", u"abc").start, 2);
    EXPECT_EQ(find(u"(?<=ab)c", u"c").result, 0);
    EXPECT_EQ(find(u"(?<!a)b", u"abcb").start, 3);
    EXPECT_EQ(find(u"(?<!a)b", u"b").start, 0);
    // The emoji takes two units, so the "x" after it is at 2.
    EXPECT_EQ(find(u"(?<=😀)x", u"😀x").start, 2);
    // Inside a look-behind, ^ holds at the start of a line, so the "b" after "\na" is found at 3.
    EXPECT_EQ(find(u"(?<=^a)b", u"x\nab").start, 3);
}

TEST(RegexMatcher, Backtracking) {
    EXPECT_EQ(match_text(u"(a|ab)c", u"abc"), u"abc");
    EXPECT_EQ(find(u"a*?", u"aaa"), (Found{1, 0, 0}));
    EXPECT_EQ(find(u"a*", u"aaa"), (Found{1, 0, 3}));
    std::u16string run(100, u'a');
    // The nested star on 100 a's with no "b" must not report a match. The test accepts either no
    // match or -2.
    EXPECT_EQ(find(u"(a*)*b", run.c_str()).result == 1, false);
    EXPECT_EQ(find(u"(a*)*", run.c_str()).start, 0);
    // A loop whose iteration matched empty still lets the following atom match.
    EXPECT_EQ(match_text(u"(a|)*b", u"aab"), u"aab");
    EXPECT_EQ(match_text(u"(?:x?)+y", u"xxy"), u"xxy");
}

TEST(RegexMatcher, Anchors) {
    // \Z holds before a LF that ends the subject and at the end otherwise. So "\n\Z" fails on
    // "abc\n", because after its final LF the position is the end of a subject that a LF ends.
    EXPECT_EQ(find(u"\\Z", u"abc\n"), (Found{1, 3, 0}));
    EXPECT_EQ(find(u"\\Z", u"abc"), (Found{1, 3, 0}));
    EXPECT_EQ(find(u"\\n\\Z", u"abc\n").result, 0);
    EXPECT_EQ(find(u"\\z", u"abc\n"), (Found{1, 4, 0}));
    EXPECT_EQ(find(u"c$", u"abc\nd").start, 2);
    EXPECT_EQ(find(u"^d", u"abc\nd").start, 4);
    EXPECT_EQ(find(u"\\Ad", u"abc\nd").result, 0);
    // あ is not a word character, so \b holds between it and "f".
    EXPECT_EQ(find(u"\\bfoo", u"xfoo foo").start, 5);
    EXPECT_EQ(find(u"\\Boo", u"foo").start, 1);
    EXPECT_EQ(find(u"\\bfoo", u"あfoo").start, 1);
    // \K moves the reported start to 3, which leaves length 2 for "cd".
    EXPECT_EQ(find(u"ab\\Kcd", u"xabcd"), (Found{1, 3, 2}));
    // A group repeated zero times matches the empty text wherever the
    // search stands, whatever anchors its branches hold.
    for (const char16_t* p :
         {u"(?:b|\\A){0}c", u"(?:\\A|b){0,0}+c", u"(?:b|^){0}c", u"(b|\\A(a)){,0}c", u"x{0}(?:b|\\A){0,0}?c"})
        for (int flags : {0, static_cast<int>(REGEX_NO_OPTIMIZE)})
            EXPECT_EQ(find(p, u"zc", flags), (Found{1, 1, 1})) << narrow(p);
}

TEST(RegexMatcher, Captures) {
    RegexHolder h(u"(a)|b");
    ASSERT_TRUE(h);
    EXPECT_EQ(find_in(h.get(), u"b").result, 1);
    // A group that took no part has length -1, and a backreference to it fails.
    EXPECT_EQ(h.get()->groups[0].length, -1);
    EXPECT_EQ(find(u"(?:(a)|b)\\1", u"b").result, 0);
    // A call of group 1 before the group is written is accepted here. Group 1 reports the "b" at
    // 3, not the text the call matched.
    RegexHolder x(u"x(?1)y(a|b)");
    ASSERT_TRUE(x);
    EXPECT_EQ(find_in(x.get(), u"xayb"), (Found{1, 0, 4}));
    EXPECT_EQ(x.get()->groups[0].start.column, 3);
    EXPECT_EQ(find_in(x.get(), u"xbya"), (Found{1, 0, 4}));
    EXPECT_EQ(find_in(x.get(), u"xcya").result, 0);
    RegexHolder y(u"(a|b)x(?1)y");
    ASSERT_TRUE(y);
    EXPECT_EQ(find_in(y.get(), u"axby"), (Found{1, 0, 4}));
    // The later call does not overwrite group 1, which keeps the "a" at 0 with length 1.
    EXPECT_EQ(y.get()->groups[0].start.column, 0);
    EXPECT_EQ(y.get()->groups[0].length, 1);
    RegexHolder c(u"(b)(c)?");
    ASSERT_TRUE(c);
    EXPECT_EQ(find_in(c.get(), u"abc").result, 1);
    // last_group is 1 when the second group took part and 0 when only the first did. The unset
    // second group then has length -1.
    EXPECT_EQ(c.get()->last_group, 1);
    EXPECT_EQ(find_in(c.get(), u"ab").result, 1);
    EXPECT_EQ(c.get()->last_group, 0);
    EXPECT_EQ(c.get()->groups[1].length, -1);
}

TEST(RegexMatcher, AtomicPossessiveConditionalRecursion) {
    // The atomic group, like a++, keeps every "a", so no "a" is left for the final atom.
    EXPECT_EQ(find(u"(?>a+)a", u"aaa").result, 0);
    EXPECT_EQ(find(u"a++a", u"aaa").result, 0);
    EXPECT_EQ(match_text(u"a++b", u"aab"), u"aab");
    EXPECT_EQ(match_text(u"a{2,3}+", u"aaaa"), u"aaa");
    EXPECT_EQ(find(u"x(?:a){3,}+", u"xaa").result, 0);
    EXPECT_EQ(match_text(u"(ab)?+c", u"abc"), u"abc");
    EXPECT_EQ(match_text(u"(?:(a)|b)*+", u"abab"), u"abab");
    // Inside the possessive repeat the iterations still backtrack while the first match is sought.
    // Iteration 1 takes "a", iteration 2 fails at "b", so iteration 1 takes "ab" and iteration 2
    // takes the "a" at 2, giving "aba". After that nothing is given back.
    EXPECT_EQ(match_text(u"(?:a|ab){2}+", u"abab"), u"aba");
    EXPECT_EQ(match_text(u"(?>(a)|b)c\\1", u"aca"), u"aca");
    // a group-number condition is true when the group exists in the pattern
    EXPECT_EQ(match_text(u"(a)?(?(1)b|c)", u"xb"), u"b");
    EXPECT_EQ(match_text(u"(?(1)b|c)", u"xc"), u"c");
    // At "c" the optional group is empty, yet the condition still picks "b" and fails. The match
    // is the "b" at 2.
    EXPECT_EQ(match_text(u"(?<n>a)?(?(<n>)b|c)", u"c b"), u"b");
    EXPECT_EQ(match_text(u"(?(?=a)ab|cd)", u"xcdab"), u"cd");
    EXPECT_EQ(match_text(u"(?(?!a)cd|ab)", u"xab"), u"ab");
    EXPECT_FALSE(valid(u"(?(12)a|b)"));
    EXPECT_FALSE(valid(u"(?(0)a|b)"));
    // (?R) reruns the whole pattern, so nested parentheses balance.
    EXPECT_EQ(match_text(u"\\((?:[^()]|(?R))*\\)", u"x(a(b)c)"), u"(a(b)c)");
    EXPECT_EQ(match_text(u"(a(?1)?b)", u"xaaabbb"), u"aaabbb");
    // Outside any recursion, (?(R)...) takes its second branch, "y".
    EXPECT_EQ(match_text(u"^(a(?(R)x|y))", u"ay"), u"ay");
    EXPECT_EQ(match_text(u"(?=(a))\\1b", u"ab"), u"ab");
    EXPECT_EQ(find(u"(?!a)b", u"b"), (Found{1, 0, 1}));
    EXPECT_EQ(find(u"(?=a)", u"xa"), (Found{1, 1, 0}));
}

TEST(RegexMatcher, TooComplex) {
    // more than 32768 backtrack points
    std::u16string run = std::u16string(40000, u'a') + u"c";
    // Each iteration of this loop leaves a backtrack point, and 40000 of them exceed the limit of
    // 32768.
    EXPECT_EQ(find(u"(?:a|.)*c", run.c_str()).result, -2);
    // a loop of one character takes its run with one frame, however long
    EXPECT_EQ(find(u"(?:.)*c", run.c_str()), (Found{1, 0, 40001}));
    EXPECT_EQ(find(u".*?c", run.c_str()), (Found{1, 0, 40001}));
    // [a-z]* first takes all 40001 units, then gives back the "c" so that "a" can end the match,
    // giving length 40000.
    EXPECT_EQ(find(u"[a-z]*a", run.c_str()), (Found{1, 0, 40000}));
    RegexHolder h(u"(a|aa)*b");
    ASSERT_TRUE(h);
    // Lowering the global budget makes the exponential splits of 60 a's before "xb" run out, for
    // both search and test. The budget is restored before the next search.
    int64_t saved = regex_backtrack_budget;
    regex_backtrack_budget = 100000;
    std::u16string sixty = std::u16string(60, u'a') + u"xb";
    EXPECT_EQ(find_in(h.get(), sixty.c_str()).result, -2);
    EXPECT_EQ(regex_test_str(h.get(), sixty.c_str()), -2);
    regex_backtrack_budget = saved;
    EXPECT_EQ(find_in(h.get(), u"aaab").result, 1);
    // a character every match needs is looked for first
    EXPECT_EQ(h.get()->required_unit, u'b');
    std::u16string many(2000, u'a');
    // With no "b" in 2000 a's, the search fails at once with 0 rather than exhausting the budget.
    EXPECT_EQ(find_in(h.get(), many.c_str()).result, 0);
    // a? is optional and [bc] is not one unit, so x+ supplies the required unit. For ab|ac both
    // branches need "a".
    EXPECT_EQ(RegexHolder(u"a?[bc]x+y*").get()->required_unit, u'x');
    EXPECT_EQ(RegexHolder(u"ab|ac").get()->required_unit, u'a');
    // a folded character is required by all its forms
    {
        const int folded = REGEX_IGNORE_CASE | REGEX_IGNORE_WIDTH;
        RegexHolder f(u"[0-9]+_", folded);
        ASSERT_TRUE(f);
        // The second form is the fullwidth low line. required_also ends with a 0, so "_" has
        // exactly one other form here.
        EXPECT_EQ(f.get()->required_unit, u'_');
        EXPECT_EQ(f.get()->required_also[0], u'＿');
        EXPECT_EQ(f.get()->required_also[1], 0);
        // With case and width folded, "１２＿" matches at 3 with length 3, and mixed widths in
        // "OrdeＲ" still match.
        EXPECT_EQ(find_in(f.get(), u"ab １２＿"), (Found{1, 3, 3}));
        EXPECT_EQ(find_in(f.get(), u"x 3４_"), (Found{1, 2, 3}));
        EXPECT_EQ(find_in(f.get(), u"12 34").result, 0);
        RegexHolder o(u"order", folded);
        EXPECT_EQ(find_in(o.get(), u"ＯＲＤＥＲ").result, 1);
        EXPECT_EQ(find_in(o.get(), u"OrdeＲ x").result, 1);
        EXPECT_EQ(find_in(o.get(), u"orde").result, 0);
    }
    // infinite recursion ends on the stack limit
    EXPECT_EQ(find(u"(?R)a", u"aaa").result, -2);
    // a counted assertion is one test, not 65535 walked at every level
    {
        // With fewer than 16 nodes, the counted \b is one test. The unbounded recursion still ends
        // with -2.
        RegexHolder b(u"\\b{65535}(?R)");
        ASSERT_TRUE(b);
        EXPECT_LT(b.get()->node_count, 16);
        EXPECT_EQ(find_in(b.get(), u"ab cd").result, -2);
    }
    // A zero-width test repeated any number of times holds like one test. In "ab a" only the last
    // "a" has a boundary after it.
    EXPECT_EQ(match_text(u"a\\b{2,}", u"ab a"), u"a");
    EXPECT_EQ(match_text(u"x^{0,3}y", u"xy"), u"xy");
    EXPECT_EQ(match_text(u"^{3}b", u"a\nb"), u"b");
    // a conditional whose sub-match cannot be pushed ends the match
    RegexHolder c(u"^(?:a|.)(?:a|.)(?:a|.)(?(?=b)b|c)", REGEX_NO_OPTIMIZE);
    ASSERT_TRUE(c);
    int first_ok = 0;
    for (int limit = 2; limit <= 10; ++limit) {
        regex_max_frames = limit;
        int r = find_in(c.get(), u"aaab").result;
        EXPECT_TRUE(r == 1 || r == -2) << limit;
        if (r == 1 && !first_ok) first_ok = limit;
    }
    // The limit is global, so it is put back for the tests that follow.
    regex_max_frames = REGEX_MAX_FRAMES;
    EXPECT_GT(first_ok, 4);
}

TEST(RegexMatcher, OneBudgetPerSearch) {
    int64_t saved = regex_backtrack_budget;
    regex_backtrack_budget = 200000;
    // Every attempt of this search fits in the budget on its own (a lone
    // match at the first position finishes), but the attempts together do
    // not: the search ends with -2 instead of running for one budget per
    // start position (a fuzzer's find that ran for many seconds).
    RegexHolder h(u".*?\\K*.*?\\K?\\K\\K*.*?\\K?[xy]");
    ASSERT_TRUE(h);
    // A single attempt at position 0 ends with no match within the budget. A full search over 24
    // a's runs out and gives -2, through find, regex_search and replace alike.
    std::u16string s(24, u'a');
    RegexStrSubject sub;
    RegexPositionOps ops;
    regex_init_str_ops(&ops, &sub, s.c_str());
    RegexPos start{0, 0}, end{0, 0};
    EXPECT_EQ(regex_match_at(h.get(), &ops, &start, &end, nullptr, nullptr), 0);
    EXPECT_EQ(find_in(h.get(), s.c_str()).result, -2);
    start = {0, 0};
    EXPECT_EQ(regex_search(h.get(), &ops, &start, &end, RegexPos{-1, 0}), -2);
    // When the search runs out, replace-all gives null instead of a string.
    EXPECT_EQ(regex_replace_str(h.get(), s.c_str(), u"-", 1, nullptr, 0, nullptr, nullptr), nullptr);
    // ... and the next search has the whole budget again
    EXPECT_EQ(find_in(h.get(), u"aax").result, 1);
    // A search of many cheap attempts never runs out, however long the subject.
    std::u16string words;
    while (words.size() < 200000) words += u"abc def_12 ";
    EXPECT_EQ(find(u"\\w+x", words.c_str()).result, 0);
    EXPECT_EQ(find(u"(?:a|b)*\\d{3}", words.c_str()).result, 0);
    // The global budget is put back for the tests that follow.
    regex_backtrack_budget = saved;
}

TEST(RegexStrategy, Kinds) {
    {
        RegexHolder h(u"abc");
        ASSERT_TRUE(h);
        EXPECT_EQ(h.get()->strategy, REGEX_STRATEGY_LITERAL);
        // A pure literal is searched with no node tree at all.
        EXPECT_EQ(h.get()->root, nullptr);
        EXPECT_EQ(find_in(h.get(), u"xxabc"), (Found{1, 2, 3}));
    }
    {
        // A literal prefix followed by a tree: "abc" at 0 fails ".d", so the match is "abcxd" at 4
        // with length 5.
        RegexHolder h(u"abc.d");
        ASSERT_TRUE(h);
        EXPECT_EQ(h.get()->strategy, REGEX_STRATEGY_LITERAL);
        EXPECT_NE(h.get()->root, nullptr);
        EXPECT_EQ(find_in(h.get(), u"abc abcxd"), (Found{1, 4, 5}));
    }
    {
        RegexHolder h(u"ab");
        EXPECT_EQ(h.get()->strategy, REGEX_STRATEGY_CHAR);
    }
    {
        RegexHolder h(u"あいうえお");
        EXPECT_NE(h.get()->strategy, REGEX_STRATEGY_LITERAL);
        EXPECT_EQ(find_in(h.get(), u"xあいうえお"), (Found{1, 1, 5}));
    }
    EXPECT_EQ(RegexHolder(u"[0-9]+").get()->strategy, REGEX_STRATEGY_CLASS);
    EXPECT_EQ(RegexHolder(u"^\\s*--").get()->strategy, REGEX_STRATEGY_LINE);
    EXPECT_EQ(RegexHolder(u"\\bSELECT\\b").get()->strategy, REGEX_STRATEGY_WORD);
    EXPECT_EQ(RegexHolder(u"foo|bar|baz").get()->strategy, REGEX_STRATEGY_CLASS);
    EXPECT_EQ(RegexHolder(u"(?!a)b").get()->strategy, REGEX_STRATEGY_ANY);
    {
        RegexHolder h(u"ab|ac");
        ASSERT_TRUE(h);
        // The shared first unit is factored out, leaving a character node at the root. With
        // "abc|abd" a string node is the root.
        EXPECT_EQ(h.get()->root->kind, RN_CHAR);
        EXPECT_EQ(match_text(u"ab|ac", u"xac"), u"ac");
        RegexHolder g(u"abc|abd");
        EXPECT_EQ(g.get()->root->kind, RN_STRING);
        EXPECT_EQ(match_text(u"abc|abd", u"abxabd"), u"abd");
    }
    // a limited search stops at its limit though a later match exists
    RegexHolder h(u"b");
    RegexStrSubject s;
    RegexPositionOps ops;
    regex_init_str_ops(&ops, &s, u"aaab");
    RegexPos start{0, 0}, end{0, 0};
    EXPECT_EQ(regex_search(h.get(), &ops, &start, &end, RegexPos{0, 2}), 0);
    start = {0, 0};
    EXPECT_EQ(regex_search(h.get(), &ops, &start, &end, RegexPos{0, 3}), 1);
    // With a limit of 0, each of these patterns is tried only at position 0 of "aaab", where none
    // matches.
    for (const char16_t* p : {u"abcd", u"ab.d", u"[ab]x", u"^ab", u"\\bab"}) {
        RegexHolder l(p);
        start = {0, 0};
        EXPECT_EQ(regex_search(l.get(), &ops, &start, &end, RegexPos{0, 0}), 0) << narrow(p);
    }
}

TEST(RegexPlain, Positions) {
    RegexHolder e(u"");
    // The empty pattern matches at the end (offset 3) but not from offset 4, past the end.
    EXPECT_EQ(find_in(e.get(), u"abc", 3), (Found{1, 3, 0}));
    EXPECT_EQ(find_in(e.get(), u"abc", 4).result, 0);
    // In a CR LF break, \n matches the LF at 3 and \r never matches. ^ holds after the LF, and $
    // holds before the CR.
    EXPECT_EQ(find(u"\\n", u"ab\r\ncd"), (Found{1, 3, 1}));
    EXPECT_EQ(find(u"^c", u"ab\r\ncd"), (Found{1, 4, 1}));
    EXPECT_EQ(find(u"^", u"ab\r\ncd", 0, 1), (Found{1, 4, 0}));
    EXPECT_EQ(find(u"\\r", u"ab\r\ncd").result, 0);
    EXPECT_EQ(find(u"b$", u"ab\r\ncd").start, 1);
    // With (?s) a dot takes CR LF as one character. The span starts at the LF (1) and, with "a",
    // has length 2. Without (?s) a dot refuses the break.
    EXPECT_EQ(find(u"(?s)..", u"\r\nab"), (Found{1, 1, 2}));
    EXPECT_EQ(find(u"b", u"ab\r\n"), (Found{1, 1, 1}));
    EXPECT_EQ(find(u"b.", u"ab\r\n").result, 0);
    // With (?s), "b." spans "b" and the whole CR LF, so length 3.
    EXPECT_EQ(find(u"(?s)b.", u"ab\r\n"), (Found{1, 1, 3}));
    EXPECT_EQ(find(u"(?<=b\n)c", u"ab\r\nc"), (Found{1, 4, 1}));
    EXPECT_EQ(find(u"..", u"\r\nab"), (Found{1, 2, 2}));
    EXPECT_EQ(find(u"\\=A", u"abc").result, 0);
    // A null regex gives -1 from search and 0 from test.
    EXPECT_EQ(regex_search_str(nullptr, u"a", 0, nullptr, nullptr), -1);
    EXPECT_EQ(regex_test_str(nullptr, u"a"), 0);
    // a lone high surrogate before the terminator is one character
    const char16_t lone[] = {u'a', 0xD83D, 0};
    // A lone high surrogate is one character, whether in the subject or in the pattern.
    EXPECT_EQ(find(u".$", lone), (Found{1, 1, 1}));
    const char16_t high[] = {0xD83D, 0};
    EXPECT_EQ(find(high, lone), (Found{1, 1, 1}));
    const char16_t pair[] = {u'x', 0xD83D, 0xDE00, u'y', 0};
    EXPECT_EQ(find(u"x.y", pair), (Found{1, 0, 4}));
    // The surrogate pair counts as one character of two units.
    EXPECT_EQ(find(u"[^x]", pair), (Found{1, 1, 2}));
    EXPECT_EQ(find(u"(?<=.)y", pair), (Found{1, 3, 1}));
    RegexHolder t(u"b+");
    // On a match, test also stores the span: "bb" runs from column 1 to column 3.
    EXPECT_EQ(regex_test_str(t.get(), u"abbc"), 1);
    EXPECT_EQ(t.get()->match_start.column, 1);
    EXPECT_EQ(t.get()->match_end.column, 3);
    EXPECT_EQ(regex_test_str(t.get(), u"ac"), 0);
}
