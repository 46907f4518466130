// The data dictionary: catalogue tables written by DDL and the Oracle views over them.
#include "catalog.h"
#include "values.h"

#include <algorithm>
#include <climits>
#include <map>
#include <cstdio>

namespace oci {

// Schema of every catalogue table, run as one script; each statement is written as "CREATE TABLE
// IF NOT EXISTS name(" with no space before the parenthesis, because catalogTablesPresent takes
// the table names from exactly that form. A comments row whose column_name is '' holds a table or
// materialized view comment; rows with a column name hold column comments.
const char* const kCatalogTables = R"(
CREATE TABLE IF NOT EXISTS users(
  user_id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, password TEXT,
  external INTEGER NOT NULL DEFAULT 0, locked INTEGER NOT NULL DEFAULT 0,
  sysdba INTEGER NOT NULL DEFAULT 0, sysoper INTEGER NOT NULL DEFAULT 0, created TEXT);
CREATE TABLE IF NOT EXISTS objects(
  object_id INTEGER PRIMARY KEY, owner TEXT NOT NULL, object_name TEXT NOT NULL,
  object_type TEXT NOT NULL, created TEXT, status TEXT NOT NULL DEFAULT 'VALID',
  UNIQUE(owner, object_name, object_type));
CREATE TABLE IF NOT EXISTS synonyms(
  owner TEXT NOT NULL, synonym_name TEXT NOT NULL, table_owner TEXT NOT NULL, table_name TEXT NOT NULL,
  PRIMARY KEY(owner, synonym_name));
CREATE TABLE IF NOT EXISTS tab_info(
  owner TEXT NOT NULL, table_name TEXT NOT NULL, iot_type TEXT, tablespace_name TEXT,
  PRIMARY KEY(owner, table_name));
CREATE TABLE IF NOT EXISTS tab_columns(
  owner TEXT NOT NULL, table_name TEXT NOT NULL, column_id INTEGER, column_name TEXT NOT NULL,
  data_type TEXT, data_length INTEGER, data_precision INTEGER, data_scale INTEGER, nullable TEXT,
  data_default TEXT, char_length INTEGER, char_used TEXT, virtual_column TEXT NOT NULL DEFAULT 'NO',
  updatable TEXT NOT NULL DEFAULT 'YES',
  PRIMARY KEY(owner, table_name, column_name));
CREATE TABLE IF NOT EXISTS comments(
  owner TEXT NOT NULL, table_name TEXT NOT NULL, column_name TEXT NOT NULL DEFAULT '', comments TEXT,
  PRIMARY KEY(owner, table_name, column_name));
CREATE TABLE IF NOT EXISTS constraints(
  owner TEXT NOT NULL, constraint_name TEXT NOT NULL, constraint_type TEXT, table_name TEXT, index_name TEXT,
  PRIMARY KEY(owner, constraint_name));
CREATE TABLE IF NOT EXISTS ref_constraints(
  owner TEXT NOT NULL, constraint_name TEXT NOT NULL, table_name TEXT NOT NULL, columns TEXT NOT NULL,
  r_table TEXT NOT NULL, r_constraint_name TEXT, delete_rule TEXT NOT NULL,
  PRIMARY KEY(owner, constraint_name));
CREATE TABLE IF NOT EXISTS indexes(
  owner TEXT NOT NULL, index_name TEXT NOT NULL, table_owner TEXT, table_name TEXT, uniqueness TEXT,
  tablespace_name TEXT, PRIMARY KEY(owner, index_name));
CREATE TABLE IF NOT EXISTS ind_columns(
  index_owner TEXT NOT NULL, index_name TEXT NOT NULL, table_owner TEXT, table_name TEXT, column_name TEXT,
  column_position INTEGER);
CREATE TABLE IF NOT EXISTS views(owner TEXT NOT NULL, view_name TEXT NOT NULL, text TEXT, base_object_id INTEGER,
  PRIMARY KEY(owner, view_name));
CREATE TABLE IF NOT EXISTS directories(owner TEXT NOT NULL DEFAULT 'SYS', directory_name TEXT PRIMARY KEY,
  directory_path TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS source(owner TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
  line INTEGER NOT NULL, text TEXT, PRIMARY KEY(owner, name, type, line));
CREATE TABLE IF NOT EXISTS col_defaults(owner TEXT NOT NULL, table_name TEXT NOT NULL, column_name TEXT NOT NULL,
  text TEXT, PRIMARY KEY(owner, table_name, column_name));
CREATE TABLE IF NOT EXISTS mviews(owner TEXT NOT NULL, mview_name TEXT NOT NULL, query TEXT,
  refresh_mode TEXT, refresh_method TEXT, build_mode TEXT, master_owner TEXT, master TEXT, last_refresh TEXT,
  PRIMARY KEY(owner, mview_name));
CREATE TABLE IF NOT EXISTS sequences(sequence_owner TEXT NOT NULL, sequence_name TEXT NOT NULL,
  min_value INTEGER, max_value INTEGER, increment_by INTEGER, last_number INTEGER,
  PRIMARY KEY(sequence_owner, sequence_name));
)";

// Reports whether every table named in kCatalogTables exists in the main schema of conn, so a
// caller can tell an initialised catalogue from one that still needs the script.
bool catalogTablesPresent(sqlite3* conn) {
    // The names are parsed from the script once and cached for the process; adding a table to
    // kCatalogTables adds it to this check with no other change.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        const std::string ddl = kCatalogTables, lead = "CREATE TABLE IF NOT EXISTS ";
        // Each match is followed by advancing p past the prefix, so the next find starts after
        // this table's name; for "CREATE TABLE IF NOT EXISTS users(" the name taken is "users".
        for (size_t p = ddl.find(lead); p != std::string::npos; p = ddl.find(lead, p)) {
            p += lead.size();
            out.push_back(ddl.substr(p, ddl.find('(', p) - p));
        }
        return out;
    }();
    // sqlite3_table_column_metadata with a null column name only checks that the table exists,
    // returning an error when it does not; the first missing table ends the check.
    for (const std::string& name : names)
        if (sqlite3_table_column_metadata(conn, "main", name.c_str(), nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr) != SQLITE_OK)
            return false;
    // An empty name list would make the loop vacuously succeed, so it counts as not present.
    return !names.empty();
}

namespace {

// One dictionary view: the name a query uses and the SELECT over the main catalogue tables that
// defines it.
struct View {
    const char* name;
    const char* sql;
};

// Built as temporary views per session, on first use through dictionaryView, rather than stored in
// the catalogue database. Columns the catalogue does not track are filled with constants or NULL,
// and the views ending in "WHERE 0" have their column names but never a row. In ALL_CONSTRAINTS,
// R_OWNER is the constraint's own owner when a ref_constraints row matches and NULL otherwise.
const View kViews[] = {
    {"ALL_USERS", "SELECT username AS USERNAME, user_id AS USER_ID, created AS CREATED FROM main.users"},
    {"ALL_OBJECTS",
     "SELECT owner AS OWNER, object_name AS OBJECT_NAME, NULL AS SUBOBJECT_NAME, object_id AS OBJECT_ID, "
     "object_id AS DATA_OBJECT_ID, object_type AS OBJECT_TYPE, created AS CREATED, created AS LAST_DDL_TIME, "
     "created AS TIMESTAMP, status AS STATUS, 'N' AS TEMPORARY, 'N' AS GENERATED, 'N' AS SECONDARY "
     "FROM main.objects"},
    {"ALL_TABLES",
     "SELECT o.owner AS OWNER, o.object_name AS TABLE_NAME, coalesce(t.tablespace_name, 'USERS') AS "
     "TABLESPACE_NAME, NULL AS CLUSTER_NAME, t.iot_type AS IOT_TYPE, 'VALID' AS STATUS, NULL AS NUM_ROWS, "
     "'N' AS TEMPORARY FROM main.objects o LEFT JOIN main.tab_info t ON t.owner = o.owner AND "
     "t.table_name = o.object_name WHERE o.object_type = 'TABLE'"},
    {"ALL_SOURCE", "SELECT owner AS OWNER, name AS NAME, type AS TYPE, line AS LINE, text AS TEXT "
                   "FROM main.source"},
    {"ALL_VIEWS", "SELECT owner AS OWNER, view_name AS VIEW_NAME, length(text) AS TEXT_LENGTH, text AS TEXT "
                  "FROM main.views"},
    {"ALL_SYNONYMS", "SELECT owner AS OWNER, synonym_name AS SYNONYM_NAME, table_owner AS TABLE_OWNER, "
                     "table_name AS TABLE_NAME, "
                     "NULL AS DB_LINK FROM main.synonyms"},
    {"ALL_TAB_COMMENTS", "SELECT o.owner AS OWNER, o.object_name AS TABLE_NAME, o.object_type AS TABLE_TYPE, "
                         "c.comments AS COMMENTS "
                         "FROM main.objects o LEFT JOIN main.comments c ON c.owner = o.owner AND "
                         "c.table_name = o.object_name AND "
                         "c.column_name = '' WHERE o.object_type IN ('TABLE', 'VIEW')"},
    {"ALL_COL_COMMENTS", "SELECT t.owner AS OWNER, t.table_name AS TABLE_NAME, t.column_name AS COLUMN_NAME, "
                         "c.comments AS COMMENTS "
                         "FROM main.tab_columns t LEFT JOIN main.comments c ON c.owner = t.owner AND "
                         "c.table_name = t.table_name AND "
                         "c.column_name = t.column_name"},
    {"ALL_TAB_COLUMNS",
     "SELECT owner AS OWNER, table_name AS TABLE_NAME, column_name AS COLUMN_NAME, data_type AS DATA_TYPE, "
     "NULL AS DATA_TYPE_MOD, NULL AS DATA_TYPE_OWNER, data_length AS DATA_LENGTH, data_precision AS "
     "DATA_PRECISION, data_scale AS DATA_SCALE, nullable AS NULLABLE, column_id AS COLUMN_ID, data_default "
     "AS "
     "DATA_DEFAULT, char_length AS CHAR_COL_DECL_LENGTH, char_length AS CHAR_LENGTH, char_used AS CHAR_USED "
     "FROM main.tab_columns"},
    {"ALL_TAB_COLS",
     "SELECT owner AS OWNER, table_name AS TABLE_NAME, column_name AS COLUMN_NAME, data_type AS DATA_TYPE, "
     "NULL AS DATA_TYPE_MOD, NULL AS DATA_TYPE_OWNER, data_length AS DATA_LENGTH, data_precision AS "
     "DATA_PRECISION, data_scale AS DATA_SCALE, nullable AS NULLABLE, column_id AS COLUMN_ID, data_default "
     "AS "
     "DATA_DEFAULT, char_length AS CHAR_COL_DECL_LENGTH, char_length AS CHAR_LENGTH, char_used AS CHAR_USED, "
     "'NO' AS HIDDEN_COLUMN, virtual_column AS VIRTUAL_COLUMN FROM main.tab_columns"},
    {"ALL_INDEXES",
     "SELECT owner AS OWNER, index_name AS INDEX_NAME, 'NORMAL' AS INDEX_TYPE, table_owner AS TABLE_OWNER, "
     "table_name AS TABLE_NAME, 'TABLE' AS TABLE_TYPE, uniqueness AS UNIQUENESS, coalesce(tablespace_name, "
     "'USERS') AS TABLESPACE_NAME FROM main.indexes"},
    {"ALL_IND_COLUMNS",
     "SELECT index_owner AS INDEX_OWNER, index_name AS INDEX_NAME, table_owner AS TABLE_OWNER, table_name AS "
     "TABLE_NAME, column_name AS COLUMN_NAME, column_position AS COLUMN_POSITION FROM main.ind_columns"},
    {"ALL_CONSTRAINTS",
     "SELECT c.owner AS OWNER, c.constraint_name AS CONSTRAINT_NAME, c.constraint_type AS CONSTRAINT_TYPE, "
     "c.table_name AS TABLE_NAME, CASE WHEN r.owner IS NULL THEN NULL ELSE c.owner END AS R_OWNER, "
     "r.r_constraint_name AS R_CONSTRAINT_NAME, r.delete_rule AS DELETE_RULE, 'ENABLED' AS STATUS, "
     "c.owner AS INDEX_OWNER, c.index_name AS INDEX_NAME FROM main.constraints c LEFT JOIN "
     "main.ref_constraints r ON r.owner = c.owner AND r.constraint_name = c.constraint_name"},
    {"ALL_SEQUENCES",
     "SELECT sequence_owner AS SEQUENCE_OWNER, sequence_name AS SEQUENCE_NAME, min_value AS MIN_VALUE, "
     "max_value "
     "AS MAX_VALUE, increment_by AS INCREMENT_BY, 'N' AS CYCLE_FLAG, 'Y' AS ORDER_FLAG, 20 AS CACHE_SIZE, "
     "ora_sequence_last(sequence_owner, sequence_name, last_number) AS LAST_NUMBER FROM main.sequences"},
    {"ALL_DIRECTORIES",
     "SELECT owner AS OWNER, directory_name AS DIRECTORY_NAME, directory_path AS DIRECTORY_PATH FROM "
     "main.directories"},
    {"ALL_MVIEWS",
     "SELECT owner AS OWNER, mview_name AS MVIEW_NAME, mview_name AS CONTAINER_NAME, query AS QUERY, "
     "length(query) AS QUERY_LEN, 'N' AS UPDATABLE, NULL AS UPDATE_LOG, NULL AS MASTER_ROLLBACK_SEG, "
     "NULL AS MASTER_LINK, 'N' AS REWRITE_ENABLED, 'GENERAL' AS REWRITE_CAPABILITY, refresh_mode AS "
     "REFRESH_MODE, refresh_method AS REFRESH_METHOD, build_mode AS BUILD_MODE, 'NO' AS FAST_REFRESHABLE, "
     "CASE WHEN last_refresh IS NULL THEN 'NA' ELSE 'COMPLETE' END AS LAST_REFRESH_TYPE, last_refresh AS "
     "LAST_REFRESH_DATE, CASE WHEN last_refresh IS NULL THEN 'UNUSABLE' ELSE 'FRESH' END AS STALENESS, "
     "'N' AS UNKNOWN_PREBUILT, 'VALID' AS COMPILE_STATE, 'N' AS USE_NO_INDEX FROM main.mviews"},
    {"ALL_MVIEW_COMMENTS",
     "SELECT m.owner AS OWNER, m.mview_name AS MVIEW_NAME, c.comments AS COMMENTS FROM main.mviews m "
     "LEFT JOIN main.comments c ON c.owner = m.owner AND c.table_name = m.mview_name AND c.column_name = ''"},
    {"ALL_CLUSTERS",
     "SELECT NULL AS OWNER, NULL AS CLUSTER_NAME, NULL AS CLUSTER_TYPE, NULL AS TABLESPACE_NAME WHERE 0"},
    {"ALL_DB_LINKS",
     "SELECT NULL AS OWNER, NULL AS DB_LINK, NULL AS USERNAME, NULL AS HOST, NULL AS CREATED WHERE 0"},
    {"ALL_TRIGGERS", "SELECT NULL AS OWNER, NULL AS TRIGGER_NAME, NULL AS TABLE_OWNER, NULL AS TABLE_NAME, "
                     "NULL AS TRIGGER_TYPE, "
                     "NULL AS TRIGGERING_EVENT, NULL AS STATUS WHERE 0"},
    {"ALL_SNAPSHOTS",
     "SELECT owner AS OWNER, mview_name AS NAME, mview_name AS TABLE_NAME, NULL AS MASTER_VIEW, master_owner "
     "AS MASTER_OWNER, master AS MASTER, NULL AS MASTER_LINK, 'NO' AS CAN_USE_LOG, 'NO' AS UPDATABLE, "
     "refresh_method AS REFRESH_METHOD, last_refresh AS LAST_REFRESH, 0 AS ERROR, 'REGENERATE' AS "
     "FR_OPERATIONS, 'REGENERATE' AS CR_OPERATIONS, refresh_method AS TYPE, NULL AS NEXT, NULL AS "
     "START_WITH, NULL AS REFRESH_GROUP, NULL AS UPDATE_TRIG, NULL AS UPDATE_LOG, query AS QUERY, NULL AS "
     "MASTER_ROLLBACK_SEG, 'VALID' AS STATUS, refresh_mode AS REFRESH_MODE, 'NO' AS PREBUILT "
     "FROM main.mviews"},
    {"ALL_SNAPSHOT_LOGS", "SELECT NULL AS LOG_OWNER, NULL AS MASTER, NULL AS LOG_TABLE, NULL AS LOG_TRIGGER, "
                          "NULL AS CURRENT_SNAPSHOTS "
                          "WHERE 0"},
    {"USER_UPDATABLE_COLUMNS",
     "SELECT owner AS OWNER, table_name AS TABLE_NAME, column_name AS COLUMN_NAME, "
     "ora_updatable(owner, table_name, column_name, 'U', updatable) AS UPDATABLE, "
     "ora_updatable(owner, table_name, column_name, 'I', updatable) AS INSERTABLE, "
     "ora_updatable(owner, table_name, column_name, 'D', updatable) AS DELETABLE FROM main.tab_columns"},
};

// Runs one or more statements with no result callback; any error gives false and the message is
// dropped.
bool run(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Binds texts (nullptr = NULL) and steps once.
bool runBound(sqlite3* db, const char* sql, std::initializer_list<const std::string*> args) {
    // Prepares sql, binds args to ?1, ?2, … in list order, and finalizes the statement before
    // returning, so no statement stays open.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
    int i = 1;
    for (const std::string* a : args) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's strings need not outlive
        // the statement.
        if (a)
            sqlite3_bind_text(st, i, a->c_str(), int(a->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, i);
        ++i;
    }
    // Only the first step runs: an INSERT, DELETE or single-row statement completes, while a query
    // yields at most its first row, which counts as success.
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Builds before this one kept the views over the catalogue in catalog.db,
// where every connection parsed them all as it read the schema; catalog.db
// holds no other views. They go at the first logon that finds them.
void dropStoredViews(sqlite3* conn, int busyWait) {
    // Names are gathered first and dropped later, because dropping views while the sqlite_schema
    // query is still stepping would change the table being read.
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    // A failed prepare leaves st null and names empty; sqlite3_finalize accepts null, so the early
    // return below covers that case.
    if (sqlite3_prepare_v2(conn, "SELECT name FROM main.sqlite_schema WHERE type = 'view'", -1, &st,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            if (const unsigned char* n = sqlite3_column_text(st, 0))
                names.emplace_back(reinterpret_cast<const char*>(n));
    sqlite3_finalize(st);
    // With no stored views, no write lock is taken at all, so the common logon costs one read.
    if (names.empty()) return;
    // Another writer at work: the next logon does it.
    sqlite3_busy_timeout(conn, 0);
    // BEGIN IMMEDIATE takes the write lock up front; with the zero timeout it fails at once if
    // another connection holds it, and nothing is dropped.
    if (run(conn, "BEGIN IMMEDIATE")) {
        bool ok = true;
        for (const std::string& name : names) {
            // %w doubles any double quote in the name, so a view name containing a quote still
            // forms one quoted identifier.
            char* sql = sqlite3_mprintf("DROP VIEW IF EXISTS main.\"%w\"", name.c_str());
            ok = ok && run(conn, sql);
            sqlite3_free(sql);
        }
        // All the drops commit together or none do: a failed DROP, or a failed COMMIT, rolls the
        // whole set back so a later logon sees the same list again.
        if (!ok || !run(conn, "COMMIT")) run(conn, "ROLLBACK");
    }
    // Restores the caller's busy wait, which the rest of the session relies on.
    sqlite3_busy_timeout(conn, busyWait);
}

// Whether the temporary view name is there (a rollback may have taken it).
bool tempViewExists(sqlite3* conn, const std::string& name) {
    // Looks only in the temp schema, where ensureTempView creates its views, so a main-schema view
    // of the same name is never mistaken for it.
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(conn, "SELECT 1 FROM temp.sqlite_schema WHERE type = 'view' AND name = ?1", -1,
                           &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

// Makes the temporary view name over select unless the session has it. One
// made inside a transaction is checked for at each later use until it is
// seen outside one: a rollback (to a savepoint too) takes it away again.
bool ensureTempView(Session& s, const std::string& name, const std::string& select) {
    // s.tempViews maps a view name to whether the view has been seen while no transaction was
    // open; only such a view can be trusted to survive.
    auto it = s.tempViews.find(name);
    // Fast path: a view confirmed outside a transaction needs no database query.
    if (it != s.tempViews.end() && it->second) return true;
    // sqlite3_get_autocommit is nonzero when no transaction is open.
    const bool autocommit = sqlite3_get_autocommit(s.conn) != 0;
    // A view first made inside a transaction is re-checked. If it still exists, the flag becomes
    // true once this check runs outside a transaction; inside one it stays false, so the next use
    // checks again.
    if (it != s.tempViews.end() && tempViewExists(s.conn, name)) {
        it->second = autocommit;
        return true;
    }
    // IF NOT EXISTS covers a view that already exists in temp without being recorded in the map; a
    // failed CREATE returns false and leaves the map unchanged.
    if (!run(s.conn, "CREATE TEMP VIEW IF NOT EXISTS \"" + name + "\" AS " + select)) return false;
    // Example: made during an open transaction, the entry is false; if that transaction rolls
    // back, the next call finds no view and recreates it, and if it commits, the next call made
    // outside a transaction sets the entry to true.
    s.tempViews[name] = autocommit;
    return true;
}

// The parts every read-only table here shares: cursors and tables made and
// freed by type, a fixed estimate of the rows, and the module itself.
template <class Cursor> int vtabOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new Cursor();
    // The cursor's own fields start from their member initialisers; xFilter sets its position
    // before any row is read.
    return SQLITE_OK;
}

// Each cursor is deleted as the same derived type that vtabOpen created, since SQLite hands back
// only the base pointer.
template <class Cursor> int vtabClose(sqlite3_vtab_cursor* c) {
    delete static_cast<Cursor*>(c);
    return SQLITE_OK;
}

// Frees the table object that the module's xConnect allocated, using the same derived type.
template <class Table> int vtabDisconnect(sqlite3_vtab* t) {
    delete static_cast<Table*>(t);
    return SQLITE_OK;
}

// Uses no constraints and no ordering, so xFilter always scans every row and SQLite applies each
// WHERE term itself; Rows is only the planner's estimate.
template <int Rows> int vtabBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = Rows;
    info->estimatedRows = Rows;
    return SQLITE_OK;
}

// The six callbacks that differ from one read-only table to the next; the rest of the module comes
// from the templates above.
struct ReadOnlyCalls {
    decltype(sqlite3_module::xConnect) connect;
    decltype(sqlite3_module::xFilter) filter;
    decltype(sqlite3_module::xNext) next;
    decltype(sqlite3_module::xEof) eof;
    decltype(sqlite3_module::xColumn) column;
    decltype(sqlite3_module::xRowid) rowid;
};

// Assembles a module from the shared templates plus calls; Table and Cursor must be the types that
// calls.connect and the cursor callbacks allocate and cast to.
template <class Table, class Cursor, int Rows> sqlite3_module readOnlyModule(const ReadOnlyCalls& calls) {
    // Value-initialising k leaves every other entry null. A null xCreate makes the module
    // eponymous-only, usable as a table under the module's own name in main but never through
    // CREATE VIRTUAL TABLE, and a null xUpdate makes it read-only.
    sqlite3_module k{};
    k.xConnect = calls.connect;
    k.xBestIndex = vtabBestIndex<Rows>;
    k.xDisconnect = vtabDisconnect<Table>;
    k.xOpen = vtabOpen<Cursor>;
    k.xClose = vtabClose<Cursor>;
    k.xFilter = calls.filter;
    k.xNext = calls.next;
    k.xEof = calls.eof;
    k.xColumn = calls.column;
    k.xRowid = calls.rowid;
    return k;
}

// The NLS parameters as two read-only tables over the session's own maps,
// NLS_SESSION_PARAMETERS and NLS_DATABASE_PARAMETERS themselves (no storage:
// a rollback takes no ALTER SESSION back), in the order of the parameters'
// names.
using NlsRows = std::map<std::string, std::string>;

// Holds a pointer to one of the session's maps, taken from the module's client data, so each query
// reads the map's current contents rather than a copy.
struct NlsTable : sqlite3_vtab {
    // Not owned: the map belongs to the Session and must outlive every use of this table.
    const NlsRows* rows = nullptr;
};

// Walks the map with an iterator pair; because std::map keeps its keys sorted, rows come out in
// parameter-name order.
struct NlsCursor : sqlite3_vtab_cursor {
    NlsRows::const_iterator at, end;
    // Zero-based count of rows passed, reported as the rowid.
    sqlite3_int64 row = 0;
};

// Declares the two text columns; the name "x" in the declaration is ignored by SQLite, which uses
// the module's name.
int nlsConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(PARAMETER TEXT, VALUE TEXT)");
    if (rc != SQLITE_OK) return rc;
    // Marks the table innocuous, so SQLite allows it inside views and triggers even with
    // trusted_schema turned off.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto* t = new NlsTable();
    // aux is the map pointer passed to sqlite3_create_module in openCatalog, either s.nlsSession
    // or s.nlsDatabase.
    t->rows = static_cast<const NlsRows*>(aux);
    *out = t;
    return SQLITE_OK;
}

// Rewinds to the first entry on every scan; the index and argument parameters are ignored because
// vtabBestIndex chooses no plan.
int nlsFilter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
    auto* cur = static_cast<NlsCursor*>(c);
    const NlsRows* rows = static_cast<NlsTable*>(c->pVtab)->rows;
    cur->at = rows->begin();
    cur->end = rows->end();
    cur->row = 0;
    return SQLITE_OK;
}

// SQLite calls this only while nlsEof reports false, so at is never advanced past end.
int nlsNext(sqlite3_vtab_cursor* c) {
    auto* cur = static_cast<NlsCursor*>(c);
    ++cur->at;
    ++cur->row;
    return SQLITE_OK;
}

int nlsEof(sqlite3_vtab_cursor* c) {
    auto* cur = static_cast<NlsCursor*>(c);
    return cur->at == cur->end;
}

// Column 0 is PARAMETER, the map key; any other index gives VALUE, the mapped value. The text is
// copied, so a later change to the map does not disturb the returned value.
int nlsColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int column) {
    auto* cur = static_cast<NlsCursor*>(c);
    const std::string& text = column == 0 ? cur->at->first : cur->at->second;
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    return SQLITE_OK;
}

int nlsRowid(sqlite3_vtab_cursor* c, sqlite3_int64* row) {
    *row = static_cast<NlsCursor*>(c)->row;
    return SQLITE_OK;
}

// Each table name is also its module name, which is how the eponymous table takes that name.
const char* const kNlsSession = "NLS_SESSION_PARAMETERS";
const char* const kNlsDatabase = "NLS_DATABASE_PARAMETERS";

// Both NLS tables share this one module; they differ only in the client-data map given to
// sqlite3_create_module.
const sqlite3_module& nlsModule() {
    // 10 is a fixed row estimate for the planner; the real row count is the size of the map.
    static const sqlite3_module m = readOnlyModule<NlsTable, NlsCursor, 10>(
        {nlsConnect, nlsFilter, nlsNext, nlsEof, nlsColumn, nlsRowid});
    return m;
}

// DUAL: one row whose one column is declared VARCHAR2(1), so that a query of
// it describes DUMMY by that type wherever it is named, "*" included.
const char* const kDual = "DUAL";

// Needs no state of its own, so a bare sqlite3_vtab is allocated, and vtabDisconnect<sqlite3_vtab>
// frees it.
int dualConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(DUMMY VARCHAR2(1))");
    if (rc != SQLITE_OK) return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    *out = new sqlite3_vtab();
    return SQLITE_OK;
}

// Tracks whether the single row has been passed.
struct DualCursor : sqlite3_vtab_cursor {
    bool done = false;
};

// Each scan starts before the one row, so DUAL yields exactly one row per query however often it
// is scanned.
int dualFilter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
    static_cast<DualCursor*>(c)->done = false;
    return SQLITE_OK;
}

// The first step past the row sets done, ending the scan.
int dualNext(sqlite3_vtab_cursor* c) {
    static_cast<DualCursor*>(c)->done = true;
    return SQLITE_OK;
}

int dualEof(sqlite3_vtab_cursor* c) {
    return static_cast<DualCursor*>(c)->done;
}

// Every column request, whatever its index, returns the constant "X"; SQLITE_STATIC is enough
// because the literal lives for the whole program.
int dualColumn(sqlite3_vtab_cursor*, sqlite3_context* ctx, int) {
    sqlite3_result_text(ctx, "X", 1, SQLITE_STATIC);
    return SQLITE_OK;
}

// The one row always has rowid 1.
int dualRowid(sqlite3_vtab_cursor*, sqlite3_int64* row) {
    *row = 1;
    return SQLITE_OK;
}

// Estimate of 1 matches the one row the cursor yields.
const sqlite3_module& dualModule() {
    static const sqlite3_module m = readOnlyModule<sqlite3_vtab, DualCursor, 1>(
        {dualConnect, dualFilter, dualNext, dualEof, dualColumn, dualRowid});
    return m;
}

} // namespace

// Prepares a newly opened session: clears legacy stored views, fills both NLS maps, and registers
// the NLS and DUAL table modules on the connection.
void openCatalog(Session& s) {
    // Runs before any dictionary view is made, since the temporary views made later are not in
    // main's schema and are not dropped here.
    dropStoredViews(s.conn, s.busyWait);
    // Only territory "JAPAN" in the environment switches the session defaults; a missing env or
    // any other territory gives the AMERICAN/AMERICA set.
    bool japan = s.env && s.env->territory == "JAPAN";
    s.nlsDatabase = {{"NLS_CHARACTERSET", dbCharset()},
                     {"NLS_NCHAR_CHARACTERSET", "AL16UTF16"},
                     {"NLS_LANGUAGE", "AMERICAN"},
                     {"NLS_TERRITORY", "AMERICA"}};
    std::string version = rdbmsVersion();
    // NLS_RDBMS_VERSION is left out entirely, rather than stored empty, when no version is known.
    if (!version.empty()) s.nlsDatabase["NLS_RDBMS_VERSION"] = version;
    s.nlsSession = {
        {"NLS_LANGUAGE", japan ? "JAPANESE" : "AMERICAN"},
        {"NLS_TERRITORY", japan ? "JAPAN" : "AMERICA"},
        {"NLS_DATE_FORMAT", japan ? "RR-MM-DD" : "DD-MON-RR"},
        {"NLS_DATE_LANGUAGE", japan ? "JAPANESE" : "AMERICAN"},
        {"NLS_TIMESTAMP_FORMAT", japan ? "RR-MM-DD HH24:MI:SSXFF" : "DD-MON-RR HH.MI.SSXFF AM"},
        {"NLS_TIMESTAMP_TZ_FORMAT", japan ? "RR-MM-DD HH24:MI:SSXFF TZR" : "DD-MON-RR HH.MI.SSXFF AM TZR"},
        {"NLS_NUMERIC_CHARACTERS", ".,"},
        {"NLS_SORT", "BINARY"},
        {"NLS_COMP", "BINARY"},
    };
    // The module keeps the address of s.nlsSession, so later changes to that map show in the next
    // query of the table without registering again.
    sqlite3_create_module(s.conn, kNlsSession, &nlsModule(), &s.nlsSession);
    sqlite3_create_module(s.conn, kNlsDatabase, &nlsModule(), &s.nlsDatabase);
    // DUAL needs no client data, so its aux is null.
    sqlite3_create_module(s.conn, kDual, &dualModule(), nullptr);
}

// Resolves name to a dictionary table or view for the query translator, filling out with where to
// read it; false means name is hidden, unknown, or its view could not be created.
bool dictionaryView(Session& s, const std::string& name, TableRef& out) {
    // A name reported hidden resolves as not found, whatever list it is in.
    if (viewHidden(name)) return false;
    // These three are the eponymous virtual tables registered in openCatalog, so no view needs to
    // be created for them.
    if (name == kNlsSession || name == kNlsDatabase || name == kDual) {
        // Tables without a schema of their own, always there.
        out = tableRef("main", name, true);
    } else {
        // Linear search over kViews; the names are distinct, so at most one entry matches.
        const View* v = nullptr;
        for (const View& k : kViews)
            if (name == k.name) v = &k;
        // Creates the temporary view on first use in the session; a failed CREATE makes the name
        // unresolved.
        if (!v || !ensureTempView(s, name, v->sql)) return false;
        out = tableRef("temp", name, true);
    }
    // Records the dictionary name before any rename below, so out keeps the name the query used
    // even when it is pointed at a copy.
    out.dictionaryView = name;
    // When some columns must be hidden, the caller gets a further temporary view listing only the
    // visible ones.
    std::vector<std::string> hidden = hiddenColumns(name);
    if (hidden.empty()) return true;
    // A copy of the view without the hidden columns.
    std::string copy = name + "$" + std::to_string(hidden.size());
    // The visible column names, each double-quoted and comma-separated, in the view's own column
    // order.
    std::string cols;
    // %Q quotes name as an SQL string literal; out.owner is "main" for the virtual tables or
    // "temp" for the views.
    char* sql = sqlite3_mprintf("PRAGMA %s.table_info(%Q)", out.owner.c_str(), name.c_str());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s.conn, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Column 1 of table_info is the column's name.
            std::string c = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            if (std::find(hidden.begin(), hidden.end(), c) != hidden.end()) continue;
            // Example: ALL_USERS with CREATED hidden gives cols = "USERNAME", "USER_ID" and the
            // copy name ALL_USERS$1.
            cols += (cols.empty() ? "\"" : ", \"") + c + "\"";
        }
    }
    sqlite3_finalize(st);
    sqlite3_free(sql);
    // The copy reads from the view or table resolved above, so it stays in step with it. Its
    // creation result is not checked: out is redirected to the copy in every case.
    ensureTempView(s, copy, "SELECT " + cols + " FROM " + out.owner + ".\"" + name + "\"");
    // The copy is always a temporary view, even when the source was an eponymous table in main.
    out.owner = "temp";
    out.name = copy;
    return true;
}

// Maps a parsed column declaration to the name Oracle's dictionary shows, filling the
// ALL_TAB_COLUMNS size fields as it goes. On return, precision -1 and scale INT32_MIN stand for
// NULL, and charUsed empty stands for NULL.
static std::string oracleTypeName(const DeclType& t, const std::string& decl, int& length, int& precision,
                                  int& scale, int& charLength, std::string& charUsed) {
    // Defaults for the types that set none of these fields: no precision, no scale and no
    // character length.
    precision = -1;
    scale = INT32_MIN;
    charLength = 0;
    charUsed.clear();
    // Taken from the parsed column size, and kept for any type the switch does not override.
    length = t.col.size;
    std::string up = upperAscii(decl);
    // The upper-cased declaration up to its first "(", with trailing spaces trimmed; "float (10)"
    // gives "FLOAT".
    std::string base = up.substr(0, up.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    switch (t.col.type) {
    case SQLT_CHR:
    case SQLT_AFC: {
        // NCHAR and NVARCHAR2 columns always report character semantics, whatever t.charSemantics
        // says.
        bool national = t.col.form == SQLCS_NCHAR;
        charLength = t.length;
        // 'C' means the length counts characters, 'B' that it counts bytes.
        charUsed.assign(1, t.charSemantics || national ? 'C' : 'B');
        if (t.col.type == SQLT_CHR) return national ? "NVARCHAR2" : "VARCHAR2";
        return national ? "NCHAR" : "CHAR";
    }
    case SQLT_NUM:
        // Oracle reports NUMBER and FLOAT with a data length of 22 bytes.
        length = 22;
        if (base == "FLOAT") {
            precision = t.col.precision;
            return "FLOAT";
        }
        // A precision of 0 leaves it NULL, as for a NUMBER declared with no precision.
        if (t.col.precision > 0) precision = t.col.precision;
        // A scale of -127 marks a NUMBER declared with no scale; NUMBER(10,2) gives precision 10
        // and scale 2, while a bare NUMBER gives NULL for both.
        if (t.col.scale != -127) scale = t.col.scale;
        return "NUMBER";
    case SQLT_DAT: length = 7; return "DATE";
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
        // The fractional-seconds digits are shown in the type name and as DATA_SCALE; with scale 6
        // and a time-zone type the name is "TIMESTAMP(6) WITH TIME ZONE".
        scale = t.col.scale;
        std::string name = "TIMESTAMP(" + std::to_string(t.col.scale) + ")";
        if (t.col.type == SQLT_TIMESTAMP_TZ) name += " WITH TIME ZONE";
        if (t.col.type == SQLT_TIMESTAMP_LTZ) name += " WITH LOCAL TIME ZONE";
        return name;
    }
    case SQLT_INTERVAL_YM:
        precision = t.col.precision;
        return "INTERVAL YEAR(" + std::to_string(t.col.precision) + ") TO MONTH";
    case SQLT_INTERVAL_DS:
        precision = t.col.precision;
        scale = t.col.scale;
        return "INTERVAL DAY(" + std::to_string(t.col.precision) + ") TO SECOND(" +
               std::to_string(t.col.scale) + ")";
    default: break;
    }
    // Any other type is named by its declaration without the parenthesised part; if the
    // declaration starts with "(", or is empty, the whole upper-cased declaration is returned
    // instead.
    if (base.empty()) return up;
    return base;
}

// Rebuilds the tab_columns rows of one table or view from SQLite's own schema, then adds a
// primary-key constraint and its index when a table has a key but no 'P' constraint row.
void syncTable(Session& s, const TableRef& t, const std::string& objectType) {
    sqlite3* db = s.conn;
    const std::string* owner = &t.owner;
    const std::string* name = &t.name;
    // The old rows go first, so a column dropped from the table leaves no row behind; every column
    // is then written again.
    runBound(db, "DELETE FROM main.tab_columns WHERE owner = ?1 AND table_name = ?2", {owner, name});
    std::vector<TableColumn> cols;
    s.columns(t, cols);
    // A view column is updatable when it comes straight from a table column.
    std::vector<bool> plain;
    // SELECT * is prepared but never stepped, only to read each result column's origin. A prepare
    // failure leaves plain empty, which makes every view column non-updatable.
    if (objectType == "VIEW") {
        char* q = sqlite3_mprintf("SELECT * FROM %Q.%Q", t.owner.c_str(), t.name.c_str());
        sqlite3_stmt* vs = nullptr;
        if (sqlite3_prepare_v2(db, q, -1, &vs, nullptr) == SQLITE_OK)
            for (int c = 0; c < sqlite3_column_count(vs); ++c)
                plain.push_back(sqlite3_column_origin_name(vs, c) != nullptr);
        sqlite3_finalize(vs);
        sqlite3_free(q);
    }
    // table_xinfo also lists hidden and generated columns, with column 6 telling which kind each
    // one is.
    char* pragma = sqlite3_mprintf("PRAGMA %Q.table_xinfo(%Q)", t.owner.c_str(), t.name.c_str());
    sqlite3_stmt* st = nullptr;
    std::vector<std::string> pk;
    std::vector<std::pair<int, std::string>> pkOrder;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK) {
        int id = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string col = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            // ORA$ROWID is left out of the dictionary and takes no column_id, so the numbers stay
            // consecutive over the columns that remain.
            if (col == "ORA$ROWID") continue;
            const unsigned char* ty = sqlite3_column_text(st, 2);
            std::string decl = ty ? reinterpret_cast<const char*>(ty) : "";
            bool notNull = sqlite3_column_int(st, 3) != 0;
            const unsigned char* dflt = sqlite3_column_text(st, 4);
            // pkPos is the column's 1-based place in the primary key, or 0 if it is not part of
            // it.
            int pkPos = sqlite3_column_int(st, 5);
            // 0 is an ordinary column, 1 a hidden one, and 2 or 3 a generated one; 2 and above are
            // reported as virtual columns.
            int hidden = sqlite3_column_int(st, 6);
            if (pkPos > 0) pkOrder.push_back({pkPos, col});
            DeclType dt = parseDeclType(decl);
            int length, precision, scale, charLength;
            std::string charUsed;
            std::string type = oracleTypeName(dt, decl, length, precision, scale, charLength, charUsed);
            // 1-based position among the listed columns, used both as COLUMN_ID and as the index
            // into plain.
            int colId = ++id;
            // Table columns are always updatable. A view column is updatable only when the SELECT
            // * column at the same position came from a table column; for a view "SELECT a, a + 1
            // AS b FROM t", a is updatable and b is not.
            bool updatable =
                objectType != "VIEW" || (size_t(colId - 1) < plain.size() && plain[size_t(colId - 1)]);
            // Numbers and the fixed YES/NO and Y/N flags are written into the SQL text, while
            // names and other text are bound as ?1 to ?6; a primary-key column reports NULLABLE
            // 'N' even without NOT NULL.
            char sql[512];
            std::snprintf(
                sql, sizeof sql,
                "INSERT OR REPLACE INTO main.tab_columns(owner, table_name, column_id, column_name, "
                "data_type, data_length, data_precision, data_scale, nullable, data_default, "
                "char_length, char_used, virtual_column, updatable) VALUES (?1, ?2, %d, ?3, ?4, %d, %s, "
                "%s, '%s', ?5, %d, ?6, '%s', '%s')",
                colId, length, precision < 0 ? "NULL" : std::to_string(precision).c_str(),
                scale == INT32_MIN ? "NULL" : std::to_string(scale).c_str(), notNull || pkPos > 0 ? "N" : "Y",
                charLength, hidden >= 2 ? "YES" : "NO", updatable ? "YES" : "NO");
            // The default (or a virtual column's expression) as the DDL wrote it.
            std::string d = dflt ? reinterpret_cast<const char*>(dflt) : "";
            // A default from table_xinfo is used unless col_defaults holds text for this column,
            // which then takes its place; with neither, DATA_DEFAULT is NULL.
            bool hasDefault = dflt != nullptr;
            sqlite3_stmt* ds = nullptr;
            if (sqlite3_prepare_v2(
                    db,
                    "SELECT text FROM main.col_defaults WHERE owner = ?1 AND table_name = ?2 AND "
                    "column_name = ?3",
                    -1, &ds, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(ds, 1, owner->c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ds, 2, name->c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(ds, 3, col.c_str(), -1, SQLITE_TRANSIENT);
                // A col_defaults row holding NULL text leaves the schema's default in place.
                if (sqlite3_step(ds) == SQLITE_ROW && sqlite3_column_text(ds, 0)) {
                    d = reinterpret_cast<const char*>(sqlite3_column_text(ds, 0));
                    hasDefault = true;
                }
            }
            sqlite3_finalize(ds);
            // The six arguments fill ?1 owner, ?2 table, ?3 column, ?4 type, ?5 default and ?6
            // char_used, in that order.
            runBound(db, sql,
                     {owner, name, &col, &type, hasDefault ? &d : nullptr,
                      charUsed.empty() ? nullptr : &charUsed});
        }
    }
    sqlite3_finalize(st);
    sqlite3_free(pragma);
    // Sorts by key position, so the index columns below are inserted in key order.
    std::sort(pkOrder.begin(), pkOrder.end());
    // A primary key without a dictionary row (a table of an older catalogue) gets one.
    bool listed = false;
    {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT 1 FROM main.constraints WHERE owner = ?1 AND table_name = ?2 AND "
                               "constraint_type = 'P'",
                               -1, &q, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(q, 1, owner->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 2, name->c_str(), -1, SQLITE_TRANSIENT);
            listed = sqlite3_step(q) == SQLITE_ROW;
        }
        sqlite3_finalize(q);
    }
    // Only tables get one; a view's columns may carry pk positions, but no constraint is made for
    // them.
    if (!pkOrder.empty() && objectType == "TABLE" && !listed) {
        // The name is "PK_" plus the table name, so table EMP gets PK_EMP as both constraint and
        // index name.
        std::string cname = "PK_" + t.name;
        // Columns in table order: owner, constraint name, type 'P', table name, and the index
        // name, which is the same as the constraint name.
        runBound(db, "INSERT INTO main.constraints VALUES (?1, ?3, 'P', ?2, ?3)", {owner, name, &cname});
        runBound(db, "INSERT INTO main.indexes VALUES (?1, ?3, ?1, ?2, 'UNIQUE', NULL)",
                 {owner, name, &cname});
        for (auto& [pos, col] : pkOrder) {
            std::string p = std::to_string(pos);
            // COLUMN_POSITION is the column's place in the key as the schema gives it.
            runBound(db, "INSERT INTO main.ind_columns VALUES (?1, ?3, ?1, ?2, ?4, ?5)",
                     {owner, name, &cname, &col, &p});
        }
    }
}

// Names every unnamed constraint of a translated DDL statement SYS_Cnnnnnn, and rewrites its
// "ORA$C<k>" placeholder in the SQL and in the words to that name, where k is the constraint's
// index in t.constraints.
void nameConstraints(Session& s, Translation& t) {
    // 0 means not yet seeded; after the first unnamed constraint the number is carried forward, so
    // the catalogue is read at most once per call.
    int next = 0;
    for (size_t k = 0; k < t.constraints.size(); ++k) {
        ConstraintDef& c = t.constraints[k];
        if (!c.name.empty()) continue;
        // Seeds from the highest number in existing SYS_C names; substr from 6 skips the five
        // letters of "SYS_C".
        if (next == 0) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(s.conn,
                                   "SELECT max(CAST(substr(constraint_name, 6) AS INTEGER)) FROM "
                                   "main.constraints WHERE constraint_name GLOB 'SYS_C[0-9]*'",
                                   -1, &q, nullptr) == SQLITE_OK &&
                sqlite3_step(q) == SQLITE_ROW)
                next = sqlite3_column_int(q, 0);
            sqlite3_finalize(q);
            // No SYS_C names yet makes max() NULL, read as 0, so numbering starts above 10000 and
            // the first name is SYS_C010001.
            next = std::max(next, 10000);
        }
        char buf[32];
        // %06d pads to six digits; a number past 999999 just grows longer.
        std::snprintf(buf, sizeof buf, "SYS_C%06d", ++next);
        c.name = buf;
        // Both sides are quoted, so "ORA$C1" cannot match inside "ORA$C12".
        const std::string from = "\"ORA$C" + std::to_string(k) + "\"", to = "\"" + c.name + "\"";
        auto replace = [&](std::string& text) {
            // The search resumes after the inserted name, so a name that itself contained the
            // placeholder could not be rewritten again.
            for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
                text.replace(p, from.size(), to);
        };
        replace(t.sql);
        for (std::string& w : t.words) replace(w);
    }
}

// Writes the dictionary rows for a table's constraints. With replace set, the table's constraints,
// foreign keys, and the indexes made for its constraints are all removed first.
void recordConstraints(Session& s, const TableRef& t, const std::vector<ConstraintDef>& cs, bool replace) {
    sqlite3* db = s.conn;
    const std::string* owner = &t.owner;
    const std::string* name = &t.name;
    if (replace) {
        // The index rows must go before the constraints rows: both DELETEs find their index names
        // through main.constraints, and once those rows are deleted the subqueries would find
        // nothing.
        runBound(db,
                 "DELETE FROM main.ind_columns WHERE table_owner = ?1 AND table_name = ?2 AND index_name IN "
                 "(SELECT index_name FROM main.constraints WHERE owner = ?1 AND table_name = ?2)",
                 {owner, name});
        runBound(db,
                 "DELETE FROM main.indexes WHERE table_owner = ?1 AND table_name = ?2 AND index_name IN "
                 "(SELECT index_name FROM main.constraints WHERE owner = ?1 AND table_name = ?2)",
                 {owner, name});
        // Indexes not named by a constraint of this table are kept.
        runBound(db, "DELETE FROM main.constraints WHERE owner = ?1 AND table_name = ?2", {owner, name});
        runBound(db, "DELETE FROM main.ref_constraints WHERE owner = ?1 AND table_name = ?2", {owner, name});
    }
    // Each constraint gets one constraints row; a foreign key ('R') also gets a ref_constraints
    // row, and a primary or unique key also gets an index and its columns.
    for (const ConstraintDef& c : cs) {
        const std::string type(1, c.type);
        // Only primary and unique keys have an index, named the same as the constraint.
        const bool key = c.type == 'P' || c.type == 'U';
        // Columns in table order: owner, constraint name, type, table name, and the index name,
        // which is NULL for other constraint types.
        runBound(db, "INSERT OR REPLACE INTO main.constraints VALUES (?1, ?3, ?4, ?2, ?5)",
                 {owner, name, &c.name, &type, key ? &c.name : nullptr});
        // The foreign key's columns are stored as one joined string; the referenced table,
        // constraint and delete rule are stored as given.
        if (c.type == 'R') {
            const std::string columns = joinNames(c.columns);
            runBound(db, "INSERT OR REPLACE INTO main.ref_constraints VALUES (?1, ?3, ?2, ?4, ?5, ?6, ?7)",
                     {owner, name, &c.name, &columns, &c.refTable, &c.refConstraint, &c.deleteRule});
        }
        if (!key) continue;
        runBound(db, "INSERT OR REPLACE INTO main.indexes VALUES (?1, ?3, ?1, ?2, 'UNIQUE', NULL)",
                 {owner, name, &c.name});
        // Positions are 1-based, in the order the constraint lists its columns.
        for (size_t k = 0; k < c.columns.size(); ++k) {
            std::string p = std::to_string(k + 1);
            runBound(db, "INSERT INTO main.ind_columns VALUES (?1, ?3, ?1, ?2, ?4, ?5)",
                     {owner, name, &c.name, &c.columns[k], &p});
        }
    }
}

// Finds the unique index of the table whose columns match columns and returns it as
// "owner.index_name", or an empty string when none matches or the query fails; the first match in
// row order wins.
std::string uniqueConstraintName(Session& s, const TableRef& t, const std::vector<std::string>& columns) {
    // Each unique index of the table with its columns in order, "A,B".
    sqlite3_stmt* q = nullptr;
    std::string found;
    // group_concat joins each index's column names with char(1); sorting the inner rows by
    // column_position is meant to feed them in key order.
    if (sqlite3_prepare_v2(s.conn,
                           "SELECT i.owner, i.index_name, group_concat(c.column_name, char(1)) FROM "
                           "(SELECT * FROM main.indexes WHERE table_owner = ?1 AND table_name = ?2 AND "
                           "uniqueness = 'UNIQUE') i JOIN (SELECT * FROM main.ind_columns ORDER BY "
                           "column_position) c ON c.index_owner = i.owner AND c.index_name = i.index_name "
                           "GROUP BY i.owner, i.index_name",
                           -1, &q, nullptr) != SQLITE_OK) {
        sqlite3_finalize(q);
        return found;
    }
    sqlite3_bind_text(q, 1, t.owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q, 2, t.name.c_str(), -1, SQLITE_TRANSIENT);
    // The loop stops as soon as found is set, so later indexes are not compared.
    while (found.empty() && sqlite3_step(q) == SQLITE_ROW) {
        // The list is split with splitNames and compared through sameSet against the columns
        // wanted.
        if (sameSet(splitNames(reinterpret_cast<const char*>(sqlite3_column_text(q, 2))), columns))
            found = std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) + "." +
                    reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
    }
    sqlite3_finalize(q);
    return found;
}

// Adds or removes the objects row for a named object of the given type; for a table or view it
// also rebuilds, or deletes, that object's column and other dictionary rows.
void registerObject(Session& s, const TableRef& t, const char* type, bool add) {
    const std::string ty = type;
    if (add) {
        // OR IGNORE keeps the existing row, creation time included, when the same owner, name and
        // type is registered again.
        runBound(s.conn,
                 "INSERT OR IGNORE INTO main.objects(owner, object_name, object_type, created) "
                 "VALUES (?1, ?2, ?3, datetime('now','localtime'))",
                 {&t.owner, &t.name, &ty});
        // Only tables and views have columns in the dictionary; other types stop at the objects
        // row.
        if (ty == "TABLE" || ty == "VIEW") syncTable(s, t, ty);
        return;
    }
    // Only the row of this exact type goes; an object of another type with the same name stays.
    runBound(s.conn, "DELETE FROM main.objects WHERE owner = ?1 AND object_name = ?2 AND object_type = ?3",
             {&t.owner, &t.name, &ty});
    if (ty != "TABLE" && ty != "VIEW") return;
    // Every dictionary table keyed by this owner and name is cleared. The indexes and ind_columns
    // tables are matched by table owner, so a table's indexes are removed whatever they are named.
    for (const char* sql : {"DELETE FROM main.tab_columns WHERE owner = ?1 AND table_name = ?2",
                            "DELETE FROM main.comments WHERE owner = ?1 AND table_name = ?2",
                            "DELETE FROM main.constraints WHERE owner = ?1 AND table_name = ?2",
                            "DELETE FROM main.ref_constraints WHERE owner = ?1 AND table_name = ?2",
                            "DELETE FROM main.indexes WHERE table_owner = ?1 AND table_name = ?2",
                            "DELETE FROM main.ind_columns WHERE table_owner = ?1 AND table_name = ?2",
                            "DELETE FROM main.tab_info WHERE owner = ?1 AND table_name = ?2",
                            "DELETE FROM main.views WHERE owner = ?1 AND view_name = ?2",
                            "DELETE FROM main.mviews WHERE owner = ?1 AND mview_name = ?2",
                            "DELETE FROM main.col_defaults WHERE owner = ?1 AND table_name = ?2"})
        runBound(s.conn, sql, {&t.owner, &t.name});
}

// Records the default text of each listed column in col_defaults, replacing an earlier entry.
// syncTable reads these rows, so they appear in DATA_DEFAULT only once the table is synced after
// this call.
void setColumnDefaults(Session& s, const TableRef& t,
                       const std::vector<std::pair<std::string, std::string>>& defaults) {
    for (auto& [column, text] : defaults)
        runBound(s.conn, "INSERT OR REPLACE INTO main.col_defaults VALUES (?1, ?2, ?3, ?4)",
                 {&t.owner, &t.name, &column, &text});
}

// A column of "" stores a table comment and any other column a column comment, matching the
// dictionary views that read them; a null text stores NULL.
void setComment(Session& s, const std::string& owner, const std::string& table, const std::string& column,
                const std::string* text) {
    // The primary key (owner, table, column) means a second comment on the same target replaces
    // the first.
    runBound(s.conn, "INSERT OR REPLACE INTO main.comments VALUES (?1, ?2, ?3, ?4)",
             {&owner, &table, &column, text});
}

// Records a synonym and its objects row; false only when the synonyms row could not be written.
bool addSynonym(Session& s, const std::string& owner, const std::string& name, const std::string& tableOwner,
                const std::string& table) {
    // An existing synonym of the same owner and name is repointed to the new target.
    if (!runBound(s.conn, "INSERT OR REPLACE INTO main.synonyms VALUES (?1, ?2, ?3, ?4)",
                  {&owner, &name, &tableOwner, &table}))
        return false;
    // The objects insert is not checked, and OR IGNORE keeps the row an earlier synonym of the
    // same name made.
    const std::string ty = "SYNONYM";
    runBound(s.conn,
             "INSERT OR IGNORE INTO main.objects(owner, object_name, object_type, created) "
             "VALUES (?1, ?2, ?3, datetime('now','localtime'))",
             {&owner, &name, &ty});
    return true;
}

} // namespace oci
