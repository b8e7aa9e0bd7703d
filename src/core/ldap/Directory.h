// The five-call directory interface as the program uses it for LDAP searches and for the mail
// client's address book: Init, Query, GetData until it returns 0, Release, Uninit. Production
// binds the calls to the lookup module; tests hand in their own.
#pragma once

#include "core/Services.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

constexpr uint32_t DIRECTORY_ERROR_NO_DATA = 232;  // GetData after the last record
constexpr uint32_t DIRECTORY_E_FAIL = 0x80004005;
constexpr uint32_t DIRECTORY_ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t DIRECTORY_E_CANCELLED = 0x90000030;  // the user cancelled the picker: no message
// The buffer one GetData call fills, and the number of texts of every record.
constexpr int DIRECTORY_RECORD_BUFFER = 4096;
constexpr int DIRECTORY_RECORD_TEXTS = 5;

struct DirectoryCalls {
    int (*init)(const char* server, const char* account, const char* password, uintptr_t window, int useAuth);
    int (*query)(const char* filter, const char* const* attributes, int count, const char* baseDn, int useAuth);
    int (*getData)(void* buffer, int size);
    int (*release)();
    int (*uninit)();
    unsigned (*lastError)();  // the calling thread's code after a call that returned 0
    // The directory's own text for that failure, and why a TLS connection failed (the
    // LOOKUP_TLS_ values); null where a directory has none.
    int (*lastErrorText)(char* buffer, int size) = nullptr;
    unsigned (*lastTlsProblem)() = nullptr;
    // The transport of the next Init (LOOKUP_SetSecurity: flags, CA file or empty); null where a
    // directory has none.
    int (*setSecurity)(unsigned flags, const char* caFile) = nullptr;
};

// The calls of the lookup module (liblookup).
const DirectoryCalls& LookupDirectory();

// The texts of one record as GetData wrote it: `count` pointers into the buffer, each to a
// zero-terminated text. A pointer outside the buffer or a text without its zero inside it gives
// an empty text, so a faulty module cannot make the caller read past its buffer.
std::vector<std::string> DecodeDirectoryRecord(const void* buffer, int size, int count);

struct DirectoryFetch {
    std::vector<std::vector<std::string>> records;  // in the order GetData returned them
    uint32_t finalCode = DIRECTORY_ERROR_NO_DATA;   // the last-error value after the GetData that returned 0
};

// GetData with a 4,096-byte buffer until it returns 0.
DirectoryFetch FetchDirectoryRecords(const DirectoryCalls& calls, int texts = DIRECTORY_RECORD_TEXTS);

// The mail client's address book that the directory's mail case reads: a vCard file, a folder of
// them, a Thunderbird book or profile; empty for the user's default Thunderbird profile. A
// per-user setting shared by the desktop program and orvanectl.
constexpr const char* REG_KEY_MAIL_CLIENT = "Software\\Karst\\Orvane\\MailClient";
constexpr const char* REG_VALUE_ADDRESS_BOOK = "AddressBook";
// The source a mail-client import reads: chosen (a --source or a dialog's choice) when not
// empty, else the setting. Handed to mailbook, whose Init then finds it.
std::string MailAddressBookSource(const SettingsStore& settings, const std::string& chosen = {});
void UseMailAddressBookSource(const SettingsStore& settings, const std::string& chosen = {});

// "Error code LDAP :0x" followed by the code in lower-case hexadecimal (message 61475).
constexpr uint32_t MSG_LDAP_ERROR_CODE = 61475;
std::string LdapErrorText(uint32_t code);

// The reasons a TLS connection failed, as the directory numbers them, and their texts.
constexpr uint32_t MSG_LDAP_TLS_UNTRUSTED = 61770;
constexpr uint32_t MSG_LDAP_TLS_NAME_MISMATCH = 61771;
constexpr uint32_t MSG_LDAP_TLS_EXPIRED = 61772;
constexpr uint32_t MSG_LDAP_TLS_NOT_YET_VALID = 61773;
constexpr uint32_t MSG_LDAP_TLS_REVOKED = 61774;
constexpr uint32_t MSG_LDAP_STOPPED_AFTER = 61775;  // a size, time or administrative limit; %s entries

// The message of a failed directory call: the 61475 line, then a line a person can read, from
// the directory's own text of the failure (the LDAP library's: "Invalid credentials", "Can't
// contact LDAP server"), with why a TLS connection failed, or, for a search the server cut
// short at a limit, how many entries came (entriesCame). Only the first line when the directory
// says nothing more.
std::string LdapErrorMessage(const DirectoryCalls& calls, uint32_t code, size_t entriesCame = 0);

}  // namespace orvane
