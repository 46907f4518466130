// Test support for the client stand-in's storage: tells whether anything was
// committed to its database files, as SQLite itself counts commits, so that
// tests can check a rollback left the files alone without reaching SQLite.
#pragma once

#include <string>
#include <vector>

namespace oci::testing {

class CommitWatch {
public:
    // Watches every "*.db" file in dir, each on a read-only connection of
    // its own.
    explicit CommitWatch(const std::string& dir);
    ~CommitWatch();
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;

    size_t files() const { return conns_.size(); }
    // One number a file that moves only when another connection commits to
    // that file (SQLite's data_version).
    std::vector<long long> versions() const;

private:
    std::vector<void*> conns_, queries_; // each file's connection and its query
};

} // namespace oci::testing
