#include "platform/oci/testing/sqlite_commits.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace oci::testing {

CommitWatch::CommitWatch(const std::string& dir) {
    std::error_code ec;
    // With the error_code overload, a missing or unreadable directory yields no watched files
    // instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.path().extension() != ".db") continue;
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(e.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK) {
            conns_.push_back(db);
            queries_.push_back(st);
        } else {
            // A failed open can still return a handle, so both are released; SQLite ignores a null
            // statement or connection here.
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
    }
}

CommitWatch::~CommitWatch() {
    for (void* st : queries_) sqlite3_finalize(static_cast<sqlite3_stmt*>(st));
    for (void* db : conns_) sqlite3_close(static_cast<sqlite3*>(db));
}

std::vector<long long> CommitWatch::versions() const {
    std::vector<long long> out;
    for (void* q : queries_) {
        auto* st = static_cast<sqlite3_stmt*>(q);
        // A step that yields no row is reported as -1 for that file.
        out.push_back(sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1);
        sqlite3_reset(st);
    }
    return out;
}

} // namespace oci::testing
