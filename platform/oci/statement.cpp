// Statement execution over SQLite: translate, bind, run, describe and fetch.
#include "catalog.h"
#include "nonblock.h"
#include "values.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace oci {

Stmt::~Stmt() {
    reset();
    for (auto* b : binds) delete b;
    for (auto* d : defines) delete d;
    for (auto* p : params) delete p;
}

// With keepCompiled and a compiled st, both statements are only rewound by sqlite3_reset, which
// keeps their compiled form and bindings for the next execution. In every other case both are
// finalized and set to null. Either way the execution flags go false and rowCount restarts at
// zero, so a following fetch sees a statement not yet executed.
void Stmt::reset(bool keepCompiled) {
    if (st && keepCompiled) {
        sqlite3_reset(st);
        if (fastSt) sqlite3_reset(fastSt);
    } else {
        if (st) sqlite3_finalize(st);
        if (fastSt) sqlite3_finalize(fastSt);
        st = fastSt = nullptr;
    }
    executed = rowPending = finished = endReported = false;
    rowCount = 0;
    // The parameter map built by mapParams is keyed by the st pointer. Once st is finalized that
    // key is cleared, so the map is rebuilt for the next compiled statement, even if SQLite hands
    // back the same address.
    if (!st) paramBindsFor = nullptr;
}

// Drops everything tied to the previous text: compiled statements, binds, defines, described
// columns and the cached translation, while the handles in params are kept. The text is only
// stored and converted here; translation waits for stmtExecute, through translateFor, because it
// needs a session.
void stmtPrepare(Stmt& s, const char* text, size_t len) {
    s.reset();
    // A new statement text drops the binds and defines of the old one.
    for (auto* b : s.binds) delete b;
    for (auto* d : s.defines) delete d;
    s.binds.clear();
    s.paramBindsFor = nullptr;
    s.defines.clear();
    // A null text gives an empty statement whatever len says.
    s.clientSql.assign(text ? text : "", text ? len : 0);
    // The codec fills sql with the UTF-8 form, and fills toClient, indexed by offsets in that
    // UTF-8 text, with the matching client byte offsets that clientOffset reads back when an error
    // position is reported.
    s.env->codec.toUtf8(s.clientSql.data(), s.clientSql.size(), s.sql, &s.toClient);
    s.translated = false;
    s.described = false;
    s.prepared = true;
    // With translated false and no session, the next translateFor translates anew, even on the
    // session used before.
    s.session = nullptr;
    s.cols.clear();
    s.parseOffset = 0;
}

// Always inside the caller's text: an error at its very end points at the last byte.
int clientOffset(const Stmt& s, int off) {
    // Maps an error offset in the UTF-8 text to a byte offset in the caller's text, clamped into
    // it. A negative offset, an empty map or an empty text gives 0; an offset past the map gives
    // the last byte; a mapped value beyond the text is cut to the last byte. Example: a 10-byte
    // client text with off 12 past the map gives 9.
    if (off < 0 || s.toClient.empty() || s.clientSql.empty()) return 0;
    int last = int(s.clientSql.size()) - 1;
    if (size_t(off) >= s.toClient.size()) return last;
    return std::min(s.toClient[size_t(off)], last);
}

// Turns the connection's last error message into an Oracle error. A message starting with "ORA-"
// is decoded directly. Any other message is matched against SQLite's texts in the order below, and
// the first match decides; one matching none becomes code 600 with the message as detail. The
// "ORA-" and unique-constraint cases set their own position and return early. Every other case
// gets its position at the end.
OraError sqliteError(Session& s, int rc, const Translation* t, int outOffset) {
    std::string msg = sqlite3_errmsg(s.conn);
    OraError e;
    if (msg.compare(0, 4, "ORA-") == 0) {
        // Raised by one of our functions: "ORA-nnnnn|slot|detail".
        int code = std::atoi(msg.c_str() + 4);
        // Example: "ORA-12345|3|abc" gives code 12345 (atoi stops at the first '|'), slot 3 and
        // detail "abc". Without any '|' the slot is -1 and the detail empty; with only one '|' the
        // detail is empty. A slot within t->slots gives the offset directly, with no
        // originalOffset mapping.
        size_t a = msg.find('|'), b = a == std::string::npos ? a : msg.find('|', a + 1);
        int slot = a == std::string::npos ? -1 : std::atoi(msg.c_str() + a + 1);
        std::string detail = b == std::string::npos ? "" : msg.substr(b + 1);
        e = makeError(code, detail);
        if (t && slot >= 0 && size_t(slot) < t->slots.size()) e.offset = t->slots[size_t(slot)];
        return e;
    }
    // The text following the first occurrence of prefix, or an empty string when prefix is absent.
    auto after = [&](const char* prefix) {
        size_t p = msg.find(prefix);
        return p == std::string::npos ? std::string() : msg.substr(p + std::strlen(prefix));
    };
    // The break flag is checked before any message text, so a requested break reports code 1013
    // whatever SQLite's message says.
    if (rc == SQLITE_INTERRUPT || s.breakRequested) {
        e = makeError(1013);
    } else if (busyResult(rc)) {
        e = makeError(54);
    } else if (msg.find("no such table") != std::string::npos) {
        e = makeError(942);
    } else if (msg.find("no such column") != std::string::npos) {
        // Example: "no such column: t.amount" keeps "amount" after the last dot and gives code 904
        // with detail "\"AMOUNT\"".
        std::string col = after("no such column: ");
        size_t dot = col.rfind('.');
        if (dot != std::string::npos) col = col.substr(dot + 1);
        e = makeError(904, "\"" + upperAscii(col) + "\"");
    } else if (msg.find("ambiguous column") != std::string::npos) {
        e = makeError(918);
    } else if (msg.find("UNIQUE constraint failed") != std::string::npos ||
               msg.find("PRIMARY KEY must be unique") != std::string::npos) {
        // Named as the dictionary lists the unique constraint or index over the failed columns.
        std::string cols = after("failed: ");
        // Example: "UNIQUE constraint failed: T.A, T.B" gives cols "T.A, T.B". The loop cuts at ",
        // " (a=0,b=3 gives "T.A"; a=5,b=8 gives "T.B"; a=10 ends it) and keeps the part after each
        // dot, so names is {"A","B"}. An empty cols yields one empty name.
        std::vector<std::string> names;
        for (size_t a = 0; a <= cols.size();) {
            size_t b = cols.find(", ", a);
            if (b == std::string::npos) b = cols.size();
            std::string c = cols.substr(a, b - a);
            size_t dot = c.find('.');
            names.push_back(dot == std::string::npos ? c : c.substr(dot + 1));
            a = b + 2;
        }
        int off = outOffset >= 0 ? outOffset : sqlite3_error_offset(s.conn);
        std::string name = t ? uniqueConstraintName(s, t->target, names) : std::string();
        // When the dictionary lookup finds no constraint, the name is built from the target as
        // owner.SYS_C_ plus the table name. With no translation at all, the raw column list
        // becomes the name.
        if (name.empty()) name = t ? t->target.owner + ".SYS_C_" + t->target.name : cols;
        e = makeError(1, name);
        if (t && off >= 0) e.offset = originalOffset(*t, off);
        return e;
    } else if (msg.find("CHECK constraint failed") != std::string::npos) {
        // Named constraints by their name; an unnamed one by the table's.
        std::string name = after("failed: ");
        // Only a nonempty text made of uppercase ASCII letters, digits, '_', '$' and '#' is taken
        // as the constraint's name. Example: "CK_AMT" gives owner.CK_AMT, while "amount > 0" fails
        // the test and gives owner.SYS_C_ plus the table name.
        bool plain = !name.empty() &&
                     name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$#") == std::string::npos;
        std::string owner = t ? t->target.owner : "";
        e = makeError(2290, owner + "." + (plain ? name : "SYS_C_" + (t ? t->target.name : std::string())));
    } else if (msg.find("NOT NULL constraint failed") != std::string::npos) {
        std::string col = after("failed: ");
        std::string owner = t ? t->target.owner : "";
        size_t dot = col.find('.');
        // Example: owner "S" and column "T.A" give "\"S\".\"T\".\"A\"": owner, table and column,
        // each quoted.
        std::string q = "\"" + owner + "\".\"" + col.substr(0, dot) + "\".\"" +
                        (dot == std::string::npos ? col : col.substr(dot + 1)) + "\"";
        // Another table's column is updated: a foreign key's ON DELETE SET NULL.
        bool update = t && (t->kind == Kind::Update ||
                            (dot != std::string::npos && col.substr(0, dot) != t->target.name));
        // Code 1407 is chosen for an UPDATE statement, or when the failing column's table differs
        // from the target table; otherwise the code is 1400.
        e = makeError(update ? 1407 : 1400, q);
    } else if (msg.find("FOREIGN KEY constraint failed") != std::string::npos) {
        // Which key, the statement's runner finds out.
        e = makeError(t && t->kind == Kind::Delete ? 2292 : 2291,
                      t ? t->target.owner + ".SYS_C_" + t->target.name : "");
    } else if (msg.find(" values for ") != std::string::npos && msg.find("ORA$SRC") != std::string::npos) {
        // A query inserted with more or fewer columns than named.
        int values = 0, columns = 0;
        // Reads the two counts after "has ". Example: "has 3 values for 2" gives 913 since 3 > 2,
        // and 2 values for 3 gives 947. If the text does not scan, both counts stay 0 and 947
        // results.
        std::sscanf(after("has ").c_str(), "%d values for %d", &values, &columns);
        e = makeError(values > columns ? 913 : 947);
    } else if (msg.find("because it is a view") != std::string::npos) {
        e = makeError(1732);
    } else if (msg.find("no such savepoint") != std::string::npos) {
        e = makeError(1086, upperAscii(after("no such savepoint: ")));
    } else if (msg.find("incomplete input") != std::string::npos) {
        e = makeError(936);
    } else if (msg.find("syntax error") != std::string::npos) {
        // A syntax error that names a token ("near \"...") gives 933; one without a token gives
        // 900.
        e = makeError(msg.find("near \"") != std::string::npos ? 933 : 900);
    } else if (msg.find("wrong number of arguments") != std::string::npos) {
        e = makeError(909);
    } else if (msg.find("no such function") != std::string::npos) {
        e = makeError(904, "\"" + upperAscii(after("no such function: ")) + "\"");
    } else {
        e = makeError(600, msg);
    }
    // Sets the position for every case that reached this point. It uses the caller's outOffset
    // when that is non-negative, else SQLite's own error offset. The offset is mapped into the
    // statement text only when a translation is given.
    int off = outOffset >= 0 ? outOffset : sqlite3_error_offset(s.conn);
    if (t && off >= 0) e.offset = originalOffset(*t, off);
    return e;
}

namespace {

// A value of the caller's buffer, which need be neither aligned nor of type T.
template <class T> T readValue(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A SQLT_AFC value compared with a CHAR column compares blank-padded: with its
// trailing blanks replaced by the column's padding it matches the stored value.
void padForChar(const Stmt& s, const std::string& name, std::string& utf8) {
    // Only the first charBinds entry with this bind's name is used; the function returns after it.
    // A bind with no entry leaves the text unchanged. So does a declared type other than CHAR, or
    // a length of zero or less.
    for (auto& [bind, decl] : s.tr.charBinds) {
        if (bind != name) continue;
        DeclType t = parseDeclType(decl);
        if (t.cls != TypeClass::Char || t.length <= 0) return;
        // Trailing blanks are cut first, so a value padded to some other width is re-padded to the
        // column's width. A text longer than the width stays longer and is never cut.
        size_t end = utf8.find_last_not_of(' ');
        utf8.resize(end == std::string::npos ? 0 : end + 1);
        size_t actual = utf8.size();
        // With character semantics the length counts UTF-8 characters, that is, bytes other than
        // continuation bytes (10xxxxxx). Example: length 3 with "é " is cut to "é", which is 2
        // bytes but 1 character, so it gets 2 blanks. With byte semantics it counts 2 and gets 1
        // blank.
        if (t.charSemantics) {
            actual = 0;
            for (unsigned char ch : utf8)
                if ((ch & 0xC0) != 0x80) ++actual;
        }
        if (actual < size_t(t.length)) utf8.append(size_t(t.length) - actual, ' ');
        return;
    }
}

// Bind value k of parameter p: NULL, a number, or a text in UTF-8. A UTF-8
// client's bytes are the text itself: DML, whose steps all run within the
// execution, reads them where the client keeps them. A query steps again at
// each fetch, after the client may have reused its buffers: it reads a copy,
// kept in bindUtf8 until the next iteration binds again, as is the text of
// another client.
struct BoundValue {
    // Selects which of i, d or text bindTo reads; SQLITE_NULL, the default, binds NULL.
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    // Not owned: it views either the caller's bind buffer or a string in s.bindUtf8. Those bytes
    // must stay unchanged while SQLite holds the pointer bound with SQLITE_STATIC.
    std::string_view text;
};

// The indicator array holds one 2-byte sb2 per iteration, and values sit size bytes apart; a
// negative size gives stride 0. An indicator of -1, or a null value pointer, yields NULL. Example:
// size 4 and k 3 read the value at byte 12 and the indicator at byte 6.
BoundValue readBind(Stmt& s, int p, BindH* b, ub4 k) {
    const Env& env = *s.env;
    BoundValue out;
    sb2* ind = b->ind ? reinterpret_cast<sb2*>(reinterpret_cast<char*>(b->ind) + size_t(k) * 2) : nullptr;
    if ((ind && *ind == -1) || !b->value) return out;
    const char* v = static_cast<const char*>(b->value) + size_t(k) * size_t(std::max<sb4>(b->size, 0));
    switch (b->dty) {
    case SQLT_INT:
        out.type = SQLITE_INTEGER;
        // The integer width comes from size: 8, 2 or 1 bytes, with any other size read as 4 bytes.
        // Each is sign-extended into the int64.
        out.i = b->size == 8   ? readValue<int64_t>(v)
                : b->size == 2 ? readValue<int16_t>(v)
                : b->size == 1 ? readValue<int8_t>(v)
                               : readValue<int32_t>(v);
        return out;
    case SQLT_FLT:
        out.type = SQLITE_FLOAT;
        // Size 4 reads a float; any other size reads a double.
        out.d = b->size == 4 ? readValue<float>(v) : readValue<double>(v);
        return out;
    default: {
        size_t n = 0;
        // SQLT_STR and type 0 read up to the first NUL within size bytes, or all size bytes when
        // there is none. Example: size 10 holding "abc\0..." gives length 3.
        if (b->dty == SQLT_STR || b->dty == 0) {
            const size_t room = size_t(std::max<sb4>(b->size, 0));
            const void* end = std::memchr(v, 0, room);
            n = end ? size_t(static_cast<const char*>(end) - v) : room;
        } else {
            // Other text types take this iteration's length from alen when it is given, else the
            // whole size of the slot.
            n = b->alen ? b->alen[k] : size_t(std::max<sb4>(b->size, 0));
        }
        // A zero-length value binds as NULL, not as an empty text.
        if (n == 0) return out;
        out.type = SQLITE_TEXT;
        // NCHAR-form binds convert with the national codec; all others use the environment's
        // codec.
        const Codec& codec = b->form == SQLCS_NCHAR ? env.ncodec : env.codec;
        const bool dml = s.tr.kind == Kind::Insert || s.tr.kind == Kind::Update || s.tr.kind == Kind::Delete;
        // The caller's bytes are bound in place only for DML whose codec passes this test, and
        // never for SQLT_AFC, whose text padForChar has to rewrite.
        if (dml && codec.cp == 65001 && b->dty != SQLT_AFC) {
            out.text = std::string_view(v, n);
            return out;
        }
        // Each parameter has its own slot, sized earlier by mapParams. Converting one parameter
        // therefore never overwrites another parameter's text that is still bound with
        // SQLITE_STATIC.
        std::string& utf8 = s.bindUtf8[size_t(p - 1)];
        codec.toUtf8(v, n, utf8);
        // Padding runs after conversion, because the declared length is counted on the UTF-8 text.
        if (b->dty == SQLT_AFC) padForChar(s, b->name, utf8);
        out.text = utf8;
        return out;
    }
    }
}

// Returns true only when SQLite accepted the bind. Text is bound with SQLITE_STATIC, so SQLite
// does not copy it: the bytes must stay alive until the parameter is rebound or the statement is
// finalized.
bool bindTo(sqlite3_stmt* st, int p, const BoundValue& v) {
    switch (v.type) {
    case SQLITE_NULL: return sqlite3_bind_null(st, p) == SQLITE_OK;
    case SQLITE_INTEGER: return sqlite3_bind_int64(st, p, v.i) == SQLITE_OK;
    case SQLITE_FLOAT: return sqlite3_bind_double(st, p, v.d) == SQLITE_OK;
    default: return sqlite3_bind_text(st, p, v.text.data(), int(v.text.size()), SQLITE_STATIC) == SQLITE_OK;
    }
}

// Reads bind value k into parameter p.
bool bindValue(Stmt& s, sqlite3_stmt* st, int p, BindH* b, ub4 k) {
    return bindTo(st, p, readBind(s, p, b, k));
}

// Linear search for the first bind whose name matches exactly; null when none does.
BindH* findBind(Stmt& s, const std::string& name) {
    for (auto* b : s.binds)
        if (b->name == name) return b;
    return nullptr;
}

// The bind of each parameter of st, found again when st or the binds changed.
void mapParams(Stmt& s, int n) {
    // Sized before any bind: growing later would move the texts SQLite points at.
    if (s.bindUtf8.size() < size_t(n)) s.bindUtf8.resize(size_t(n));
    // The map is rebuilt when st is a different compiled statement, when the number of binds
    // changed, or when the parameter count differs. Otherwise the cached pointers are reused
    // across iterations and executions.
    if (s.paramBindsFor != s.st || s.paramBindsCount != s.binds.size() || s.paramBinds.size() != size_t(n)) {
        s.paramBinds.resize(size_t(n));
        // Parameter p takes the bind named tr.bindNames[p-1]. A name with no bind leaves a null
        // entry, which bindAll reports as 1008 and runConverted treats as NotRun.
        for (int p = 1; p <= n; ++p) s.paramBinds[size_t(p - 1)] = findBind(s, s.tr.bindNames[size_t(p - 1)]);
        s.paramBindsFor = s.st;
        s.paramBindsCount = s.binds.size();
    }
}

// Binds iteration k into every parameter of st in order. A parameter without a bind stops with
// error 1008; the parameters before it stay bound and the rest keep what they had.
bool bindAll(Stmt& s, ub4 k, OraError& err) {
    int n = sqlite3_bind_parameter_count(s.st);
    mapParams(s, n);
    for (int p = 1; p <= n; ++p) {
        BindH* b = s.paramBinds[size_t(p - 1)];
        if (!b) {
            err = makeError(1008);
            return false;
        }
        bindValue(s, s.st, p, b, k);
    }
    return true;
}

// Describes the result columns of the prepared query.
void describe(Stmt& s) {
    // The column list is rebuilt from scratch each time, so a statement described again after
    // recompiling never keeps stale columns.
    s.cols.clear();
    s.colMap.clear();
    s.rowidCol = -1;
    int n = sqlite3_column_count(s.st);
    const auto& items = s.tr.items;
    int stars = 0;
    for (auto& it : items) stars += it.star ? 1 : 0;
    // Expand the select list to one entry per result column.
    std::vector<const SelectItem*> perCol;
    for (auto& it : items) {
        if (!it.star) {
            perCol.push_back(&it);
            continue;
        }
        // Each star gets an equal share of the columns left after the plain items and the hidden
        // row id. Example: items a, *, b with 6 result columns and a hidden row id give width (6 -
        // 2 - 1) / 1 = 3. perCol is then a, three nulls, b, and column 5 is the row id.
        int width = stars ? (n - int(items.size() - size_t(stars)) - (s.tr.hiddenRowid ? 1 : 0)) / stars : 0;
        for (int k = 0; k < width; ++k) perCol.push_back(nullptr);
    }
    for (int i = 0; i < n; ++i) {
        Column c;
        const char* nm = sqlite3_column_name(s.st, i);
        c.name = nm ? nm : "";
        // An ORA$ROWID column never enters cols or colMap. Only the last column, when hiddenRowid
        // is set, becomes rowidCol.
        if (c.name == "ORA$ROWID") {
            // The row id kept for LOB locators, not part of the select list.
            if (s.tr.hiddenRowid && i == n - 1) s.rowidCol = i;
            continue;
        }
        // colMap[visible index] holds the SQLite column index; deliverRow reads it to step over
        // the row id column.
        s.colMap.push_back(i);
        const SelectItem* it = size_t(i) < perCol.size() ? perCol[size_t(i)] : nullptr;
        const char* decl = sqlite3_column_decltype(s.st, i);
        // Types are chosen in this order: a ROWID item; the declared type of a plain column, or of
        // a column with no select item; each literal kind; a bind's buffer size; and finally text
        // of 4000 bytes.
        if (it && it->kind == ItemKind::RowId) {
            c.type = SQLT_RID;
            c.size = 10;
        } else if (decl && (!it || it->kind == ItemKind::Column)) {
            DeclType t = parseDeclType(decl);
            c.type = t.col.type;
            c.size = t.col.size;
            c.precision = t.col.precision;
            c.scale = t.col.scale;
            c.form = t.col.form;
            const char* db = sqlite3_column_database_name(s.st, i);
            const char* tab = sqlite3_column_table_name(s.st, i);
            const char* org = sqlite3_column_origin_name(s.st, i);
            int notNull = 0;
            // Nullability is read only when SQLite knows the column's origin; otherwise nullable
            // keeps Column's default.
            if (db && tab && org &&
                sqlite3_table_column_metadata(s.session->conn, db, tab, org, nullptr, nullptr, &notNull,
                                              nullptr, nullptr) == SQLITE_OK)
                c.nullable = notNull ? 0 : 1;
        } else if (it && it->kind == ItemKind::String) {
            c.type = SQLT_AFC;
            c.size = ub2(it->length);
        } else if (it && (it->kind == ItemKind::Number || it->kind == ItemKind::Numeric)) {
            // Numeric items are described with size 22, precision 0 and scale -127, matching the
            // plain NUMBER that resultColumnType gives them.
            c.type = SQLT_NUM;
            c.size = 22;
            c.precision = 0;
            c.scale = -127;
        } else if (it && it->kind == ItemKind::Null) {
            c.type = SQLT_CHR;
            c.size = 0;
        } else if (it && it->kind == ItemKind::Date) {
            c.type = SQLT_DAT;
            c.size = 7;
        } else if (it && (it->kind == ItemKind::Timestamp || it->kind == ItemKind::TimestampTz)) {
            c.type = it->kind == ItemKind::Timestamp ? SQLT_TIMESTAMP : SQLT_TIMESTAMP_TZ;
            c.size = it->kind == ItemKind::Timestamp ? 11 : 13;
            c.scale = sb2(it->fraction);
        } else if (it && it->kind == ItemKind::Text) {
            c.type = SQLT_CHR;
            c.size = ub2(it->length);
        } else if (it && it->kind == ItemKind::IntervalDS) {
            c.type = SQLT_INTERVAL_DS;
            c.size = 11;
            c.precision = 9;
            c.scale = 6;
        } else if (it && it->kind == ItemKind::Bind) {
            // A bind item is as wide as its bind buffer, or 4000 when no bind of that name exists
            // yet.
            BindH* b = findBind(s, it->bindName);
            c.type = SQLT_CHR;
            c.size = ub2(b ? std::max<sb4>(b->size, 0) : 4000);
        } else {
            c.type = SQLT_CHR;
            c.size = 4000;
        }
        s.cols.push_back(c);
    }
    s.described = true;
}

// The current row's value of column i as Oracle text (UTF-8); false for NULL.
bool columnText(Stmt& s, int i, std::string& out) {
    // Converts by SQLite's storage class of the value, not by the described column type.
    sqlite3_stmt* st = s.st;
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: out = std::to_string(sqlite3_column_int64(st, i)); return true;
    case SQLITE_FLOAT:
        // Every '.' becomes the session's first numeric character. With ",." set, for example, a
        // '.' in the number becomes ','.
        out = numberText(sqlite3_column_double(st, i));
        // The session's decimal character.
        if (s.session && s.session->numericCharacters[0] != '.')
            for (char& c : out)
                if (c == '.') c = s.session->numericCharacters[0];
        return true;
    // A blob becomes uppercase hex, two digits per byte: bytes 0x0A and 0xFF give "0AFF". An empty
    // blob returns true with empty text, unlike an empty text value.
    case SQLITE_BLOB: {
        static const char* hex = "0123456789ABCDEF";
        auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
        int n = sqlite3_column_bytes(st, i);
        out.clear();
        for (int k = 0; k < n; ++k) {
            out += hex[p[k] >> 4];
            out += hex[p[k] & 15];
        }
        return true;
    }
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        out.assign(t, size_t(sqlite3_column_bytes(st, i)));
        // An empty text reports false, so callers treat it exactly like SQL NULL.
        return !out.empty();
    }
    }
}

// The current row's TEXT value of column i as stored. In a UTF-8 database that
// is the UTF-8 text itself; reading it as a blob spares SQLite copying it to
// add a terminator, which the caller does not need.
const char* storedText(const Stmt& s, sqlite3_value* v, size_t& n) {
    // A null pointer from SQLite becomes "", so callers can read n bytes without a null check; n
    // is then 0.
    const void* p = s.session && s.session->utf8Storage ? sqlite3_value_blob(v) : sqlite3_value_text(v);
    n = size_t(sqlite3_value_bytes(v));
    return p ? static_cast<const char*>(p) : "";
}

// Places the current row into define slot r; true when a value was cut.
bool deliverRow(Stmt& s, ub4 r) {
    // Fills one row: define i receives visible column i through colMap, and a null define or one
    // past colMap is skipped. The result is true when any text define got fewer bytes than its
    // value has.
    bool cut = false;
    std::string& utf8 = s.scratchUtf8;
    std::string& client = s.scratchClient;
    for (size_t i = 0; i < s.defines.size(); ++i) {
        DefineH* d = s.defines[i];
        if (!d) continue;
        if (i >= s.colMap.size()) continue;
        int col = s.colMap[i];
        int visible = int(i);
        // The indicator, length and return-code arrays each have their own stride in bytes.
        // Example: indSkip 2 and r 3 put the indicator at byte 6; valueSkip 20 and r 3 put the
        // value at byte 60.
        sb2* ind = d->ind ? reinterpret_cast<sb2*>(reinterpret_cast<char*>(d->ind) + size_t(r) * d->indSkip)
                          : nullptr;
        ub2* rlen = d->rlen
                        ? reinterpret_cast<ub2*>(reinterpret_cast<char*>(d->rlen) + size_t(r) * d->lenSkip)
                        : nullptr;
        ub2* rcode = d->rcode
                         ? reinterpret_cast<ub2*>(reinterpret_cast<char*>(d->rcode) + size_t(r) * d->codeSkip)
                         : nullptr;
        char* val = d->value ? d->value + size_t(r) * d->valueSkip : nullptr;
        // For LOB and file defines the value area holds a pointer to the caller's locator. The
        // pointer is read with memcpy, then taken as a LOB locator if it is one and otherwise as a
        // file locator.
        if (d->dty == SQLT_CLOB || d->dty == SQLT_BLOB || d->dty == SQLT_BFILEE) {
            // The caller's locator, whose pointer lies in the value area, is filled in place.
            LobH* l = nullptr;
            if (val) {
                void* p = nullptr;
                std::memcpy(&p, val, sizeof p);
                l = isHandle(p, OCI_DTYPE_LOB) ? as<LobH>(p, OCI_DTYPE_LOB) : as<LobH>(p, OCI_DTYPE_FILE);
            }
            int vt = sqlite3_column_type(s.st, col);
            bool null = vt == SQLITE_NULL;
            ub1 form = visible < int(s.cols.size()) ? s.cols[size_t(visible)].form : SQLCS_IMPLICIT;
            if (l) {
                const void* bytes =
                    vt == SQLITE_BLOB ? sqlite3_column_blob(s.st, col) : sqlite3_column_text(s.st, col);
                size_t n = size_t(sqlite3_column_bytes(s.st, col));
                if (d->dty == SQLT_BLOB && vt == SQLITE_TEXT) {
                    // Hexadecimal text written as a literal.
                    std::string hex(static_cast<const char*>(bytes), n), raw;
                    // Each pair of hex digits becomes one byte, so "0AFF" gives 0x0A and 0xFF; a
                    // trailing odd digit is dropped.
                    for (size_t k = 0; k + 1 < hex.size(); k += 2)
                        raw += char(std::stoi(hex.substr(k, 2), nullptr, 16));
                    fillLocator(*l, d->dty, form, raw.data(), raw.size(), null);
                } else {
                    fillLocator(*l, d->dty, form, bytes, n, null);
                }
                // The row it names, for writes.
                const char* db = sqlite3_column_database_name(s.st, col);
                const char* tab = sqlite3_column_table_name(s.st, col);
                const char* org = sqlite3_column_origin_name(s.st, col);
                // hasRow needs the hidden row id column and a known origin (database, table,
                // column). Only then does the locator record them together with this row's id.
                l->hasRow = s.rowidCol >= 0 && db && tab && org;
                if (l->hasRow) {
                    l->owner = db;
                    l->table = tab;
                    l->column = org;
                    l->rowid = sqlite3_column_int64(s.st, s.rowidCol);
                }
            }
            // LOB defines report NULL through the indicator and the return code only; rlen is left
            // untouched.
            if (ind) *ind = null ? -1 : 0;
            if (rcode) *rcode = null ? 1405 : 0;
            continue;
        }
        // The column's value read once; the connection is this thread's alone for the call.
        sqlite3_value* cv = sqlite3_column_value(s.st, col);
        int vt = sqlite3_value_type(cv);
        // A NULL value sets indicator -1, return code 1405 and length 0, and leaves the caller's
        // value bytes untouched.
        if (vt == SQLITE_NULL) {
            if (ind) *ind = -1;
            if (rcode) *rcode = 1405;
            if (rlen) *rlen = 0;
            continue;
        }
        // Any size other than 8 receives a 32-bit value, the low 32 bits of the 64-bit one.
        if (d->dty == SQLT_INT && val) {
            int64_t v = sqlite3_value_int64(cv);
            if (d->size == 8)
                std::memcpy(val, &v, 8);
            else {
                int32_t x = int32_t(v);
                std::memcpy(val, &x, 4);
            }
            if (ind) *ind = 0;
            if (rcode) *rcode = 0;
            if (rlen) *rlen = ub2(d->size);
            continue;
        }
        if (d->dty == SQLT_FLT && val) {
            double v = sqlite3_value_double(cv);
            // Size 4 receives a float; any other size receives an 8-byte double.
            if (d->size == 4) {
                float f = float(v);
                std::memcpy(val, &f, 4);
            } else {
                std::memcpy(val, &v, 8);
            }
            if (ind) *ind = 0;
            if (rcode) *rcode = 0;
            if (rlen) *rlen = ub2(d->size);
            continue;
        }
        // The national codec is used when either the define or the described column has the NCHAR
        // form.
        const Codec& codec = (d->form == SQLCS_NCHAR ||
                              (visible < int(s.cols.size()) && s.cols[size_t(visible)].form == SQLCS_NCHAR))
                                 ? s.env->ncodec
                                 : s.env->codec;
        // Text comes straight from SQLite's buffer when no conversion is needed.
        const char* text;
        size_t textLen;
        char number[kShortNumberText];
        // vtype is the described column type, which decides the date and timestamp formatting
        // below. A define past cols gets type 0.
        ub2 vtype = visible < int(s.cols.size()) ? s.cols[size_t(visible)].type : 0;
        bool date = vtype == SQLT_DAT;
        bool stamp = vtype == SQLT_TIMESTAMP || vtype == SQLT_TIMESTAMP_TZ || vtype == SQLT_TIMESTAMP_LTZ;
        DateTime ts;
        if (stamp && vt == SQLITE_TEXT) {
            // A text that is no stored timestamp is shown as it is.
            const char* v = reinterpret_cast<const char*>(sqlite3_column_text(s.st, col));
            size_t n = size_t(sqlite3_column_bytes(s.st, col));
            // A text that readStoredStamp rejects is shown as it is stored, through the plain text
            // branch below.
            if (readStoredStamp(v, n, ts) != 0) stamp = false;
            // WITH LOCAL TIME ZONE: kept in the database's zone, shown in the session's.
            if (stamp && n > 0 && v[n - 1] == 'Z') ts = inZone(ts, s.session->zone());
        }
        // Example: a session format "DD-MON-RR HH.MI.SSXFF" with column scale 3 becomes "DD-MON-RR
        // HH.MI.SSXFF3", and scale 0 removes the XFF. A format whose XFF is already followed by a
        // digit, or a scale outside 0..9, is used as it is. Only the first XFF is considered.
        if (stamp && vt == SQLITE_TEXT) {
            // Timestamps by the session's format, the fraction at the column's precision.
            int digits = visible < int(s.cols.size()) ? s.cols[size_t(visible)].scale : 6;
            // The zone is shown only for WITH TIME ZONE columns whose stored value carries a zone.
            bool tz = vtype == SQLT_TIMESTAMP_TZ && ts.zone != kNoZone;
            std::string fmt = tz ? s.session->timestampTzFormat : s.session->timestampFormat;
            size_t p = fmt.find("XFF");
            if (p != std::string::npos && digits >= 0 && digits <= 9 &&
                !(p + 3 < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[p + 3]))))
                fmt.replace(p, 3, digits == 0 ? std::string() : "XFF" + std::to_string(digits));
            // The timestamp is formatted into UTF-8 and then always converted into the client
            // character set.
            formatDate(ts, fmt, utf8, s.session->japaneseDates);
            codec.fromUtf8(utf8, client);
            text = client.data();
            textLen = client.size();
        } else if (date && vt == SQLITE_TEXT) {
            DateTime dt;
            size_t storedLen = 0;
            const char* stored = storedText(s, cv, storedLen);
            // A stored date that parses is shown in the session's date format; one that does not
            // parse is shown as stored. Either text then goes through toClient, and its converted
            // copy is used only when it returns true.
            if (parseStoredDate(stored, storedLen, dt)) {
                formatDate(dt, s.session->dateFormat, utf8, s.session->japaneseDates);
                text = utf8.data();
                textLen = utf8.size();
            } else {
                text = stored;
                textLen = storedLen;
            }
            if (codec.toClient(text, textLen, client)) {
                text = client.data();
                textLen = client.size();
            }
        } else if (vt == SQLITE_INTEGER) {
            // Digits read alike in every client character set.
            text = number;
            // Example: -42 gives "-42" with textLen 3, written into the stack buffer without
            // touching the scratch strings.
            textLen =
                size_t(std::to_chars(number, number + sizeof number, sqlite3_value_int64(cv)).ptr - number);
        } else if (vt == SQLITE_FLOAT && (textLen = shortNumberText(sqlite3_value_double(cv), number)) != 0) {
            text = number;
            if (s.session && s.session->numericCharacters[0] != '.')
                for (size_t k = 0; k < textLen; ++k)
                    if (number[k] == '.') number[k] = s.session->numericCharacters[0];
        } else if (vt == SQLITE_TEXT) {
            // The text is taken as stored, and is replaced by a converted copy only when toClient
            // produces one.
            text = storedText(s, cv, textLen);
            if (codec.toClient(text, textLen, client)) {
                text = client.data();
                textLen = client.size();
            }
        } else {
            // Reached for blobs, which are shown as hex, and for floats the short form could not
            // write.
            columnText(s, col, utf8);
            codec.fromUtf8(utf8, client);
            text = client.data();
            textLen = client.size();
        }
        // SQLT_STR keeps one byte for its terminating NUL. Example: size 10 leaves room for 9
        // bytes. A size of 0 or less leaves no room, whatever the type.
        size_t room =
            d->dty == SQLT_STR ? size_t(std::max<sb4>(d->size, 1) - 1) : size_t(std::max<sb4>(d->size, 0));
        size_t n = textLen;
        bool tooLong = n > room;
        // A value that is too long is cut at a whole character within room. Example: 12 bytes into
        // SQLT_CHR of size 10 copies at most 10 bytes. The indicator is then 12, the length is the
        // number of bytes copied, and the return code is 1406.
        if (tooLong) n = codec.wholeChars(text, textLen, room);
        if (val) {
            std::memcpy(val, text, n);
            if (d->dty == SQLT_STR) val[n] = '\0';
        }
        // The indicator carries the full length, capped at 32767, only when the value was cut;
        // rlen always gets the number of bytes written.
        if (ind) *ind = tooLong ? sb2(std::min<size_t>(textLen, 32767)) : 0;
        if (rlen) *rlen = ub2(n);
        if (rcode) *rcode = tooLong ? 1406 : 0;
        cut = cut || tooLong;
    }
    return cut;
}

bool prepareSqlite(Stmt& s, Session& sess, OraError& err) {
    // DML executed again (each batch of an array write) keeps its compiled
    // statement; SQLite compiles it anew itself when the schema changed.
    bool query = s.tr.kind == Kind::Select;
    // Queries are always compiled anew. DML reuses st only when it was compiled on this session's
    // connection from the same translated text.
    if (s.st && !query && s.preparedSession == &sess && sqlite3_db_handle(s.st) == sess.conn &&
        s.preparedSql == s.tr.sql) {
        sqlite3_reset(s.st);
        if (s.fastSt) sqlite3_reset(s.fastSt);
        return true;
    }
    // Otherwise both compiled statements are dropped and preparedSession is cleared, so a failed
    // compile leaves nothing to reuse.
    if (s.st) {
        sqlite3_finalize(s.st);
        s.st = nullptr;
    }
    if (s.fastSt) {
        sqlite3_finalize(s.fastSt);
        s.fastSt = nullptr;
    }
    s.preparedSession = nullptr;
    // A rollback since the translation may have taken a dictionary view away.
    for (const std::string& name : s.tr.dictionaryViews) {
        TableRef ref;
        // ref is not read afterwards; the call is made once for each dictionary view the
        // translation reads.
        dictionaryView(sess, name, ref);
    }
    const char* tail = nullptr;
    // When the trace environment variable is set, the client text and its translation are printed
    // to standard error.
    if (std::getenv("TAVRELIX_OCI_TRACE"))
        std::fprintf(stderr, "oci: %s\n    -> %s\n", s.sql.c_str(), s.tr.sql.c_str());
    int rc = sqlite3_prepare_v2(sess.conn, s.tr.sql.c_str(), int(s.tr.sql.size()), &s.st, &tail);
    if (rc != SQLITE_OK) {
        // A compile error keeps SQLite's own offset (outOffset -1), mapped back through the
        // translation.
        err = sqliteError(sess, rc, &s.tr, -1);
        return false;
    }
    s.preparedSession = &sess;
    s.preparedSql = s.tr.sql;
    // A new st invalidates the parameter map, so mapParams rebuilds it before the next bind.
    s.paramBindsFor = nullptr;
    // DML converting its values before the step has a second text without
    // the conversions; it runs each row it can (runConverted), the first
    // text the others.
    if (!query && !s.tr.fastSql.empty() && s.tr.returningBinds.empty() &&
        sqlite3_prepare_v2(sess.conn, s.tr.fastSql.c_str(), int(s.tr.fastSql.size()), &s.fastSt, nullptr) !=
            SQLITE_OK) {
        sqlite3_finalize(s.fastSt);
        s.fastSt = nullptr;
    }
    if (s.fastSt) {
        // fastReads[p-1] is true when the fast text has a named parameter at position p;
        // sqlite3_bind_parameter_name gives null for a nameless or absent one. runConverted binds
        // only those positions.
        s.fastReads.assign(s.tr.bindNames.size(), false);
        for (size_t p = 1; p <= s.tr.bindNames.size(); ++p)
            s.fastReads[p - 1] = sqlite3_bind_parameter_name(s.fastSt, int(p)) != nullptr;
        // There is one slot per conversion. Its owned buffer stays alive while its text or blob is
        // bound with SQLITE_STATIC.
        s.converted.resize(s.tr.conversions.size());
    }
    return true;
}

// The translation is reused only on the session that made it; another session, with its own
// schema, translates the text again. On failure, the translation's code, detail and offset become
// the error and nothing is cached.
bool translateFor(Stmt& s, Session& sess, OraError& err) {
    if (s.translated && s.session == &sess) return true;
    s.session = &sess;
    if (!translate(s.sql, sess, sess.schema, s.tr)) {
        err = makeError(s.tr.errorCode, s.tr.errorDetail);
        err.offset = s.tr.errorOffset;
        s.translated = false;
        return false;
    }
    s.translated = true;
    return true;
}

// "alter session set P = 'V'" for the NLS parameters and the time zone.
bool alterSession(Session& sess, const Translation& t, OraError& err) {
    // Only the exact six-word shape ALTER SESSION SET name = value is accepted. Example: w[3] is
    // "NLS_DATE_FORMAT", w[4] is "=" and w[5] is the format.
    const auto& w = t.words;
    if (w.size() < 2 || w[0] != "ALTER" || w[1] != "SESSION") {
        err = makeError(3001);
        return false;
    }
    if (w.size() != 6 || w[2] != "SET" || w[4] != "=") {
        err = makeError(922);
        return false;
    }
    const std::string& name = w[3];
    std::string value = w[5];
    static const std::set<std::string> known = {"NLS_DATE_FORMAT",
                                                "NLS_DATE_LANGUAGE",
                                                "NLS_TIMESTAMP_FORMAT",
                                                "NLS_TIMESTAMP_TZ_FORMAT",
                                                "NLS_NUMERIC_CHARACTERS",
                                                "TIME_ZONE",
                                                "NLS_LANGUAGE",
                                                "NLS_TERRITORY",
                                                "NLS_SORT",
                                                "NLS_COMP"};
    // Names outside this set get 2248. NLS_TERRITORY, NLS_SORT and NLS_COMP are accepted without
    // any check and are only recorded.
    if (!known.count(name)) {
        err = makeError(2248);
        return false;
    }
    if (name == "NLS_DATE_FORMAT" || name == "NLS_TIMESTAMP_FORMAT" || name == "NLS_TIMESTAMP_TZ_FORMAT") {
        std::string out;
        // The format is checked by formatting an empty DateTime with it. A nonzero result rejects
        // it with 1821 and leaves the session unchanged.
        if (formatDate(DateTime{}, value, out) != 0) {
            err = makeError(1821);
            return false;
        }
        if (name == "NLS_DATE_FORMAT") sess.dateFormat = value;
        if (name == "NLS_TIMESTAMP_FORMAT") sess.timestampFormat = value;
        if (name == "NLS_TIMESTAMP_TZ_FORMAT") sess.timestampTzFormat = value;
    } else if (name == "NLS_DATE_LANGUAGE" || name == "NLS_LANGUAGE") {
        value = upperAscii(value);
        // Only AMERICAN or JAPANESE, in any letter case, is accepted. Both parameter names set the
        // same japaneseDates flag, and the recorded value is the uppercased one.
        if (value != "AMERICAN" && value != "JAPANESE") {
            err = makeError(12705);
            return false;
        }
        sess.japaneseDates = value == "JAPANESE";
    } else if (name == "NLS_NUMERIC_CHARACTERS") {
        // Two different characters, neither a digit, sign or angle bracket.
        auto bad = [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '<' ||
                   c == '>';
        };
        // Example: ",." is accepted and makes ',' the decimal mark that columnText and deliverRow
        // write. ".." (the same character twice), "1." (a digit) and "." (one character) are
        // rejected.
        if (value.size() != 2 || value[0] == value[1] || bad(value[0]) || bad(value[1])) {
            err = makeError(12705);
            return false;
        }
        sess.numericCharacters = value;
    } else if (name == "TIME_ZONE") {
        std::string v = upperAscii(value);
        int h = 0, m = 0;
        char sign = 0;
        if (v == "LOCAL") {
            sess.zoneLocal = true;
        } else if (v == "DBTIMEZONE") {
            sess.zoneLocal = false;
            sess.zoneMinutes = kDbZoneMinutes;
        } else if (std::sscanf(v.c_str(), "%c%d:%d", &sign, &h, &m) == 3 && (sign == '+' || sign == '-')) {
            if (h > 14 || m > 59 || (h == 14 && m > 0)) {
                err = makeError(1874);
                return false;
            }
            sess.zoneLocal = false;
            sess.zoneMinutes = (sign == '-' ? -1 : 1) * (h * 60 + m);
        } else {
            err = makeError(1882);
            return false;
        }
    }
    // Every accepted setting is recorded under its name with its value, whether or not a session
    // field was changed.
    sess.nlsSession[name] = value;
    return true;
}

// The three outcomes of runConverted, telling runIteration whether the iteration is done, has
// failed, or must still run by the translated text.
enum class Converted { Ran, Failed, NotRun };

// Runs DML iteration k by the text whose values were converted before the
// step (Translation::fastSql), which gives what the translated text gives
// when every value converts: Ran, or Failed with err. NotRun (nothing done)
// when a value does not convert or the step failed in a way the translated
// text repeats exactly (a constraint, an error of a function, the
// transaction kept): the caller runs the iteration by that text, which then
// gives the error with its position. Test gates and delays always take the
// translated text.
Converted runConverted(Stmt& s, Session& sess, ub4 k, OraError& err) {
    sqlite3_stmt* st = s.fastSt;
    // Without a fast statement, or with test gates armed, the translated text runs the iteration.
    if (!st || gatesArmed()) return Converted::NotRun;
    // The parameter count and the map come from st, the translated text. The fast text's named
    // binds are placed at those same positions.
    const int n = sqlite3_bind_parameter_count(s.st);
    mapParams(s, n);
    sqlite3_reset(st);
    for (int p = 1; p <= n && size_t(p) <= s.fastReads.size(); ++p) {
        if (!s.fastReads[size_t(p - 1)]) continue;
        BindH* b = s.paramBinds[size_t(p - 1)];
        if (!b) return Converted::NotRun;
        bindValue(s, st, p, b, k);
    }
    // Conversion j's result goes to parameter first + j, after all the named positions. Example: 3
    // bind names and 2 conversions use parameters 4 and 5.
    const int first = int(s.tr.bindNames.size()) + 1;
    for (size_t j = 0; j < s.tr.conversions.size(); ++j) {
        const Conversion& c = s.tr.conversions[j];
        BindH* b = c.source >= 1 && c.source <= n ? s.paramBinds[size_t(c.source - 1)] : nullptr;
        if (!b) return Converted::NotRun;
        const BoundValue v = readBind(s, c.source, b, k);
        const int p = first + int(j);
        // Only NULL and text values are converted here; a number bind leaves the iteration to the
        // translated text.
        if (v.type != SQLITE_NULL && v.type != SQLITE_TEXT) return Converted::NotRun;
        // A negative check marks a row id conversion. A rowidKey result of 1410 gives NotRun, 0
        // binds the row number found, and any other result binds NULL.
        if (c.check < 0) {
            int64_t row = 0;
            int key = rowidKey(v.text, c.object, row);
            if (key == 1410) return Converted::NotRun;
            if (key == 0)
                sqlite3_bind_int64(st, p, row);
            else
                sqlite3_bind_null(st, p);
            continue;
        }
        // A check index outside the session's checks binds the value unconverted.
        if (size_t(c.check) >= sess.checks.size()) {
            bindTo(st, p, v);
            continue;
        }
        ColumnValue in;
        in.type = v.type;
        in.bytes = v.text;
        ColumnValue& out = s.converted[j];
        std::string detail;
        // A true result from convertValue means the value did not convert. The translated text
        // must then run the iteration, so that it reports the failure.
        if (convertValue(in, sess.checks[size_t(c.check)], sess.checkTypes[size_t(c.check)], detail, sess,
                         out))
            return Converted::NotRun;
        // With out.same the original value is bound. Otherwise the converted value is bound, and
        // its text or blob lives in s.converted[j] until this conversion runs again.
        if (out.same)
            bindTo(st, p, v);
        else if (out.type == SQLITE_INTEGER)
            sqlite3_bind_int64(st, p, out.i);
        else if (out.type == SQLITE_FLOAT)
            sqlite3_bind_double(st, p, out.d);
        else if (out.type == SQLITE_TEXT)
            sqlite3_bind_text(st, p, out.owned.data(), int(out.owned.size()), SQLITE_STATIC);
        else if (out.type == SQLITE_BLOB)
            sqlite3_bind_blob(st, p, out.owned.data(), int(out.owned.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(st, p);
    }
    // Saved so that a failure the translated text will repeat can be retried from the same state.
    const int ticks = sess.rowTicks;
    const int autocommit = sqlite3_get_autocommit(sess.conn);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) {
        s.rowCount += ub4(sqlite3_changes(sess.conn));
        sqlite3_reset(st);
        return Converted::Ran;
    }
    // The primary result code, without its extended bits. A constraint or plain error with the
    // autocommit state unchanged means SQLite undid only this statement, so the translated text
    // retries it with rowTicks restored. Any other error, or a changed autocommit state, is final.
    const int primary = rc & 0xFF;
    if ((primary == SQLITE_CONSTRAINT || primary == SQLITE_ERROR) &&
        sqlite3_get_autocommit(sess.conn) == autocommit) {
        // Undone by SQLite: the translated text runs the row again, from the
        // same row count.
        sqlite3_reset(st);
        sess.rowTicks = ticks;
        return Converted::NotRun;
    }
    err = sqliteError(sess, rc, &s.tr, -1);
    sqlite3_reset(st);
    return Converted::Failed;
}

// Runs one DML iteration; false with err (the iteration undone).
bool runIteration(Stmt& s, Session& sess, ub4 k, OraError& err) {
    // A nonzero code from iterationFailure fails iteration k at once, before anything runs.
    if (int code = iterationFailure(k)) {
        err = makeError(code);
        return false;
    }
    // Each inserted row ticks the session once; a refused tick reports 1013.
    if (s.tr.kind == Kind::Insert && !sessionTick(sess, sess.rowTicks++)) {
        err = makeError(1013);
        return false;
    }
    switch (runConverted(s, sess, k, err)) {
    case Converted::Ran: return true;
    case Converted::Failed: return false;
    case Converted::NotRun: break;
    }
    // The translated text runs with all parameters rebound for iteration k.
    sqlite3_reset(s.st);
    if (!bindAll(s, k, err)) return false;
    bool returning = !s.tr.returningBinds.empty();
    // The savepoint lets a failure while filling out binds undo this row's change alone.
    if (returning) sqlite3_exec(sess.conn, "SAVEPOINT ora_returning", nullptr, nullptr, nullptr);
    int rc;
    bool first = true;
    // Only the first returned row fills the out binds; later rows are stepped through and ignored.
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        if (!first) continue;
        first = false;
        // Out binds receive the returned values as NUL-terminated text.
        for (size_t c = 0; c < s.tr.returningBinds.size() && int(c) < sqlite3_column_count(s.st); ++c) {
            BindH* b = findBind(s, s.tr.returningBinds[c]);
            if (!b) {
                err = makeError(1008);
                rc = SQLITE_ABORT;
                break;
            }
            std::string utf8, client;
            bool hasValue = columnText(s, int(c), utf8);
            s.env->codec.fromUtf8(utf8, client);
            char* v = static_cast<char*>(b->value) + size_t(k) * size_t(std::max<sb4>(b->size, 0));
            sb2* ind =
                b->ind ? reinterpret_cast<sb2*>(reinterpret_cast<char*>(b->ind) + size_t(k) * 2) : nullptr;
            // A NULL sets the indicator to -1 and leaves an empty string when there is room for
            // one.
            if (!hasValue) {
                if (ind) *ind = -1;
                if (v && b->size > 0) v[0] = '\0';
                continue;
            }
            if (!v || client.size() + 1 > size_t(std::max<sb4>(b->size, 0))) {
                err = makeError(1406);
                rc = SQLITE_ABORT;
                break;
            }
            std::memcpy(v, client.data(), client.size());
            v[client.size()] = '\0';
            if (ind) *ind = 0;
            if (b->alen) b->alen[k] = ub2(client.size());
        }
        if (rc == SQLITE_ABORT) break;
    }
    // SQLITE_ABORT here marks only a failure with an out bind, for which err is already set. The
    // savepoint rollback undoes the row's change.
    if (rc == SQLITE_ABORT) {
        sqlite3_reset(s.st);
        sqlite3_exec(sess.conn, "ROLLBACK TO ora_returning; RELEASE ora_returning", nullptr, nullptr,
                     nullptr);
        return false;
    }
    if (rc != SQLITE_DONE) {
        err = sqliteError(sess, rc, &s.tr, -1);
        // The message is read before the reset and the savepoint statements, because running more
        // SQL on the connection can replace it.
        const bool foreignKey = std::strstr(sqlite3_errmsg(sess.conn), "FOREIGN KEY constraint failed");
        sqlite3_reset(s.st);
        if (returning)
            sqlite3_exec(sess.conn, "ROLLBACK TO ora_returning; RELEASE ora_returning", nullptr, nullptr,
                         nullptr);
        // A foreign key failure takes its error from foreignKeyViolation. The callback given to it
        // rebinds iteration k, steps st to its end, resets it and returns the final code, or
        // SQLITE_ERROR when binding fails.
        if (foreignKey)
            err = foreignKeyViolation(sess, s.tr, [&] {
                OraError ignored;
                int r = bindAll(s, k, ignored) ? SQLITE_ROW : SQLITE_ERROR;
                while (r == SQLITE_ROW) r = sqlite3_step(s.st);
                sqlite3_reset(s.st);
                return r;
            });
        return false;
    }
    // rowCount adds up the rows changed across all iterations of one execution, having been zeroed
    // by reset.
    s.rowCount += ub4(sqlite3_changes(sess.conn));
    sqlite3_reset(s.st);
    if (returning) sqlite3_exec(sess.conn, "RELEASE ora_returning", nullptr, nullptr, nullptr);
    return true;
}

} // namespace

namespace {

// The declared type of a query's result column for a table made from it.
std::string resultColumnType(sqlite3_stmt* st, int i, const SelectItem* it) {
    // Gives as SQL text the declared type matching describe's choice, case by case in the same
    // order. Example: a String item of length 0 gives CHAR(1), and a Timestamp with fraction 3
    // gives TIMESTAMP(3).
    const char* decl = sqlite3_column_decltype(st, i);
    if (it && it->kind == ItemKind::RowId) return "ROWID";
    if (decl && (!it || it->kind == ItemKind::Column)) return decl;
    if (it && it->kind == ItemKind::String) return "CHAR(" + std::to_string(std::max(it->length, 1)) + ")";
    if (it && (it->kind == ItemKind::Number || it->kind == ItemKind::Numeric)) return "NUMBER";
    if (it && it->kind == ItemKind::Date) return "DATE";
    if (it && it->kind == ItemKind::Timestamp) return "TIMESTAMP(" + std::to_string(it->fraction) + ")";
    if (it && it->kind == ItemKind::TimestampTz) return "TIMESTAMP WITH TIME ZONE(6)";
    if (it && it->kind == ItemKind::Text) return "VARCHAR2(" + std::to_string(it->length) + ")";
    if (it && it->kind == ItemKind::IntervalDS) return "INTERVAL DAY(9) TO SECOND(6)";
    return "VARCHAR2(4000)";
}

// Creates a materialised view's container table, fills it from the query and
// writes its dictionary rows, inside the caller's transaction.
OraError buildMView(Session& sess, const Translation& t) {
    // The query is compiled on its own here, not through a Stmt, and every return after this point
    // finalizes it.
    sqlite3_stmt* q = nullptr;
    int rc = sqlite3_prepare_v2(sess.conn, t.sql.c_str(), -1, &q, nullptr);
    if (rc != SQLITE_OK) return sqliteError(sess, rc, &t, -1);
    int n = sqlite3_column_count(q);
    std::vector<const SelectItem*> perCol;
    int stars = 0;
    for (auto& it : t.items) stars += it.star ? 1 : 0;
    for (auto& it : t.items) {
        if (!it.star) {
            perCol.push_back(&it);
            continue;
        }
        // Unlike describe, no hidden row id column is taken out of the width shared among stars.
        int width = stars ? (n - int(t.items.size() - size_t(stars))) / stars : 0;
        for (int k = 0; k < width; ++k) perCol.push_back(nullptr);
    }
    const std::string table = "\"" + t.target.owner + "\".\"" + t.target.name + "\"";
    std::string create = "CREATE TABLE " + table + " (", marks;
    std::set<std::string> names;
    for (int i = 0; i < n; ++i) {
        std::string name = sqlite3_column_name(q, i);
        // Two result columns with the same name fail with 957 before any table is created.
        if (!names.insert(name).second) {
            sqlite3_finalize(q);
            return makeError(957);
        }
        const SelectItem* it = size_t(i) < perCol.size() ? perCol[size_t(i)] : nullptr;
        std::string type = resultColumnType(q, i, it);
        // NOT NULL carries over from a plain column.
        const char *db = sqlite3_column_database_name(q, i), *tab = sqlite3_column_table_name(q, i),
                   *org = sqlite3_column_origin_name(q, i);
        int notNull = 0;
        if (db && tab && org)
            sqlite3_table_column_metadata(sess.conn, db, tab, org, nullptr, nullptr, &notNull, nullptr,
                                          nullptr);
        // Example: a column "A" of type NUMBER taken from a NOT NULL column adds "\"A\" NUMBER NOT
        // NULL", and marks gains one "?" per column.
        create += (i ? ", \"" : "\"") + name + "\" " + type + (notNull ? " NOT NULL" : "");
        marks += i ? ", ?" : "?";
    }
    create += ")";
    OraError e;
    if (!sess.exec(create, e)) {
        sqlite3_finalize(q);
        return e;
    }
    // A words[3] of DEFERRED creates the empty table only.
    if (t.words[3] != "DEFERRED") {
        sqlite3_stmt* ins = nullptr;
        std::string insert = "INSERT INTO " + table + " VALUES (" + marks + ")";
        rc = sqlite3_prepare_v2(sess.conn, insert.c_str(), -1, &ins, nullptr);
        // Each query row is copied by binding its column values into the INSERT. A successful
        // insert sets rc back to SQLITE_OK, so the loop goes on until the query returns
        // SQLITE_DONE or a step fails.
        while (rc == SQLITE_OK && (rc = sqlite3_step(q)) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) sqlite3_bind_value(ins, i + 1, sqlite3_column_value(q, i));
            rc = sqlite3_step(ins);
            sqlite3_reset(ins);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        sqlite3_finalize(ins);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(q);
            return sqliteError(sess, rc, &t, -1);
        }
    }
    sqlite3_finalize(q);
    registerObject(sess, t.target, "TABLE", true);
    registerObject(sess, t.target, "MATERIALIZED VIEW", true);
    sqlite3_stmt* st = nullptr;
    // The ninth column gets the current local time, or NULL when the value in ?6 is DEFERRED.
    sqlite3_prepare_v2(
        sess.conn,
        "INSERT OR REPLACE INTO main.mviews VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, CASE WHEN ?6 = "
        "'DEFERRED' THEN NULL ELSE datetime('now','localtime') END)",
        -1, &st, nullptr);
    const std::string* args[] = {&t.target.owner, &t.target.name, &t.words[0],       &t.words[1],
                                 &t.words[2],     &t.words[3],    &t.viewBase.owner, &t.viewBase.name};
    // Empty texts are bound as NULL; the others are copied by SQLite (SQLITE_TRANSIENT).
    for (int k = 0; k < 8; ++k)
        if (args[k]->empty())
            sqlite3_bind_null(st, k + 1);
        else
            sqlite3_bind_text(st, k + 1, args[k]->c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return sqliteError(sess, rc, &t, -1);
    return OraError{};
}

} // namespace

namespace {

// ALTER TABLE ADD COLUMN with a default SQLite will not add (an expression): the
// column definition goes into the table's stored CREATE TABLE text, and the rows
// already there get the default's value now, as Oracle fills them.
int addColumnWithExpressionDefault(Session& sess, const Translation& t, const std::string& column,
                                   const std::string& statement) {
    const std::string& owner = t.target.owner;
    // def is the column definition after " ADD COLUMN " (12 characters). expr is the column's
    // default expression, taken from the last matching defaultSql entry.
    std::string def = statement.substr(statement.find(" ADD COLUMN ") + 12);
    std::string expr;
    for (auto& [c, sql] : t.defaultSql)
        if (c == column) expr = sql;
    char* q = sqlite3_mprintf("SELECT sql FROM %Q.sqlite_schema WHERE type = 'table' AND name = %Q",
                              owner.c_str(), t.target.name.c_str());
    sqlite3_stmt* st = nullptr;
    std::string create;
    int rc = sqlite3_prepare_v2(sess.conn, q, -1, &st, nullptr);
    sqlite3_free(q);
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        create = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    // The definition is inserted before the last ')' of the stored text. Example: "CREATE TABLE T
    // (A INT)" with def "B DATE DEFAULT (x)" becomes "CREATE TABLE T (A INT, B DATE DEFAULT (x))".
    // A missing stored text or expression gives SQLITE_ERROR with nothing changed.
    size_t close = create.rfind(')');
    if (close == std::string::npos || expr.empty()) return SQLITE_ERROR;
    create.insert(close, ", " + def);
    int version = 0;
    q = sqlite3_mprintf("PRAGMA %Q.schema_version", owner.c_str());
    if (sqlite3_prepare_v2(sess.conn, q, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_free(q);
    // The stored schema text is rewritten under writable_schema, and schema_version is raised by
    // one so that SQLite rereads the schema.
    q = sqlite3_mprintf(
        "PRAGMA writable_schema = ON; UPDATE %Q.sqlite_schema SET sql = %Q WHERE type = 'table' AND "
        "name = %Q; PRAGMA writable_schema = OFF; PRAGMA %Q.schema_version = %d",
        owner.c_str(), create.c_str(), t.target.name.c_str(), owner.c_str(), version + 1);
    rc = sqlite3_exec(sess.conn, q, nullptr, nullptr, nullptr);
    sqlite3_free(q);
    if (rc != SQLITE_OK) return rc;
    // Rows already in the table get the expression's value, evaluated by SQLite for each row.
    std::string fill =
        "UPDATE \"" + owner + "\".\"" + t.target.name + "\" SET \"" + column + "\" = (" + expr + ")";
    return sqlite3_exec(sess.conn, fill.c_str(), nullptr, nullptr, nullptr);
}

} // namespace

int stmtExecute(Stmt& s, Session& sess, ub4 iters, bool describeOnly, OraError& err) {
    // Compiled statements are kept; prepareSqlite decides whether they can be reused.
    s.reset(true);
    s.parseOffset = 0;
    // Maps an error's offset to a byte position in the client text and stores it in parseOffset.
    // An error without an offset reports the parseOffset already set, which is 0 in this call.
    // Returns -1.
    auto failed = [&](OraError e) {
        if (e.offset >= 0) s.parseOffset = ub2(clientOffset(s, e.offset));
        e.offset = s.parseOffset;
        err = e;
        return -1;
    };
    // Executing before stmtPrepare fails with 1003.
    if (!s.prepared) return failed(makeError(1003));
    // Cleared so that the check below sees only a lookup failure from this translation.
    sess.lookupFailure = 0;
    const bool translated = translateFor(s, sess, err);
    const Translation& t = s.tr;
    // Savepoints and rollbacks read and write nothing: they are let through
    // when the database files are no longer in place, every other statement
    // is refused; so is one whose names could not all be looked up.
    const bool control =
        translated && (t.kind == Kind::Savepoint || t.kind == Kind::RollbackTo || t.kind == Kind::Rollback);
    OraError e;
    if (!control && !sess.filesInPlace(e)) return failed(e);
    // A lookup failure discards the translation, so the next execution translates again. A busy
    // code becomes 54; any other code becomes 600 with SQLite's text for it.
    if (const int rc = sess.lookupFailure) {
        s.translated = false;
        return failed(busyResult(rc) ? makeError(54) : makeError(600, sqlite3_errstr(rc)));
    }
    if (!translated) return failed(err);
    sess.currentQuery = t.kind == Kind::Select;
    switch (t.kind) {
    case Kind::Commit:
        // A describe-only call skips each control statement's work but still marks it executed.
        // ROLLBACK TO is the exception: it returns without being marked.
        if (!describeOnly && !sess.commit(e)) return failed(e);
        s.executed = true;
        return 0;
    case Kind::Rollback:
        // An error from the rollback itself is not reported.
        if (!describeOnly) sess.rollback(e);
        s.executed = true;
        return 0;
    case Kind::Savepoint:
        // The savepoint name is the translated text after its first space. Example: "SAVEPOINT
        // SP1" gives "SP1".
        if (!describeOnly && !sess.savepoint(t.sql.substr(t.sql.find(' ') + 1), e)) return failed(e);
        s.executed = true;
        return 0;
    case Kind::RollbackTo:
        if (describeOnly) return 0;
        if (!sess.rollbackTo(t.sql.substr(std::strlen("ROLLBACK TO ")), e)) {
            // An unknown savepoint is reported with words[0] as its name.
            if (e.code == 1086) e = makeError(1086, t.words[0]);
            return failed(e);
        }
        s.executed = true;
        return 0;
    case Kind::UserAdmin:
        if (!describeOnly && !runUserStatement(sess, t, e)) return failed(e);
        s.executed = true;
        return 0;
    case Kind::Other:
        if (!describeOnly && !alterSession(sess, t, e)) return failed(e);
        s.executed = true;
        return 0;
    case Kind::CreateTable:
    case Kind::DropTable:
    case Kind::CreateView:
    case Kind::DropView: {
        if (describeOnly) return 0;
        // Each DDL calls sess.commit first, and a failed commit stops the statement.
        if (!sess.commit(e)) return failed(e);
        bool create = t.kind == Kind::CreateTable || t.kind == Kind::CreateView;
        bool view = t.kind == Kind::CreateView || t.kind == Kind::DropView;
        // OR REPLACE drops an existing object of this owner and name only when it is a view, and
        // unregisters that view.
        if (t.kind == Kind::CreateView && t.orReplace) {
            TableRef old;
            if (sess.findTable(t.target.owner, t.target.name, old) && old.owner == t.target.owner &&
                old.view) {
                std::string drop = "DROP VIEW \"" + old.owner + "\".\"" + old.name + "\"";
                sqlite3_exec(sess.conn, drop.c_str(), nullptr, nullptr, nullptr);
                registerObject(sess, old, "VIEW", false);
            }
        }
        if (t.kind == Kind::CreateTable) {
            // Constraints are named before the table is created. A foreign key error from
            // matchForeignKeys stops the statement before anything runs.
            nameConstraints(sess, s.tr);
            OraError keys = matchForeignKeys(sess, s.tr);
            if (!keys.empty()) return failed(keys);
        }
        // A table another table's foreign key references stays; CASCADE
        // CONSTRAINTS, which would take that key from the other table, is not done.
        if (t.kind == Kind::DropTable && referencedElsewhere(sess, t.target))
            return failed(makeError(t.words.empty() ? 2449 : 3001));
        if (std::getenv("TAVRELIX_OCI_TRACE"))
            std::fprintf(stderr, "oci: %s\n    -> %s\n", s.sql.c_str(), t.sql.c_str());
        // After SQLite runs the translated DDL, the dictionary is updated: defaults and
        // constraints for a table, the object's registration, the view's row in views, and the
        // tab_info row when organizationIndex is set.
        int rc = sqlite3_exec(sess.conn, t.sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return failed(sqliteError(sess, rc, &t, -1));
        if (t.kind == Kind::CreateTable) setColumnDefaults(sess, t.target, t.defaults);
        registerObject(sess, t.target, view ? "VIEW" : "TABLE", create);
        if (t.kind == Kind::CreateTable) recordConstraints(sess, t.target, t.constraints, true);
        if (t.kind == Kind::CreateView) {
            std::string text = t.words.empty() ? "" : t.words[0];
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(sess.conn, "INSERT OR REPLACE INTO main.views VALUES (?1, ?2, ?3, ?4)", -1,
                               &st, nullptr);
            sqlite3_bind_text(st, 1, t.target.owner.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, t.target.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, text.c_str(), -1, SQLITE_TRANSIENT);
            if (t.viewBase.rowidObject)
                sqlite3_bind_int64(st, 4, t.viewBase.rowidObject);
            else
                sqlite3_bind_null(st, 4);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
        if (t.kind == Kind::CreateTable && t.organizationIndex) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(sess.conn, "INSERT OR REPLACE INTO main.tab_info VALUES (?1, ?2, 'IOT', NULL)",
                               -1, &st, nullptr);
            sqlite3_bind_text(st, 1, t.target.owner.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, t.target.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
        // The translation is dropped, so the next execution of this statement translates again.
        s.translated = false;
        s.executed = true;
        return 0;
    }
    case Kind::CreateMView:
    case Kind::DropMView: {
        if (describeOnly) return 0;
        if (!sess.commit(e)) return failed(e);
        if (t.kind == Kind::DropMView) {
            // A drop removes both the TABLE and the MATERIALIZED VIEW registration.
            if (!sess.exec(t.sql, e)) return failed(e);
            registerObject(sess, t.target, "TABLE", false);
            registerObject(sess, t.target, "MATERIALIZED VIEW", false);
            s.translated = false;
            s.executed = true;
            return 0;
        }
        // Creation runs in its own write transaction: a build failure rolls all of it back, the
        // new table included, and success commits it.
        if (!sess.beginWrite(false, e)) return failed(e);
        OraError built = buildMView(sess, t);
        if (!built.empty()) {
            sess.rollback(e);
            return failed(built);
        }
        if (!sess.commit(e)) return failed(e);
        s.translated = false;
        s.executed = true;
        return 0;
    }
    case Kind::CreateProcedure:
    case Kind::DropProcedure: {
        if (describeOnly) return 0;
        if (!sess.commit(e)) return failed(e);
        // words holds owner, name, kind, source and status, in that order. The object is first
        // unregistered and its source rows deleted, so a CREATE replaces any earlier unit and a
        // DROP stops right after.
        TableRef unit = tableRef(t.words[0], t.words[1], false);
        registerObject(sess, unit, t.words[2].c_str(), false);
        auto runSource = [&](const char* sql, const std::vector<std::string>& args, int64_t line) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(sess.conn, sql, -1, &st, nullptr);
            for (size_t k = 0; k < args.size(); ++k)
                sqlite3_bind_text(st, int(k + 1), args[k].c_str(), -1, SQLITE_TRANSIENT);
            // A positive line number is bound right after the text arguments. The INSERT below
            // places that parameter (?5) before the line's text (?4).
            if (line > 0) sqlite3_bind_int64(st, int(args.size() + 1), line);
            sqlite3_step(st);
            sqlite3_finalize(st);
        };
        runSource("DELETE FROM main.source WHERE owner = ?1 AND name = ?2 AND type = ?3",
                  {t.words[0], t.words[1], t.words[2]}, 0);
        if (t.kind == Kind::DropProcedure) {
            s.executed = true;
            return 0;
        }
        registerObject(sess, unit, t.words[2].c_str(), true);
        {
            // The source as written from the unit's kind on, a row per line, without a closing "/".
            const std::string& sql = t.words[3];
            std::string upper = upperAscii(sql);
            // A package body's text begins with PACKAGE, so that word is searched for. Whatever
            // precedes the first occurrence of the kind is dropped.
            std::string kind = t.words[2] == "PACKAGE BODY" ? "PACKAGE" : t.words[2];
            size_t from = upper.find(kind);
            std::string text = sql.substr(from == std::string::npos ? 0 : from);
            size_t last = text.find_last_not_of(" \t\r\n");
            if (last != std::string::npos && text[last] == '/') text.erase(last);
            last = text.find_last_not_of(" \t\r\n");
            text.erase(last == std::string::npos ? 0 : last + 1);
            int64_t line = 0;
            for (size_t p = 0; p < text.size();) {
                size_t e = text.find('\n', p);
                std::string one = text.substr(p, e == std::string::npos ? std::string::npos : e - p + 1);
                runSource("INSERT INTO main.source VALUES (?1, ?2, ?3, ?5, ?4)",
                          {t.words[0], t.words[1], t.words[2], one}, ++line);
                p = e == std::string::npos ? text.size() : e + 1;
            }
        }
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(sess.conn,
                           "UPDATE main.objects SET status = ?3 WHERE owner = ?1 AND object_name = ?2 AND "
                           "object_type = ?4",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, t.words[0].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, t.words[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, t.words[4].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, t.words[2].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        s.executed = true;
        // A unit stored with status INVALID is reported as success with information, code 24344.
        if (t.words[4] == "INVALID") {
            err = makeError(24344);
            return OCI_SUCCESS_WITH_INFO;
        }
        return 0;
    }
    case Kind::CreateSequence:
    case Kind::DropSequence:
    case Kind::CreateIndex:
    case Kind::DropIndex: {
        if (describeOnly) return 0;
        if (!sess.commit(e)) return failed(e);
        const auto& w = t.words;
        // Returns true for SQLITE_DONE or SQLITE_ROW and false for any error.
        auto run = [&](const char* sql, std::vector<std::string> args) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(sess.conn, sql, -1, &st, nullptr);
            for (size_t k = 0; k < args.size(); ++k)
                sqlite3_bind_text(st, int(k + 1), args[k].c_str(), -1, SQLITE_TRANSIENT);
            int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            return rc == SQLITE_DONE || rc == SQLITE_ROW;
        };
        if (t.kind == Kind::CreateSequence) {
            if (!sess.userExists(w[0])) return failed(makeError(1918, w[0]));
            // The new row's third and fourth columns are fixed in the text, with words[3] and
            // words[2] bound into the last two. An insert error gives 955.
            if (!run("INSERT INTO main.sequences VALUES (?1, ?2, 1, 999999999999999999, ?4, ?3)",
                     {w[0], w[1], w[2], w[3]}))
                return failed(makeError(955));
            forgetSequence(sess, w[0], w[1]);
            registerObject(sess, tableRef(w[0], w[1], false), "SEQUENCE", true);
        } else if (t.kind == Kind::DropSequence) {
            if (!run(
                    "DELETE FROM main.sequences WHERE sequence_owner = ?1 AND sequence_name = ?2 RETURNING 1",
                    {w[0], w[1]}))
                return failed(makeError(2289));
            forgetSequence(sess, w[0], w[1]);
            registerObject(sess, tableRef(w[0], w[1], false), "SEQUENCE", false);
        } else {
            int rc = sqlite3_exec(sess.conn, t.sql.c_str(), nullptr, nullptr, nullptr);
            // A unique failure while creating an index gives 1452; any failure of DROP INDEX gives
            // 1418.
            if (rc != SQLITE_OK && t.kind == Kind::CreateIndex &&
                std::strstr(sqlite3_errmsg(sess.conn), "UNIQUE constraint failed"))
                return failed(makeError(1452));
            if (rc != SQLITE_OK)
                return failed(t.kind == Kind::DropIndex ? makeError(1418) : sqliteError(sess, rc, &t, -1));
            if (t.kind == Kind::CreateIndex) {
                // The indexes row binds words[0] twice, followed by the target table name and
                // words[2]. Each further word gets an ind_columns row numbered from 1, so words[3]
                // gets 1 and words[4] gets 2.
                run("INSERT INTO main.indexes VALUES (?1, ?2, ?1, ?3, ?4, NULL)",
                    {w[0], w[1], t.target.name, w[2]});
                for (size_t k = 3; k < w.size(); ++k)
                    run("INSERT INTO main.ind_columns VALUES (?1, ?2, ?1, ?3, ?4, ?5)",
                        {w[0], w[1], t.target.name, w[k], std::to_string(k - 2)});
                registerObject(sess, tableRef(w[0], w[1], false), "INDEX", true);
            } else {
                run("DELETE FROM main.indexes WHERE owner = ?1 AND index_name = ?2", {w[0], w[1]});
                run("DELETE FROM main.ind_columns WHERE index_owner = ?1 AND index_name = ?2", {w[0], w[1]});
                registerObject(sess, tableRef(w[0], w[1], false), "INDEX", false);
            }
        }
        s.translated = false;
        s.executed = true;
        return 0;
    }
    case Kind::AlterTable: {
        if (describeOnly) return 0;
        if (!sess.commit(e)) return failed(e);
        // All the steps run inside the ora_alter savepoint, so the first failure undoes the steps
        // before it.
        if (!sess.exec("SAVEPOINT ora_alter", e)) return failed(e);
        nameConstraints(sess, s.tr);
        // words holds pairs of a column name and the SQL statement that adds or changes it.
        for (size_t k = 0; k + 1 < t.words.size(); k += 2) {
            int rc = sqlite3_exec(sess.conn, t.words[k + 1].c_str(), nullptr, nullptr, nullptr);
            // A column default that SQLite rejects as non-constant is added by rewriting the
            // table's stored schema instead.
            if (rc != SQLITE_OK && std::strstr(sqlite3_errmsg(sess.conn), "non-constant default"))
                rc = addColumnWithExpressionDefault(sess, t, t.words[k], t.words[k + 1]);
            if (rc != SQLITE_OK) {
                OraError x = sqliteError(sess, rc, &t, -1);
                sqlite3_exec(sess.conn, "ROLLBACK TO ora_alter; RELEASE ora_alter", nullptr, nullptr,
                             nullptr);
                // An error known only as code 600 is reported as 1430.
                return failed(x.code == 600 ? makeError(1430) : x);
            }
        }
        sqlite3_exec(sess.conn, "RELEASE ora_alter", nullptr, nullptr, nullptr);
        setColumnDefaults(sess, t.target, t.defaults);
        syncTable(sess, t.target, "TABLE");
        recordConstraints(sess, t.target, t.constraints, false);
        s.translated = false;
        s.executed = true;
        return 0;
    }
    case Kind::CreateDirectory: {
        if (describeOnly) return 0;
        if (!sess.commit(e)) return failed(e);
        sqlite3_stmt* st = nullptr;
        // The row is stored under owner SYS, with words[0] and words[1] as its other two values.
        sqlite3_prepare_v2(sess.conn, "INSERT OR REPLACE INTO main.directories VALUES ('SYS', ?1, ?2)", -1,
                           &st, nullptr);
        sqlite3_bind_text(st, 1, t.words[0].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, t.words[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        TableRef dir = tableRef("SYS", t.words[0], false);
        registerObject(sess, dir, "DIRECTORY", true);
        s.executed = true;
        return 0;
    }
    case Kind::Comment: {
        if (describeOnly) return 0;
        if (!sess.commit(e)) return failed(e);
        const std::string& text = t.words[3];
        // An empty comment text is passed as a null pointer.
        setComment(sess, t.words[0], t.words[1], t.words[2], text.empty() ? nullptr : &text);
        s.executed = true;
        return 0;
    }
    case Kind::CreateSynonym:
    case Kind::DropSynonym: {
        if (describeOnly) return 0;
        if (!sess.commit(e)) return failed(e);
        if (t.kind == Kind::CreateSynonym) {
            addSynonym(sess, t.words[0], t.words[1], t.words[2], t.words[3]);
        } else {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(sess.conn,
                               "DELETE FROM main.synonyms WHERE owner = ?1 AND synonym_name = ?2 RETURNING 1",
                               -1, &st, nullptr);
            sqlite3_bind_text(st, 1, t.words[0].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, t.words[1].c_str(), -1, SQLITE_TRANSIENT);
            // RETURNING 1 makes the step return a row only when a synonym was deleted, so a
            // missing synonym gives 1434.
            bool found = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
            if (!found) return failed(makeError(1434));
            TableRef syn = tableRef(t.words[0], t.words[1], false);
            registerObject(sess, syn, "SYNONYM", false);
        }
        s.executed = true;
        return 0;
    }
    default: break;
    }
    bool query = t.kind == Kind::Select;
    // DML opens a write transaction before compiling; a query opens one only for FOR UPDATE, after
    // compiling.
    if (!query && !describeOnly && !sess.beginWrite(false, e)) return failed(e);
    if (!prepareSqlite(s, sess, e)) return failed(e);
    // A query is described before the describe-only return, so a describe-only call gets its
    // columns without running anything.
    if (query) describe(s);
    if (describeOnly) return 0;
    if (query) {
        if (t.forUpdate && !sess.beginWrite(t.nowait, e)) return failed(e);
        if (!bindAll(s, 0, e)) return failed(e);
        // The first step runs during execution. A row it finds stays pending for the first fetch,
        // and an empty result marks the statement finished.
        int rc = sqlite3_step(s.st);
        if (rc == SQLITE_ROW) {
            s.rowPending = true;
        } else if (rc == SQLITE_DONE) {
            s.finished = true;
            sqlite3_reset(s.st);
        } else {
            OraError x = sqliteError(sess, rc, &t, -1);
            sqlite3_reset(s.st);
            return failed(x);
        }
        s.executed = true;
        // Unless oracle7 is set, a nonzero iters fetches that many rows into the defines straight
        // away.
        if (iters > 0 && !s.oracle7) {
            int r = stmtFetch(s, iters, err);
            if (r == OCI_NO_DATA && iters > 0) return OCI_NO_DATA;
            return r;
        }
        return 0;
    }
    // DML runs at least once, even when iters is 0. The first failing iteration stops the loop;
    // rows changed by earlier iterations stay changed and remain counted in rowCount.
    for (ub4 k = 0; k < std::max<ub4>(iters, 1); ++k) {
        if (!runIteration(s, sess, k, e)) {
            s.executed = true;
            return failed(e);
        }
    }
    s.executed = true;
    return 0;
}

// Fetches up to n rows into define slots 0 to n-1, starting with the row that execution left
// pending. Fetching from an unexecuted statement gives 24338; fetching from an executed one that
// is not a query or has no compiled statement gives 1002.
int stmtFetch(Stmt& s, ub4 n, OraError& err, ub4* delivered) {
    if (delivered) *delivered = 0;
    if (!s.executed || !s.st || s.tr.kind != Kind::Select) {
        err = makeError(s.executed ? 1002 : 24338);
        return -1;
    }
    ub4 rows = 0;
    bool cut = false;
    while (rows < n) {
        // Every row, pending or newly stepped, first ticks the session; a refused tick reports
        // 1013.
        if (!sessionTick(*s.session, s.session->rowTicks++)) {
            err = makeError(1013);
            return -1;
        }
        if (!s.rowPending) {
            if (s.finished) break;
            int rc = sqlite3_step(s.st);
            // Once the query is done it is reset and marked finished, so later calls stop at once.
            if (rc == SQLITE_DONE) {
                s.finished = true;
                sqlite3_reset(s.st);
                break;
            }
            if (rc != SQLITE_ROW) {
                err = sqliteError(*s.session, rc, &s.tr, -1);
                sqlite3_reset(s.st);
                s.finished = true;
                return -1;
            }
            s.rowPending = true;
        }
        cut = deliverRow(s, rows) || cut;
        s.rowPending = false;
        ++rows;
        ++s.rowCount;
    }
    if (delivered) *delivered = rows;
    // Fewer rows than asked gives OCI_NO_DATA, even when some were delivered, and delivered says
    // how many. Example: n 10 with 4 rows left fills slots 0..3, sets delivered to 4 and returns
    // OCI_NO_DATA; the next call returns OCI_NO_DATA with 0.
    if (rows < n) return OCI_NO_DATA;
    // When all n rows were delivered but a value was cut, the result is 24345, reported as success
    // with information.
    if (cut) {
        err = makeError(24345);
        return OCI_SUCCESS_WITH_INFO;
    }
    return OCI_SUCCESS;
}

} // namespace oci
