#include "platform/oci/testing/sqlite_commits.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace oci::testing {

CommitWatch::CommitWatch(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.path().extension() != ".db") continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(e.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            conns_.push_back(db);
        else
            sqlite3_close(db);
    }
}

CommitWatch::~CommitWatch() {
    for (void* db : conns_) sqlite3_close(static_cast<sqlite3*>(db));
}

std::vector<long long> CommitWatch::versions() const {
    std::vector<long long> out;
    for (void* db : conns_) {
        sqlite3_stmt* st = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(static_cast<sqlite3*>(db), "PRAGMA data_version", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        out.push_back(v);
    }
    return out;
}

} // namespace oci::testing
