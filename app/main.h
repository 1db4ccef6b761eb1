// The program's one pass: install the folder verb, then offer a favourite link to the entry.
#pragma once

#include "common/exit_code.h"

ExitCode Main();
