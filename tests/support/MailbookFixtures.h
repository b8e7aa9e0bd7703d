// Address books for the mailbook tests, built in a scratch folder: Thunderbird SQLite books
// (the properties table Thunderbird keeps), profiles.ini and prefs.js, and vCard files.
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Properties = std::vector<std::pair<std::string, std::string>>;

using Cards = std::vector<std::pair<std::string, Properties>>;

// The tables of a Thunderbird book, with one mailing list (no addressee).
constexpr const char* kThunderbirdSchema =
    "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
    "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT);"
    "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));"
    "CREATE INDEX properties_card ON properties(card);"
    "INSERT INTO lists VALUES ('l1', 'A list', '', 'not an addressee');";

// Adds cards to an open book in one transaction.
inline void addThunderbirdCards(sqlite3* db, const Cards& cards) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO properties VALUES (?, ?, ?)", -1, &st, nullptr);
    for (const auto& [card, props] : cards) {
        for (const auto& [name, value] : props) {
            sqlite3_bind_text(st, 1, card.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, value.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot add cards: ") + sqlite3_errmsg(db));
}

// A new book with the cards, open. pragmas run before the tables are made.
inline sqlite3* createThunderbirdBook(const std::string& path, const Cards& cards, const std::string& pragmas) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path);
    sqlite3_exec(db, (pragmas + kThunderbirdSchema).c_str(), nullptr, nullptr, nullptr);
    addThunderbirdCards(db, cards);
    return db;
}

// A book as a running Thunderbird keeps it: in WAL mode, the writer still holding it open and
// nothing checkpointed, so that the book file holds only its header and every row is in the
// -wal file. exclusive: the writer's locking mode is EXCLUSIVE (no -shm file). The caller
// closes the connection it gets (which checkpoints).
inline sqlite3* openThunderbirdBookInWal(const std::string& path, const Cards& cards, bool exclusive = false) {
    return createThunderbirdBook(path, cards,
                                 std::string(exclusive ? "PRAGMA locking_mode=EXCLUSIVE;" : "") +
                                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
}

// A book with one card per entry: (card id, its properties).
inline void writeThunderbirdBook(const std::string& path, const Cards& cards) {
    sqlite3_close(createThunderbirdBook(path, cards, "PRAGMA synchronous=OFF;"));
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace fixtures
