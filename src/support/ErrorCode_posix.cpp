/*
 * Reports errno as the last system error code.
 */
#include <cerrno>

#include "support/ErrorCode.h"

namespace sleevo {

int LastSystemErrorCode() { return errno; }

}  // namespace sleevo
