// The number behind LastSystemError(): errno, or GetLastError() on Windows.
#pragma once

namespace sleevo {

int LastSystemErrorCode();

}  // namespace sleevo
