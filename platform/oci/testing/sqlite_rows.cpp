#include "platform/oci/testing/sqlite_rows.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/oci/internal.h"

namespace oci::testing {

namespace {

// A value as one comparable text.
std::string Cell(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL: return "<NULL>";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: {
        double v = sqlite3_column_double(st, col);
        if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.12g", v);
        return buf;
    }
    case SQLITE_BLOB: return "<BLOB " + std::to_string(sqlite3_column_bytes(st, col)) + ">";
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        std::string text = "'";
        text.append(p, size_t(sqlite3_column_bytes(st, col)));
        return text += '\'';
    }
    }
}

// The virtual-machine steps of the query running (in thousands).
thread_local long steps;

// Whether the statement is a query (SELECT, WITH or VALUES after blanks,
// comments and parentheses) that writes nothing: it leaves the database and
// the connection as they were.
bool Query(sqlite3_stmt* st) {
    if (!st || !sqlite3_stmt_readonly(st)) return false;
    const std::string sql = sqlite3_sql(st);
    size_t i = 0;
    for (;;) {
        while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
        if (sql.compare(i, 2, "--") == 0)
            i = sql.find('\n', i);
        else if (sql.compare(i, 2, "/*") == 0)
            i = sql.find("*/", i) + (sql.find("*/", i) == std::string::npos ? 0 : 2);
        else
            break;
        if (i == std::string::npos) return false;
    }
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
    return word == "select" || word == "with" || word == "values";
}

// A fresh database in memory with setup run on it (and the stand-in's
// functions when asked); null when the setup fails.
std::unique_ptr<Session> Open(const std::string& setup, bool oracleFunctions, std::string* message) {
    // The session owns the connection and closes it.
    auto session = std::make_unique<Session>();
    if (sqlite3_open_v2(":memory:", &session->conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return nullptr;
    if (sqlite3_exec(session->conn, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (message) *message = sqlite3_errmsg(session->conn);
        return nullptr;
    }
    if (oracleFunctions) registerFunctions(*session);
    // A budget of virtual-machine steps: a query past it is not compared.
    sqlite3_progress_handler(
        session->conn, 1000, [](void*) { return ++steps > 2000 ? 1 : 0; }, nullptr);
    return session;
}

// The database of the last setup, one with the stand-in's functions and one
// without: a query that only reads runs there, the setup made once.
Session* Kept(const std::string& setup, bool oracleFunctions, std::string* message) {
    // Kept to the end of the process (closed by the system, after every
    // other static is gone).
    static Session* kept[2];
    static std::string* made[2];
    Session*& session = kept[oracleFunctions];
    std::string*& from = made[oracleFunctions];
    if (!session || *from != setup) {
        delete session;
        delete from;
        session = Open(setup, oracleFunctions, message).release();
        from = new std::string(setup);
    }
    return session;
}

} // namespace

int sqlite_rows(const std::string& setup, const std::string& sql, bool oracleFunctions, int dropLast,
                std::vector<std::string>& rows, std::string* message, size_t maxRows) {
    rows.clear();
    Session* session = Kept(setup, oracleFunctions, message);
    if (!session) return 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(session->conn, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        if (message) *message = sqlite3_errmsg(session->conn);
        return 0;
    }
    // Any other statement runs on a database of its own.
    std::unique_ptr<Session> own;
    if (!Query(st)) {
        sqlite3_finalize(st);
        st = nullptr;
        own = Open(setup, oracleFunctions, message);
        if (!own) return 0;
        session = own.get();
        if (sqlite3_prepare_v2(session->conn, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            if (message) *message = sqlite3_errmsg(session->conn);
            return 0;
        }
    }
    steps = 0;
    int rc, result = 1;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (rows.size() >= maxRows) {
            result = -1;
            break;
        }
        std::string row;
        const int columns = sqlite3_column_count(st) - dropLast;
        for (int c = 0; c < columns; ++c) {
            if (c) row += '\t';
            row += Cell(st, c);
        }
        rows.push_back(row);
    }
    if (result == 1 && rc != SQLITE_DONE) {
        result = rc == SQLITE_INTERRUPT ? -1 : 0;
        if (message) *message = sqlite3_errmsg(session->conn);
    }
    sqlite3_finalize(st);
    return result;
}

int sqlite_compiles(const std::string& setup, const std::string& sql) {
    std::unique_ptr<Session> session = Open(setup, true, nullptr);
    if (!session) return -1;
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(session->conn, sql.c_str(), int(sql.size()), &st, nullptr);
    sqlite3_finalize(st);
    return rc == SQLITE_OK ? 1 : 0;
}

} // namespace oci::testing
