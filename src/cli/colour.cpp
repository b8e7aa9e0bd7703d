// orvanectl colour-table: what a colour table file says about itself.
#include "Cli.h"

#include "devxfer.h"

#include <cstdio>
#include <memory>

namespace orvanectl {

void addColourTableCommands(CLI::App& app, Context& ctx) {
    auto* table = app.add_subcommand("colour-table", "Colour table files");
    table->require_subcommand(1);

    auto file = std::make_shared<std::string>();
    auto* info = table->add_subcommand("info", "Printer driver, printer language and header values of FILE");
    info->add_option("FILE", *file, "Colour table file")->required();
    info->callback([&ctx, file] {
        if (!checkInputFile(ctx, *file))
            return;
        char driver[65] = {};
        char language[32] = {};
        int index = 0;
        unsigned char halves[2] = {};
        unsigned short values[2] = {};
        if (!GetColortableInfo(file->c_str(), driver, &index, language, halves, values)) {
            const int code = GetLastTransferError();
            // Without a driver the library names the case itself ("No printer driver").
            fail(ctx, *file + ": " + (code == XFER_ERR_NO_DRIVER ? std::string(driver) + ", " : std::string()) +
                          describeTransferError(code));
            if (ctx.json)
                printJson({{"file", *file}, {"ok", false}, {"error_code", code}});
            return;
        }
        if (ctx.json) {
            printJson({{"file", *file},
                       {"ok", true},
                       {"driver", driver},
                       {"languageIndex", index},
                       {"languageName", language},
                       {"halves", {halves[0], halves[1]}},
                       {"values", {values[0], values[1]}}});
            return;
        }
        std::printf("driver: %s\n", shownText(driver).c_str());
        std::printf("language: %d (%s)\n", index, shownText(language).c_str());
        std::printf("halves: %u %u\n", halves[0], halves[1]);
        std::printf("values: 0x%04X 0x%04X\n", values[0], values[1]);
    });
}

}  // namespace orvanectl
