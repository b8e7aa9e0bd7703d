// What the commands that write a device's address book print: the rows, the dry run of a write
// and the outcome of one, with the device page after a completed write. Shared by addressbook
// import and copy, ldap import and mail import.
#pragma once

#include "Cli.h"

#include "core/session/BookServices.h"
#include "core/addressbook/AddressBookCommands.h"

#include <string>
#include <vector>

namespace orvanectl {

nlohmann::json rowsJson(const std::vector<const orvane::AddressBookRow*>& rows);
std::vector<const orvane::AddressBookRow*> pointers(const std::vector<orvane::AddressBookRow>& rows);
std::vector<const orvane::AddressBookRow*> pointers(const orvane::AddressBookTable& t);

// The rows as a table; passwords are never shown. With numbered, each row starts with its
// position for --select.
void printRows(Context& ctx, const std::vector<const orvane::AddressBookRow*>& rows, bool numbered);

std::string entries(long long n);
std::string groups(long long n);

// The dry run: what the write would do to the chosen rows and to the device's book (the groups
// skipped for their name are named there), the limit a write would stop at (61491, 61492;
// the run then fails as the write would), then what it would send. extra is laid into the JSON
// form. Output goes to the context's streams; its summary (a fleet run's table) and exit code are set.
void printDryRun(Context& ctx, const std::string& ip, const orvane::AddressBookImportPlan& plan, bool checkedGroupNames,
                 const orvane::BookServices& s, const nlohmann::json& extra = nlohmann::json::object());

// After a write: the summary and the device page when it completed (JSON: "written", "page");
// exit 1 when it did not.
void reportWrite(Context& ctx, const std::string& ip, const orvane::AddressBookImportPlan& plan,
                 const orvane::PutAddressBookResult& put, const nlohmann::json& extra = nlohmann::json::object());

}  // namespace orvanectl
