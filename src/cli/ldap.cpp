// orvanectl ldap: the LDAP servers of "LDAPCfg.cfg" in the installation folder (the same file
// the desktop program's LDAP submenu lists), the filters of the search window's queries,
// searches as the search window runs them, and imports of their rows into a device.
#include "AddressBookCli.h"
#include "BookCli.h"
#include "Cli.h"
#include "DeviceList.h"
#include "CliPrompter.h"
#include "TextTable.h"

#include "core/Services.h"
#include "core/devicelist/InstallPath.h"
#include "core/ldap/Directory.h"
#include "core/ldap/LdapImport.h"
#include "core/ldap/LdapSearch.h"
#include "core/ldap/LdapSecurity.h"
#include "core/ldap/LdapServerConfig.h"
#include "core/ldap/LdapServerEntry.h"
#include "core/ldap/QueryFilter.h"
#include "lookup.h"
#include "platform/Secrets.h"
#include "platform/Settings.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace orvanectl {

namespace {

// Shows a message of the string table (or a text of its own) and marks the run as failed.
void failWith(Context& ctx, uint32_t stringId, const std::string& text) {
    // The text goes through the prompter, the same kind of path a question takes, with ctx.yes
    // deciding how it behaves; the exit code is set here whatever the prompter returns.
    CliPrompter(CliPrompter::forTerminal(ctx.yes))
        .message(stringId, text, orvane::MessageIcon::Warning, orvane::MessageButtons::Ok);
    ctx.exitCode = kExitFailure;
}

// The user's seal of the servers' passwords: the one the whole run uses (DeviceList.h).
orvane::SecretSealer& sealer(Context& ctx) { return cliSealer(ctx); }

std::string configPath(Context& ctx) {
    return orvane::InstallFile(installFolder(ctx), orvane::LDAP_CONFIG_FILE_NAME);
}

// The configured servers; false (with the message shown) when the file is damaged or unreadable:
// nothing of it is used, and nothing is written over it.
bool readServers(Context& ctx, std::vector<orvane::LdapServerConfig>& servers) {
    orvane::LdapConfigRead r = orvane::ReadLdapConfigFile(configPath(ctx), &sealer(ctx));
    if (!r.ok) {
        fail(ctx, r.error);
        return false;
    }
    servers = std::move(r.servers);
    orvane::ReadLdapServerSecurity(settings(ctx), servers);
    return true;
}

// Restores the terminal's echo when Ctrl+C ends a password prompt.
termios g_savedTerminal;
// A signal handler receives only the signal's number, hence the global copy of the terminal state.
// Setting the default action and raising the signal again makes the process end as an unhandled
// Ctrl+C would, so the shell sees the usual status.
void restoreTerminalAndExit(int sig) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// One line of stdin, a byte at a time straight into the secret's memory: no stream buffer
// keeps a copy. False when stdin ends before anything came.
bool readLine(orvane::SecretText& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return any;
        any = true;
        if (c == '\n')
            break;
        line.push_back(c);
        c = 0;
    }
    if (!line.empty() && line.view().back() == '\r')
        line.assign(line.c_str(), line.size() - 1);
    return true;
}

// One line from stdin: asked on the terminal without echo, or read as it comes from a pipe.
// The password is never echoed, printed or logged.
bool readPassword(const std::string& prompt, orvane::SecretText& password) {
    password.clear();
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios noEcho{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        std::cerr << prompt << std::flush;
        noEcho = g_savedTerminal;
        noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        auto* previous = ::signal(SIGINT, restoreTerminalAndExit);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &noEcho);
        const bool ok = readLine(password);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
        ::signal(SIGINT, previous);
        std::cerr << '\n';
        return ok;
    }
    return readLine(password);
}

std::string passwordState(const orvane::LdapServerConfig& s) {
    // Tested first, so that an entry whose password could not be unsealed is not reported as
    // having none.
    if (s.m_bPasswordUnreadable)
        return "unreadable";
    return s.m_strPassword.empty() ? "none" : "set";
}

// How a logon reaches the server: "tls" (ldaps://), "starttls", or "plain"; "+plain-bind" when a
// logon without encryption is allowed.
std::string transportText(const orvane::LdapServerConfig& s) {
    orvane::LdapServerConfig uri = s;
    uri.m_bStartTls = false;
    std::string t = orvane::LdapConnectionEncrypted(uri) ? "tls" : s.m_bStartTls ? "starttls" : "plain";
    if (s.m_bAllowPlainBind)
        t += "+plain-bind";
    return t;
}

void printServers(Context& ctx, const std::vector<orvane::LdapServerConfig>& servers) {
    if (ctx.json) {
        auto doc = nlohmann::json::array();
        for (size_t i = 0; i < servers.size(); ++i) {
            const auto& s = servers[i];
            nlohmann::json o;
            o["server"] = s.m_strServerName;
            o["account"] = s.m_strAccount;
            o["password"] = passwordState(s);
            o["starttls"] = s.m_bStartTls;
            o["allowPlainBind"] = s.m_bAllowPlainBind;
            o["attributes"] = {{"name", s.m_strNameAttribute},
                               {"mail", s.m_strMailAttribute},
                               {"fax", s.m_strFaxAttribute},
                               {"description", s.m_strDescriptionAttribute},
                               {"department", s.m_strDepartmentAttribute}};
            if (i < orvane::LDAP_SERVER_COMMANDS)
                o["command"] = orvane::LDAP_SERVER_COMMAND_FIRST + i;
            doc.push_back(o);
        }
        printJson(doc);
        return;
    }
    if (servers.empty()) {
        std::printf("No LDAP server is configured.\n");
        return;
    }
    std::printf("%-24s  %-28s  %-10s  %-19s  %s\n", "SERVER", "ACCOUNT", "PASSWORD", "TRANSPORT",
                "ATTRIBUTES (name mail fax description department)");
    for (const auto& s : servers) {
        std::string attrs;
        for (const std::string& a : s.attributeNames())
            attrs += (attrs.empty() ? "" : " ") + (a.empty() ? std::string("-") : a);
        std::printf("%s  %s  %-10s  %s  %s\n", Cell(shownText(s.m_strServerName), 24).c_str(),
                    Cell(s.m_strAccount.empty() ? "-" : shownText(s.m_strAccount), 28).c_str(),
                    passwordState(s).c_str(), Cell(transportText(s), 19).c_str(), shownText(attrs).c_str());
    }
}

// servers has to be the whole list as read and then changed, not just the new entry. Nothing is
// returned: callers look at ctx.exitCode to learn whether the write worked and, with --json, print
// their own document.
void writeServers(Context& ctx, const std::vector<orvane::LdapServerConfig>& servers, const std::string& done) {
    const orvane::LdapConfigWrite w = orvane::StoreLdapConfigFile(configPath(ctx), servers, sealer(ctx));
    if (!w.ok) {
        // A failure with a string number is shown as the table's text followed by the detail; one
        // without is reported as plain text.
        if (w.messageId)
            failWith(ctx, w.messageId, orvane::strings().text(w.messageId) + ": " + w.error);
        else
            fail(ctx, w.error);
        return;
    }
    if (!ctx.json)
        std::printf("%s\n", done.c_str());
}

struct SearchArgs {
    std::string server, base, name, email, query;
    bool auth = false;
    // The option pointers let prepareSearch tell an option given with an empty value from one left
    // out. They belong to the CLI::App, so they are valid while it exists.
    CLI::Option *byName = nullptr, *byEmail = nullptr, *byQuery = nullptr;
};

void addSearchOptions(CLI::App* cmd, SearchArgs& s) {
    cmd->add_option("--base", s.base, "Base DN (default: the server's naming context)");
    cmd->add_flag("--auth", s.auth, "Log on with the server's account (\"using Auth\")");
    s.byName = cmd->add_option("--name", s.name, "People: the name to search for in cn and mail");
    s.byEmail = cmd->add_option("--email", s.email, "People: used when no name is given");
    s.byQuery = cmd->add_option("--query", s.query, "Advanced: a query such as cn=a&!mail=b");
    // --query cannot be combined with the other two, but --name and --email may be given together.
    s.byQuery->excludes(s.byName)->excludes(s.byEmail);
}

// The configured server and the request of the search window for the options; false (the
// reason shown) when there is none to run.
bool prepareSearch(Context& ctx, const SearchArgs& s, orvane::LdapSearchRequest& request) {
    if (!s.byName->count() && !s.byEmail->count() && !s.byQuery->count()) {
        fail(ctx, "give --name, --email or --query");
        return false;
    }
    std::vector<orvane::LdapServerConfig> servers;
    if (!readServers(ctx, servers))
        return false;
    const int at = orvane::FindLdapServer(servers, s.server);
    if (at < 0) {
        fail(ctx, "no LDAP server named \"" + s.server + "\" is configured (see orvanectl ldap servers)");
        return false;
    }
    request.server = servers[static_cast<size_t>(at)];
    request.baseDn = s.base;
    request.useAuth = s.auth;
    request.tab = s.byQuery->count() ? orvane::LdapSearchTab::Advanced : orvane::LdapSearchTab::People;
    request.name = s.name;
    request.email = s.email;
    request.query = s.query;
    request.caFile = orvane::LdapCaCertFile(settings(ctx));
    if (const auto refusal = orvane::LdapSecurityProblem(request.server, s.auth, request.caFile)) {
        // Refused before a password is asked for or anything is sent.
        std::string message = refusal->message;
        if (refusal->messageId == orvane::MSG_LDAP_PLAIN_BIND_REFUSED)
            message +=
                "\n(orvanectl ldap add " + s.server + " --starttls, or --allow-plain-bind, with its other options)";
        failWith(ctx, refusal->messageId, message);
        return false;
    }
    if (s.auth && request.server.m_bPasswordUnreadable) {
        // Sealed under another user's or machine's key: ask, as the desktop program does.
        if (!readPassword("Password for " + request.server.m_strAccount + " on " + s.server + ": ",
                          request.server.m_strPassword)) {
            fail(ctx, "no password was given (stdin ended)");
            return false;
        }
    }
    LOOKUP_SetTimeLimit(static_cast<int>(orvane::LdapSearchTimeLimitSeconds(settings(ctx)) * 1000));
    return true;
}

nlohmann::json resultRowsJson(const std::vector<orvane::LdapResultRow>& rows) {
    auto out = nlohmann::json::array();
    for (const auto& r : rows)
        out.push_back({{"name", r.name}, {"email", r.email}, {"description", r.description}});
    return out;
}

// The result list's three columns; numbered for --select.
void printResultRows(const std::vector<orvane::LdapResultRow>& rows, bool numbered) {
    const auto& t = orvane::strings();
    if (numbered)
        std::printf("%4s  ", "ROW");
    // The headings come from the string table: a language pack's may be as wide as any name.
    std::printf("%s  %s  %s\n", Cell(t.text(61456), 28).c_str(), Cell(t.text(61847), 36).c_str(),
                t.text(61459).c_str());
    size_t n = 0;
    for (const auto& r : rows) {
        if (numbered)
            std::printf("%4zu  ", ++n);
        std::printf("%s  %s  %s\n", Cell(shownText(r.name), 28).c_str(), Cell(shownText(r.email), 36).c_str(),
                    shownText(r.description).c_str());
    }
}

struct ImportArgs {
    std::string ip, select;
    SearchArgs search;
    bool dryRun = false;
};

// As the search window: the device's book when it opens, the search, OK with the chosen rows
// (IDs from the entry number, the write without the pause before connecting), the limit
// warnings from the main window's counters, the device page.
void runImport(Context& ctx, ImportArgs& a) {
    orvane::LdapSearchRequest request;
    if (!prepareSearch(ctx, a.search, request))
        return;
    BookRun run(ctx);
    orvane::DeviceImportCounters counters;  // the main window's, afresh for this command
    orvane::LdapImport import(a.ip, request.server, counters.m_nEntryCount, run.services());
    if (!import.open()) {
        fail(ctx, "the address book of " + a.ip + " could not be read: nothing imported");
        return;
    }
    const orvane::LdapSearchOutcome& out = import.search(request);
    if (!out.sent || !out.message.empty()) {
        // A search that ended early leaves a list the user has not seen whole: nothing is written.
        failWith(ctx, out.messageId, out.message);
        return;
    }
    std::optional<std::vector<size_t>> selected = selectRows(ctx, a.select, import.rows().size());
    if (!selected)
        return;
    const nlohmann::json found{
        {"server", a.search.server}, {"filter", out.filter}, {"found", resultRowsJson(import.rows())}};
    if (selected->empty()) {
        note(ctx, "the search found no rows with an e-mail address: nothing to import");
        if (ctx.json)
            printJson({{"ip", a.ip},
                       {"server", a.search.server},
                       {"filter", out.filter},
                       {"written", false},
                       {"found", nlohmann::json::array()}});
        ctx.exitCode = kExitOk;
        return;
    }
    if (!ctx.json) {
        printResultRows(import.rows(), true);
        std::printf("\n");
    }
    const orvane::AddressBookImportPlan plan = import.plan(*selected);
    if (a.dryRun) {
        printDryRun(ctx, a.ip, plan, false, run.services(), found);
        return;
    }
    const orvane::PutAddressBookResult put = import.commit(*selected);
    if (import.completed())
        counters.m_nEntryCount = import.entryNumber();
    orvane::WarnAddressBookLimits(counters, *run.services().prompter, run.services().texts());
    nlohmann::json extra = found;
    extra["entryNumber"] = import.entryNumber();
    reportWrite(ctx, a.ip, plan, put, extra);
}

void addServers(CLI::App& ldap, Context& ctx) {
    ldap.add_subcommand("servers", "List the configured LDAP servers (LDAPCfg.cfg in the installation folder)")
        ->callback([&ctx] {
            std::vector<orvane::LdapServerConfig> servers;
            if (readServers(ctx, servers))
                printServers(ctx, servers);
        });
}

struct AddArgs {
    std::string server, account, fax, description, department;
    bool startTls = false, allowPlainBind = false;
};

// The server the options give (the password is asked for after).
orvane::LdapServerConfig serverOf(const AddArgs& a) {
    orvane::LdapServerConfig c;
    c.m_strServerName = a.server;
    c.m_strAccount = a.account;
    c.m_strFaxAttribute = a.fax;
    c.m_strDescriptionAttribute = a.description;
    c.m_strDepartmentAttribute = a.department;
    c.m_bStartTls = a.startTls;
    c.m_bAllowPlainBind = a.allowPlainBind;
    return c;
}

void runAdd(Context& ctx, const AddArgs& a) {
    orvane::LdapServerConfig c = serverOf(a);
    // Without a name nothing is read or asked for.
    if (const auto problem = orvane::LdapServerEntryProblem(c, nullptr)) {
        fail(ctx, *problem);
        return;
    }
    std::vector<orvane::LdapServerConfig> servers;
    if (!readServers(ctx, servers))
        return;
    for (const std::string& what : orvane::LdapServerCutTexts(c))
        std::cerr << "orvanectl: warning: the " << what << " is cut to " << orvane::LDAP_TEXT_MAX << " characters\n";
    if (!a.account.empty()) {
        if (!readPassword("Password for " + a.account + ": ", c.m_strPassword)) {
            fail(ctx, "no password was given (stdin ended)");
            return;
        }
        if (const auto problem = orvane::LdapServerEntryProblem(c, &sealer(ctx))) {
            fail(ctx, *problem);
            return;
        }
    }
    const orvane::LdapServerPut put = orvane::PutLdapServer(servers, c);
    // The file first: when the settings then fail, the server keeps the choices it had, and
    // none that was not asked for (unset: no plain logon).
    writeServers(ctx, servers,
                 std::string(put.changed ? "Changed" : "Added") + " LDAP server " + c.m_strServerName + " (" +
                     std::to_string(servers.size()) + " configured).");
    if (ctx.exitCode == kExitOk && !orvane::WriteLdapServerSecurity(settings(ctx), {c}))
        fail(ctx, "the settings cannot be written: the server's transport choices are not kept");
    if (ctx.exitCode == kExitOk && ctx.json)
        printJson(
            {{"server", c.m_strServerName}, {"action", put.changed ? "changed" : "added"}, {"count", servers.size()}});
}

void addAdd(CLI::App& ldap, Context& ctx) {
    auto a = std::make_shared<AddArgs>();
    auto* add = ldap.add_subcommand(
        "add", "Configure an LDAP server, or change the one of that name; with --account the password is read from "
               "stdin (asked without echo on a terminal)");
    add->add_option("SERVER", a->server, "Host, host:port, or an ldap:// or ldaps:// URI")
        ->required()
        ->check(CLI::Validator(
            [](std::string& server) { return orvane::ServerNameProblem(server).value_or(std::string()); }, "SERVER"));
    add->add_option("--account", a->account, "Account (DN) to log on with when a search uses --auth");
    add->add_option("--fax-attr", a->fax, "Attribute that holds the fax number");
    add->add_option("--description-attr", a->description, "Attribute that holds the description");
    add->add_option("--department-attr", a->department, "Attribute that holds the department");
    add->add_flag("--starttls", a->startTls,
                  "Encrypt an ldap:// connection with StartTLS (the certificate and host name are checked)");
    add->add_flag("--allow-plain-bind", a->allowPlainBind,
                  "Allow --auth searches to send the password over a connection without encryption");
    add->callback([&ctx, a] { runAdd(ctx, *a); });
}

void addRemove(CLI::App& ldap, Context& ctx) {
    auto name = std::make_shared<std::string>();
    auto* remove = ldap.add_subcommand("remove", "Remove a configured LDAP server (the last one deletes the file)");
    remove->add_option("SERVER", *name, "The server's name as configured")->required();
    remove->callback([&ctx, name] {
        std::vector<orvane::LdapServerConfig> servers;
        if (!readServers(ctx, servers))
            return;
        const int at = orvane::FindLdapServer(servers, *name);
        if (at < 0) {
            fail(ctx, "no LDAP server named \"" + *name + "\" is configured");
            return;
        }
        servers.erase(servers.begin() + at);
        if (orvane::FindLdapServer(servers, *name) < 0)
            orvane::ForgetLdapServerSecurity(settings(ctx), *name);
        writeServers(ctx, servers, "Removed LDAP server " + *name + " (" + std::to_string(servers.size()) + " left).");
        if (ctx.exitCode == kExitOk && ctx.json)
            printJson({{"server", *name}, {"action", "removed"}, {"count", servers.size()}});
    });
}

void addFilter(CLI::App& ldap, Context& ctx) {
    auto query = std::make_shared<std::string>();
    auto* filter = ldap.add_subcommand("filter", "The search filter the search window makes of a query");
    filter->add_option("QUERY", *query, "Terms joined by & | ! and parentheses, e.g. cn=*smith*|mail=*smith*")
        ->required();
    filter->callback([&ctx, query] {
        const orvane::QueryFilter f = orvane::ConvertQueryToFilter(*query);
        if (!f.filter) {
            fail(ctx, "no filter: " + f.refusal);
            return;
        }
        if (ctx.json)
            printJson({{"query", *query}, {"filter", *f.filter}});
        else
            std::printf("%s\n", f.filter->c_str());
    });
}

void addSearch(CLI::App& ldap, Context& ctx) {
    auto s = std::make_shared<SearchArgs>();
    auto* search = ldap.add_subcommand(
        "search", "Search a configured server as the search window does; rows in the result list's order");
    search->add_option("SERVER", s->server, "The server's name as configured")->required();
    addSearchOptions(search, *s);
    search->callback([&ctx, s] {
        orvane::LdapSearchRequest request;
        if (!prepareSearch(ctx, *s, request))
            return;
        const orvane::LdapSearchOutcome out = orvane::RunLdapSearch(orvane::LookupDirectory(), request);
        if (!out.sent) {
            failWith(ctx, out.messageId, out.message);
            return;
        }
        if (ctx.json) {
            nlohmann::json doc{{"server", s->server},
                               {"query", out.query},
                               {"filter", out.filter},
                               {"rows", resultRowsJson(out.rows)}};
            if (!out.message.empty())
                doc["error_code"] = out.code;
            printJson(doc);
        } else {
            printResultRows(out.rows, false);
        }
        if (!out.message.empty())  // the rows received before the error stay listed
            failWith(ctx, out.messageId, out.message);
    });
}

void addImport(CLI::App& ldap, Context& ctx) {
    auto a = std::make_shared<ImportArgs>();
    auto* import = ldap.add_subcommand(
        "import", "Search a configured server and add the chosen rows to the device's address book as e-mail "
                  "entries, as OK in the search window does");
    import->add_option("IP", a->ip, "Device address")->required()->check(ipv4Address());
    import->add_option("SERVER", a->search.server, "The server's name as configured")->required();
    addSearchOptions(import, a->search);
    import
        ->add_option("--select", a->select,
                     "Rows of the result to import, 1-based as `ldap search` lists them, e.g. 1,3-5 (all)")
        ->check(selectRowsText());
    addDryRunFlag(import, a->dryRun);
    import->callback([&ctx, a] { runImport(ctx, *a);
});
}  // namespace

}  // namespace orvanectl

void addLdapCommands(CLI::App& app, Context& ctx) {
    auto* ldap = app.add_subcommand("ldap", "LDAP directory servers: configuration, filters and searches");
    ldap->require_subcommand(1);
    addServers(*ldap, ctx);
    addAdd(*ldap, ctx);
    addRemove(*ldap, ctx);
    addFilter(*ldap, ctx);
    addSearch(*ldap, ctx);
    addImport(*ldap, ctx);
}

}  // namespace orvanectl
