// Services, databases, users and the per-session SQLite connection.
#include "catalog.h"
#include "nonblock.h"
#include "values.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace oci {

// These are defined elsewhere. createDatabase builds the demo into its temporary directory, and
// attachService upgrades the DEMO service at each attach.
void buildDemo(sqlite3* catalog, const std::string& dir, const std::string& finalDir);
void upgradeDemo(const std::string& dir);

namespace {

// SQLite keeps memory statistics under a global mutex at every allocation,
// which this library never reads. The setting is taken before SQLite starts
// (at load); when the host started it already, it is refused, harmlessly.
[[maybe_unused]] const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

bool isDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// Each prefix of the path is created in turn, and the result of mkdir is not checked, so
// components that already exist are passed over. Empty components are skipped, so "a//b" and a
// trailing slash are handled.
void makeDirs(const std::string& p) {
    std::string cur;
    std::stringstream ss(p);
    std::string part;
    if (!p.empty() && p[0] == '/') cur = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        cur += part + "/";
        ::mkdir(cur.c_str(), 0755);
    }
}
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The services file: $TNS_ADMIN/services.conf, else the user's data directory.
std::string servicesFile() {
    // TNS_ADMIN is used only when services.conf actually exists there. Otherwise the default
    // location is used, falling back from XDG_DATA_HOME to HOME, then the passwd entry, then /tmp.
    if (const char* t = std::getenv("TNS_ADMIN"); t && *t) {
        std::string f = std::string(t) + "/services.conf";
        if (isFile(f)) return f;
    }
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            struct passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.local/share";
    }
    std::string dir = base + "/tavrelix/oci";
    std::string f = dir + "/services.conf";
    // A missing default file is created with a single line that maps DEMO to "demo". attachService
    // resolves that name relative to the file's directory.
    if (!isFile(f)) {
        makeDirs(dir);
        std::ofstream out(f);
        out << "DEMO = demo\n";
    }
    return f;
}

bool execSql(sqlite3* db, const std::string& sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    // SQLite's error text is freed unread, so only success or failure reaches callers.
    sqlite3_free(msg);
    return rc == SQLITE_OK;
}

// Whether the schema's database file is in WAL mode already, so that a
// connection opening it is in WAL mode without asking.
bool walFile(sqlite3* db, const char* schema) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    unsigned char header[20];
    return file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK && walHeader(header);
}

// Sets the schema's database in WAL mode unless it is already.
bool setWal(sqlite3* db, const char* schema) {
    if (walFile(db, schema)) return true;
    // %Q quotes the schema name as an SQL string literal.
    char* sql = sqlite3_mprintf("PRAGMA %Q.journal_mode=WAL", schema);
    bool ok = execSql(db, sql);
    sqlite3_free(sql);
    return ok;
}

// WAL mode, its files kept between starts.
bool useWal(sqlite3* db) {
    if (!setWal(db, "main")) return false;
    keepWalFiles(db, "main");
    return true;
}

std::string schemaFile(const std::string& dir, int64_t id) {
    // For example, dir "/d" and id 42 give "/d/u42.db".
    return dir + "/u" + std::to_string(id) + ".db";
}

bool createDatabase(const std::string& dir, bool demo) {
    // The database is built under a name that includes the process id and then renamed into place,
    // so other processes never see a half-built directory.
    std::string tmp = dir + ".new-" + std::to_string(::getpid());
    makeDirs(tmp);
    sqlite3* db = nullptr;
    // Building stops at the first failing step. demo is built only when the catalogue and both
    // users were created.
    bool ok = sqlite3_open((tmp + "/catalog.db").c_str(), &db) == SQLITE_OK && useWal(db) &&
              execSql(db, kCatalogTables) && execSql(db, "BEGIN") &&
              execSql(db, "INSERT INTO users(username, password, sysdba, sysoper, created) VALUES "
                          "('SYS', 'change_on_install', 1, 1, datetime('now','localtime')),"
                          "('SYSTEM', 'manager', 0, 0, datetime('now','localtime'))") &&
              execSql(db, "COMMIT");
    if (ok && demo) buildDemo(db, tmp, dir);
    sqlite3_close(db);
    if (!ok) return false;
    if (std::rename(tmp.c_str(), dir.c_str()) != 0) {
        // Another process made it first: use theirs.
        std::string cmd;
        // The temporary catalogue files are removed, and success then depends on whether the other
        // process's directory exists.
        for (const char* f : {"/catalog.db", "/catalog.db-wal", "/catalog.db-shm"})
            std::remove((tmp + f).c_str());
        return isDir(dir);
    }
    return true;
}

// Creation is serialised within this process. Between processes, the rename decides which build is
// kept.
std::mutex& dbMutex() {
    static std::mutex m;
    return m;
}

// A lookup of a name the statement uses, in the catalogue or a schema: a
// lookup that fails (a busy file) is noted in the session, whose statement
// fails with its error instead of finding nothing.
bool prepareLookup(Session& s, const char* sql, sqlite3_stmt** st) {
    const int rc = sqlite3_prepare_v2(s.conn, sql, -1, st, nullptr);
    // Only the first failure code is kept, so later lookups cannot overwrite the error the
    // statement will report.
    if (rc != SQLITE_OK && !s.lookupFailure) s.lookupFailure = rc;
    return rc == SQLITE_OK;
}

// Whether the lookup gives a row.
bool lookupRow(Session& s, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    // SQLITE_DONE is not a failure; it just means no row.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && !s.lookupFailure) s.lookupFailure = rc;
    return rc == SQLITE_ROW;
}

} // namespace

void keepWalFiles(sqlite3* conn, const char* schema) {
    // The size limit 0 empties the kept file at the last close (and after a
    // checkpoint's restart), so nothing is read back at the next open.
    int keep = 1;
    sqlite3_file_control(conn, schema, SQLITE_FCNTL_PERSIST_WAL, &keep);
    char* limit = sqlite3_mprintf("PRAGMA %Q.journal_size_limit=0", schema);
    sqlite3_exec(conn, limit, nullptr, nullptr, nullptr);
    sqlite3_free(limit);
}

// The service name is trimmed and uppercased, and an empty name means DEMO. Each non-comment line
// of the form NAME = dir is compared with its name uppercased, and the first match wins. A missing
// file or an unknown name gives 12154.
std::shared_ptr<Database> attachService(const std::string& serviceIn, OraError& err) {
    std::string service = upperAscii(trim(serviceIn));
    if (service.empty()) service = "DEMO";
    std::string file = servicesFile();
    std::ifstream in(file);
    if (!in) {
        err = makeError(12154);
        return nullptr;
    }
    std::string fileDir = file.substr(0, file.rfind('/'));
    std::string line, dir;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (upperAscii(trim(line.substr(0, eq))) != service) continue;
        dir = trim(line.substr(eq + 1));
        break;
    }
    if (dir.empty()) {
        err = makeError(12154);
        return nullptr;
    }
    // Relative to the file; "a/tns/../db" is "a/db", as paths the database
    // keeps (its BFILE directories) read.
    if (dir[0] != '/') dir = std::filesystem::path(fileDir + "/" + dir).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::lock_guard<std::mutex> g(dbMutex());
    // The directory check and creation run under dbMutex, so two threads of this process never
    // build the same directory.
    if (!isDir(dir) && !createDatabase(dir, service == "DEMO")) {
        err = makeError(1034);
        return nullptr;
    }
    // A directory that exists but whose catalogue cannot be both read and written is reported as
    // 1034.
    if (::access((dir + "/catalog.db").c_str(), R_OK | W_OK) != 0) {
        err = makeError(1034);
        return nullptr;
    }
    if (service == "DEMO") upgradeDemo(dir);
    // A fresh Database is returned on every call, holding only the resolved directory and the
    // service name.
    auto db = std::make_shared<Database>();
    db->dir = dir;
    db->service = service;
    return db;
}

// ---- Sessions -----------------------------------------------------------------

Session::~Session() {
    // The order is: break and wait for a pending call, stop the worker, then roll back and close
    // the connection, so the connection is closed only after the worker has stopped.
    if (pendingActive) {
        requestBreak(*this);
        waitPending(*this);
    }
    stopWorker(*this);
    if (conn) {
        if (inTransaction) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
        // sqlite3_close_v2 defers the actual close until any statements still open on the
        // connection are finalised.
        sqlite3_close_v2(conn);
    }
    if (sequenceConn) sqlite3_close_v2(sequenceConn);
}

bool Session::exec(const std::string& sql, OraError& err) {
    int rc = sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The error is translated by sqliteError, with no statement and a position of -1.
        err = sqliteError(*this, rc, nullptr, -1);
        return false;
    }
    return true;
}

bool Session::attachAll(OraError& err) {
    sqlite3_stmt* st = nullptr;
    std::vector<std::pair<std::string, int64_t>> users;
    // Users are read in user_id order, which decides which schemas get the limited attachment
    // slots.
    int rc = sqlite3_prepare_v2(conn, "SELECT username, user_id FROM main.users ORDER BY user_id", -1, &st,
                                nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            users.push_back(
                {reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int64(st, 1)});
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        // A busy read gives 54, and any other failure gives 600 with SQLite's message.
        err = makeError(busyResult(rc) ? 54 : 600, sqlite3_errmsg(conn));
        return false;
    }
    // userIds is rebuilt from scratch and lists every user, even those whose schema is not
    // attached.
    userIds.clear();
    for (auto& [name, id] : users) {
        userIds[name] = id;
        if (std::find(attached.begin(), attached.end(), name) != attached.end()) continue;
        // At most ten schemas are attached. A user past that limit is in userIds but not in
        // attached, so findTable does not find that user's tables.
        if (attached.size() >= 10) continue;
        char* sql =
            sqlite3_mprintf("ATTACH DATABASE %Q AS %Q", schemaFile(db->dir, id).c_str(), name.c_str());
        rc = sqlite3_exec(conn, sql, nullptr, nullptr, nullptr);
        sqlite3_free(sql);
        // A schema another connection holds past the busy time is not left
        // out (its tables would read as missing): the caller fails.
        if (busyResult(rc)) {
            err = makeError(54);
            return false;
        }
        // A failed ATTACH that is not a busy error is skipped, and the user stays unattached.
        if (rc != SQLITE_OK) continue;
        attached.push_back(name);
        setWal(conn, name.c_str());
        keepWalFiles(conn, name.c_str());
    }
    return true;
}

bool Session::filesInPlace(OraError& err) {
    // Checks main, then each attached schema, then the sequence connection's main. The first file
    // that has moved is reported as 1157 with its path. An open transaction is rolled back,
    // because its files are no longer the ones it began on.
    auto moved = [](sqlite3* c, const char* schema) {
        int yes = 0;
        return c && sqlite3_file_control(c, schema, SQLITE_FCNTL_HAS_MOVED, &yes) == SQLITE_OK && yes;
    };
    sqlite3* on = conn;
    const char* which = moved(conn, "main") ? "main" : nullptr;
    for (size_t k = 0; !which && k < attached.size(); ++k)
        if (moved(conn, attached[k].c_str())) which = attached[k].c_str();
    if (!which && moved(sequenceConn, "main")) {
        on = sequenceConn;
        which = "main";
    }
    if (!which) return true;
    const char* path = sqlite3_db_filename(on, which);
    err = makeError(1157, path ? path : "");
    if (inTransaction) {
        sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
        // After the ROLLBACK, the flag follows SQLite's own autocommit state rather than being
        // forced to false.
        inTransaction = sqlite3_get_autocommit(conn) == 0;
    }
    return false;
}

bool Session::open(OraError& err) {
    const std::string catalog = db->dir + "/catalog.db";
    if (sqlite3_open_v2(catalog.c_str(), &conn,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        err = makeError(1034);
        return false;
    }
    // The value is kept in the session so that beginWrite can restore it after a no-wait attempt.
    busyWait = busyWaitMs();
    sqlite3_busy_timeout(conn, busyWait);
    // Extended result codes are turned off, so this connection returns only primary codes.
    sqlite3_extended_result_codes(conn, 0);
    useWal(conn);
    // LIKE becomes case-sensitive, as Oracle's LIKE is. The WITHOUT ROWID test in findTable relies
    // on this.
    execSql(conn, "PRAGMA case_sensitive_like=ON");
    // Foreign keys are checked (SQLite checks them only when asked, per connection).
    execSql(conn, "PRAGMA foreign_keys=ON");
    // The dictionary views in catalog.db call this library's functions.
    sqlite3_db_config(conn, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 1, nullptr);
    // A catalogue made by an older build may lack the later tables.
    if (!catalogTablesPresent(conn)) execSql(conn, kCatalogTables);
    if (!attachAll(err)) return false;
    registerFunctions(*this);
    sqlite3_stmt* enc = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA encoding", -1, &enc, nullptr) == SQLITE_OK &&
        sqlite3_step(enc) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(enc, 0);
        utf8Storage = name && std::strcmp(reinterpret_cast<const char*>(name), "UTF-8") == 0;
    }
    sqlite3_finalize(enc);
    // The JAPAN territory switches the session's default date and timestamp formats to year-first
    // RR patterns.
    if (env && env->territory == "JAPAN") {
        dateFormat = "RR-MM-DD";
        timestampFormat = "RR-MM-DD HH24:MI:SSXFF";
        timestampTzFormat = "RR-MM-DD HH24:MI:SSXFF TZR";
        japaneseDates = true;
    }
    openCatalog(*this);
    return true;
}

int Session::zone() const {
    // zoneLocal makes the session follow the host's current offset. Otherwise zoneMinutes is used
    // as stored.
    return zoneLocal ? localOffsetMinutes() : zoneMinutes;
}

// BEGIN IMMEDIATE takes the write lock at the start of the transaction. In no-wait mode the busy
// timeout is 0 for just that statement and is then restored to busyWait. A busy failure gives 54.
bool Session::beginWrite(bool nowait, OraError& err) {
    if (inTransaction) return true;
    if (nowait) sqlite3_busy_timeout(conn, 0);
    int rc = sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (nowait) sqlite3_busy_timeout(conn, busyWait);
    if (rc != SQLITE_OK) {
        err = makeError(busyResult(rc) ? 54 : 600, sqlite3_errmsg(conn));
        return false;
    }
    inTransaction = true;
    // Savepoints set before the first write are created right after BEGIN, so each one marks the
    // transaction's start. For example, SAVEPOINT a with no open transaction becomes SAVEPOINT a
    // here, at the first write.
    for (const std::string& name : earlySavepoints) execSql(conn, "SAVEPOINT " + name);
    return true;
}

bool Session::commit(OraError& err) {
    // Refused, the transaction is gone; a savepoint set before its first
    // write still names its start, where a rollback to it has nothing to undo.
    if (inTransaction && !filesInPlace(err)) return false;
    earlySavepoints.clear();
    if (!inTransaction) return true;
    int rc = sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        err = sqliteError(*this, rc, nullptr, -1);
        return false;
    }
    inTransaction = false;
    return true;
}

// A failed ROLLBACK is not reported. The flag again follows SQLite's autocommit state.
bool Session::rollback(OraError&) {
    earlySavepoints.clear();
    if (!inTransaction) return true;
    sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction = sqlite3_get_autocommit(conn) == 0;
    return true;
}

bool Session::savepoint(const std::string& name, OraError& err) {
    // Set again, a savepoint moves: no longer at the start once a write began.
    earlySavepoints.erase(std::remove(earlySavepoints.begin(), earlySavepoints.end(), name),
                          earlySavepoints.end());
    if (inTransaction) return exec("SAVEPOINT " + name, err);
    earlySavepoints.push_back(name);
    return true;
}

// A name that is not early either goes to SQLite as ROLLBACK TO, inside a transaction, or fails
// with 1086 and no detail, outside one.
bool Session::rollbackTo(const std::string& name, OraError& err) {
    auto at = std::find(earlySavepoints.begin(), earlySavepoints.end(), name);
    if (at == earlySavepoints.end()) {
        if (inTransaction) return exec("ROLLBACK TO " + name, err);
        err = makeError(1086);
        return false;
    }
    // Back to the transaction's start: everything is undone and, as Oracle
    // releases the locks taken after a savepoint, the write lock goes too.
    earlySavepoints.erase(at + 1, earlySavepoints.end());
    if (inTransaction) {
        sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction = sqlite3_get_autocommit(conn) == 0;
    }
    return true;
}

bool Session::userExists(const std::string& name) {
    // This reflects the userIds map from the last attachAll, not a fresh catalogue read.
    return userIds.count(name) > 0;
}

// Names resolve in this order: the owner, or the session schema when no owner is given; then a
// stored unit (4044); then a private synonym; then, for unqualified names only, a PUBLIC synonym
// and the dictionary views.
bool Session::findTable(const std::string& owner, const std::string& name, TableRef& out) {
    auto lookup = [&](const std::string& o, const std::string& n) {
        // Only attached schemas are searched, so a name in an unattached schema reads as missing.
        if (std::find(attached.begin(), attached.end(), o) == attached.end()) return false;
        char* sql = sqlite3_mprintf(
            "SELECT type FROM %Q.sqlite_schema WHERE name = ?1 AND type IN ('table','view')", o.c_str());
        sqlite3_stmt* st = nullptr;
        bool found = false;
        if (prepareLookup(*this, sql, &st)) {
            sqlite3_bind_text(st, 1, n.c_str(), -1, SQLITE_TRANSIENT);
            if (lookupRow(*this, st)) {
                found = true;
                out.owner = o;
                out.name = n;
                out.view = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "view";
            }
        }
        sqlite3_finalize(st);
        sqlite3_free(sql);
        if (!found) return false;
        // schemaId is 0 when the owner is not in userIds.
        out.schemaId = userIds.count(o) ? userIds[o] : 0;
        out.objectId = 0;
        if (prepareLookup(*this,
                          "SELECT object_id FROM main.objects WHERE owner = ?1 AND object_name = ?2 "
                          "AND object_type IN ('TABLE','VIEW')",
                          &st)) {
            sqlite3_bind_text(st, 1, o.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
            if (lookupRow(*this, st)) out.objectId = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        st = nullptr;
        out.mview = false;
        if (!out.view &&
            prepareLookup(*this, "SELECT 1 FROM main.mviews WHERE owner = ?1 AND mview_name = ?2", &st)) {
            sqlite3_bind_text(st, 1, o.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
            out.mview = lookupRow(*this, st);
        }
        sqlite3_finalize(st);
        st = nullptr;
        // How its ROWID reads.
        out.rowidColumn.clear();
        out.rowidObject = 0;
        out.pkColumns.clear();
        // In table_info, column 5 is the column's 1-based position in the primary key, and 0 for
        // columns outside it.
        char* info = sqlite3_mprintf("PRAGMA %Q.table_info(%Q)", o.c_str(), n.c_str());
        bool hiddenRowid = false;
        std::vector<std::pair<int, std::string>> pk;
        if (prepareLookup(*this, info, &st))
            while (lookupRow(*this, st)) {
                std::string c = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                if (c == "ORA$ROWID") hiddenRowid = true;
                if (sqlite3_column_int(st, 5) > 0) pk.push_back({sqlite3_column_int(st, 5), c});
            }
        sqlite3_finalize(st);
        st = nullptr;
        sqlite3_free(info);
        // Sorting on that position puts composite-key columns in key order.
        std::sort(pk.begin(), pk.end());
        if (!out.view) {
            char* q = sqlite3_mprintf(
                "SELECT sql LIKE '%%WITHOUT ROWID%%' FROM %Q.sqlite_schema WHERE name = ?1", o.c_str());
            bool iot = false;
            if (prepareLookup(*this, q, &st)) {
                sqlite3_bind_text(st, 1, n.c_str(), -1, SQLITE_TRANSIENT);
                iot = lookupRow(*this, st) && sqlite3_column_int(st, 0);
            }
            sqlite3_finalize(st);
            st = nullptr;
            sqlite3_free(q);
            // A WITHOUT ROWID table is identified by its key columns. Any other table uses
            // SQLite's rowid together with its own object id.
            if (iot) {
                for (auto& p : pk) out.pkColumns.push_back(p.second);
            } else {
                out.rowidColumn = "rowid";
                out.rowidObject = out.objectId;
            }
        } else if (hiddenRowid) {
            out.rowidColumn = "\"ORA$ROWID\"";
            if (prepareLookup(*this,
                              "SELECT v.base_object_id, o.owner, o.object_name FROM main.views v JOIN "
                              "main.objects o ON "
                              "o.object_id = v.base_object_id WHERE v.owner = ?1 AND v.view_name = ?2",
                              &st)) {
                sqlite3_bind_text(st, 1, o.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
                if (lookupRow(*this, st)) {
                    out.rowidObject = sqlite3_column_int64(st, 0);
                    out.baseOwner = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    out.baseName = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                }
            }
        }
        sqlite3_finalize(st);
        return true;
    };
    auto synonym = [&](const std::string& o, const std::string& n, std::string& to, std::string& tn) {
        sqlite3_stmt* st = nullptr;
        bool found = false;
        if (prepareLookup(*this,
                          "SELECT table_owner, table_name FROM main.synonyms WHERE owner = ?1 AND "
                          "synonym_name = ?2",
                          &st)) {
            sqlite3_bind_text(st, 1, o.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
            if (lookupRow(*this, st)) {
                to = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                tn = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                found = true;
            }
        }
        sqlite3_finalize(st);
        return found;
    };
    // A procedure, function or package where a table belongs: 4044, not 942.
    auto storedUnit = [&](const std::string& o, const std::string& n) {
        sqlite3_stmt* st = nullptr;
        bool found = false;
        if (prepareLookup(*this,
                          "SELECT 1 FROM main.objects WHERE owner = ?1 AND object_name = ?2 AND "
                          "object_type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE')",
                          &st)) {
            sqlite3_bind_text(st, 1, o.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, n.c_str(), -1, SQLITE_TRANSIENT);
            found = lookupRow(*this, st);
        }
        sqlite3_finalize(st);
        if (found) out.missingCode = 4044;
        return found;
    };
    // After a lookup that failed nothing more is looked up: the statement
    // fails with its error, whatever the other lookups would say.
    std::string o = owner.empty() ? schema : owner;
    // A table found while a side lookup failed still returns false, so the statement fails with
    // the recorded error.
    if (lookupFailure || lookup(o, name)) return !lookupFailure;
    if (storedUnit(o, name) || lookupFailure) return false;
    std::string to, tn;
    if (synonym(o, name, to, tn)) {
        if (lookup(to, tn)) return !lookupFailure;
        if (storedUnit(to, tn) || lookupFailure) return false;
    }
    // PUBLIC synonyms are tried only for unqualified names, after the owner's own synonyms.
    if (owner.empty() && synonym("PUBLIC", name, to, tn)) {
        if (lookup(to, tn)) return !lookupFailure;
        if (storedUnit(to, tn) || lookupFailure) return false;
    }
    return owner.empty() && !lookupFailure && dictionaryView(*this, name, out);
}

// The result is false both for a missing table and for a failed lookup. The caller checks
// lookupFailure to tell the two apart. The type is empty when the column has no declared type.
bool Session::columns(const TableRef& t, std::vector<TableColumn>& out) {
    out.clear();
    char* sql = sqlite3_mprintf("PRAGMA %Q.table_info(%Q)", t.owner.c_str(), t.name.c_str());
    sqlite3_stmt* st = nullptr;
    if (prepareLookup(*this, sql, &st)) {
        while (lookupRow(*this, st)) {
            TableColumn c;
            c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const unsigned char* ty = sqlite3_column_text(st, 2);
            c.type = ty ? reinterpret_cast<const char*>(ty) : "";
            c.notNull = sqlite3_column_int(st, 3) != 0;
            out.push_back(c);
        }
    }
    sqlite3_finalize(st);
    sqlite3_free(sql);
    return !out.empty();
}

int Session::checkFor(const TableRef& t, const TableColumn& c, bool update) {
    std::string key = t.owner + "\x1f" + t.name + "\x1f" + c.name + "\x1f" + c.type + (c.notNull ? "N" : "") +
                      (update ? "U" : "I");
    auto it = checkIndex.find(key);
    if (it != checkIndex.end()) return it->second;
    // checks and checkTypes grow together, so one index addresses both.
    checks.push_back(ColumnCheck{t.owner, t.name, c.name, c.type, c.notNull, update});
    checkTypes.push_back(parseDeclType(c.type));
    int idx = int(checks.size() - 1);
    checkIndex[key] = idx;
    return idx;
}

namespace {

std::string osUser() {
    struct passwd* pw = ::getpwuid(::getuid());
    return upperAscii(pw ? pw->pw_name : "");
}

std::string oracleName(const std::string& s) {
    // A quoted name keeps its exact case, and any other name is uppercased. For example,
    // "\"Scott\"" gives Scott, and scott gives SCOTT.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return upperAscii(s);
}

} // namespace

// The session is opened before the credentials are checked. On any failure the unique_ptr destroys
// the half-built session, which closes its connection.
std::unique_ptr<Session> logon(std::shared_ptr<Database> db, Env* env, const std::string& userIn,
                               const std::string& password, ub4 credt, ub4 mode, OraError& err,
                               OraError& warn) {
    auto s = std::make_unique<Session>();
    s->db = db;
    s->env = env;
    if (!s->open(err)) return nullptr;
    // External credentials map to OPS$ followed by the uppercased OS user name, and the given name
    // is ignored.
    std::string user = credt == OCI_CRED_EXT ? "OPS$" + osUser() : oracleName(userIn);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        s->conn, "SELECT password, external, locked, sysdba, sysoper FROM main.users WHERE username = ?1", -1,
        &st, nullptr);
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    if (int rc = sqlite3_step(st); rc != SQLITE_ROW) {
        sqlite3_finalize(st);
        // A missing user gives 1017, a busy catalogue gives 54, and other errors give 600.
        err = makeError(rc == SQLITE_DONE ? 1017 : busyResult(rc) ? 54 : 600, sqlite3_errmsg(s->conn));
        return nullptr;
    }
    const unsigned char* pw = sqlite3_column_text(st, 0);
    bool external = sqlite3_column_int(st, 1) != 0;
    bool locked = sqlite3_column_int(st, 2) != 0;
    bool sysdba = sqlite3_column_int(st, 3) != 0;
    bool sysoper = sqlite3_column_int(st, 4) != 0;
    bool ok =
        credt == OCI_CRED_EXT ? external : (!external && pw && password == reinterpret_cast<const char*>(pw));
    sqlite3_finalize(st);
    if (!ok) {
        err = makeError(1017);
        return nullptr;
    }
    if (locked) {
        err = makeError(28000);
        return nullptr;
    }
    if ((mode & OCI_SYSDBA) && !sysdba) {
        err = makeError(1031);
        return nullptr;
    }
    if ((mode & OCI_SYSOPER) && !sysoper) {
        err = makeError(1031);
        return nullptr;
    }
    // SYSDBA logs on as SYS and SYSOPER as PUBLIC, whatever name was given.
    s->user = (mode & OCI_SYSDBA) ? "SYS" : (mode & OCI_SYSOPER) ? "PUBLIC" : user;
    s->schema = s->user;
    // The warning is keyed by the name that was checked (for example OPS$NAME), not the session
    // user. The logon still succeeds.
    if (int w = userWarning(user)) warn = makeError(w);
    return s;
}

bool runUserStatement(Session& s, const Translation& t, OraError& err) {
    const auto& w = t.words;
    auto word = [&](size_t k) { return k < w.size() ? w[k] : std::string(); };
    auto fail = [&](int code, const std::string& d = std::string()) {
        err = makeError(code, d);
        return false;
    };
    // Any open transaction is committed first. If the commit fails, the statement does not run.
    if (!s.commit(err)) return false;
    auto run = [&](const char* sql, std::initializer_list<std::string> args) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(s.conn, sql, -1, &st, nullptr) != SQLITE_OK)
            return fail(600, sqlite3_errmsg(s.conn));
        int i = 1;
        for (auto& a : args) sqlite3_bind_text(st, i++, a.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return fail(600, sqlite3_errmsg(s.conn));
        return true;
    };
    // The name is the third word. For example, in "DROP USER X" it is X.
    std::string name = word(2);
    if (word(0) == "CREATE") {
        if (s.userIds.count(name)) return fail(1920, name);
        bool ext = word(3) == "IDENTIFIED" && word(4) == "EXTERNALLY";
        // IDENTIFIED is required. Without EXTERNALLY, BY and a password word must follow, or the
        // result is 922.
        if (word(3) != "IDENTIFIED" || (!ext && (word(4) != "BY" || w.size() < 6))) return fail(922);
        if (!run("INSERT INTO main.users(username, password, external, created) VALUES (?1, ?2, ?3, "
                 "datetime('now','localtime'))",
                 {name, ext ? std::string() : t.raw[5], ext ? "1" : "0"}))
            return false;
        // Attaching again picks up the new user's id and schema file.
        return s.attachAll(err);
    }
    if (word(0) == "ALTER") {
        if (!s.userIds.count(name)) return fail(1918, name);
        if (word(3) == "ACCOUNT" && (word(4) == "LOCK" || word(4) == "UNLOCK"))
            return run("UPDATE main.users SET locked = ?2 WHERE username = ?1",
                       {name, word(4) == "LOCK" ? "1" : "0"});
        if (word(3) == "IDENTIFIED" && word(4) == "BY" && w.size() > 5)
            return run("UPDATE main.users SET password = ?2, external = 0 WHERE username = ?1",
                       {name, t.raw[5]});
        return fail(922);
    }
    if (word(0) == "GRANT") {
        std::string priv = word(1), to = word(3);
        // Only SYSDBA and SYSOPER can be granted, and every other GRANT gives 3001.
        if (word(2) != "TO" || (priv != "SYSDBA" && priv != "SYSOPER")) return fail(3001);
        if (!s.userIds.count(to)) return fail(1918, to);
        return run(priv == "SYSDBA" ? "UPDATE main.users SET sysdba = 1 WHERE username = ?1"
                                    : "UPDATE main.users SET sysoper = 1 WHERE username = ?1",
                   {to});
    }
    if (word(0) == "DROP") {
        if (!s.userIds.count(name)) return fail(1918, name);
        // SYS, SYSTEM and the session's own user cannot be dropped, and each gives 1940.
        if (name == "SYS" || name == "SYSTEM" || name == s.user) return fail(1940);
        int64_t id = s.userIds[name];
        auto at = std::find(s.attached.begin(), s.attached.end(), name);
        // The schema is detached before its files are removed.
        if (at != s.attached.end()) {
            char* sql = sqlite3_mprintf("DETACH DATABASE %Q", name.c_str());
            sqlite3_exec(s.conn, sql, nullptr, nullptr, nullptr);
            sqlite3_free(sql);
            s.attached.erase(at);
        }
        if (!run("DELETE FROM main.users WHERE username = ?1", {name}) ||
            !run("DELETE FROM main.objects WHERE owner = ?1", {name}) ||
            !run("DELETE FROM main.synonyms WHERE owner = ?1 OR table_owner = ?1", {name}))
            return false;
        std::string f = schemaFile(s.db->dir, id);
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((f + suffix).c_str());
        // The schema file and its WAL and shared-memory files are deleted, and attachAll rebuilds
        // userIds without the dropped user.
        return s.attachAll(err);
    }
    return fail(3001);
}

} // namespace oci
