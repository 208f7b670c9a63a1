#pragma once
// Texts the window shows for the file layer's outcomes, kept here so that the
// parameter file, the data log and the window agree on them word for word.

#include <string_view>

namespace pidlab {

// A parameter file or a log that cannot be opened or created (message box).
inline constexpr std::string_view kFileNotOpenedMessage = "The file could not be opened";

// A parameter set or step-test record created but not written completely
// (disk full, quota): "Save Pars" and "Save ST" say the same.
inline constexpr std::string_view kFileNotWrittenMessage = "The file could not be written";

// A parameter set or step-test record beyond kMaxTextFileBytes (files/TextFile.h).
inline constexpr std::string_view kFileTooLargeMessage = "The file is larger than 1 MiB";

}  // namespace pidlab
