#include "Cli.h"

namespace orvanectl {
void addImageCommands(CLI::App&, Context&) {}
}  // namespace orvanectl
