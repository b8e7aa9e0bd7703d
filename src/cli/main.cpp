// orvanectl: every device operation from a shell, for scripts and fleets.
#include "Cli.h"
#include "Interrupts.h"

#include "core/TerminalText.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// After a failed parse: the word that stood where a command was expected and names none, with
// the command it was given to ("orvanectl" or "orvanectl addressbook"); nothing when the
// failure was another one.
std::optional<std::string> unknownCommand(CLI::App& app, std::string& under) {
    CLI::App* at = &app;
    under = "orvanectl";
    for (;;) {
        const std::vector<CLI::App*> named = at->get_subcommands();
        if (named.empty())
            break;
        at = named.front();
        under += " " + at->get_name();
    }
    if (at->get_subcommands([](CLI::App*) { return true; }).empty() || !at->get_subcommands().empty())
        return std::nullopt;
    for (CLI::App* from = at; from; from = from->get_parent())
        for (const std::string& word : from->remaining())
            if (!word.empty() && word[0] != '-')
                return word;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvanectl;
    orvane::platform::InitApplicationIdentity();
    Context ctx;
    // Before any command runs: a signal during a write to a device lets that write finish.
    installInterruptHandling(&ctx.json);
    CLI::App app{"orvanectl: manage networked multi-function devices from the shell"};
    app.set_version_flag("--version", std::string("orvanectl ") + ORVANE_VERSION);
    app.add_option("--install-path", ctx.installPath, "Installation folder (device list, LDAP configuration, adapter choice)");
    app.add_flag("--json", ctx.json, "Print results as JSON");
    app.add_flag("--yes", ctx.yes, "Answer yes to confirmations such as overwriting a file (never to a retry)");
    app.add_flag("--verbose", ctx.verbose, "Show a session's progress on stderr also when it is not a terminal");
    addTimeoutOption(app);
    // Internal: the test suite's runs shorten the protocol's pauses (not in --help).
    app.add_option("--pause-unit-ms", ctx.pauseUnitMs)->group("");
    app.require_subcommand(1);
    app.fallthrough();

    addStatusCommands(app, ctx);
    addTransferCommands(app, ctx);
    addImageCommands(app, ctx);
    addColourTableCommands(app, ctx);
    addDiscoveryCommands(app, ctx);
    addLdapCommands(app, ctx);
    addMailCommands(app, ctx);
    addInfoCommands(app, ctx);
    addFirmwareCommands(app, ctx);
    addColourProfileCommands(app, ctx);
    addAddressBookCommands(app, ctx);
    addPhoneBookCommands(app, ctx);
    addProfileCommands(app, ctx);
    addDeviceListCommands(app, ctx);
    addSupplyCommands(app, ctx);
    addExporterCommand(app, ctx);
    addBackupCommands(app, ctx);

    // --json holds one document for the whole run, also for a usage error: the parse may stop
    // before the flag is read, so the words are looked at here.
    const bool jsonWanted = std::any_of(argv + 1, argv + argc, [](const char* w) { return std::strcmp(w, "--json") == 0; });
    beginJsonRun(ctx);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        std::string under;
        std::string message;
        if (const std::optional<std::string> word = unknownCommand(app, under)) {
            message = under + ": unknown command '" + *word + "'; see " + under + " --help";
            std::fprintf(stderr, "%s\n", orvane::TerminalText(message).c_str());
        } else {
            message = e.what();
            app.exit(e);
        }
        if (jsonWanted)
            printUsageErrorJson(message);
        return kExitUsage;
    } catch (const InstallFolderUnusable& e) {
        fail(ctx, e.what());
    }
    return finishJsonRun(ctx);
}
