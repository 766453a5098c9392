/*
 * Reports GetLastError as the last system error code.
 */
#include <windows.h>

#include "support/ErrorCode.h"

namespace sleevo {

int LastSystemErrorCode() { return static_cast<int>(GetLastError()); }

}  // namespace sleevo
