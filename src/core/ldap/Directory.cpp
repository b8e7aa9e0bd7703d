#include "core/ldap/Directory.h"

#include "core/Services.h"
#include "lookup.h"
#include "mailbook.h"

#include <cstdio>
#include <cstring>

namespace orvane {

const DirectoryCalls& LookupDirectory() {
    static const DirectoryCalls calls{
        LOOKUP_Init,   LOOKUP_Query,        LOOKUP_GetData,          LOOKUP_Release,
        LOOKUP_Uninit, LOOKUP_GetLastError, LOOKUP_GetLastErrorText, LOOKUP_GetLastTlsProblem,
        LOOKUP_SetSecurity};
    return calls;
}

std::vector<std::string> DecodeDirectoryRecord(const void* buffer, int size, int count) {
    // The result has count elements even when decoding fails, so callers can index it without
    // checking for missing texts.
    std::vector<std::string> texts(count > 0 ? static_cast<size_t>(count) : 0);
    const char* base = static_cast<const char*>(buffer);
    const size_t total = size > 0 ? static_cast<size_t>(size) : 0;
    if (!base || count <= 0 || sizeof(const char*) * static_cast<size_t>(count) > total)
        return texts;
    for (int i = 0; i < count; ++i) {
        const char* p = nullptr;
        // Copied out with memcpy because the buffer passed in need not be aligned for pointers.
        std::memcpy(&p, base + sizeof(const char*) * static_cast<size_t>(i), sizeof p);
        const auto addr = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(base);
        if (!p || addr < lo || addr >= lo + total)
            continue;
        // Bytes from the text to the buffer's end: a text at offset 4000 of 4096 has 96, and its
        // zero must lie among them.
        const size_t room = lo + total - addr;
        const void* zero = std::memchr(p, 0, room);
        if (zero)
            texts[static_cast<size_t>(i)].assign(p, static_cast<const char*>(zero) - p);
    }
    return texts;
}

DirectoryFetch FetchDirectoryRecords(const DirectoryCalls& calls, int texts) {
    DirectoryFetch fetch;
    // Pointer-aligned, as the module writes pointers at its start.
    alignas(alignof(void*)) char buffer[DIRECTORY_RECORD_BUFFER];
    for (;;) {
        // Clearing keeps the previous record's pointers from showing up as texts where the module
        // leaves a slot unset.
        std::memset(buffer, 0, sizeof buffer);
        if (!calls.getData(buffer, DIRECTORY_RECORD_BUFFER)) {
            fetch.finalCode = calls.lastError();
            return fetch;
        }
        fetch.records.push_back(DecodeDirectoryRecord(buffer, DIRECTORY_RECORD_BUFFER, texts));
    }
}

std::string MailAddressBookSource(const SettingsStore& settings, const std::string& chosen) {
    if (!chosen.empty())
        return chosen;
    return settings.readText(REG_KEY_MAIL_CLIENT, REG_VALUE_ADDRESS_BOOK).value_or(std::string());
}

void UseMailAddressBookSource(const SettingsStore& settings, const std::string& chosen) {
    MAILBOOK_SetSource(MailAddressBookSource(settings, chosen).c_str());
}

std::string LdapErrorText(uint32_t code) {
    // A 32-bit code needs at most eight digits and the zero; 232 prints as e8.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", code);
    return strings().text(MSG_LDAP_ERROR_CODE) + hex;
}

std::string LdapErrorMessage(const DirectoryCalls& calls, uint32_t code, size_t entriesCame) {
    std::string said;
    if (calls.lastErrorText) {
        char text[1024];
        if (calls.lastErrorText(text, sizeof text) > 0)
            said = text;
    }
    // The texts of LOOKUP_TLS_UNTRUSTED to LOOKUP_TLS_REVOKED, in their order.
    static const uint32_t tlsTexts[] = {MSG_LDAP_TLS_UNTRUSTED, MSG_LDAP_TLS_NAME_MISMATCH, MSG_LDAP_TLS_EXPIRED,
                                        MSG_LDAP_TLS_NOT_YET_VALID, MSG_LDAP_TLS_REVOKED};
    const unsigned tls = calls.lastTlsProblem ? calls.lastTlsProblem() : LOOKUP_TLS_NONE;
    std::string why;
    if (tls >= LOOKUP_TLS_UNTRUSTED && tls <= LOOKUP_TLS_REVOKED)
        why = strings().text(tlsTexts[tls - LOOKUP_TLS_UNTRUSTED]);
    else if (code == 0x3 || code == 0x4 || code == 0xb)  // time, size, administrative limit
        why = FillText(strings().text(MSG_LDAP_STOPPED_AFTER), {std::to_string(entriesCame)});
    if (!why.empty())
        said += (said.empty() ? "" : ": ") + why;
    std::string message = LdapErrorText(code);
    if (!said.empty())
        message += "\n" + said;
    return message;
}

}  // namespace orvane
