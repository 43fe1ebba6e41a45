// The question before a read-only file is replaced: the programs ask it,
// the command-line tool answers it with --force.
#pragma once

#include <string>

#include "platform/messages.h"

namespace platform {

// "'PATH' is read-only.\nReplace it ?"
std::string ReadOnlyQuestion(const std::string& path);

// True when PATH is no read-only file, or the user agrees to replace it.
bool MayReplaceFile(Messages& messages, const std::string& path);

}  // namespace platform
