#include "Cli.h"

namespace orvanectl {
void addColourTableCommands(CLI::App&, Context&) {}
}  // namespace orvanectl
