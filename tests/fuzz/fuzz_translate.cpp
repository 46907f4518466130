// SQL text of any kind through the client stand-in's translator with a fixed
// catalogue: either SQLite SQL whose offsets map back into the original
// text and which SQLite's compiler accepts or refuses (without a crash), or
// an Oracle error at an offset inside the original text (911 at the first
// NUL of a text holding one: never a part of it translated). A query that
// SQLite also runs as written, in the part of the language where the two
// dialects mean the same, gives the same rows translated (with the
// stand-in's functions) as SQLite gives for it, on the same tables. DML
// whose bound values are converted before the step has a text without the
// conversions, which SQLite takes exactly when it takes the translation.
// An input that begins with byte 2 builds a query instead, of the constructs
// the translator rewrites (NVL, DECODE, SUBSTR, INSTR, ||, TO_CHAR of numbers
// and of dates by the README's elements, TO_DATE, TRIM's forms, TRANSLATE,
// the empty text as NULL in values and conditions, ROWNUM, which is refused
// with 3001); a model of
// their Oracle meaning, written here, evaluates it on EMP's rows, and the
// translated query must give those rows.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz.h"
#include "fuzz_sql.h"
#include "platform/oci/testing/sqlite_accepts.h"
#include "platform/oci/testing/sqlite_rows.h"
#include "platform/oci/translate.h"

namespace {

// Two tables and a view of SCOTT, a table of SYSTEM.
struct FixedResolver : oci::Resolver {
    // Finds a table by owner and name. An empty owner means SCOTT, the schema that every translate
    // call here passes as current. SCOTT holds EMP, DEPT and V_EMP, SYSTEM holds only T, and any
    // other name returns false.
    bool findTable(const std::string& owner, const std::string& name, oci::TableRef& out) override {
        std::string o = owner.empty() ? "SCOTT" : owner;
        if (o == "SCOTT" && (name == "EMP" || name == "DEPT" || name == "V_EMP")) {
            // The third argument is true only for V_EMP, the one name that kTables creates as a
            // view.
            out = oci::tableRef(o, name, name == "V_EMP");
            // V_EMP gets no rowid column and a rowidObject of 0. EMP and DEPT get "rowid" and
            // their own object id as rowidObject, so EMP is 100/100, DEPT 101/101 and V_EMP 102/0.
            out.rowidColumn = name == "V_EMP" ? "" : "rowid";
            out.objectId = name == "EMP" ? 100 : name == "DEPT" ? 101 : 102;
            out.rowidObject = name == "V_EMP" ? 0 : out.objectId;
            // Only SCOTT's objects get schemaId 5. SYSTEM's T keeps whatever tableRef gave it.
            out.schemaId = 5;
            return true;
        }
        // T is found only when SYSTEM is named, so an unqualified T under the current schema SCOTT
        // returns false.
        if (o == "SYSTEM" && name == "T") {
            out = oci::tableRef(o, name, false);
            out.rowidColumn = "rowid";
            out.objectId = out.rowidObject = 200;
            return true;
        }
        return false;
    }
    // Columns match the CREATE TABLEs in kTables. EMP and V_EMP share the same four, and DEPT has
    // two. Any other table, which after findTable can only be SYSTEM.T, gets A and B. The third
    // field is true only for EMPNO and DEPT's DEPTNO.
    bool columns(const oci::TableRef& t, std::vector<oci::TableColumn>& out) override {
        out.clear();
        if (t.name == "EMP" || t.name == "V_EMP") {
            out = {{"EMPNO", "NUMBER(4)", true},
                   {"ENAME", "VARCHAR2(10)", false},
                   {"DEPTNO", "NUMBER(2)", false},
                   {"HIREDATE", "DATE", false}};
        } else if (t.name == "DEPT") {
            out = {{"DEPTNO", "NUMBER(2)", true}, {"DNAME", "VARCHAR2(14)", false}};
        } else {
            out = {{"A", "VARCHAR2(4000)", false}, {"B", "CLOB", false}};
        }
        return true;
    }
    // Each call returns the count of calls before it, so the first gives 0, the next 1, and so on.
    int checkFor(const oci::TableRef&, const oci::TableColumn&, bool) override { return checks++; }
    // Only the two owners that findTable knows count as users.
    bool userExists(const std::string& name) override { return name == "SCOTT" || name == "SYSTEM"; }
    int checks = 0;
};

// The resolver's tables with rows (no NULLs, no empty texts), and DUAL.
const char kTables[] = R"(
ATTACH ':memory:' AS "SCOTT"; ATTACH ':memory:' AS "SYSTEM";
CREATE TABLE "SCOTT"."EMP" ("EMPNO" NUMBER(4), "ENAME" VARCHAR2(10), "DEPTNO" NUMBER(2), "HIREDATE" DATE);
INSERT INTO "SCOTT"."EMP" VALUES (7369, 'SMITH', 20, '1980-12-17 00:00:00'), (7499, 'ALLEN', 30,
  '1981-02-20 00:00:00'), (7521, 'WARD', 30, '1981-02-22 00:00:00'), (7566, 'JONES', 20,
  '1981-04-02 00:00:00'), (7839, 'KING', 10, '1981-11-17 00:00:00');
CREATE TABLE "SCOTT"."DEPT" ("DEPTNO" NUMBER(2), "DNAME" VARCHAR2(14));
INSERT INTO "SCOTT"."DEPT" VALUES (10, 'ACCOUNTING'), (20, 'RESEARCH'), (30, 'SALES'), (40, 'OPERATIONS');
CREATE VIEW "SCOTT"."V_EMP" AS SELECT * FROM "EMP";
CREATE TABLE "SYSTEM"."T" ("A" VARCHAR2(4000), "B" CLOB);
INSERT INTO "SYSTEM"."T" VALUES ('x', 'text of b'), ('y', 'more text');
CREATE TABLE "DUAL" ("DUMMY" VARCHAR2(1)); INSERT INTO "DUAL" VALUES ('X');
)";

// Whether the query, as written, means in SQLite what it means in Oracle, so
// that both must give the same rows. Left out: what the dialects read
// differently: division (integers), || and empty texts (NULL in Oracle),
// texts that read as numbers or end in a blank (Oracle converts and pads),
// numbers run into letters (0x10, 1d), LIKE's case, ROWID, dates and the
// functions of the same name and other semantics, LIMIT and windows (the
// rows they pick follow NULL ordering), and SQLite's own operators.
bool SameInBoth(const std::string& sql) {
    // Words that leave a query out. Each is compared with a whole lowercased word, so "likely"
    // matches only its own entry, never "like".
    static const char* const words[] = {
        "like",     "substr",  "rowid",    "round",  "upper",     "lower",     "initcap", "trim",  "ltrim",
        "rtrim",    "replace", "lpad",     "rpad",   "to_char",   "to_number", "to_date", "nvl",   "decode",
        "sysdate",  "rownum",  "hiredate", "cast",   "random",    "limit",     "offset",  "fetch", "over",
        "glob",     "regexp",  "match",    "date",   "timestamp", "interval",  "escape",  "mod",   "trunc",
        "user",     "length",  "instr",    "printf", "format",    "char",      "unicode", "hex",   "quote",
        "zeroblob", "likely",  "unlikely", "iif",    "collate"};
    // Scans token by token. Comments are skipped and quoted names are skipped whole. Texts,
    // numbers, words and lone characters are each checked, and the first one the dialects may read
    // differently returns false.
    for (size_t i = 0; i < sql.size();) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        // A line comment runs to the newline or the end of the text. The newline is then passed
        // over as a lone character on the next turn.
        if (sql.compare(i, 2, "--") == 0) {
            size_t e = sql.find('\n', i);
            i = e == std::string::npos ? sql.size() : e;
        } else if (sql.compare(i, 2, "/*") == 0) {
            size_t e = sql.find("*/", i + 2);
            if (e == std::string::npos) return false;
            i = e + 2;
        } else if (c == '\'') {
            std::string text;
            size_t k = i + 1;
            for (;; ++k) {
                if (k >= sql.size()) return false;
                if (sql[k] == '\'' && k + 1 < sql.size() && sql[k + 1] == '\'') {
                    text += '\'';
                    ++k;
                } else if (sql[k] == '\'') {
                    break;
                } else {
                    text += sql[k];
                }
            }
            // Oracle reads '' as NULL and compares blank-padded, so an empty text or one with a
            // blank at either side is left out.
            if (text.empty() || text.back() == ' ' || text.front() == ' ') return false;
            char* end = nullptr;
            // strtod consumes something whenever the text begins like a number, so '12', '1e3' and
            // '.5' are left out, as Oracle may convert them. strtod also takes inf and nan in any
            // case, so a text such as 'Info' is left out too.
            std::strtod(text.c_str(), &end);
            if (end != text.c_str()) return false; // begins like a number
            i = k + 1;
        } else if (c == '"') {
            // A quoted identifier is skipped whole. An unterminated one returns false.
            size_t e = sql.find('"', i + 1);
            if (e == std::string::npos) return false;
            i = e + 1;
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            // A number runs over digits and dots, then an optional exponent that needs a digit
            // after its sign. "1e3" passes and "1e" returns false.
            size_t k = i;
            while (k < sql.size() && (std::isdigit(static_cast<unsigned char>(sql[k])) || sql[k] == '.')) ++k;
            if (k < sql.size() && (sql[k] == 'e' || sql[k] == 'E')) {
                ++k;
                if (k < sql.size() && (sql[k] == '+' || sql[k] == '-')) ++k;
                if (k >= sql.size() || !std::isdigit(static_cast<unsigned char>(sql[k]))) return false;
                while (k < sql.size() && std::isdigit(static_cast<unsigned char>(sql[k]))) ++k;
            }
            // A letter, digit or underscore right after the number, as in 0x10 or 1d, is read
            // differently by the two dialects, so false.
            if (k < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[k])) || sql[k] == '_'))
                return false;
            i = k;
        } else if (std::isalpha(c) || c == '_' || c >= 0x80) {
            // A word takes letters, digits, _, $, # and bytes from 0x80, lowercased for the
            // comparison with words. For example, "ROWNUM" becomes "rownum" and is left out.
            std::string w;
            while (i < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '$' ||
                    sql[i] == '#' || static_cast<unsigned char>(sql[i]) >= 0x80))
                w += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
            for (const char* bad : words)
                if (w == bad) return false;
        } else {
            // Division, ||, and SQLite's own operators, quotes and parameter marks (% & ~ << >> [
            // ` ? @ $ #) leave the query out.
            if (c == '/' || c == '|' || c == '%' || c == '&' || c == '~' || c == '[' || c == '`' ||
                c == '?' || c == '@' || c == '$' || c == '#' ||
                (c == '<' && i + 1 < sql.size() && sql[i + 1] == '<') ||
                (c == '>' && i + 1 < sql.size() && sql[i + 1] == '>'))
                return false;
            // Any other character, such as a blank, comma, parenthesis, = or <, passes on its own.
            ++i;
        }
    }
    // True only when every token passed.
    return true;
}

// The translated query run with the stand-in's functions, against the query
// as written run by SQLite: where both run to their end, the same rows.
void CompareWithSqlite(const std::string& sql, const oci::Translation& t) {
    // Only plain SELECTs are compared: no dictionary views, no FOR UPDATE, and only text that
    // SameInBoth lets through.
    if (t.kind != oci::Kind::Select || !t.dictionaryViews.empty() || t.forUpdate || !SameInBoth(sql)) return;
    std::vector<std::string> ours, theirs;
    std::string why;
    if (oci::testing::sqlite_rows(kTables, t.sql, true, t.hiddenRowid ? 1 : 0, ours, &why) != 1) return;
    if (oci::testing::sqlite_rows(kTables, sql, false, 0, theirs) != 1) return;
    // Neither query needs an ORDER BY, so the rows are compared as sorted lists and order is
    // ignored.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    if (ours != theirs) {
        std::fprintf(stderr, "query: %s\ntranslated: %s\n", sql.c_str(), t.sql.c_str());
        // Prints at most eight rows side by side, with "-" where one list has run out.
        for (size_t k = 0; k < std::max(ours.size(), theirs.size()) && k < 8; ++k)
            std::fprintf(stderr, "  ours %-30s sqlite %s\n", k < ours.size() ? ours[k].c_str() : "-",
                         k < theirs.size() ? theirs[k].c_str() : "-");
    }
    fuzz_check(ours == theirs, "a translated query gives the rows SQLite gives for it");
}

// ---- The model: Oracle's meaning of the rewritten constructs -------------

// EMP's rows as kTables has them.
struct EmpRow {
    // EMPNO, ENAME and DEPTNO as inserted, and HIREDATE split into year, month and day. Every hire
    // date is at midnight.
    int empno;
    const char* ename;
    int deptno, year, month, day;
};
// The same five rows, in the same order, as the INSERT in kTables.
const EmpRow kEmp[] = {{7369, "SMITH", 20, 1980, 12, 17},
                       {7499, "ALLEN", 30, 1981, 2, 20},
                       {7521, "WARD", 30, 1981, 2, 22},
                       {7566, "JONES", 20, 1981, 4, 2},
                       {7839, "KING", 10, 1981, 11, 17}};

// A value: NULL, a text (code points, never empty: Oracle's empty text is
// NULL) or a whole number.
struct Value {
    // kind decides which field counts. A Null keeps an empty text and number 0, which lets DECODE
    // compare values field by field.
    enum Kind { Null, Text, Number } kind = Null;
    std::u32string text;
    long long number = 0;
};
// The NULL value. Every field keeps its default.
Value Null() {
    return Value{};
}
// An empty text yields Null, as in Oracle. A non-empty one sets the kind and the text together
// through the comma operator.
Value Text(std::u32string t) {
    Value v;
    if (!t.empty()) v.kind = Value::Text, v.text = std::move(t);
    return v;
}
// A whole number. Text stays empty.
Value Num(long long n) {
    Value v;
    v.kind = Value::Number;
    v.number = n;
    return v;
}
// Widens each byte to one code point. It is meant only for ASCII such as ENAME and digits.
std::u32string Ascii(const std::string& s) {
    return std::u32string(s.begin(), s.end());
}
// Decodes UTF-8 by its lead byte: under 0x80 one byte, under 0xE0 two, under 0xF0 three, else
// four. For E3 81 82 the result is 3<<6|01 = 0xC1, then 0xC1<<6|02 = 0x3042 (あ). Continuation
// bytes past the end are not read.
std::u32string FromUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k) cp = cp << 6 | (s[i + size_t(k)] & 0x3F);
        out += cp;
        i += size_t(n);
    }
    return out;
}
// Encodes each code point in one, two or three bytes by its size. For example, 0x3042 gives E3 81
// 82.
std::string ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
// A value as sqlite_rows writes it, the quotes of a text dropped (a number
// and its text read alike once fetched).
std::string Shown(const Value& v) {
    // NULL is shown as "<NULL>", a number in decimal and a text in UTF-8. The tests compare these
    // with sqlite_rows' cells once their quotes are dropped.
    if (v.kind == Value::Null) return "<NULL>";
    if (v.kind == Value::Number) return std::to_string(v.number);
    return ToUtf8(v.text);
}

// Dates: the day of the week (0 Sunday) by Sakamoto's rule.
int Weekday(int y, int m, int d) {
    // January and February are counted as months of the year before. For 1980-12-17: 1980 + 495 −
    // 19 + 4 + t[11]=4 + 17 = 2481, and 2481 % 7 = 3, a Wednesday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}
// Two digits with a leading zero. For example, 2 gives "02" and 1980 % 100 gives "80".
std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}
// TO_CHAR of a date (midnight) by one of these models.
const char* const kDateModels[] = {
    "YYYY-MM-DD", "YYYY/MM/DD HH24:MI:SS", "DD-MON-RR", "MM", "DD", "YYYY", "MON", "DY", "MONTH", "DAY", "YY",
    "HH:MI AM"};
// Builds the text of a date at midnight for the model named. It compares the whole model, and any
// other model, which leaves only "HH:MI AM", gives "12:00 AM".
std::string DateText(int y, int m, int d, const std::string& model) {
    static const char* const months[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                         "MAY",       "JUNE",     "JULY",     "AUGUST",
                                         "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    static const char* const days[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                       "THURSDAY", "FRIDAY", "SATURDAY"};
    // MONTH and DAY pad to 9, the length of SEPTEMBER and WEDNESDAY. For example, "MAY" becomes
    // "MAY" plus six blanks.
    auto pad9 = [](std::string s) { return s + std::string(9 - s.size(), ' '); };
    const std::string month = months[m - 1], day = days[Weekday(y, m, d)];
    if (model == "YYYY-MM-DD") return std::to_string(y) + "-" + Two(m) + "-" + Two(d);
    if (model == "YYYY/MM/DD HH24:MI:SS")
        return std::to_string(y) + "/" + Two(m) + "/" + Two(d) + " 00:00:00";
    // For SMITH's date this gives "17-DEC-80": the day, the month's first three letters, then the
    // last two digits of the year.
    if (model == "DD-MON-RR") return Two(d) + "-" + month.substr(0, 3) + "-" + Two(y % 100);
    if (model == "MM") return Two(m);
    if (model == "DD") return Two(d);
    if (model == "YYYY") return std::to_string(y);
    if (model == "MON") return month.substr(0, 3);
    if (model == "DY") return day.substr(0, 3);
    if (model == "MONTH") return pad9(month);
    if (model == "DAY") return pad9(day);
    if (model == "YY") return Two(y % 100);
    return "12:00 AM"; // HH:MI AM at midnight
}

// An expression: its SQL and its value on a row.
struct Expr {
    // The SQL text and its model value are built together, so the query and its expected rows
    // always match.
    std::string sql;
    std::function<Value(const EmpRow&)> eval;
};

// Bytes read in turn; zeros past the end.
struct Bytes {
    // n is the count of bytes left to read from p. Past the end, next gives 0, which picks case 0
    // everywhere, a leaf, so building always ends.
    const uint8_t* p;
    size_t n, at = 0;
    unsigned next() { return at < n ? p[at++] : 0; }
};

// Reads choices from b in turn. rownum records that some branch put ROWNUM into the query, which
// then must be refused rather than run.
struct Builder {
    Bytes& b;
    bool rownum = false;

    // Each literal is written as it appears in SQL, quotes doubled. The loop below undoubles them,
    // so ab''c gives the value ab'c, and '' gives NULL through Text.
    Expr textLiteral() {
        static const char* const texts[] = {"",   "A", "SMITH", "MI", "ab''c", "\xE3\x81\x82\xE3\x81\x84",
                                            "TH", "N"};
        std::string lit = texts[b.next() % std::size(texts)];
        std::string value;
        for (size_t k = 0; k < lit.size(); ++k) {
            value += lit[k];
            if (lit[k] == '\'') ++k;
        }
        Value v = Text(FromUtf8(value));
        return {"'" + lit + "'", [v](const EmpRow&) { return v; }};
    }
    // -3 is written as "-3", a unary minus before 3.
    Expr numberLiteral() {
        static const int numbers[] = {0, 1, 2, 20, 30, 7369, -3, 10};
        int n = numbers[b.next() % std::size(numbers)];
        return {std::to_string(n), [n](const EmpRow&) { return Num(n); }};
    }
    // Depth above 3 allows only the three leaves (ENAME, a literal, NULL), which bounds nesting.
    // Below that, there are thirteen forms, the last of them ROWNUM.
    Expr text(int depth) {
        switch (b.next() % (depth > 3 ? 3 : 13)) {
        case 0: return {"ename", [](const EmpRow& r) { return Text(Ascii(r.ename)); }};
        case 1: return textLiteral();
        case 2: return {"NULL", [](const EmpRow&) { return Null(); }};
        case 3: { // NVL: the second when the first is NULL
            // Both operands are built, but y is evaluated only when x gives NULL.
            Expr x = text(depth + 1), y = text(depth + 1);
            return {"nvl(" + x.sql + ", " + y.sql + ")", [x, y](const EmpRow& r) {
                        Value v = x.eval(r);
                        return v.kind == Value::Null ? y.eval(r) : v;
                    }};
        }
        case 4: { // DECODE: the result of the first search equal to the value (NULL equals NULL)
            // Searches are literals of the same kind as the value. Equality compares kind, text
            // and number, so a NULL value matches no search, since no literal is NULL.
            const bool byNumber = b.next() & 1;
            Expr x = byNumber ? number(depth + 1) : text(depth + 1);
            std::vector<std::pair<Expr, Expr>> pairs;
            for (unsigned n = 1 + b.next() % 2; n > 0; --n)
                pairs.push_back({byNumber ? numberLiteral() : textLiteral(), text(depth + 1)});
            const bool fallback = b.next() & 1;
            // Without a fallback, a value that no search matches gives NULL. Its empty SQL is
            // never written.
            Expr other = fallback ? text(depth + 1) : Expr{"", [](const EmpRow&) { return Null(); }};
            std::string sql = "decode(" + x.sql;
            for (auto& [search, result] : pairs) sql += ", " + search.sql + ", " + result.sql;
            if (fallback) sql += ", " + other.sql;
            return {sql + ")", [x, pairs, other](const EmpRow& r) {
                        Value v = x.eval(r);
                        for (auto& [search, result] : pairs) {
                            Value s = search.eval(r);
                            if (v.kind == s.kind && v.text == s.text && v.number == s.number)
                                return result.eval(r);
                        }
                        return other.eval(r);
                    }};
        }
        case 5: { // SUBSTR(t, p [, l]): p 0 is 1, a negative p counts from the end, l below 1 is NULL
            Expr x = text(depth + 1);
            // p is drawn from −6..6 and l from −1..6. For example, substr('SMITH', -2) gives start
            // 5 − 2 + 1 = 4, so "TH". A count past the end is clipped by std::u32string::substr.
            const int p = int(b.next() % 13) - 6;
            const bool withLength = b.next() & 1;
            const int l = int(b.next() % 8) - 1;
            std::string sql = "substr(" + x.sql + ", " + std::to_string(p);
            if (withLength) sql += ", " + std::to_string(l);
            return {sql + ")", [x, p, withLength, l](const EmpRow& r) {
                        Value v = x.eval(r);
                        if (v.kind == Value::Null) return Null();
                        const long long len = (long long)v.text.size();
                        long long start = p == 0 ? 1 : p > 0 ? p : len + p + 1;
                        if (start < 1 || start > len) return Null();
                        if (withLength && l < 1) return Null();
                        long long count = withLength ? l : len;
                        return Text(v.text.substr(size_t(start - 1), size_t(count)));
                    }};
        }
        case 6: { // ||: NULL is the empty text
            // A numeric left side appears as its decimal text, and NULL's text is empty. So NULL
            // || 'A' gives 'A', and two NULLs give the empty text, which Text turns into NULL.
            Expr x = b.next() % 4 == 0 ? number(depth + 1) : text(depth + 1), y = text(depth + 1);
            return {"(" + x.sql + " || " + y.sql + ")", [x, y](const EmpRow& r) {
                        Value u = x.eval(r), v = y.eval(r);
                        std::u32string t = u.kind == Value::Number ? Ascii(std::to_string(u.number)) : u.text;
                        return Text(t + v.text);
                    }};
        }
        case 7: { // TO_CHAR of a number
            // A number becomes its decimal text, and NULL stays NULL.
            Expr x = number(depth + 1);
            return {"to_char(" + x.sql + ")", [x](const EmpRow& r) {
                        Value v = x.eval(r);
                        return v.kind == Value::Null ? Null() : Text(Ascii(std::to_string(v.number)));
                    }};
        }
        case 8: { // TO_CHAR of HIREDATE by a model
            // HIREDATE is never NULL in kEmp, so each row gives a text by DateText.
            const std::string model = kDateModels[b.next() % std::size(kDateModels)];
            return {"to_char(hiredate, '" + model + "')", [model](const EmpRow& r) {
                        return Text(Ascii(DateText(r.year, r.month, r.day, model)));
                    }};
        }
        case 9: { // TO_DATE of a text by a model, written back by another
            static const std::pair<const char*, const char*> texts[] = {{"2024-02-29", "YYYY-MM-DD"},
                                                                        {"1900/02/28", "YYYY/MM/DD"},
                                                                        {"31.12.1999", "DD.MM.YYYY"},
                                                                        {"01-JAN-2000", "DD-MON-YYYY"},
                                                                        {"2000-03-01", "YYYY-MM-DD"}};
            static const int dates[][3] = {
                {2024, 2, 29}, {1900, 2, 28}, {1999, 12, 31}, {2000, 1, 1}, {2000, 3, 1}};
            // texts and dates share index k. The date parsed from each text is written back by a
            // model picked on its own, giving the same value on every row. 2024-02-29 is a leap
            // day, and 1900-02-28 falls in a year without one.
            const unsigned k = b.next() % std::size(texts);
            const std::string model = kDateModels[b.next() % std::size(kDateModels)];
            const int y = dates[k][0], m = dates[k][1], d = dates[k][2];
            return {std::string("to_char(to_date('") + texts[k].first + "', '" + texts[k].second + "'), '" +
                        model + "')",
                    [y, m, d, model](const EmpRow&) { return Text(Ascii(DateText(y, m, d, model))); }};
        }
        case 10: { // TRIM([LEADING|TRAILING|BOTH] c FROM t): c off the sides named
            static const char* const sides[] = {"", "leading ", "trailing ", "both "};
            static const char32_t chars[] = {U'S', U'H', U'N', U'あ'};
            // side 0 writes no keyword and trims both ends like 3. Side 1 trims only the start and
            // side 2 only the end. For example, trim(leading 'S' from 'SMITH') gives MITH, and
            // 'SSS' trimmed gives NULL.
            const unsigned side = b.next() % 4;
            const char32_t c = chars[b.next() % 4];
            Expr x = text(depth + 1);
            return {"trim(" + std::string(sides[side]) + "'" + ToUtf8(std::u32string(1, c)) + "' from " +
                        x.sql + ")",
                    [x, side, c](const EmpRow& r) {
                        Value v = x.eval(r);
                        if (v.kind == Value::Null) return Null();
                        size_t from = 0, to = v.text.size();
                        while (side != 2 && from < to && v.text[from] == c) ++from;
                        while (side != 1 && to > from && v.text[to - 1] == c) --to;
                        return Text(v.text.substr(from, to - from));
                    }};
        }
        case 11: { // TRANSLATE(t, from, to): a character of from becomes the one at its first place in to, or
                   // goes
            static const char* const sets[] = {"SMI", "TS", "IMS", "\xE3\x81\x82K", "N"};
            // from and to are each one of five sets. あ is one character once decoded.
            const std::string from = sets[b.next() % 5], to = sets[b.next() % 5];
            Expr x = text(depth + 1);
            return {"translate(" + x.sql + ", '" + from + "', '" + to + "')", [x, from, to](const EmpRow& r) {
                        Value v = x.eval(r);
                        if (v.kind == Value::Null) return Null();
                        const std::u32string f = FromUtf8(from), t = FromUtf8(to);
                        std::u32string out;
                        for (char32_t c : v.text) {
                            const size_t k = f.find(c);
                            if (k == std::u32string::npos)
                                out += c;
                            else if (k < t.size())
                                out += t[k];
                        }
                        return Text(out);
                    }};
        }
        // Case 12 marks the query as using ROWNUM. It is then checked only for refusal, so ENAME
        // here is never compared.
        default: { // a text column or literal beside ROWNUM
            rownum = true;
            return {"ename", [](const EmpRow& r) { return Text(Ascii(r.ename)); }};
        }
        }
    }
    Expr number(int depth) {
        // Depth above 3 allows only the four leaves (EMPNO, DEPTNO, a literal, NULL).
        switch (b.next() % (depth > 3 ? 4 : 7)) {
        case 0: return {"empno", [](const EmpRow& r) { return Num(r.empno); }};
        case 1: return {"deptno", [](const EmpRow& r) { return Num(r.deptno); }};
        case 2: return numberLiteral();
        case 3: return {"NULL", [](const EmpRow&) { return Null(); }};
        case 4: { // INSTR(t, s [, p [, n]]): the n-th s from p (backwards from the end for a negative p),
                  // else 0
            Expr x = text(depth + 1), y = text(depth + 1);
            // Form 0 writes two arguments, 1 adds p (−5..5), and 2 adds n as well (1 or 2).
            // Unwritten arguments count as 1.
            const unsigned form = b.next() % 3;
            const int p = int(b.next() % 11) - 5, n = 1 + int(b.next() % 2);
            std::string sql = "instr(" + x.sql + ", " + y.sql;
            if (form >= 1) sql += ", " + std::to_string(p);
            if (form >= 2) sql += ", " + std::to_string(n);
            const int pos = form >= 1 ? p : 1, nth = form >= 2 ? n : 1;
            return {sql + ")", [x, y, pos, nth](const EmpRow& r) {
                        Value u = x.eval(r), v = y.eval(r);
                        // An empty search text is NULL through Text, so it gives NULL here, never
                        // a position.
                        if (u.kind == Value::Null || v.kind == Value::Null) return Null();
                        const long long len = (long long)u.text.size(), sub = (long long)v.text.size();
                        if (pos == 0) return Num(0);
                        int found = 0;
                        if (pos > 0) {
                            // Forward search starts at index pos−1 and counts matches until the
                            // nth.
                            for (long long at = pos - 1; at + sub <= len; ++at)
                                if (u.text.compare(size_t(at), size_t(sub), v.text) == 0 && ++found == nth)
                                    return Num(at + 1);
                        } else {
                            for (long long at = std::min(len + pos, len - sub); at >= 0; --at)
                                if (u.text.compare(size_t(at), size_t(sub), v.text) == 0 && ++found == nth)
                                    return Num(at + 1);
                        }
                        return Num(0);
                    }};
        }
        case 5: {
            // NVL of numbers: y is evaluated only when x is NULL.
            Expr x = number(depth + 1), y = number(depth + 1);
            return {"nvl(" + x.sql + ", " + y.sql + ")", [x, y](const EmpRow& r) {
                        Value v = x.eval(r);
                        return v.kind == Value::Null ? y.eval(r) : v;
                    }};
        }
        default: {
            Expr x = number(depth + 1);
            // One numeric search and a fallback. The search is a literal, so a NULL value never
            // matches it and gives o.
            Expr s = numberLiteral(), t = number(depth + 1), o = number(depth + 1);
            return {"decode(" + x.sql + ", " + s.sql + ", " + t.sql + ", " + o.sql + ")",
                    [x, s, t, o](const EmpRow& r) {
                        Value v = x.eval(r), w = s.eval(r);
                        return v.kind == w.kind && v.number == w.number ? t.eval(r) : o.eval(r);
                    }};
        }
        }
    }
    // A condition: true, false or unknown (NULL) by Oracle's rules; unknown
    // keeps no row.
    std::pair<std::string, std::function<int(const EmpRow&)>> condition() {
        // Four forms. Texts and numbers start at depth 1, one level closer to the leaves-only
        // limit.
        switch (b.next() % 4) {
        case 0: {
            Expr x = text(1);
            const bool negated = b.next() & 1;
            return {x.sql + (negated ? " is not null" : " is null"), [x, negated](const EmpRow& r) {
                        // IS NULL and IS NOT NULL are always true or false, never unknown.
                        return int((x.eval(r).kind == Value::Null) != negated);
                    }};
        }
        case 1: {
            Expr x = text(1), y = text(1);
            return {x.sql + " = " + y.sql, [x, y](const EmpRow& r) {
                        Value u = x.eval(r), v = y.eval(r);
                        // A NULL on either side gives −1, unknown, which keeps no row.
                        if (u.kind == Value::Null || v.kind == Value::Null) return -1;
                        return int(u.text == v.text);
                    }};
        }
        case 2: {
            Expr x = number(1), y = number(1);
            return {x.sql + " = " + y.sql, [x, y](const EmpRow& r) {
                        Value u = x.eval(r), v = y.eval(r);
                        if (u.kind == Value::Null || v.kind == Value::Null) return -1;
                        return int(u.number == v.number);
                    }};
        }
        // ROWNUM here also marks the query for refusal, so the constant 1 is never used.
        default: rownum = true; return {"rownum <= 3", [](const EmpRow&) { return 1; }};
        }
    }
};

// A query built from the bytes, run translated, against the model's rows.
void CompareWithModel(const uint8_t* data, size_t size) {
    // One to three select items, each a text two times in three, else a number.
    Bytes bytes{data, size};
    Builder build{bytes};
    std::vector<Expr> items;
    for (unsigned n = 1 + bytes.next() % 3; n > 0; --n)
        items.push_back(bytes.next() % 3 ? build.text(0) : build.number(0));
    const bool filtered = bytes.next() & 1;
    auto where = filtered ? build.condition() : std::pair<std::string, std::function<int(const EmpRow&)>>{};
    std::string sql = "select ";
    for (size_t k = 0; k < items.size(); ++k) sql += (k ? ", " : "") + items[k].sql;
    // ", rownum" is added only when some branch used ROWNUM, so every such query names it at least
    // twice.
    if (build.rownum) sql += ", rownum";
    sql += " from emp";
    if (filtered) sql += " where " + where.first;
    // A new resolver for each query, so checkFor's count starts at 0.
    FixedResolver resolver;
    oci::Translation t;
    const bool ok = oci::translate(sql, resolver, "SCOTT", t);
    // Any query using ROWNUM must fail with 3001, whatever else it holds.
    if (build.rownum) {
        if (ok || t.errorCode != 3001) std::fprintf(stderr, "query: %s\n", sql.c_str());
        fuzz_check(!ok && t.errorCode == 3001, "ROWNUM is refused with 3001");
        return;
    }
    if (!ok) std::fprintf(stderr, "query: %s\nORA-%d\n", sql.c_str(), t.errorCode);
    fuzz_check(ok, "a query of the rewritten constructs translates");
    std::vector<std::string> ours, want;
    std::string why;
    // The translation must run to its end, as sqlite_rows returning 1 requires. why carries the
    // reason when it does not.
    const int ran = oci::testing::sqlite_rows(kTables, t.sql, true, t.hiddenRowid ? 1 : 0, ours, &why);
    if (ran != 1)
        std::fprintf(stderr, "query: %s\ntranslated: %s\n%s\n", sql.c_str(), t.sql.c_str(), why.c_str());
    fuzz_check(ran == 1, "a query of the rewritten constructs runs");
    // The model keeps a row only when the condition gives 1, dropping false and unknown. Its cells
    // are joined by tabs, as sqlite_rows writes them.
    for (const EmpRow& r : kEmp) {
        if (filtered && where.second(r) != 1) continue;
        std::string row;
        for (size_t k = 0; k < items.size(); ++k) {
            if (k) row += '\t';
            row += Shown(items[k].eval(r));
        }
        want.push_back(row);
    }
    // The stand-in's rows, the quotes of its texts dropped.
    for (std::string& row : ours) {
        // A quote at either end of a cell is dropped. For example, 'SMITH' becomes SMITH, matching
        // Shown.
        std::string plain;
        for (size_t k = 0; k < row.size(); ++k) {
            const bool cellStart = k == 0 || row[k - 1] == '\t';
            const bool cellEnd = k + 1 == row.size() || row[k + 1] == '\t';
            if (row[k] == '\'' && (cellStart || cellEnd)) continue;
            plain += row[k];
        }
        row = plain;
    }
    // The query has no ORDER BY, so rows are compared as sorted lists.
    std::sort(ours.begin(), ours.end());
    std::sort(want.begin(), want.end());
    if (ours != want) {
        std::fprintf(stderr, "query: %s\ntranslated: %s\n", sql.c_str(), t.sql.c_str());
        for (size_t k = 0; k < std::max(ours.size(), want.size()) && k < 8; ++k)
            std::fprintf(stderr, "  ours %-30s model %s\n", k < ours.size() ? ours[k].c_str() : "-",
                         k < want.size() ? want[k].c_str() : "-");
    }
    fuzz_check(ours == want, "a translated query gives the rows of Oracle's meaning");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 20000 bytes are skipped.
    if (size > 20000) return 0;
    // A leading byte 2 sends the rest to the model. That byte is not part of the builder's
    // choices.
    if (size >= 1 && data[0] == 2) {
        CompareWithModel(data + 1, size - 1);
        return 0;
    }
    std::string sql(reinterpret_cast<const char*>(data), size);
    FixedResolver resolver;
    oci::Translation t;
    // The whole input is the SQL text, NULs included. SCOTT is the current schema.
    bool ok = oci::translate(sql, resolver, "SCOTT", t);
    int length = static_cast<int>(sql.size());
    if (!ok) {
        fuzz_check(t.errorCode > 0, "a failed translation names an Oracle error");
        // The offset may equal the length, pointing just past the text.
        fuzz_check(t.errorOffset >= 0 && t.errorOffset <= length, "error offset outside the text");
        if (sql.find('\0') != std::string::npos)
            fuzz_check(t.errorCode == 911 && size_t(t.errorOffset) == sql.find('\0'),
                       "a text holding a NUL is refused at its first NUL with 911");
        return 0;
    }
    fuzz_check(sql.find('\0') == std::string::npos, "a text holding a NUL is never translated");
    int previous = -1;
    // Translated offsets must never decrease, and every original offset must lie within 0..length.
    for (const auto& [translated, original] : t.map) {
        fuzz_check(translated >= previous, "offset map out of order");
        previous = translated;
        fuzz_check(original >= 0 && original <= length, "mapped offset outside the text");
    }
    // Samples offsets of the translation in steps of 1 + size/64. For a 100-byte translation the
    // step is 2, giving 0, 2, …, 100. Each must map back inside the original text.
    for (int off = 0; off <= static_cast<int>(t.sql.size()); off += 1 + static_cast<int>(t.sql.size() / 64)) {
        int o = oci::originalOffset(t, off);
        fuzz_check(o >= 0 && o <= length, "original offset outside the text");
    }
    for (int slot : t.slots) fuzz_check(slot >= 0 && slot <= length, "value position outside the text");
    // sqlite_accepts must return 0 or 1. Any other result fails the check.
    const int accepted = oci::testing::sqlite_accepts(t.sql);
    fuzz_check(accepted == 0 || accepted == 1, "SQLite compiles the translation");
    // DML whose values are converted before the step: the values are the
    // binds', and SQLite takes the text without the conversions, on the
    // tables, exactly when it takes the translation.
    fuzz_check(t.conversions.empty() == t.fastSql.empty(), "a text without conversions where there are some");
    // Each conversion's source must be a 1-based index into bindNames.
    for (const oci::Conversion& c : t.conversions)
        fuzz_check(c.source >= 1 && size_t(c.source) <= t.bindNames.size(), "a converted value is no bind's");
    // Both texts are compiled against the same tables. One compiling without the other fails the
    // check.
    if (!t.fastSql.empty())
        fuzz_check(
            oci::testing::sqlite_compiles(kTables, t.sql) ==
                oci::testing::sqlite_compiles(kTables, t.fastSql),
            "SQLite takes the text with the values converted before the step otherwise than the translation");
    CompareWithSqlite(sql, t);
    return 0;
}

// A query of the part of the language both dialects read alike, over EMP
// and DEPT: the rows it gives are compared.
std::string SameInBothQuery(std::mt19937_64& rng) {
    // Picks one of the choices uniformly by rng modulo their count.
    auto pick = [&](std::initializer_list<const char*> l) {
        return std::string(l.begin()[rng() % l.size()]);
    };
    // One query in three joins EMP and DEPT under aliases e and d. Columns and conditions then use
    // those aliases.
    const bool join = rng() % 3 == 0;
    auto column = [&] {
        return join ? pick({"e.empno", "e.ename", "e.deptno", "d.deptno", "d.dname"})
                    : pick({"empno", "ename", "deptno"});
    };
    auto number = [&] { return pick({"10", "20", "7500", "7369", "0", "-1", "2.5", "1e3"}); };
    auto numeric = [&] {
        std::string n = join ? pick({"e.empno", "e.deptno", "d.deptno"}) : pick({"empno", "deptno"});
        if (rng() % 3 == 0) n += pick({" + ", " - ", " * "}) + number();
        return n;
    };
    std::function<std::string(int)> condition = [&](int level) -> std::string {
        // Past level 2, only the five forms without recursion remain, which bounds nesting. None
        // of the forms uses a word or operator that SameInBoth leaves out.
        switch (rng() % (level > 2 ? 5 : 9)) {
        case 0: return numeric() + pick({" = ", " <> ", " < ", " >= "}) + number();
        case 1:
            return (join ? pick({"e.ename", "d.dname"}) : std::string("ename")) +
                   pick({" = ", " > ", " <> "}) + pick({"'SMITH'", "'KING'", "'M'", "'SALES'", "'x''y'"});
        case 2: return numeric() + " between " + number() + " and " + number();
        case 3: return numeric() + pick({" in (10, 20)", " not in (30, 40)", " in (7369, 7839, 1)"});
        case 4: return column() + pick({" is null", " is not null"});
        case 5: return "(" + condition(level + 1) + pick({" and ", " or "}) + condition(level + 1) + ")";
        case 6: return "not (" + condition(level + 1) + ")";
        case 7:
            // An IN over a subquery of DEPT, on the join's e.deptno or plain deptno.
            return (join ? "e.deptno" : "deptno") + pick({" in ", " not in "}) +
                   "(select deptno from dept where " + pick({"deptno > 10", "dname <> 'SALES'"}) + ")";
        default:
            return std::string(rng() % 2 ? "" : "not ") +
                   "exists (select 1 from dept x where x.deptno = " + (join ? "e.deptno" : "deptno") + ")";
        }
    };
    std::string items;
    // One in four is grouped. The items are then the group key and one aggregate.
    const bool grouped = rng() % 4 == 0;
    if (grouped) {
        items = (join ? "d.dname, " : "deptno, ") +
                (join ? pick({"count(*)", "max(e.empno)", "min(e.ename)", "sum(e.empno)", "avg(e.deptno)",
                              "count(distinct e.ename)"})
                      : pick({"count(*)", "max(empno)", "min(ename)", "sum(empno)", "avg(deptno)",
                              "count(distinct ename)"}));
    } else {
        // Otherwise, one to three items, each a CASE on a condition one time in four.
        for (size_t n = 1 + rng() % 3; n > 0; --n)
            items += (items.empty() ? "" : ", ") +
                     (rng() % 4 == 0 ? "case when " + condition(2) + " then " + number() + " else 0 end"
                                     : column());
    }
    const std::string from = join ? pick({"emp e, dept d", "emp e join dept d on e.deptno = d.deptno",
                                          "dept d left join emp e on e.deptno = d.deptno"})
                                  : pick({"emp", "scott.emp", "v_emp"});
    auto where = [&] {
        std::string w = rng() % 4 != 0 ? condition(0) : "";
        // The comma join always gets e.deptno = d.deptno first, joined by AND to any condition
        // drawn.
        if (from == "emp e, dept d") w = "e.deptno = d.deptno" + (w.empty() ? "" : " and " + w);
        return w.empty() ? w : " where " + w;
    };
    // DISTINCT one time in five, but never with grouping.
    const std::string head =
        std::string("select ") + (rng() % 5 == 0 && !grouped ? "distinct " : "") + items + " from " + from;
    std::string q = head + where();
    // The grouped query groups by its key, with HAVING count(*) > 1 half the time. Otherwise, one
    // time in six it is compounded with the same head and a where drawn afresh, so both sides have
    // the same columns.
    if (grouped)
        q += std::string(" group by ") + (join ? "d.dname" : "deptno") +
             (rng() % 2 ? " having count(*) > 1" : "");
    else if (rng() % 6 == 0)
        q += pick({" union ", " union all ", " intersect "}) + head + where();
    return q;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    // Half the inputs are model inputs: byte 2, then 4 to 63 random bytes for the builder.
    if (rng() % 2 == 0) { // a query of the rewritten constructs, from bytes
        std::string s = "\x02";
        for (size_t n = 4 + rng() % 60; n > 0; --n) s += char(rng());
        return s;
    }
    // Of the rest, half are queries from SameInBothQuery and half come from fuzz_sql_generate with
    // these fragments.
    if (rng() % 2) return SameInBothQuery(rng);
    return fuzz_sql_generate(rng,
                             {"emp ", "dept ", "empno ", "1 ", "\"EMP\" ", "scott.", "system.t ",
                              "connect by ", "start with ", "\xE3\x81\x82 ", "returning ", "into "},
                             30);
}
const uint64_t fuzz_default_count = 1000;
