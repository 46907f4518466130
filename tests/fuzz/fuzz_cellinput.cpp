// The parsers of what users type into the key dialog, the script key
// bindings, the sequence dialog and the BFILE dialog, over any UTF-16 text.
// A key name is compared with a model of the key-name table and of the
// name's parts ("Alt+", "Ctrl+", "Shift+" anywhere, the key after the last
// "+": a capital or digit, a table name, else the layout's key for its
// first character); a key formats to the model's name. A number is
// compared with a model of the integer reader: blanks, a sign, digits,
// blanks, and a value beyond 64 bits refused, never wrapped; so is a
// number next to either end of the range, picked by the first bytes. A parsed
// locator, written again, parses to the same alias and file name.
#include <string>
#include <vector>

#include "app/dialogs/acceltable.h"
#include "app/dialogs/celldlgs.h"
#include "fuzz.h"

const uint64_t fuzz_default_count = 2000;

namespace {

struct KeyName {
    int vk;
    std::u16string name;
};

const std::vector<KeyName>& key_names() {
    static const std::vector<KeyName> table = [] {
        std::vector<KeyName> t = {
            {0x01, u"LBUTTON"},    {0x02, u"RBUTTON"},  {0x03, u"CANCEL"},     {0x04, u"MBUTTON"},
            {0x08, u"BACK"},       {0x09, u"TAB"},      {0x0C, u"CLEAR"},      {0x0D, u"ENTER"},
            {0x13, u"PAUSE"},      {0x14, u"CAPITAL"},  {0x15, u"KANA"},       {0x17, u"JUNJA"},
            {0x18, u"FINAL"},      {0x19, u"KANJI"},    {0x1B, u"ESCAPE"},     {0x1C, u"CONVERT"},
            {0x1D, u"NONCONVERT"}, {0x1E, u"ACCEPT"},   {0x1F, u"MODECHANGE"}, {0x20, u"SPACE"},
            {0x21, u"PRIOR"},      {0x22, u"NEXT"},     {0x23, u"END"},        {0x24, u"HOME"},
            {0x25, u"LEFT"},       {0x26, u"UP"},       {0x27, u"RIGHT"},      {0x28, u"DOWN"},
            {0x29, u"SELECT"},     {0x2A, u"PRINT"},    {0x2B, u"EXECUTE"},    {0x2C, u"SNAPSHOT"},
            {0x2D, u"INSERT"},     {0x2E, u"DELETE"},   {0x2F, u"HELP"},       {0x5B, u"LWIN"},
            {0x5C, u"RWIN"},       {0x5D, u"APPS"},     {0x6A, u"MULTIPLY"},   {0x6B, u"ADD"},
            {0x6C, u"SEPARATOR"},  {0x6D, u"SUBTRACT"}, {0x6E, u"DECIMAL"},    {0x6F, u"DIVIDE"},
            {0x90, u"NUMLOCK"},    {0x91, u"SCROLL"}};
        for (int i = 0; i < 10; i++)
            t.push_back({0x60 + i, u"NUMPAD" + std::u16string(1, char16_t(u'0' + i))});
        for (int i = 1; i <= 24; i++) {
            std::u16string f = u"F";
            if (i >= 10) f += char16_t(u'0' + i / 10);
            f += char16_t(u'0' + i % 10);
            t.push_back({0x6F + i, f});
        }
        return t;
    }();
    return table;
}

bool capital_or_digit(int c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The model's key and flag byte of a name.
void model_key(const std::u16string& s, int* key, int* flags) {
    *flags = 3;
    if (s.find(u"Alt+") != std::u16string::npos) *flags |= 0x10;
    if (s.find(u"Ctrl+") != std::u16string::npos) *flags |= 0x08;
    if (s.find(u"Shift+") != std::u16string::npos) *flags |= 0x04;
    const size_t plus = s.rfind(u'+');
    const std::u16string part = plus == std::u16string::npos ? s : s.substr(plus + 1);
    *key = 0;
    if (part.size() == 1 && capital_or_digit(part[0])) {
        *key = part[0];
        return;
    }
    for (const KeyName& k : key_names())
        if (k.name == part) {
            *key = k.vk;
            return;
        }
    if (part.empty()) return;
    // The layout's key: the low byte the key, the high byte the modifiers.
    const short scan = ::VkKeyScanW(part[0]);
    if (scan == -1) return;
    *key = scan & 0xFF;
    *flags |= (scan & 0x100 ? 0x04 : 0) | (scan & 0x200 ? 0x08 : 0) | (scan & 0x400 ? 0x10 : 0);
}

std::u16string model_name(int key, int flags) {
    std::u16string name;
    if (flags & 0x10) name += u"Alt+";
    if (flags & 0x08) name += u"Ctrl+";
    if (flags & 0x04) name += u"Shift+";
    if (capital_or_digit(key)) return name + char16_t(key);
    for (const KeyName& k : key_names())
        if (k.vk == key) return name + k.name;
    if (const UINT ch = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_CHAR)) name += char16_t(ch);
    return name;
}

// The model's integer: whether it is one, and its value.
bool model_int(const std::u16string& s, int64_t* value) {
    size_t i = 0, n = s.size();
    while (i < n && (s[i] == u' ' || s[i] == u'\t')) i++;
    while (n > i && (s[n - 1] == u' ' || s[n - 1] == u'\t')) n--;
    const bool minus = i < n && s[i] == u'-';
    if (i < n && (s[i] == u'-' || s[i] == u'+')) i++;
    if (i == n) return false;
    unsigned __int128 v = 0;
    for (; i < n; i++) {
        if (s[i] < u'0' || s[i] > u'9') return false;
        v = v * 10 + (s[i] - u'0');
        if (v > (static_cast<unsigned __int128>(1) << 64)) v = static_cast<unsigned __int128>(1) << 64;
    }
    const unsigned __int128 limit = static_cast<unsigned __int128>(INT64_MAX) + (minus ? 1 : 0);
    if (v > limit) return false;
    *value = minus ? static_cast<int64_t>(-static_cast<__int128>(v)) : static_cast<int64_t>(v);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    text = text.substr(0, text.find(u'\0'));
    const CString s(text);

    int key = -1, virt = -1, want_key = 0, want_virt = 0;
    const int rc = AccelTable::ParseKeyName(s, &key, &virt);
    model_key(text, &want_key, &want_virt);
    fuzz_check(key == want_key && virt == want_virt, "the key and flags are not the model's");
    fuzz_check((rc == 1) == (key != 0), "a parsed name has a key");
    if (rc == 1)
        fuzz_check(std::u16string(AccelTable::FormatKeyName(key, virt & FALT, virt & FCONTROL, virt & FSHIFT)
                                      .GetString()) == model_name(key, virt),
                   "the key's name is not the model's");

    int64_t v = 0, want = 0;
    const bool number = CInputSequenceDlg::ParseInt64(s, &v);
    fuzz_check(number == model_int(text, &want), "a number is not the model's");
    fuzz_check(!number || v == want, "the number's value is not the model's");
    // A number next to an end of the 64-bit range, which a text of mutated
    // bytes alone seldom spells: the first byte picks it from INT64_MAX - 127
    // to INT64_MAX + 128, the second its sign and blanks around it.
    if (size >= 2) {
        std::u16string near;
        if (data[1] & 1) near += u' ';
        if (data[1] & 2) near += (data[1] & 4) ? u'-' : u'+';
        for (char c : std::to_string(uint64_t{INT64_MAX} - 127 + data[0])) near += static_cast<char16_t>(c);
        if (data[1] & 8) near += u'\t';
        const bool taken = CInputSequenceDlg::ParseInt64(CString(near), &v);
        fuzz_check(taken == model_int(near, &want) && (!taken || v == want),
                   "a number next to the range's end is not the model's");
    }

    CString alias, file;
    if (CBfileDlg::ParseValue(s, &alias, &file)) {
        fuzz_check(!alias.IsEmpty() && !file.IsEmpty(), "locator words");
        CString again;
        again.Format(u"<BFILE dir_alias:%s file_name:%s %s>", alias.GetString(), file.GetString(), u"update");
        CString a2, f2;
        fuzz_check(CBfileDlg::ParseValue(again, &a2, &f2) && a2 == alias && f2 == file, "locator round trip");
    }
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    static const char16_t* const pieces[] = {u"Ctrl+",
                                             u"Alt+",
                                             u"Shift+",
                                             u"+",
                                             u"F3",
                                             u"ENTER",
                                             u"A",
                                             u"z",
                                             u"!",
                                             u"\\",
                                             u"あ",
                                             u"1",
                                             u"-",
                                             u" ",
                                             u"9",
                                             u"0",
                                             u"<BFILE dir_alias:",
                                             u"DIR",
                                             u" file_name:",
                                             u"x.txt",
                                             u" update>",
                                             u">",
                                             u"\t",
                                             u"\U0001F600",
                                             u"\xD800",
                                             u"9223372036854775807",
                                             u"9223372036854775808",
                                             u"-9223372036854775808",
                                             u"NUMPAD5",
                                             u"\x01",
                                             u"18446744073709551616",
                                             u"99999999999999999999",
                                             u"F24",
                                             u"NUMPAD"};
    std::u16string t;
    const size_t n = rng() % 8;
    for (size_t i = 0; i < n; ++i) t += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    std::string s;
    for (char16_t c : t) {
        s += static_cast<char>(c & 0xFF);
        s += static_cast<char>(c >> 8);
    }
    return s;
}
