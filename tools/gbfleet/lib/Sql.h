// The one seam between the fleet's storage and its database: a connection that runs a statement
// with numbered parameters ($1, $2...) and returns its rows. Two real back ends: SQLite (one
// site, a file) and PostgreSQL (a fleet, a server). The statements are the same for both.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace fleet {

using SqlParam = std::variant<std::nullptr_t, int64_t, std::string>;

struct SqlRow {
    std::vector<std::optional<std::string>> cells;
    int64_t Int(size_t column) const;
    std::string Text(size_t column) const;
    bool IsNull(size_t column) const { return !cells.at(column).has_value(); }
};

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ISqlConnection {
public:
    virtual ~ISqlConnection() = default;
    // Runs one statement; rows, when asked for, receive its result. Throws SqlError.
    virtual void Exec(const std::string& sql, const std::vector<SqlParam>& params = {},
                      std::vector<SqlRow>* rows = nullptr) = 0;
    // Several statements without parameters (a migration).
    virtual void ExecScript(const std::string& sql) = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual const char* Kind() const = 0;
    // What makes a SELECT lock the rows it reads until the transaction ends (PostgreSQL); empty
    // where a write transaction already excludes every other writer (SQLite).
    virtual const char* RowLock() const = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is a SQLite file.
std::unique_ptr<ISqlConnection> OpenDatabase(const std::string& where);
std::unique_ptr<ISqlConnection> OpenSqlite(const std::string& path);
std::unique_ptr<ISqlConnection> OpenPostgres(const std::string& url);

// Runs a function inside a transaction: committed when it returns, rolled back when it throws.
template <typename F>
auto InTransaction(ISqlConnection& sql, F&& work) {
    sql.Begin();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            sql.Commit();
        } else {
            auto result = work();
            sql.Commit();
            return result;
        }
    } catch (...) {
        try {
            sql.Rollback();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace fleet
