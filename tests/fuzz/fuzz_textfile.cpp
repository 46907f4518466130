// Text files of any bytes in each character code (or detected), read in lines
// through buffers of several capacities, then written back in the same code.
// With the first byte's high bit set, the rest is a UTF-16 text instead,
// which glibc's iconv writes into a file in the code chosen (only the
// characters it writes as a code that reads back as them, less those
// fuzz_codepage.cpp lists as decided differences): read in that code the
// file gives the text; detection names the code where the text decides it
// (a signature, an escape sequence, hiragana among ASCII, ASCII alone in
// UTF-16); and what the writer makes of the text, iconv reads as the text.
// The same holds for the text made printable ASCII unit by unit. Detected
// from the scores, a code is one iconv reads the file in whenever it reads
// it in Shift_JIS, EUC-JP or UTF-8.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/textfile.h"
#include "base/utf16.h"
#include "fuzz.h"

namespace {

const CharCode kCodes[] = {
    CHARCODE_SJIS,          CHARCODE_EUC,        CHARCODE_JIS,     CHARCODE_UNICODE,       CHARCODE_UTF8,
    CHARCODE_UNICODE_NOSIG, CHARCODE_UTF8_NOSIG, CHARCODE_UTF16BE, CHARCODE_UTF16BE_NOSIG, CHARCODE_AUTO};

bool utf16_code(CharCode c) {
    return c == CHARCODE_UNICODE || c == CHARCODE_UNICODE_NOSIG || c == CHARCODE_UTF16BE ||
           c == CHARCODE_UTF16BE_NOSIG;
}

const std::string& scratch(const char* what) {
    static std::string paths[2] = {fuzz_scratch("tf.in"), fuzz_scratch("tf.out")};
    return paths[what[0] == 'o'];
}

void put(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    fuzz_check(f != nullptr, "scratch file");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::u16string wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Reads the file in code (CHARCODE_AUTO: detected) in segments of capacity
// units; checks each segment; returns the text and the replacement count.
std::u16string read_all(const std::string& path, CharCode code, int capacity, int* replaced, CharCode* used) {
    TextFile rec;
    fuzz_check(textfile_open(&rec, wide(path).c_str(), u"r") == 1, "open");
    if (code != CHARCODE_AUTO) textfile_init(&rec, rec.archive, code, LINE_END_NONE);
    *used = rec.code;
    std::vector<char16_t> buf(static_cast<size_t>(capacity));
    std::u16string all;
    std::u16string last;
    while (char16_t* s = textfile_gets(&rec, buf.data(), capacity)) {
        std::u16string seg(s);
        fuzz_check(!seg.empty() && static_cast<int>(seg.size()) <= capacity - 1, "segment size");
        // A line break only ends a segment; a pair and CR LF are never split.
        for (size_t i = 0; i + 1 < seg.size(); i++)
            fuzz_check(seg[i] != u'\n' && (seg[i] != u'\r' || (seg[i + 1] == u'\n' && i + 2 == seg.size())),
                       "line break inside a segment");
        if (!last.empty()) {
            fuzz_check(!(utf16_is_high_surrogate(last.back()) && utf16_is_low_surrogate(seg[0])),
                       "pair split between segments");
            fuzz_check(!(last.back() == u'\r' && seg[0] == u'\n'), "CR LF split between segments");
        }
        all += seg;
        last = seg;
    }
    *replaced = textfile_replaced_count(&rec);
    textfile_destroy(&rec);
    return all;
}

// The code detection must name for a file of text made in code, or AUTO
// when the text leaves it open.
CharCode decided_code(CharCode code, const std::u16string& text, const std::string& file) {
    if (!fuzz_signature(code).empty()) return code;
    if (code == CHARCODE_JIS) return file.find("\x1b$") != std::string::npos ? code : CHARCODE_AUTO;
    int hiragana = 0;
    bool ascii = !text.empty();
    for (size_t i = 0; i < text.size(); i++) {
        const char16_t c = text[i];
        const bool kana = c >= 0x3041 && c <= 0x3093;
        hiragana += kana;
        ascii = ascii && c >= 1 && c < 0x80;
        if (!kana && !(c >= 0x20 && c < 0x7F) && c != u'\r' && c != u'\n') return CHARCODE_AUTO;
        // Read as Shift_JIS, UTF-8 hiragana are pairs: E3 and its second
        // byte, then a third byte of 81-9F leading a pair with what follows
        // (81 41 is the frequent "、"; 8F E3 the frequent "上"). Followed by
        // a character below 40, that pair is no Shift_JIS and UTF-8 wins;
        // followed by a letter or more hiragana, Shift_JIS can score as high.
        const unsigned third = 0x80 | (c & 0x3F);
        if (code == CHARCODE_UTF8_NOSIG && kana && third >= 0x81 && third <= 0x9F && i + 1 < text.size() &&
            text[i + 1] >= 0x40)
            return CHARCODE_AUTO;
    }
    // An ASCII byte followed by a 00 byte decides UTF-16: big-endian, one
    // unit has no 00 byte after its ASCII byte.
    if (code == CHARCODE_UNICODE_NOSIG || code == CHARCODE_UTF16BE_NOSIG)
        return ascii && (code == CHARCODE_UNICODE_NOSIG || text.size() >= 2) ? code : CHARCODE_AUTO;
    return hiragana >= 4 ? code : CHARCODE_AUTO;
}

// Whether iconv reads the bytes in code as characters (no NUL) that the code
// carries here: 1 or 0, -1 when a decided difference makes it open. 932's
// single bytes 80, A0 and FD-FF are read here as Windows reads them.
int iconv_reads(CharCode code, const std::string& bytes) {
    int reads = 1;
    for (const FuzzIconv::Char& c : fuzz_converter(code, false).chars(bytes)) {
        const auto b = static_cast<uint8_t>(c.bytes[0]);
        if (code == CHARCODE_SJIS && c.bytes.size() == 1 && (b == 0x80 || b == 0xA0 || b >= 0xFD)) continue;
        if (c.ok && code == CHARCODE_EUC && fuzz_euc_not_carried(b)) return -1;
        if (!c.ok || c.out == std::string(2, '\0')) reads = 0;
    }
    return reads;
}

// The scores choose only among the codes the file reads in, when it reads in
// any (a code decided before them, JIS or UTF-16, is not looked at).
void check_detected_code_reads(const std::string& file, CharCode used) {
    if ((used != CHARCODE_SJIS && used != CHARCODE_EUC && used != CHARCODE_UTF8_NOSIG) ||
        file.size() >= 65536)
        return;
    bool some = false;
    for (CharCode c : {CHARCODE_SJIS, CHARCODE_EUC, CHARCODE_UTF8_NOSIG}) {
        const int reads = iconv_reads(c, file);
        if (reads < 0) return;
        some = some || reads == 1;
    }
    if (some && iconv_reads(used, file) != 1) std::fprintf(stderr, "detected as %d\n", used);
    fuzz_check(!some || iconv_reads(used, file) == 1, "detection: a code the file does not read in");
}

void compare_with_iconv(CharCode code, int capacity, const std::u16string& input) {
    const std::u16string text = fuzz_carried(code, input);
    std::string file;
    fuzz_check(fuzz_converter(code, true).whole(fuzz_utf16le(text), &file), "iconv writes the text");
    file = fuzz_signature(code) + file;
    put(scratch("in"), file);
    int replaced = 0;
    CharCode used = code;
    fuzz_check(read_all(scratch("in"), code, capacity, &replaced, &used) == text && replaced == 0,
               "read: not the text iconv wrote");
    read_all(scratch("in"), CHARCODE_AUTO, 1 << 16, &replaced, &used);
    check_detected_code_reads(file, used);
    const CharCode decided = decided_code(code, text, file);
    if (decided != CHARCODE_AUTO) {
        if (used != decided) std::fprintf(stderr, "made in %d, detected as %d\n", code, used);
        fuzz_check(used == decided, "detection: not the code the file was made in");
    }
    TextFile w;
    fuzz_check(textfile_open(&w, wide(scratch("out")).c_str(), u"w") == 1, "open for writing");
    textfile_init(&w, w.archive, code, LINE_END_CRLF);
    textfile_write(&w, text.c_str());
    textfile_close(&w);
    FILE* f = std::fopen(scratch("out").c_str(), "rb");
    fuzz_check(f != nullptr, "written file");
    std::string written;
    for (int c; (c = std::fgetc(f)) != EOF;) written += static_cast<char>(c);
    std::fclose(f);
    const std::string sig = fuzz_signature(code);
    fuzz_check(written.compare(0, sig.size(), sig) == 0, "written: the signature");
    std::string back;
    fuzz_check(fuzz_converter(code, false).whole(written.substr(sig.size()), &back),
               "written: iconv cannot read it");
    std::u16string got = fuzz_from_utf16le(back), want = text;
    if (code == CHARCODE_JIS)
        for (std::u16string* t : {&got, &want})
            for (char16_t& c : *t) c = fuzz_jis_as_932(c);
    fuzz_check(got == want, "written: iconv reads another text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    if (data[0] & 0x80) {
        const CharCode code = kCodes[(data[0] & 0x7F) % (sizeof(kCodes) / sizeof(kCodes[0]) - 1)];
        const std::u16string text = fuzz_text16(data + 2, size - 2);
        compare_with_iconv(code, 3 + data[1] % 64, text);
        // The text again made printable ASCII unit by unit: ASCII alone
        // decides a UTF-16 file without a signature, and mutated units are
        // seldom all ASCII.
        std::u16string ascii = text;
        for (char16_t& c : ascii) c = static_cast<char16_t>(0x20 + c % 0x5F);
        compare_with_iconv(code, 3 + data[1] % 64, ascii);
        return 0;
    }
    CharCode code = kCodes[data[0] % (sizeof(kCodes) / sizeof(kCodes[0]))];
    int capacity = 3 + data[1] % 64;
    if (data[1] & 0x80) capacity = 3 + (data[1] & 0x7F) * 97;
    std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    put(scratch("in"), bytes);

    int replaced = 0;
    CharCode used = code;
    std::u16string text = read_all(scratch("in"), code, capacity, &replaced, &used);
    // Line by line and in one large buffer the text is the same.
    int replaced2 = 0;
    CharCode used2 = code;
    std::u16string whole = read_all(scratch("in"), code, 1 << 16, &replaced2, &used2);
    fuzz_check(whole == text && replaced2 == replaced && used2 == used, "capacity changes the text");
    if (code == CHARCODE_AUTO) check_detected_code_reads(bytes, used);

    int marks = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char16_t c = text[i];
        fuzz_check(c != 0, "NUL in the text");
        if (c == u'?') marks++;
        if (!utf16_code(used) && utf16_is_surrogate(c)) {
            bool pair =
                utf16_is_high_surrogate(c) && i + 1 < text.size() && utf16_is_low_surrogate(text[i + 1]);
            fuzz_check(pair, "lone surrogate decoded");
            i++;
        }
    }
    fuzz_check(replaced >= 0 && replaced <= marks, "replacement count");
    if (used == CHARCODE_UTF8 || used == CHARCODE_UTF8_NOSIG) {
        int question = 0; // in UTF-8 a '?' byte is always the character '?'
        for (char b : bytes) question += b == '?';
        fuzz_check(marks == replaced + question, "UTF-8 replacement count");
    }

    // Written back in the same code with the record's writer, the text reads
    // back unchanged. An ESC character has no unambiguous JIS form.
    if (used == CHARCODE_JIS && text.find(u'\x1b') != std::u16string::npos) return 0;
    TextFile w;
    fuzz_check(textfile_open(&w, wide(scratch("out")).c_str(), u"w") == 1, "open for writing");
    textfile_init(&w, w.archive, used, LINE_END_CRLF);
    textfile_write(&w, text.c_str());
    int written_replaced = textfile_replaced_count(&w);
    textfile_close(&w);
    if (written_replaced) return 0;
    int back_replaced = 0;
    CharCode back_used = used;
    std::u16string back = read_all(scratch("out"), used, 1 << 16, &back_replaced, &back_used);
    fuzz_check(back == text, "round trip");
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char* const pieces[] = {
        "abc",          "\r\n",     "\n",       "\r",       "\x1b$B",       "\x1b(B",
        "\x1b(J",       "\x1b(I",   "\x0e",     "\x0f",     "0!",           "$\"",
        "\x88\x9f",     "\x82\xa0", "\xb1",     "\xb0\xa1", "\xa4\xa2",     "\x8e\xb1",
        "\x8f\xa2\xaf", "\xfc\xe2", "\xfb\xfc", "\xed\x40", "\xe3\x81\x82", "\xf0\x9f\x98\x80",
        "\xef\xbb\xbf", "\xff\xfe", "\xfe\xff", "?",        "\x80",         "\xff",
        "\xed\xa0\x80"};
    std::string s;
    s += static_cast<char>(rng() % 10);
    s += static_cast<char>(rng() % 256);
    size_t n = rng() % 80;
    for (size_t i = 0; i < n; i++) {
        switch (rng() % 8) {
        case 0: s += std::string(1 + rng() % 600, static_cast<char>('a' + rng() % 26)); break;
        case 1: s += static_cast<char>(rng() % 256); break;
        case 2: s += '\0'; break;
        default: s += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))]; break;
        }
    }
    if (rng() % 8 == 0) s += std::string(4090 + rng() % 12, 'x') + "\r\x1b(B\n";
    if (rng() % 2) {
        static const char16_t* const text[] = {
            u"abc",    u"\r\n",       u"\n",     u"\r",     u"あいうえお", u"ア",     u"ｱ",      u"漢字",
            u"\\",     u"~",          u"\u00A5", u"\u301C", u"\uFF5E",     u"\u2212", u"\u2170", u"①",
            u"\uE000", u"\U0001F600", u"\xD800", u"\x1b",   u"\u00E9",     u"?",      u" "};
        // Hiragana among ASCII decide the code the file was made in.
        static const char16_t* const plain[] = {u"abc", u"\r\n", u"\n", u"あいうえお",
                                                u"を",  u"ぁ",   u" ",  u"!"};
        // Katakana alone score higher in a code they were not made in.
        static const char16_t* const katakana[] = {
            u"データベース", u"クライアント", u"ｼｬｲﾝ", u"ﾃﾞｰﾀ", u"ｯ", u"\n"};
        const std::string head =
            std::string(1, static_cast<char>(0x80 | rng() % 9)) + static_cast<char>(rng() % 256);
        switch (rng() % 4) {
        case 0: return head + fuzz_pieces16(rng, plain, 30);
        case 1: return head + fuzz_pieces16(rng, katakana, 40);
        default: return head + fuzz_pieces16(rng, text, 60);
        }
    }
    return s;
}
const uint64_t fuzz_default_count = 300;
