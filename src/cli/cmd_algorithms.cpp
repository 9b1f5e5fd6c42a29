// List algorithm commands: simplify, merge, compare.
#include "cli/cli.h"

namespace cli {

void RegisterAlgorithmCommands(std::vector<Command>&) {}

}  // namespace cli
