// orvanectl: every device operation from a shell, for scripts and fleets.
#include "Cli.h"
#include "Interrupts.h"

#include "platform/Settings.h"

#include <cstdio>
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        std::string under;
        if (const std::optional<std::string> word = unknownCommand(app, under)) {
            std::fprintf(stderr, "%s: unknown command '%s'; see %s --help\n", under.c_str(), word->c_str(),
                         under.c_str());
            return kExitUsage;
        }
        app.exit(e);
        return kExitUsage;
    } catch (const InstallFolderUnusable& e) {
        std::cerr << "orvanectl: " << e.what() << std::endl;
        return kExitFailure;
    }
    return ctx.exitCode;
}
