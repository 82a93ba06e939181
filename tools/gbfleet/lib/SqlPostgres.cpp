/*
 * Implements the SQL connection for PostgreSQL through libpqxx. The server connection is opened on
 * first use by Connection() and opened again after a broken connection was dropped. Begin keeps a
 * pqxx::work, and Exec and ExecScript run inside it through Run until Commit or Rollback. Outside
 * Begin and Commit, each statement runs in a nontransaction of its own and takes effect at once.
 * Library exceptions reach callers as SqlError.
 */
#include <pqxx/pqxx>

#include "tools/gbfleet/lib/Sql.h"

namespace fleet {

namespace {

class CPostgres final : public ISqlConnection {
public:
    explicit CPostgres(std::string url) : m_Url(std::move(url)) { Connection(); }

    void Exec(const std::string& sql, const std::vector<SqlParam>& params,
              std::vector<SqlRow>* rows) override {
        // texts is sized once and never grows, so the c_str pointers taken from it stay valid
        // until the statement runs. String parameters point straight into the caller's strings. A
        // nullptr parameter leaves its slot a null pointer.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            if (const auto* number = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*number);
                values[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                values[i] = text->c_str();
            }
        }
        Run([&](pqxx::transaction_base& txn) {
            const pqxx::result result =
                txn.exec_params(sql, pqxx::prepare::make_dynamic_params(values));
            if (rows == nullptr) {
                return;
            }
            // Every field is copied out as text. A NULL becomes an empty optional, which
            // SqlRow::Int reads as 0 and SqlRow::Text as an empty string. Rows are appended after
            // whatever the vector already holds.
            for (const pqxx::row& r : result) {
                SqlRow row;
                row.cells.reserve(r.size());
                for (const pqxx::field& f : r) {
                    if (f.is_null()) {
                        row.cells.emplace_back();
                    } else {
                        row.cells.emplace_back(std::string(f.c_str(), f.size()));
                    }
                }
                rows->push_back(std::move(row));
            }
        });
    }

    void ExecScript(const std::string& sql) override {
        Run([&](pqxx::transaction_base& txn) { txn.exec(sql); });
    }

    void Begin() override {
        // Only one transaction at a time: a nested Begin is refused rather than silently joined.
        if (m_Work) {
            throw SqlError("a transaction is already open");
        }
        try {
            // This may open a fresh connection if the previous one was dropped.
            m_Work = std::make_unique<pqxx::work>(Connection());
        } catch (const pqxx::broken_connection& e) {
            // Dropping the connection makes the next Connection() call reconnect.
            m_Connection.reset();
            throw SqlError(std::string("database connection lost: ") + e.what());
        } catch (const std::exception& e) {
            throw SqlError(e.what());
        }
    }
    void Commit() override {
        // The work is moved out before committing, so the slot is empty even when commit throws. A
        // failed commit therefore leaves no transaction open, and the next Begin is accepted.
        std::unique_ptr<pqxx::work> work = std::move(m_Work);
        if (!work) {
            throw SqlError("no transaction to commit");
        }
        try {
            work->commit();
        } catch (const pqxx::broken_connection& e) {
            m_Connection.reset();
            throw SqlError(std::string("database connection lost: ") + e.what());
        } catch (const std::exception& e) {
            throw SqlError(e.what());
        }
    }
    void Rollback() override {
        // Rollback never throws, which suits InTransaction's cleanup. An abort that fails is taken
        // as a dead connection and the connection is discarded.
        std::unique_ptr<pqxx::work> work = std::move(m_Work);
        if (work) {
            try {
                work->abort();
            } catch (const std::exception&) {
                m_Connection.reset();
            }
        }
    }
    const char* Kind() const override { return "postgresql"; }
    // Store appends this to the SELECT that reads a cabinet's row, so concurrent writers for one
    // cabinet queue on that row.
    const char* RowLock() const override { return " FOR UPDATE"; }

private:
    // Opens the connection lazily. Every statement and Begin goes through here, so a dropped
    // connection is replaced on next use.
    pqxx::connection& Connection() {
        if (!m_Connection) {
            try {
                m_Connection = std::make_unique<pqxx::connection>(m_Url);
            } catch (const std::exception& e) {
                // The address may hold a password: it is not repeated.
                throw SqlError(std::string("cannot connect to PostgreSQL: ") + e.what());
            }
        }
        return *m_Connection;
    }

    // Runs inside the open transaction, or alone in one of its own. A connection that broke is
    // opened again at the next statement (the database was restarted).
    template <typename F>
    void Run(F&& work) {
        try {
            // Inside Begin the statement joins the open work. Otherwise it runs autocommitted in a
            // throwaway nontransaction.
            if (m_Work) {
                work(*m_Work);
            } else {
                pqxx::nontransaction alone(Connection());
                work(alone);
            }
        } catch (const pqxx::broken_connection& e) {
            // The open work belonged to the dead connection, so it is discarded too. A following
            // Commit then throws "no transaction to commit", and InTransaction's Rollback does
            // nothing.
            m_Work.reset();
            m_Connection.reset();
            throw SqlError(std::string("database connection lost: ") + e.what());
        } catch (const SqlError&) {
            throw;
        } catch (const std::exception& e) {
            throw SqlError(e.what());
        }
    }

    std::string m_Url;
    std::unique_ptr<pqxx::connection> m_Connection;
    std::unique_ptr<pqxx::work> m_Work;
};

}  // namespace

std::unique_ptr<ISqlConnection> OpenPostgres(const std::string& url) {
    return std::make_unique<CPostgres>(url);
}

}  // namespace fleet
