/*
 * Tests the text-file layer that reads and writes Japanese and Unicode text through an archive:
 * code detection on open, line-end detection, block-by-block decoding, line reading with
 * textfile_gets, and encoding with a count of replaced characters. Each test gets a fresh
 * temporary directory. The helpers put bytes into a file, open it with textfile_open, set the code
 * with textfile_init, and then either read blocks or lines until a null comes back, or write
 * segments and close to get the bytes. Expected results come from literal bytes, the platform's
 * code page conversions and glibc iconv, so the text files are held to the same mappings as those
 * converters.
 */
#include "base/textfile.h"

#include "base/cp932.h"
#include "base/utf16.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <windows.h>

namespace {

using Bytes = std::string;

class TextFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the created name; an ASSERT failure here
    // stops the test before any file is written.
    void SetUp() override {
        char tmpl[] = "/tmp/tavrelix-textfile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The whole directory is removed through the shell, with everything the test left in it; a
        // nonzero exit status fails the test.
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Read helpers use t.txt and write uses w.txt, so a test can write bytes and then feed them to
    // detect or read without overwriting the file it is reading.
    std::string path(const char* name = "t.txt") const { return dir_ + "/" + name; }
    // textfile_open and CFile take char16_t names, so paths are converted once here.
    static std::u16string wide(const std::string& s) { return Utf8ToWide(s.c_str()); }

    static void put(const std::string& file, const Bytes& bytes) {
        // Binary mode keeps CR LF and NUL bytes as they are; the temporary stream is flushed and
        // closed at the end of the statement.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes get(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // istreambuf_iterator skips no whitespace, so the result is the file byte for byte, NULs
        // included.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The code that opening the bytes detects.
    CharCode detect(const Bytes& bytes) {
        put(path(), bytes);
        TextFile rec;
        // No textfile_init follows, so rec.code is the code textfile_open chose from the bytes; a
        // return of 1 means the file opened (a missing file gives 0).
        EXPECT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
        return rec.code;
    }

    LineEndCode line_end(const Bytes& bytes, CharCode code) {
        put(path(), bytes);
        TextFile rec;
        EXPECT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
        // LINE_END_NONE leaves the line end to textfile_detect_line_end, which both returns it and
        // stores it in rec.line_end.
        textfile_init(&rec, rec.archive, code, LINE_END_NONE);
        LineEndCode le = textfile_detect_line_end(&rec);
        EXPECT_EQ(rec.line_end, le);
        // Detection rewinds: the whole text is read afterwards.
        std::u16string all;
        while (const char16_t* b = textfile_read_block(&rec)) all += b;
        // After detection, a file with bytes must still give text, which shows the reader starts
        // again from the beginning.
        EXPECT_EQ(all.size() >= 1 || bytes.empty(), true);
        return le;
    }

    // The whole file read block by block in the given code.
    std::u16string read(const Bytes& bytes, CharCode code) {
        put(path(), bytes);
        TextFile rec;
        EXPECT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
        // The given code overrides the detected one, so bytes can be read in a code that detection
        // would not choose.
        textfile_init(&rec, rec.archive, code, LINE_END_NONE);
        std::u16string all;
        while (const char16_t* b = textfile_read_block(&rec)) all += b;
        textfile_destroy(&rec);
        return all;
    }

    // The bytes written for the segments, and the replacement count.
    Bytes write(CharCode code, std::initializer_list<const char16_t*> segments, int* replaced = nullptr,
                LineEndCode le = LINE_END_CRLF) {
        TextFile rec;
        EXPECT_EQ(textfile_open(&rec, wide(path("w.txt")).c_str(), u"w"), 1);
        // le becomes the record's line end; RoundTripsEveryCodeAndLineEnd writes the matching
        // line_end_text itself.
        textfile_init(&rec, rec.archive, code, le);
        for (const char16_t* p : segments) textfile_write(&rec, p);
        // The count is read before textfile_close, while the record is still open.
        if (replaced) *replaced = textfile_replaced_count(&rec);
        // Closing flushes the archive, so the file holds all the bytes only after this call.
        textfile_close(&rec);
        return get(path("w.txt"));
    }

    std::string dir_;
};

// This is a two-pass conversion: the first call, with no buffer, returns the byte count. It is
// only given texts whose characters all have CP932 codes, so best fit and the default character
// never change the result.
Bytes cp932(const std::u16string& s) {
    int n = WideCharToMultiByte(932, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    Bytes b(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, 0, s.c_str(), static_cast<int>(s.size()), b.data(), n, nullptr, nullptr);
    return b;
}

Bytes utf8(const std::u16string& s) {
    return WideToUtf8(s.c_str());
}

// Each unit becomes two bytes, low byte first unless big_endian, with no signature; for example,
// U+3042 gives 42 30, or 30 42 big-endian.
Bytes utf16(const std::u16string& s, bool big_endian) {
    Bytes b;
    for (char16_t u : s) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        b += big_endian ? hi : lo;
        b += big_endian ? lo : hi;
    }
    return b;
}

// glibc iconv of bytes to UTF-8 text, or "<error>".
std::string iconv_to_utf8(const char* from, const Bytes& in) {
    // If glibc has no converter for the named code, the result is "<no converter>".
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
    // Four output bytes for each input byte, plus some slack, lets one iconv call take the whole
    // input; any failure, including a full buffer, gives "<error>".
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return "<error>";
    // dst_left is the unused tail, so this trims the output to the converted bytes.
    out.resize(out.size() - dst_left);
    return out;
}

// Equality of long texts, reporting only where they first differ.
::testing::AssertionResult same(const std::u16string& got, const std::u16string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    // For example, got "ab" and want "abc" stop at i = 2, and the message reads "sizes 2 and 3,
    // first difference at 2: -1 instead of 99", where -1 marks a position past the end.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
    auto unit = [](const std::u16string& s, size_t i) { return i < s.size() ? int(s[i]) : -1; };
    return ::testing::AssertionFailure()
           << "sizes " << got.size() << " and " << want.size() << ", first difference at " << i << ": "
           << unit(got, i) << " instead of " << unit(want, i);
}

// Kana, kanji and punctuation that all have codes in Shift_JIS and EUC, so the tests can convert
// it without replacements.
const std::u16string kSentence = u"日本語の文章です。カタカナとひらがなを含みます。";

} // namespace

TEST_F(TextFileTest, DetectsTheCode) {
    // With no signature and no byte above 0x7F, opening settles on CHARCODE_SJIS, whether the file
    // is empty or holds ASCII.
    EXPECT_EQ(detect(""), CHARCODE_SJIS);
    EXPECT_EQ(detect("plain ascii text\r\n"), CHARCODE_SJIS);
    // The FF FE signature alone decides the code, even though an odd number of bytes follows it.
    EXPECT_EQ(detect("\xFF\xFE\x01\x02\x80\x81\x82"), CHARCODE_UNICODE);
    EXPECT_EQ(detect("\xFE\xFF\x30\x42"), CHARCODE_UTF16BE);
    EXPECT_EQ(detect("\xEF\xBB\xBF"
                     "abc"),
              CHARCODE_UTF8);
    // NULs in the odd positions point to little-endian UTF-16 without a signature; NULs in the
    // even positions point to big-endian.
    EXPECT_EQ(detect(Bytes("a\0b\0", 4)), CHARCODE_UNICODE_NOSIG);
    EXPECT_EQ(detect(Bytes("\0a\0b", 4)), CHARCODE_UTF16BE_NOSIG);
    // あい日本: 42 30 44 30 are ASCII pairs, so this is not taken for UTF-16.
    Bytes le = utf16(u"あい日本語", false);
    CharCode c = detect(le);
    EXPECT_NE(c, CHARCODE_UNICODE_NOSIG);
    int scored =
        ScoreJapaneseCode(reinterpret_cast<const unsigned char*>(le.data()), static_cast<int>(le.size()));
    // The expectation is tied to the scorer rather than to a fixed code: whatever
    // ScoreJapaneseCode picks, or CHARCODE_EUC when it returns CHARCODE_AUTO.
    EXPECT_EQ(c, scored == CHARCODE_AUTO ? CHARCODE_EUC : scored);

    // Escape sequences among 7-bit bytes give JIS; in the next case, a byte above 0x7F before the
    // escape rules JIS out.
    EXPECT_EQ(detect("abc\x1b$B0!\x1b(Bdef"), CHARCODE_JIS);
    EXPECT_NE(detect("\xB1\xB2 abc\x1b$B0!\x1b(B"), CHARCODE_JIS);

    EXPECT_EQ(detect(cp932(kSentence)), CHARCODE_SJIS);
    EXPECT_EQ(detect(utf8(kSentence)), CHARCODE_UTF8_NOSIG);
    // The EUC bytes come from the writer itself, so detection and writing are checked against each
    // other.
    EXPECT_EQ(detect(write(CHARCODE_EUC, {kSentence.c_str()})), CHARCODE_EUC);
    EXPECT_EQ(detect("\x81 \x81 \x81 \x81 "), CHARCODE_EUC); // no code reads it, no scorer accepts it
    EXPECT_EQ(detect("\x80\x80\x80\x80\x80\x80\x80\x80"), CHARCODE_SJIS); // U+0080 in Shift_JIS alone
    // Scoring higher as Shift_JIS kanji and half-width pairs, or as EUC
    // pairs, a code the bytes do not read in loses to one they read in.
    const std::u16string katakana = u"クライアントデータベースサーバーコネクションプールキャッシュ";
    // The text is three-byte UTF-8 katakana; the comment above explains why it still comes out as
    // UTF-8.
    EXPECT_EQ(detect(utf8(katakana + katakana + katakana.substr(0, 26) + u"\n")), CHARCODE_UTF8_NOSIG);
    EXPECT_EQ(detect(cp932(u"ｼｬｲﾝﾊﾞﾝｺﾞｳｦﾆｭｳﾘｮｸｼﾃｸﾀﾞｻｲ｡ﾃﾞｰﾀﾊｶﾀｶﾅﾃﾞﾎｿﾞﾝｻﾚﾏｽ｡ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓ"
                           u"ﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｱｲ")),
              CHARCODE_SJIS);

    // E0 A1 scores 3 as a Shift_JIS and as an EUC kanji: the earlier code wins.
    const unsigned char tie[] = {0xE0, 0xA1, 'a', 'a', 'a', 'a'};
    EXPECT_EQ(ScoreJapaneseCode(tie, 6), CHARCODE_SJIS);
    const unsigned char nothing[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // With only ASCII, no code scores and the scorer returns CHARCODE_AUTO, while opening the
    // plain ASCII file above still gives CHARCODE_SJIS.
    EXPECT_EQ(ScoreJapaneseCode(nothing, 6), CHARCODE_AUTO);
}

TEST_F(TextFileTest, DetectsTheLineEnd) {
    // The first break in the file decides: CR LF before LF gives CRLF, and in the next case LF
    // before CR LF gives LF.
    EXPECT_EQ(line_end("ab\r\ncd\n", CHARCODE_SJIS), LINE_END_CRLF);
    EXPECT_EQ(line_end("ab\ncd\r\n", CHARCODE_SJIS), LINE_END_LF);
    EXPECT_EQ(line_end("ab\rcd\r\n", CHARCODE_UTF8_NOSIG), LINE_END_CR);
    // A CR that ends the file counts as a CR break, since no LF follows it.
    EXPECT_EQ(line_end("abc\r", CHARCODE_SJIS), LINE_END_CR);
    // With no break at all, the line end depends on the code: CRLF for Shift_JIS and UTF-8, LF for
    // EUC and JIS.
    EXPECT_EQ(line_end("abc", CHARCODE_SJIS), LINE_END_CRLF);
    EXPECT_EQ(line_end("abc", CHARCODE_UTF8), LINE_END_CRLF);
    EXPECT_EQ(line_end("abc", CHARCODE_EUC), LINE_END_LF);
    EXPECT_EQ(line_end("abc", CHARCODE_JIS), LINE_END_LF);
    // With 4095 bytes before it, the CR is the last byte of the first 4096-byte block and the LF
    // opens the next, yet the pair is still found as CRLF.
    EXPECT_EQ(line_end(Bytes(4095, 'a') + "\r\nb", CHARCODE_SJIS), LINE_END_CRLF);
    // The same pair sits at the same unit offset in big-endian UTF-16 without a signature.
    EXPECT_EQ(line_end(utf16(std::u16string(4095, u'a') + u"\r\nb", true), CHARCODE_UTF16BE_NOSIG),
              LINE_END_CRLF);
    // The signature is skipped before the search, so the LF after "ab" decides.
    EXPECT_EQ(line_end(utf16(u"\uFEFFab\ncd", false), CHARCODE_UNICODE), LINE_END_LF);
    EXPECT_EQ(line_end(utf16(u"ab", false), CHARCODE_UNICODE_NOSIG), LINE_END_CRLF);

    // textfile_str_line_end applies the same first-break rule to a string and returns
    // LINE_END_NONE when there is no break.
    EXPECT_EQ(textfile_str_line_end(u"no break"), LINE_END_NONE);
    EXPECT_EQ(textfile_str_line_end(u"a\r\nb\n"), LINE_END_CRLF);
    EXPECT_EQ(textfile_str_line_end(u"a\nb\r\n"), LINE_END_LF);
    EXPECT_EQ(textfile_str_line_end(u"a\rb"), LINE_END_CR);
}

TEST_F(TextFileTest, ReadsEveryCodeAcrossBlockBoundaries) {
    struct Case {
        CharCode code;
        Bytes head; // written before the padding
        Bytes sample;
        std::u16string text;
        int unit; // bytes per padding character
    };
    // é, U+FF71, あ and U+1F600 take two, three, three and four UTF-8 bytes, and U+1F600 is a
    // surrogate pair in UTF-16, so a boundary can cut each kind of sequence.
    const std::u16string uni = u"é\uFF71あ\U0001F600\r\nz";
    const Case cases[] = {
        {CHARCODE_SJIS, "", "\x88\x9f\x82\xa0\xb1\r\nz", u"亜あｱ\r\nz", 1},
        {CHARCODE_EUC, "", "\xb0\xa1\xa4\xa2\x8e\xb1\r\nz", u"亜あｱ\r\nz", 1},
        {CHARCODE_JIS, "", "\x1b$B0!$\"\x1b(I1\x1b(Bx\r\nz", u"亜あｱx\r\nz", 1},
        {CHARCODE_UTF8_NOSIG, "", utf8(uni), uni, 1},
        {CHARCODE_UTF8, "\xEF\xBB\xBF", utf8(uni), uni, 1},
        {CHARCODE_UNICODE, "\xFF\xFE", utf16(uni, false), uni, 2},
        {CHARCODE_UNICODE_NOSIG, "", utf16(uni, false), uni, 2},
        {CHARCODE_UTF16BE, "\xFE\xFF", utf16(uni, true), uni, 2},
        {CHARCODE_UTF16BE_NOSIG, "", utf16(uni, true), uni, 2},
    };
    for (const Case& c : cases) {
        // Every split of the sample across the first block boundary (4096
        // bytes, 4090 after the signature for UTF-16) and the next ones.
        for (int pad = 4060; pad <= 4100; pad++) {
            // With two-byte units an odd pad loses a byte: pad 4061 gives 2030 characters, which
            // is 4060 bytes.
            int chars = pad / c.unit;
            std::u16string pad_text(static_cast<size_t>(chars), u'a');
            // This relies on both big-endian codes comparing at or above CHARCODE_UTF16BE and the
            // little-endian ones below it.
            Bytes pad_bytes = c.unit == 2 ? utf16(pad_text, c.code >= CHARCODE_UTF16BE) : Bytes(pad, 'a');
            // The sample appears twice, and the second copy lands further on, so later block edges
            // cut it too. For example, Shift_JIS with pad 4095 puts the lead byte of 亜 last in the
            // first block and its trail byte first in the next.
            Bytes file = c.head + pad_bytes + c.sample + pad_bytes + c.sample;
            std::u16string expected = pad_text + c.text + pad_text + c.text;
            // ASSERT stops at the first bad split, so one fault does not report every pad and
            // code.
            ASSERT_TRUE(same(read(file, c.code), expected)) << "code " << c.code << " pad " << pad;
        }
    }
}

TEST_F(TextFileTest, ReadsMalformedInputVisibly) {
    // An F0 lead followed by an ASCII byte gives one '?' for the lead, and the 'A' is kept.
    EXPECT_EQ(read("\xF0\x41", CHARCODE_UTF8_NOSIG), u"?A");
    // F5 cannot start a UTF-8 sequence, so it becomes a single '?'.
    EXPECT_EQ(read("\xF5\x41", CHARCODE_UTF8_NOSIG), u"?A");
    EXPECT_EQ(read("\xF0\x9F\x98\x80", CHARCODE_UTF8_NOSIG), u"\U0001F600");
    // This sequence is above U+10FFFF, so each of its four bytes becomes a '?'.
    EXPECT_EQ(read("\xF4\x90\x80\x80x", CHARCODE_UTF8_NOSIG), u"????x");
    // An overlong two-byte form gives a '?' for each byte.
    EXPECT_EQ(read("\xC0\xAF\n", CHARCODE_UTF8_NOSIG), u"??\n");
    EXPECT_EQ(read("\xE3\x81\n", CHARCODE_UTF8_NOSIG), u"??\n"); // a letter or break is never swallowed
    // A sequence cut off by the end of the file gives a '?' for each byte present.
    EXPECT_EQ(read("a\xE3\x81", CHARCODE_UTF8_NOSIG), u"a??");
    // A three-byte EUC sequence that has no character is one '?', and the byte after it is kept.
    EXPECT_EQ(read("\x8F\xA2\xAF\x41", CHARCODE_EUC), u"?A");
    EXPECT_EQ(read("\x85\x41", CHARCODE_EUC), u"?A");
    // 88 9F is no EUC pair, so it gives two '?'.
    EXPECT_EQ(read("\x88\x9F", CHARCODE_EUC), u"??");
    // The 8E prefix selects half-width kana in EUC.
    EXPECT_EQ(read("\x8E\xB1", CHARCODE_EUC), u"ｱ");
    EXPECT_EQ(read("\xA9\xA1z", CHARCODE_EUC), u"?z"); // a pair without a character
    // A JIS pair that has no character is one '?'.
    EXPECT_EQ(read("\x1b$B)!\x1b(Bz", CHARCODE_JIS), u"?z");
    // A lead byte at the end of the file becomes '?'.
    EXPECT_EQ(read("\xA4", CHARCODE_EUC), u"?");
    EXPECT_EQ(read("\x1b(I1", CHARCODE_JIS), u"ｱ");
    EXPECT_EQ(read("\x0e\x31\x0f", CHARCODE_JIS), u"ｱ");
    // In Shift_JIS an undefined pair yields only its trail byte as ASCII, and a lead byte at the
    // end of the file is dropped, with no '?' in either case.
    EXPECT_EQ(read("\x85\x40", CHARCODE_SJIS), u"@");
    EXPECT_EQ(read("ab\x82", CHARCODE_SJIS), u"ab");
    // An odd byte left over at the end of UTF-16 becomes '?', while a lone high surrogate is
    // passed through as a unit.
    EXPECT_EQ(read(Bytes("a\0b\0c", 5), CHARCODE_UNICODE_NOSIG), u"ab?");
    EXPECT_EQ(read(Bytes("\0a\0b", 4), CHARCODE_UTF16BE_NOSIG), u"ab");
    EXPECT_EQ(read(Bytes("a\0", 2), CHARCODE_UNICODE_NOSIG), u"a");
    EXPECT_EQ(read(Bytes("\x00\xD8", 2), CHARCODE_UNICODE_NOSIG), u"\xD800");
}

TEST_F(TextFileTest, NulBytesAreCountedReplacementsInEveryCode) {
    // A NUL byte no longer ends the block's text: it reads as a counted '?',
    // wherever it falls against the block edges.
    const CharCode codes[] = {1, 2, 3, 5, 6, 7, 8, 10, 11};
    for (CharCode code : codes) {
        bool wide16 = code == CHARCODE_UNICODE || code == CHARCODE_UNICODE_NOSIG ||
                      code == CHARCODE_UTF16BE || code == CHARCODE_UTF16BE_NOSIG;
        bool be = code == CHARCODE_UTF16BE || code == CHARCODE_UTF16BE_NOSIG;
        // The signature goes before the text, so the NUL offsets below are counted after it.
        Bytes head = code == CHARCODE_UNICODE   ? "\xFF\xFE"
                     : code == CHARCODE_UTF16BE ? "\xFE\xFF"
                     : code == CHARCODE_UTF8    ? "\xEF\xBB\xBF"
                                                : "";
        // The pads put the NUL just before, on and after the 4096th and 8192nd unit of text.
        for (int pad : {0, 4093, 4094, 4095, 4096, 4097, 8190, 8191}) {
            std::u16string text =
                std::u16string(static_cast<size_t>(pad), u'x') + u"ab" + u'\0' + u"cd\nef\n";
            // The text is ASCII and NUL only, so in the single-byte codes each unit is written as
            // one byte.
            Bytes body = wide16 ? utf16(text, be) : Bytes(text.begin(), text.end());
            put(path(), head + body);
            TextFile rec;
            ASSERT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
            textfile_init(&rec, rec.archive, code, LINE_END_NONE);
            std::vector<std::u16string> lines;
            std::vector<char16_t> buf(10000);
            while (textfile_gets(&rec, buf.data(), 10000)) lines.push_back(buf.data());
            // The NUL stays inside the first line as '?' and does not end it.
            std::vector<std::u16string> want = {std::u16string(static_cast<size_t>(pad), u'x') + u"ab?cd\n",
                                                u"ef\n"};
            EXPECT_EQ(lines, want) << "code " << code << " pad " << pad;
            // The single NUL is counted as exactly one replacement.
            EXPECT_EQ(textfile_replaced_count(&rec), 1) << "code " << code << " pad " << pad;
            textfile_destroy(&rec);
        }
    }
    int replaced = 0;
    TextFile rec;
    put(path(), Bytes("\0\0a\xA9\xA1", 5));
    ASSERT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
    textfile_init(&rec, rec.archive, CHARCODE_EUC, LINE_END_NONE);
    char16_t buf[16];
    ASSERT_NE(textfile_gets(&rec, buf, 16), nullptr);
    EXPECT_EQ(std::u16string(buf), u"??a?");
    replaced = textfile_replaced_count(&rec);
    EXPECT_EQ(replaced, 3);
}

TEST_F(TextFileTest, CrBeforeAnEscapeAndLfStaysOneLineBreakAtEveryBlockEdge) {
    // In JIS the CR may come before an escape sequence or a shift and the LF
    // after it: when the raw block ends between them, the decoded block ends
    // in the CR and the LF comes with the next one.
    const struct {
        Bytes middle;
        std::u16string text;
    } cases[] = {{"\x1b$B0!\r\x1b(B\n", u"亜\r\n"}, {"\x0e\x31\r\x0f\n", u"ｱ\r\n"}, {"\r\x1b(J\n", u"\r\n"}};
    for (const auto& c : cases) {
        for (int edge : {4096, 8192, 65536}) {
            // The pads run from 8 before to 1 after each edge, so the CR, the escape and the LF
            // each land on both sides of it.
            for (int pad = edge - 8; pad <= edge + 1; pad++) {
                // The final "z\r" checks that a lone CR at the end of the file closes the second
                // line.
                put(path(), Bytes(static_cast<size_t>(pad), 'a') + c.middle + "z\r");
                TextFile rec;
                ASSERT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
                textfile_init(&rec, rec.archive, CHARCODE_JIS, LINE_END_NONE);
                std::vector<std::u16string> lines;
                // 70000 units is more than the longest line, so each textfile_gets call returns
                // one whole line.
                std::vector<char16_t> buf(70000);
                while (textfile_gets(&rec, buf.data(), 70000)) lines.push_back(buf.data());
                // The expected first line holds no escape or shift bytes, only the decoded text
                // and one CR LF.
                std::vector<std::u16string> want = {std::u16string(static_cast<size_t>(pad), u'a') + c.text,
                                                    u"z\r"};
                ASSERT_EQ(lines, want) << "pad " << pad;
                textfile_destroy(&rec);
            }
        }
    }
}

TEST_F(TextFileTest, EucAndJisWriteBackEveryCharacterTheirReadersDecode) {
    // Every pair of the 94 x 94 EUC area read, then each character it gives
    // written in EUC and JIS and read again: nothing comes back as '?'.
    Bytes pairs;
    // All 94 x 94 pairs from A1 A1 to FE FE.
    for (int a = 0xA1; a <= 0xFE; a++)
        for (int b = 0xA1; b <= 0xFE; b++) pairs += {static_cast<char>(a), static_cast<char>(b)};
    std::u16string decoded = read(pairs, CHARCODE_EUC);
    // Each pair decodes to exactly one unit, counting a '?'.
    ASSERT_EQ(decoded.size(), 94u * 94u);
    std::u16string chars;
    for (char16_t c : decoded)
        if (c != u'?') chars += c;
    // More than 7000 pairs give real characters.
    EXPECT_GT(chars.size(), 7000u);
    for (CharCode code : {CHARCODE_EUC, CHARCODE_JIS}) {
        int replaced = -1;
        Bytes bytes = write(code, {chars.c_str()}, &replaced);
        // Writing back what was read needs no replacement, and reading that again gives the same
        // characters.
        EXPECT_EQ(replaced, 0) << "code " << code;
        EXPECT_TRUE(same(read(bytes, code), chars)) << "code " << code;
    }
    // Characters of common names among the IBM extensions.
    const std::u16string names = u"＂引用＂ ＇x＇ ⅰⅱ ￤ 髙 﨑";
    for (CharCode code : {CHARCODE_EUC, CHARCODE_JIS}) {
        int replaced = -1;
        Bytes bytes = write(code, {names.c_str()}, &replaced);
        EXPECT_EQ(replaced, 0) << "code " << code;
        EXPECT_EQ(read(bytes, code), names) << "code " << code;
    }
}

TEST_F(TextFileTest, EucIsWrittenAndReadAsTheEucCodePagesConvert) {
    // One rule for EUC-JP in the text files and in code pages 20932 and 51932:
    // every BMP character is written to the same bytes (a character either
    // refuses is '?' in both), and every pair reads as the same character.
    std::u16string all;
    // All BMP units except surrogates, in one string.
    for (unsigned u = 1; u < 0x10000; u++)
        if (u < 0xD800 || u > 0xDFFF) all += static_cast<char16_t>(u);
    int replaced = 0;
    Bytes ours = write(CHARCODE_EUC, {all.c_str()}, &replaced);
    // Some BMP characters have no EUC code, so the writer must replace some.
    EXPECT_GT(replaced, 0);
    for (UINT cp : {20932u, 51932u}) {
        size_t at = 0;
        for (char16_t u : all) {
            // Best fit is off, but for the two characters the text files keep.
            DWORD flags = cp932_kept_best_fit(u) ? 0 : WC_NO_BEST_FIT_CHARS;
            char bytes[4];
            BOOL used = FALSE;
            // With "?" as the default character, a character with no code becomes one '?' byte,
            // the same as the writer's replacement.
            int n = WideCharToMultiByte(cp, flags, &u, 1, bytes, sizeof bytes, "?", &used);
            ASSERT_GT(n, 0);
            // Both outputs are compared at a running offset, so a length mismatch for any
            // character shifts every later comparison.
            ASSERT_EQ(ours.compare(at, static_cast<size_t>(n), bytes, static_cast<size_t>(n)), 0)
                << "code page " << cp << " U+" << std::hex << static_cast<unsigned>(u);
            at += static_cast<size_t>(n);
        }
        // The offsets add up to the writer's full output, so it wrote nothing extra.
        EXPECT_EQ(at, ours.size());
    }

    Bytes pairs;
    for (int a = 0xA1; a <= 0xFE; a++)
        for (int b = 0xA1; b <= 0xFE; b++) pairs += {static_cast<char>(a), static_cast<char>(b)};
    // Half-width kana with the 8E prefix are added; every entry is two bytes, so the size check
    // below means one unit per entry.
    for (int b = 0xA1; b <= 0xDF; b++) pairs += {'\x8E', static_cast<char>(b)};
    std::u16string decoded = read(pairs, CHARCODE_EUC);
    ASSERT_EQ(decoded.size() * 2, pairs.size());
    for (UINT cp : {20932u, 51932u}) {
        for (size_t i = 0; i < decoded.size(); i++) {
            char16_t w = 0;
            // MB_ERR_INVALID_CHARS makes an undefined pair fail with n = 0, which must match the
            // reader's '?'.
            int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, pairs.data() + 2 * i, 2, &w, 1);
            ASSERT_EQ(n == 1 ? w : u'?', decoded[i]) << "code page " << cp << " bytes " << std::hex
                                                     << (static_cast<unsigned char>(pairs[2 * i]) << 8 |
                                                         static_cast<unsigned char>(pairs[2 * i + 1]));
        }
    }
    // The IBM extensions among them, by their NEC-selected codes.
    EXPECT_EQ(write(CHARCODE_EUC, {u"\u2170\u7E8A\u9AD9\uFA11"}), "\xFC\xF1\xF9\xA1\xFC\xE2\xF9\xF5");
    EXPECT_EQ(read("\xFC\xF1\xF9\xA1\xFC\xE2\xF9\xF5", CHARCODE_EUC), u"\u2170\u7E8A\u9AD9\uFA11");
}

TEST_F(TextFileTest, JisRowsOfTheIbmExtensionsAreWrittenAndReadAsTheJisCodePagesConvert) {
    // One rule for the NEC-selected IBM extensions (rows 89-92) in the JIS
    // text files and in code pages 50220-50222: every pair of those rows
    // reads as the same character, and every character they hold, or that
    // an IBM extension code of 932 holds, is written to the same bytes.
    const Bytes kanji = "\x1b$B", ascii = "\x1b(B";
    Bytes pairs;
    // Leads 0x79 to 0x7C are rows 89 to 92, since a JIS row is the lead byte minus 0x20: 0x79 -
    // 0x20 = 89.
    for (int a = 0x79; a <= 0x7C; a++)
        for (int b = 0x21; b <= 0x7E; b++) pairs += {static_cast<char>(a), static_cast<char>(b)};
    std::u16string decoded = read(kanji + pairs + ascii, CHARCODE_JIS);
    ASSERT_EQ(decoded.size() * 2, pairs.size());
    std::u16string chars;
    for (size_t i = 0; i < decoded.size(); i++) {
        // Each pair is also wrapped on its own, for the code pages to convert it alone.
        Bytes one = kanji + pairs.substr(2 * i, 2) + ascii;
        for (UINT cp : {50220u, 50221u, 50222u}) {
            // These code pages take no flags; an undefined pair is U+30FB.
            char16_t w[4] = {};
            ASSERT_EQ(MultiByteToWideChar(cp, 0, one.data(), static_cast<int>(one.size()), w, 4), 1);
            ASSERT_EQ(w[0] == u'\u30FB' ? u'?' : w[0], decoded[i])
                << "code page " << cp << " bytes " << std::hex
                << (static_cast<unsigned char>(pairs[2 * i]) << 8 |
                    static_cast<unsigned char>(pairs[2 * i + 1]));
        }
        if (decoded[i] != u'?') chars += decoded[i];
    }
    // The four rows hold 374 characters.
    EXPECT_EQ(chars.size(), 374u);
    // The 932 pairs with leads FA to FC that convert strictly are added to the characters to
    // write.
    for (int lead = 0xFA; lead <= 0xFC; lead++)
        for (int trail = 0x40; trail <= 0xFC; trail++) {
            const char sj[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char16_t w = 0;
            if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, sj, 2, &w, 1) == 1) chars += w;
        }
    for (char16_t u : chars) {
        int replaced = -1;
        // Each character is written alone, must need no replacement and must read back as itself.
        Bytes ours = write(CHARCODE_JIS, {std::u16string(1, u).c_str()}, &replaced);
        ASSERT_EQ(replaced, 0) << "U+" << std::hex << static_cast<unsigned>(u);
        ASSERT_EQ(read(ours, CHARCODE_JIS), std::u16string(1, u));
        for (UINT cp : {50220u, 50221u, 50222u}) {
            // The code pages end in ASCII; the text files only switch before ASCII.
            char bytes[16];
            int n = WideCharToMultiByte(cp, 0, &u, 1, bytes, sizeof bytes, nullptr, nullptr);
            ASSERT_EQ(Bytes(bytes, static_cast<size_t>(std::max(n, 0))), ours + ascii)
                << "code page " << cp << " U+" << std::hex << static_cast<unsigned>(u);
            char16_t back[4] = {};
            // The code page must also read the writer's bytes, which end without a switch back to
            // ASCII, and the reader must take the code page's bytes.
            ASSERT_EQ(MultiByteToWideChar(cp, 0, ours.data(), static_cast<int>(ours.size()), back, 4), 1);
            ASSERT_EQ(back[0], u);
            ASSERT_EQ(read(Bytes(bytes, static_cast<size_t>(n)), CHARCODE_JIS), std::u16string(1, u));
        }
    }
    // After a kanji the writer switches with ESC ( J before an ASCII letter.
    EXPECT_EQ(write(CHARCODE_JIS, {u"\u2170x"}), "\x1b$B|q\x1b(Jx");
}

TEST_F(TextFileTest, JisSavesReadBackUnchangedThroughDetection) {
    // No textfile_init is called, so opening must detect each JIS save. The plain ASCII text has
    // no escape and is detected as Shift_JIS, which reads ASCII the same way.
    for (const char16_t* text : {u"plain ascii\r\n", u"ｱｲｳｴｵ", u"abcｱｲ\n", u"漢字", u"a亜b\r\nｶﾅ\r\nend"}) {
        Bytes bytes = write(CHARCODE_JIS, {text});
        put(path(), bytes);
        TextFile rec;
        ASSERT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
        std::u16string all;
        while (const char16_t* b = textfile_read_block(&rec)) all += b;
        EXPECT_EQ(all, std::u16string(text));
        textfile_destroy(&rec);
    }
}

TEST_F(TextFileTest, ReadsLines) {
    // A CR LF, a lone CR or a lone LF each end a line and stay at its end; the last line has no
    // break.
    put(path(), "one\r\ntwo\rthree\nlast");
    TextFile rec;
    ASSERT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
    char16_t buf[64];
    std::vector<std::u16string> lines;
    while (textfile_gets(&rec, buf, 64)) lines.push_back(buf);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"one\r\n", u"two\r", u"three\n", u"last"}));
    // Once at the end, textfile_gets keeps returning null.
    EXPECT_EQ(textfile_gets(&rec, buf, 64), nullptr);
    textfile_destroy(&rec);

    // A 10,000-unit line through a 4096-unit buffer, with a pair at the cut.
    std::u16string line(4094, u'x');
    line += u"\U0001F600";
    line += std::u16string(10000 - line.size() - 2, u'y');
    line += u"\r\n";
    put(path(), utf8(line) + "next\r\n");
    ASSERT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
    textfile_init(&rec, rec.archive, CHARCODE_UTF8_NOSIG, LINE_END_NONE);
    std::vector<char16_t> big(4096);
    std::vector<std::u16string> segments;
    while (textfile_gets(&rec, big.data(), 4096)) segments.push_back(big.data());
    // The long line takes three segments and "next\r\n" the fourth.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_TRUE(same(segments[0], std::u16string(4094, u'x'))); // the pair did not fit: it moves on whole
    EXPECT_EQ(segments[0].size() + segments[1].size() + segments[2].size(), line.size());
    EXPECT_TRUE(same(segments[0] + segments[1] + segments[2], line));
    EXPECT_EQ(segments[3], u"next\r\n");

    // CR LF is never split between segments.
    put(path(), "abcd\r\n");
    ASSERT_EQ(textfile_open(&rec, wide(path()).c_str(), u"r"), 1);
    char16_t small[6];
    // "abcd\r" would fit in six units with the terminator, but that would split CR LF, so the CR
    // waits for the next call.
    ASSERT_NE(textfile_gets(&rec, small, 6), nullptr);
    EXPECT_EQ(std::u16string(small), u"abcd");
    ASSERT_NE(textfile_gets(&rec, small, 6), nullptr);
    EXPECT_EQ(std::u16string(small), u"\r\n");
    // At the end of the file the result is null, whatever the buffer size.
    EXPECT_EQ(textfile_gets(&rec, small, 2), nullptr);
}

TEST_F(TextFileTest, WritesByteForByte) {
    int replaced = -1;
    // The writer stays in the kanji set at the end of the text and does not switch back.
    EXPECT_EQ(write(CHARCODE_JIS, {u"ＡＢ"}), "\x1b$B#A#B");
    // The character set carries over between textfile_write calls, so the escape comes before the
    // second segment.
    EXPECT_EQ(write(CHARCODE_JIS, {u"ＡＢ", u"C"}), "\x1b$B#A#B\x1b(JC");
    // Half-width kana use SO, and SI returns to ASCII before the 'A'.
    EXPECT_EQ(write(CHARCODE_JIS, {u"ｱ", u"A"}), "\x0e\x31\x0f\x41");
    // From the kanji set the writer goes to the Roman set with ESC ( J and then shifts with SO.
    EXPECT_EQ(write(CHARCODE_JIS, {u"亜ｱ"}), "\x1b$B0!\x1b(J\x0e\x31");
    EXPECT_EQ(write(CHARCODE_EUC, {u"あ"}), "\xA4\xA2");
    EXPECT_EQ(write(CHARCODE_EUC, {u"ｱ"}), "\x8E\xB1");
    EXPECT_EQ(write(CHARCODE_EUC, {u"\u2460"}), "\xAD\xA1");
    EXPECT_EQ(write(CHARCODE_JIS, {u"\u2460"}), "\x1b$B-!");
    // IBM extensions go by their NEC-selected codes; user-defined ones have none.
    EXPECT_EQ(write(CHARCODE_EUC, {u"髙ⅰ\uE000"}, &replaced), "\xFC\xE2\xFC\xF1?");
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(write(CHARCODE_JIS, {u"髙ⅰ\uE000"}, &replaced), "\x1b$B|b|q\x1b(J?");
    EXPECT_EQ(replaced, 1);
    // JIS starts in ASCII: an escape only where the set changes.
    EXPECT_EQ(write(CHARCODE_JIS, {u"abc"}), "abc");
    EXPECT_EQ(write(CHARCODE_JIS, {u"ｱｲ"}), "\x0e\x31\x32");
    EXPECT_EQ(write(CHARCODE_JIS, {u"a亜b"}), "a\x1b$B0!\x1b(Jb");
    // In Shift_JIS, U+E000 has its own code, so nothing is replaced.
    EXPECT_EQ(write(CHARCODE_SJIS, {u"髙ⅰ\uE000"}, &replaced), "\xFB\xFC\xFA\x40\xF0\x40");
    EXPECT_EQ(replaced, 0);
    // A surrogate pair counts as one replacement, not two.
    EXPECT_EQ(write(CHARCODE_SJIS, {u"a\U0001F600b"}, &replaced), "a?b");
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(write(CHARCODE_SJIS, {u"\u301C"}, &replaced), "\x81\x60");
    EXPECT_EQ(replaced, 0);
    // Hangul and an astral kanji have no EUC codes: two '?' and a count of 2.
    EXPECT_EQ(write(CHARCODE_EUC, {u"한\U00020BB7"}, &replaced), "??");
    EXPECT_EQ(replaced, 2);

    // The signature is written once, before the first segment, and not again for each segment.
    EXPECT_EQ(write(CHARCODE_UNICODE, {u"a", u"b"}), Bytes("\xFF\xFE"
                                                           "a\0b\0",
                                                           6));
    EXPECT_EQ(write(CHARCODE_UTF16BE, {u"a", u"b"}), Bytes("\xFE\xFF\0a\0b", 6));
    EXPECT_EQ(write(CHARCODE_UNICODE_NOSIG, {u"a"}), Bytes("a\0", 2));
    EXPECT_EQ(write(CHARCODE_UTF8, {u"a", u"\U0001F600"}), "\xEF\xBB\xBF"
                                                           "a\xF0\x9F\x98\x80");
    // A lone surrogate has no UTF-8 form, so it is one counted '?'.
    EXPECT_EQ(write(CHARCODE_UTF8_NOSIG, {u"\xD800x"}, &replaced), "?x");
    EXPECT_EQ(replaced, 1);
    // The readers take a leading signature as one in the codes without it too,
    // so a text that begins with U+FEFF is written after a signature there
    // and reads back whole; elsewhere a U+FEFF is a character like another.
    EXPECT_EQ(write(CHARCODE_UNICODE_NOSIG, {u"", u"\uFEFFa"}), Bytes("\xFF\xFE\xFF\xFE"
                                                                      "a\0",
                                                                      6));
    EXPECT_EQ(write(CHARCODE_UTF16BE_NOSIG, {u"\uFEFF"}), Bytes("\xFE\xFF\xFE\xFF", 4));
    EXPECT_EQ(write(CHARCODE_UTF8_NOSIG, {u"\uFEFF"}), "\xEF\xBB\xBF\xEF\xBB\xBF");
    // A U+FEFF that is not at the start gets no signature.
    EXPECT_EQ(write(CHARCODE_UTF8_NOSIG, {u"a", u"\uFEFF"}), "a\xEF\xBB\xBF");
    EXPECT_EQ(write(CHARCODE_UNICODE, {u"\uFEFF"}), Bytes("\xFF\xFE\xFF\xFE", 4));
    // Reading with a no-signature code drops the added signature and leaves the U+FEFF.
    for (CharCode code : {CHARCODE_UNICODE_NOSIG, CHARCODE_UTF16BE_NOSIG, CHARCODE_UTF8_NOSIG})
        EXPECT_EQ(read(write(code, {u"\uFEFF先頭"}), code), u"\uFEFF先頭") << "code " << code;

    TextFile rec;
    ASSERT_EQ(textfile_open(&rec, wide(path("w.txt")).c_str(), u"w"), 1);
    textfile_init(&rec, rec.archive, CHARCODE_SJIS, LINE_END_CRLF);
    // With a flag of 1 the field is put in quotes and each quote is doubled, so a lone quote
    // becomes four; with 0 it is written as it is.
    textfile_write_csv_field(&rec, u"a\"b", 1);
    textfile_write(&rec, u",");
    textfile_write_csv_field(&rec, u"\"", 1);
    textfile_write(&rec, u",");
    textfile_write_csv_field(&rec, u"a\"b", 0);
    textfile_close(&rec);
    EXPECT_EQ(get(path("w.txt")), "\"a\"\"b\",\"\"\"\",a\"b");
}

TEST_F(TextFileTest, RoundTripsEveryCodeAndLineEnd) {
    // The empty line puts two breaks side by side.
    const std::vector<std::u16string> lines = {u"ASCII \\ and ~ 123", u"かなカナ漢字ｱｲｳｶﾞ", u"①Ⅰ㈱～", u"",
                                               u"end"};
    const CharCode codes[] = {1, 2, 3, 5, 6, 7, 8, 10, 11};
    for (CharCode code : codes) {
        // Codes comparing at or above CHARCODE_UNICODE get an astral character on the last line;
        // the Japanese codes, which have no code for it, do not.
        bool unicode = code >= CHARCODE_UNICODE;
        for (LineEndCode le : {LINE_END_CRLF, LINE_END_LF, LINE_END_CR}) {
            TextFile w;
            ASSERT_EQ(textfile_open(&w, wide(path()).c_str(), u"w"), 1);
            textfile_init(&w, w.archive, code, le);
            std::u16string expected;
            for (const std::u16string& l : lines) {
                std::u16string line = l;
                if (unicode && &l == &lines.back()) line += u"\U00020BB7";
                textfile_write(&w, line.c_str());
                // line_end_text follows the line end passed to textfile_init.
                textfile_write(&w, w.line_end_text);
                expected += line + w.line_end_text;
            }
            // Every character in these lines has a code in each of these codes.
            EXPECT_EQ(textfile_replaced_count(&w), 0);
            textfile_close(&w);

            TextFile r;
            ASSERT_EQ(textfile_open(&r, wide(path()).c_str(), u"r"), 1);
            textfile_init(&r, r.archive, code, LINE_END_NONE);
            // The line end written must be the one detection finds on reading.
            EXPECT_EQ(textfile_detect_line_end(&r), le) << "code " << code;
            std::u16string got;
            char16_t buf[256];
            while (textfile_gets(&r, buf, 256)) got += buf;
            EXPECT_TRUE(same(got, expected)) << "code " << code << " line end " << le;
        }
    }
}

TEST_F(TextFileTest, GlibcReadsOurEucAndJis) {
    const std::u16string text = u"日本語のテキスト、ＡＢＣ。\r\nplain ASCII 123\r\n漢字かな交じり文\r\n";
    Bytes euc = write(CHARCODE_EUC, {text.c_str()});
    Bytes jis = write(CHARCODE_JIS, {text.c_str()});
    // glibc reads the EUC bytes as EUC-JP-MS and the JIS bytes as ISO-2022-JP, giving the original
    // text.
    EXPECT_EQ(iconv_to_utf8("EUC-JP-MS", euc), utf8(text));
    EXPECT_EQ(iconv_to_utf8("ISO-2022-JP", jis), utf8(text));
}

TEST_F(TextFileTest, FileErrors) {
    TextFile rec;
    // A missing file gives 0, and reading from that record gives null.
    EXPECT_EQ(textfile_open(&rec, wide(path("missing.txt")).c_str(), u"r"), 0);
    EXPECT_EQ(textfile_read_block(&rec), nullptr);

    // A full disk comes out of the archive as an exception.
    CFile full;
    // /dev/full opens, but every write to it fails with ENOSPC.
    ASSERT_TRUE(full.Open(u"/dev/full", CFile::modeWrite));
    bool thrown = false;
    {
        CArchive ar(&full, CArchive::store);
        TextFile w;
        // The record writes through the caller's archive instead of opening its own.
        textfile_init(&w, &ar, CHARCODE_UTF8_NOSIG, LINE_END_CRLF);
        try {
            textfile_write(&w, u"some text");
            // The failure can come from the write or from the flush at Close; both are inside the
            // try.
            ar.Close();
        } catch (CException* e) {
            auto* fe = dynamic_cast<CFileException*>(e);
            ASSERT_NE(fe, nullptr);
            EXPECT_EQ(fe->m_cause, CFileException::diskFull);
            EXPECT_EQ(fe->m_lOsError, ENOSPC);
            EXPECT_EQ(fe->m_strFileName, CString(u"/dev/full"));
            thrown = true;
            // The exception is freed with Delete, and Abort closes the archive without throwing
            // before it leaves scope.
            e->Delete();
            ar.Abort();
        }
    }
    EXPECT_TRUE(thrown);

    // The same through textfile_open's own archive: the close reports it.
    TextFile own;
    ASSERT_EQ(textfile_open(&own, u"/dev/full", u"w"), 1);
    textfile_init(&own, own.archive, CHARCODE_SJIS, LINE_END_CRLF);
    textfile_write(&own, u"abc");
    thrown = false;
    try {
        // The write was buffered, so the disk-full error only shows when close flushes it.
        textfile_close(&own);
    } catch (CException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    // own_archive is cleared even though close threw.
    EXPECT_EQ(own.own_archive, nullptr);
}

TEST_F(TextFileTest, FileAndArchive) {
    put(path(), "0123456789");
    CFile f;
    CFileException error;
    EXPECT_FALSE(f.Open(wide(path("nope")).c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // Opening a directory for reading fails as accessDenied.
    EXPECT_FALSE(f.Open(wide(dir_).c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);

    // Backslashes separate like slashes.
    std::u16string back = wide(path());
    for (char16_t& c : back)
        if (c == u'/') c = u'\\';
    // The path keeps its backslashes as given; GetFilePath returns it unchanged, and GetFileName
    // takes the part after the last one.
    ASSERT_TRUE(f.Open(back.c_str(), CFile::modeRead | CFile::shareDenyNone));
    EXPECT_EQ(f.GetLength(), 10u);
    EXPECT_EQ(f.GetFilePath(), CString(back.c_str()));
    EXPECT_EQ(f.GetFileName(), CString(u"t.txt"));

    // A four-byte buffer makes each read go through several refills.
    CArchive ar(&f, CArchive::load, 4);
    EXPECT_TRUE(ar.IsLoading());
    char buf[16] = {};
    EXPECT_EQ(ar.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "012");
    ar.Flush();
    EXPECT_EQ(f.GetPosition(), 3u); // the read-ahead is given back
    // Flush has emptied the buffer, so after seeking to the start the next read gets all ten
    // bytes.
    ar.GetFile()->SeekToBegin();
    EXPECT_EQ(ar.Read(buf, 16), 10u);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(ar.Read(buf, 16), 0u);
    ar.Close();
    f.Close();

    // Reading a closed CFile throws.
    try {
        f.Read(buf, 1);
        ADD_FAILURE() << "reading a closed file";
    } catch (CException* e) {
        e->Delete();
    }

    CFile w;
    ASSERT_TRUE(w.Open(wide(path("new.bin")).c_str(), CFile::modeCreate | CFile::modeWrite));
    {
        // A ten-byte write into a four-byte buffer must go straight through and keep its order
        // with the write after it.
        CArchive store(&w, CArchive::store, 4);
        EXPECT_TRUE(store.IsStoring());
        store.Write("abcdefghij", 10);
        store.Write("k", 1);
        store.Close();
    }
    w.Close();
    EXPECT_EQ(get(path("new.bin")), "abcdefghijk");
    ASSERT_TRUE(
        w.Open(wide(path("new.bin")).c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    EXPECT_EQ(w.SeekToEnd(), 11u);
    w.Write("!", 1);
    w.Close();
    EXPECT_EQ(get(path("new.bin")), "abcdefghijk!");
}

// A best-fit code would save another character than the text holds (U+00A2
// as 81 91, which reads back as U+FFE0): written as a counted "?", like a
// character without a code, in each Japanese code. The yen sign (5C) and the
// wave dash (81 60) keep their codes; the four Windows has no code for are
// replaced.
TEST_F(TextFileTest, BestFitCodesAreReplacementsButTheYenSignAndWaveDash) {
    for (CharCode code : {CHARCODE_SJIS, CHARCODE_EUC, CHARCODE_JIS}) {
        int replaced = -1;
        // é, ¢, £ and ¬ each become a counted '?' in all three Japanese codes, and ASCII passes
        // through.
        EXPECT_EQ(write(code, {u"caf\u00E9 \u00A2\u00A3\u00AC"}, &replaced), "caf? ???") << code;
        EXPECT_EQ(replaced, 4) << code;
        EXPECT_EQ(write(code, {u"\u2014\u2016\u203E\u2212"}, &replaced), "????") << code;
        EXPECT_EQ(replaced, 4) << code;
        // U+00A5 is written as 5C with no replacement.
        EXPECT_EQ(write(code,
                        {u"\u00A5"
                         u"100"},
                        &replaced),
                  "\\100")
            << code;
        EXPECT_EQ(replaced, 0) << code;
    }
    int replaced = -1;
    // U+301C and U+FF5E both give 81 60, and U+FFE0 and U+2015 keep their own codes.
    EXPECT_EQ(write(CHARCODE_SJIS, {u"\uFFE0\u301C\uFF5E\u2015"}, &replaced),
              "\x81\x91\x81\x60\x81\x60\x81\x5C");
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(write(CHARCODE_EUC, {u"\uFFE0\u301C"}, &replaced), "\xA1\xF1\xA1\xC1");
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(write(CHARCODE_JIS, {u"\uFFE0\u301C"}, &replaced), "\x1b$B!q!A");
    EXPECT_EQ(replaced, 0);
}

TEST(Cp932Table, SingleCharacterConversions) {
    const Cp932Table& t = cp932_table();
    char16_t u = 0;
    const unsigned char a[] = {0x82, 0xA0}, undefined[] = {0x85, 0x40}, lone[] = {0x82}, kana[] = {0xB1};
    // to_unit returns the bytes used, or -1 for an undefined pair or a lead byte with no trail.
    EXPECT_EQ(t.to_unit(a, 2, &u), 2);
    EXPECT_EQ(u, u'あ');
    EXPECT_EQ(t.to_unit(undefined, 2, &u), -1);
    EXPECT_EQ(t.to_unit(lone, 1, &u), -1);
    EXPECT_EQ(t.to_unit(kana, 1, &u), 1);
    EXPECT_EQ(u, u'ｱ');

    unsigned char out[2];
    // from_unit returns the byte count, or -1 where there is no code of its own, a lone surrogate
    // included.
    EXPECT_EQ(t.from_unit(u'\u301C', out), 2); // the wave dash keeps its code
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[1], 0x60);
    EXPECT_EQ(t.from_unit(u'\u00A5', out), 1);
    EXPECT_EQ(out[0], 0x5C);
    EXPECT_EQ(t.from_unit(u'\u00A2', out), -1); // 81 91 reads back as U+FFE0
    EXPECT_EQ(t.from_unit(u'\u2212', out), -1);
    EXPECT_EQ(t.from_unit(u'A', out), 1);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(t.from_unit(0xD800, out), -1);
    EXPECT_EQ(t.from_unit(u'한', out), -1);
}

// Long texts, written whole and in pieces of every size: runs of ASCII of
// every length against the output buffer's edge, pairs and lone surrogates,
// characters without a code. Each code's bytes are those of the text
// converted as a whole, and the same as writing it a character at a time.
TEST_F(TextFileTest, WritesLongTextsAsCharacterByCharacter) {
    // A fixed seed makes every run build the same texts, so a failure can be reproduced.
    std::mt19937 rng(2718);
    const char16_t* mappable[] = {u"a",    u"Z", u"0", u" ", u"~",  u"\\",  u"あ",
                                  u"漢字", u"ｱ", u"ﾞ", u"①", u"～", u"\r\n"};
    const char16_t* other[] = {u"\U0001F600", u"\xD800", u"\xDC00", u"\uE000", u"한", u"\u00E9", u"\u0080"};
    for (int round = 0; round < 6; ++round) {
        // The three texts are built from the same pieces and differ only in what is added to each.
        std::u16string plain, mixed, unicode; // unicode: plain with characters beyond CP932
        while (plain.size() < 40000) {
            std::u16string piece;
            if (rng() % 3 == 0) {
                // An ASCII run is 0 to 69 copies of one letter.
                piece.assign(rng() % 70, u'a' + static_cast<char16_t>(rng() % 26)); // an ASCII run
            } else {
                piece = mappable[rng() % std::size(mappable)];
            }
            plain += piece;
            mixed += piece;
            unicode += piece;
            // U+0080 and U+07FF are the first and last two-byte UTF-8 characters and U+0800 the
            // first three-byte one, so every sequence length meets the buffer edge.
            if (rng() % 7 == 0) unicode += rng() % 2 ? u"\u00E9\u0080" : u"\U0001F600\u07FF\u0800";
            if (rng() % 5 == 0) mixed += other[rng() % std::size(other)];
        }
        if (round % 2) plain.insert(0, 16383, u'x'); // the first run ends at the buffer's edge
        // The reference for Shift_JIS is the platform conversion of the whole text; for UTF-16 it
        // is the raw units, lone surrogates included, which these codes pass through.
        EXPECT_EQ(write(CHARCODE_SJIS, {plain.c_str()}), cp932(plain)) << round;
        EXPECT_EQ(write(CHARCODE_UTF8_NOSIG, {unicode.c_str()}), utf8(unicode)) << round;
        EXPECT_EQ(write(CHARCODE_UNICODE_NOSIG, {mixed.c_str()}), utf16(mixed, false)) << round;
        EXPECT_EQ(write(CHARCODE_UTF16BE_NOSIG, {mixed.c_str()}), utf16(mixed, true)) << round;
        // the characters one by one (a pair as one), and pieces of any size
        std::vector<std::u16string> chars, pieces;
        // A high surrogate followed by a low one is kept together as one character, and anything
        // else is taken one unit at a time.
        for (size_t i = 0; i < mixed.size();) {
            size_t n = utf16_is_high_surrogate(mixed[i]) && i + 1 < mixed.size() &&
                               utf16_is_low_surrogate(mixed[i + 1])
                           ? 2
                           : 1;
            chars.push_back(mixed.substr(i, n));
            i += n;
        }
        for (size_t i = 0; i < chars.size();) {
            std::u16string p;
            // A piece takes 0 to 299 characters; an empty piece is dropped.
            for (size_t k = rng() % 300; k > 0 && i < chars.size(); --k) p += chars[i++];
            if (!p.empty()) pieces.push_back(p);
        }
        for (CharCode code : {CHARCODE_SJIS, CHARCODE_EUC, CHARCODE_JIS, CHARCODE_UTF8_NOSIG,
                              CHARCODE_UNICODE_NOSIG, CHARCODE_UTF16BE_NOSIG}) {
            auto write_all = [&](const std::vector<std::u16string>& parts, int* replaced) {
                TextFile rec;
                EXPECT_EQ(textfile_open(&rec, wide(path("w.txt")).c_str(), u"w"), 1);
                textfile_init(&rec, rec.archive, code, LINE_END_CRLF);
                for (const std::u16string& p : parts) textfile_write(&rec, p.c_str());
                *replaced = textfile_replaced_count(&rec);
                textfile_close(&rec);
                return get(path("w.txt"));
            };
            int whole_replaced = -1, one_replaced = -2, piece_replaced = -3;
            Bytes whole = write_all({mixed}, &whole_replaced);
            Bytes one = write_all(chars, &one_replaced);
            Bytes piece = write_all(pieces, &piece_replaced);
            // Writing whole, a character at a time and in random pieces must give the same bytes
            // and the same count.
            EXPECT_TRUE(whole == one) << "code " << code << " round " << round;
            EXPECT_TRUE(whole == piece) << "code " << code << " round " << round;
            EXPECT_EQ(whole_replaced, one_replaced) << "code " << code;
            EXPECT_EQ(whole_replaced, piece_replaced) << "code " << code;
            // Only the UTF-16 codes have a form for every unit; the others must have replaced
            // something in the mixed text.
            if (code != CHARCODE_UNICODE_NOSIG && code != CHARCODE_UTF16BE_NOSIG) {
                EXPECT_GT(whole_replaced, 0) << "code " << code;
            }
        }
    }
}

// UTF-8 read block by block: runs of ASCII of every length with NUL bytes
// and CR LF among them, three-byte characters whole, cut by a block's end,
// or malformed (a surrogate's form, an overlong form, a missing
// continuation), each bad byte read as one replacement.
TEST_F(TextFileTest, ReadsUtf8RunsAndMalformedSequences) {
    std::mt19937 rng(1414);
    struct Piece {
        Bytes bytes;
        std::u16string text;
    };
    // A surrogate's three-byte form and an overlong form give three '?' each. A cut sequence gives
    // a '?' for each byte before the next start, and U+FFFF is read as a character.
    const Piece pieces[] = {
        {"\xE3\x81\x82", u"あ"},           {"\xEF\xBD\xB1", u"ｱ"},   {"\xC3\xA9", u"é"},
        {"\xF0\x9F\x98\x80", u"😀"},        {Bytes("\0", 1), u"?"},   {"\r\n", u"\r\n"},
        {"\xED\xA0\x80", u"???"},          {"\xE0\x80\x80", u"???"}, {"\xE3\x81z", u"??z"},
        {"\xE3\x81\xE3\x81\x82", u"??あ"}, {"\x80", u"?"},           {"\xEF\xBF\xBF", u"\uFFFF"},
    };
    for (int round = 0; round < 20; ++round) {
        Bytes file;
        std::u16string want;
        // At 20000 bytes the file spans several 4096-byte blocks, so pieces fall on block edges.
        while (file.size() < 20000) {
            if (rng() % 2) {
                size_t n = rng() % 40;
                file.append(n, static_cast<char>('a' + rng() % 26));
                want.append(n, static_cast<char16_t>(file.back()));
                if (n) want.back() = static_cast<char16_t>(static_cast<unsigned char>(file.back()));
            } else {
                const Piece& p = pieces[rng() % std::size(pieces)];
                file += p.bytes;
                want += p.text;
            }
        }
        // Each round must read back as the text built alongside its bytes.
        ASSERT_TRUE(same(read(file, CHARCODE_UTF8_NOSIG), want)) << "round " << round;
    }
}
