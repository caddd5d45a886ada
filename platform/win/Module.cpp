// The process's own file and standard streams.
#include <unistd.h>

#include "platform/win/Platform.h"

namespace platform::win {

bool ErrorOutputIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform::win
