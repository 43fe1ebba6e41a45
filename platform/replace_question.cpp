/*
 * Builds the read-only question and asks it only when the file is read-only; otherwise replacing
 * is allowed.
 */
#include "platform/replace_question.h"

#include "base/files.h"

namespace platform {

std::string ReadOnlyQuestion(const std::string& path) {
    return "'" + path + "' is read-only.\nReplace it ?";
}

bool MayReplaceFile(Messages& messages, const std::string& path) {
    return !base::IsReadOnlyFile(path) || messages.AskYesNo(ReadOnlyQuestion(path));
}

}  // namespace platform
