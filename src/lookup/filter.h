// The filters the module sends.
#pragma once

#include <string>
#include <vector>

namespace lookup {

// Every NOT term of the short form "(!cn=a)" (the form the program's query conversion writes,
// which LDAP servers refuse as a filter error) in the standard form "(!(cn=a))". Everything
// else, the standard form included, stays as it is.
std::string StandardNotTerms(const std::string& filter);

// The ldap:// URI of a server as the configuration names it: a host, host:port, an IPv6
// address (bracketed with a port), or an ldap://, ldaps:// or ldapi:// URI as it stands.
std::string ServerUri(const std::string& server);

// An OpenLDAP result code as the classic LDAP C API numbers it: the server's codes as they
// are, the client's negative codes from 0x51 (server down) upward.
unsigned int ClassicLdapCode(int rc);

// The OpenLDAP result code behind a classic code (the inverse of ClassicLdapCode).
int LdapResultOfClassic(unsigned int code);

// Why a TLS connection failed, from the lines the LDAP library logged while it tried ("TLS: peer
// cert untrusted or revoked (0x42)" with GnuTLS's status bits, "TLS: hostname (h) does not
// match common name in certificate (c).", OpenSSL's "certificate verify failed (...)"): one of
// LOOKUP_TLS_*, and for LOOKUP_TLS_OTHER the line that says it in reason.
unsigned int ClassifyTlsLog(const std::vector<std::string>& lines, std::string& reason);

}  // namespace lookup
