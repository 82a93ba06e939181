/*
 * Implements the SQL connection for a SQLite file. It also defines the SqlRow readers used by both
 * back ends. Each distinct statement text is prepared once, kept in m_Statements for the
 * connection's life, and reset and rebound on every Exec. Transactions are plain BEGIN IMMEDIATE,
 * COMMIT and ROLLBACK scripts. OpenDatabase picks the back end by the address's prefix.
 */
#include <sqlite3.h>

#include <cstdlib>
#include <map>

#include "tools/gbfleet/lib/Sql.h"

namespace fleet {

int64_t SqlRow::Int(size_t column) const {
    const std::optional<std::string>& cell = cells.at(column);
    // strtoll in base 10 reads leading digits: "42" gives 42, "12abc" gives 12, and NULL or
    // non-numeric text gives 0.
    return cell ? std::strtoll(cell->c_str(), nullptr, 10) : 0;
}

std::string SqlRow::Text(size_t column) const {
    const std::optional<std::string>& cell = cells.at(column);
    // NULL and empty text both come back as "". IsNull is the only way to tell them apart.
    return cell ? *cell : std::string();
}

namespace {

class CSqlite final : public ISqlConnection {
public:
    explicit CSqlite(const std::string& path) {
        // NOMUTEX gives the handle no lock of its own, so it must not be used from two threads at
        // once.
        if (sqlite3_open_v2(path.c_str(), &m_Db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open can still leave a handle, which carries the error message and is
            // closed here. A null handle means allocation failed, and sqlite3_close of null does
            // nothing.
            const std::string why = m_Db != nullptr ? sqlite3_errmsg(m_Db) : "out of memory";
            sqlite3_close(m_Db);
            throw SqlError("cannot open " + path + ": " + why);
        }
        // Another connection's lock is waited on for up to 5000 ms before the statement fails as
        // busy.
        sqlite3_busy_timeout(m_Db, 5000);
        // WAL keeps readers off the writer's back; NORMAL syncing is safe with WAL (a power cut
        // loses at most the last commits, never the file).
        ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    }
    ~CSqlite() override {
        // Every cached statement is finalized before the close, otherwise sqlite3_close refuses
        // and leaves the database open.
        for (auto& [text, statement] : m_Statements) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(m_Db);
    }

    void Exec(const std::string& sql, const std::vector<SqlParam>& params,
              std::vector<SqlRow>* rows) override {
        sqlite3_stmt* statement = Prepare(sql);
        // The cached statement may still hold the previous call's position or bindings, so it is
        // reset and cleared first.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (size_t i = 0; i < params.size(); ++i) {
            // Parameters are bound by name. params[i] goes to "$" followed by i+1, and a number
            // the statement does not use is skipped. For example, with two params and SQL naming
            // only $2, the first is ignored.
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(statement, name.c_str());
            if (index == 0) {
                continue;
            }
            if (const auto* number = std::get_if<int64_t>(&params[i])) {
                sqlite3_bind_int64(statement, index, *number);
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not
                // outlive the call.
                sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) {
                break;
            }
            if (step != SQLITE_ROW) {
                // The message is taken before the reset, and the reset returns the cached
                // statement to a reusable state before the throw.
                const std::string why = sqlite3_errmsg(m_Db);
                sqlite3_reset(statement);
                throw SqlError(why);
            }
            if (rows != nullptr) {
                SqlRow row;
                const int columns = sqlite3_column_count(statement);
                row.cells.reserve(static_cast<size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    // Every non-NULL value is read as text, so integers arrive as decimal strings
                    // that SqlRow::Int parses back.
                    if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                        row.cells.emplace_back();
                    } else {
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                        row.cells.emplace_back(std::string(
                            text, static_cast<size_t>(sqlite3_column_bytes(statement, c))));
                    }
                }
                rows->push_back(std::move(row));
            }
        }
        // Resetting after the last row ends the statement's read so it holds no locks between
        // calls.
        sqlite3_reset(statement);
    }

    void ExecScript(const std::string& sql) override {
        char* message = nullptr;
        // sqlite3_exec runs every statement in the string in turn and stops at the first error.
        // Its message is allocated by SQLite and must be freed with sqlite3_free.
        if (sqlite3_exec(m_Db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string why = message != nullptr ? message : "failed";
            sqlite3_free(message);
            throw SqlError(why);
        }
    }
    // IMMEDIATE takes the write lock at the start, so a second writer waits on the busy timeout
    // before reading anything. This is why RowLock is empty here.
    void Begin() override { ExecScript("BEGIN IMMEDIATE"); }
    void Commit() override { ExecScript("COMMIT"); }
    void Rollback() override { ExecScript("ROLLBACK"); }
    const char* Kind() const override { return "sqlite"; }
    const char* RowLock() const override { return ""; }

private:
    sqlite3_stmt* Prepare(const std::string& sql) {
        // The cache is keyed by the exact SQL text, so each differently built string is prepared
        // and kept separately.
        if (const auto it = m_Statements.find(sql); it != m_Statements.end()) {
            return it->second;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_Db, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            throw SqlError(std::string(sqlite3_errmsg(m_Db)) + " in: " + sql);
        }
        m_Statements.emplace(sql, statement);
        return statement;
    }

    sqlite3* m_Db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_Statements;
};

}  // namespace

std::unique_ptr<ISqlConnection> OpenSqlite(const std::string& path) {
    return std::make_unique<CSqlite>(path);
}

std::unique_ptr<ISqlConnection> OpenDatabase(const std::string& where) {
    // rfind with position 0 only matches at the start, so this tests whether the address begins
    // with either prefix.
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
        return OpenPostgres(where);
    }
    return OpenSqlite(where);
}

}  // namespace fleet
