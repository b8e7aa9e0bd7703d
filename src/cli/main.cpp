// orvanectl: every device operation from a shell, for scripts and fleets.
#include "Cli.h"

#include "platform/Settings.h"

int main(int argc, char** argv) {
    using namespace orvanectl;
    orvane::platform::InitApplicationIdentity();
    Context ctx;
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
    addExporterCommand(app, ctx);
    addBackupCommands(app, ctx);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    return ctx.exitCode;
}
