/*
 * lookup: the five-call directory interface the program searches directories with, over
 * OpenLDAP's libldap for LDAP servers, and over mailbook for the mail client's address book.
 *
 * Calling order: LOOKUP_Init, LOOKUP_Query, LOOKUP_GetData until it returns 0, LOOKUP_Release,
 * LOOKUP_Uninit. Every call returns non-zero for success; a call that fails returns 0 and leaves
 * its error code for LOOKUP_GetLastError(), per calling thread.
 *
 * LDAP error codes are the numbers of the classic LDAP C API, as administrators know them:
 * the server's result codes (0x31 invalid credentials, 0x20 no such object, 0x04 size limit
 * exceeded, ...) and the client's own: 0x51 server down, 0x52 local error, 0x53 encoding error,
 * 0x54 decoding error, 0x55 time-out, 0x56 unknown authentication method, 0x57 filter error,
 * 0x58 user cancelled, 0x59 parameter error, 0x5a no memory, 0x5b connect error, 0x5c not
 * supported, 0x5d control not found, 0x5e no results returned, 0x60 client loop, 0x61 referral
 * limit exceeded. After the last record GetData fails with LOOKUP_ERROR_NO_DATA (232).
 *
 * The state is one per process and serves one directory session at a time; the calls may
 * come from any thread, one at a time.
 *
 * The Windows build of this module exported the five calls by ordinal 1 to 5. ELF shared
 * objects have no ordinals; the names are the interface.
 */
#ifndef LOOKUP_H
#define LOOKUP_H

#include <stdint.h>

#if defined(LOOKUP_BUILDING)
#define LOOKUP_API __attribute__((visibility("default")))
#else
#define LOOKUP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define LOOKUP_ERROR_NO_DATA 232u
#define LOOKUP_TYPE_E_BUFFERTOOSMALL 0x80028016u /* the record does not fit the caller's buffer */
#define LOOKUP_E_UNEXPECTED 0x8000FFFFu          /* Query or GetData without a session */
#define LOOKUP_LDAP_SERVER_DOWN 0x51u
#define LOOKUP_LDAP_TIMEOUT 0x55u
#define LOOKUP_LDAP_FILTER_ERROR 0x57u
#define LOOKUP_LDAP_PARAM_ERROR 0x59u
#define LOOKUP_LDAP_INVALID_CREDENTIALS 0x31u
#define LOOKUP_LDAP_CONFIDENTIALITY_REQUIRED 0x0du /* a logon refused over a connection without TLS */
#define LOOKUP_LDAP_CONNECT_ERROR 0x5bu              /* also: a TLS certificate or name that did not check out */

/* The transport choices of LOOKUP_SetSecurity. */
#define LOOKUP_SECURITY_STARTTLS 0x1u         /* ldap://: StartTLS before the bind, the certificate checked */
#define LOOKUP_SECURITY_ALLOW_PLAIN_BIND 0x2u /* a bind with a password may go without TLS */

/* Why the TLS connection of a failed LOOKUP_Init failed (LOOKUP_GetLastTlsProblem). */
#define LOOKUP_TLS_NONE 0u          /* no TLS problem, or no TLS */
#define LOOKUP_TLS_UNTRUSTED 1u     /* self-signed, or its issuer is not a trusted one */
#define LOOKUP_TLS_NAME_MISMATCH 2u /* the certificate does not name the server */
#define LOOKUP_TLS_EXPIRED 3u
#define LOOKUP_TLS_NOT_YET_VALID 4u
#define LOOKUP_TLS_REVOKED 5u
#define LOOKUP_TLS_OTHER 6u /* another reason: LOOKUP_GetLastErrorText names it */

/* Opens a session.
 * LDAP: server is a host name or address, host:port, or an ldap:// or ldaps:// URI; the
 * module connects and binds: with account and password when useAuth is non-zero, else
 * anonymously. window is unused for LDAP (pass 0).
 * ldaps:// and StartTLS connections are made only to a server whose certificate chains to a
 * trusted CA and names the host connected to (0x5b otherwise). A bind with useAuth over a
 * connection without TLS (an ldapi:// socket excepted) is refused with 0x0d before anything
 * of the account is sent, unless LOOKUP_SECURITY_ALLOW_PLAIN_BIND was set. The password is
 * read where it lies and not kept.
 * All five arguments zero (null texts): the session is the mail client's address book, served
 * by mailbook (its picker, source and codes). */
LOOKUP_API int LOOKUP_Init(const char* server, const char* account, const char* password, uintptr_t window,
                           int useAuth);

/* LDAP: a subtree search under baseDn (empty or null: the server's default naming context, or
 * each of its naming contexts) with the filter, for the count attribute names (empty names give
 * empty texts). NOT terms in the short form "(!cn=a)" are sent in the standard form "(!(cn=a))".
 * useAuth is the state given to Init.
 * Mail client: filter, baseDn and useAuth are ignored; the picker lets the user choose. */
LOOKUP_API int LOOKUP_Query(const char* filter, const char* const* attributes, int count, const char* baseDn,
                            int useAuth);

/* The next record into buffer (size bytes): one pointer per attribute name, then the texts,
 * zero-terminated and packed, each pointer pointing into the buffer. A multi-valued attribute
 * gives its first value; a missing one an empty text. */
LOOKUP_API int LOOKUP_GetData(void* buffer, int size);

/* Drops the records; returns 1 in any state. */
LOOKUP_API int LOOKUP_Release(void);

/* Ends the session (unbinds); returns 1 in any state. */
LOOKUP_API int LOOKUP_Uninit(void);

/* The calling thread's error code of its last failed call. */
LOOKUP_API unsigned int LOOKUP_GetLastError(void);

/* The LDAP library's own text for the calling thread's last failed LDAP call (its
 * ldap_err2string), followed by ": " and what the server or the TLS library said about it when
 * they said something; empty for the mail client's codes and LOOKUP_ERROR_NO_DATA. Written
 * zero-terminated into buffer, cut to size - 1 bytes; returns the length of the whole text. */
LOOKUP_API int LOOKUP_GetLastErrorText(char* buffer, int size);

/* Why the TLS connection of the calling thread's last failed LOOKUP_Init failed: one of
 * LOOKUP_TLS_*. */
LOOKUP_API unsigned int LOOKUP_GetLastTlsProblem(void);

/* Time allowed for each step of an LDAP session (connect, bind, search), in milliseconds, for
 * every later session (30000 when never set; values below 1 restore it). The server is asked
 * to keep the search within the same limit. Returns 1. */
LOOKUP_API int LOOKUP_SetTimeLimit(int milliseconds);

/* The transport of every later LDAP session (until set again): LOOKUP_SECURITY_* flags, and
 * caFile, the PEM file of the CA certificates that servers are checked against (null or empty:
 * the system's store). 0 (nothing to StartTLS, no plain logon, the system's CAs) when never set.
 * Returns 1. */
LOOKUP_API int LOOKUP_SetSecurity(unsigned int flags, const char* caFile);

#ifdef __cplusplus
}
#endif

#endif /* LOOKUP_H */
