#pragma once
// Where the running program lives, so that it can find the programs installed beside it.

#include <string>

// The folder of the running executable without a trailing separator ("/" for the root); empty when
// the system cannot say.
std::string ExecutableFolder();
