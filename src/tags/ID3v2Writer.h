// Helpers of ID3v2 tag writing that stand apart from the controller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tags/ID3v2Types.h"

namespace sleevo {

// "image/jpeg" for ".jpg", ... ; the extension with its dot, in any case.
std::string MimeTypeForExtension(std::string_view extension);

// The size a tag of newSize bytes (header included) takes in a file whose tag took oldSize
// bytes: oldSize when it fits in less, else newSize plus room for later growth, a multiple of 2048.
uint32_t RewrittenTagSize(uint32_t oldSize, uint32_t newSize);
// The same, failing with "Tag is too big" when the result cannot be stated in a tag header.
uint32_t CheckedTagSize(uint64_t oldSize, uint64_t newSize);

// Whether frames of the kind may appear in a tag of the version.
bool FrameExistsInVersion(TID3FrameID kind, TID3Version version);

// A three-letter ISO 639-2 code, in any case.
bool IsLanguageCode(std::string_view code);

}  // namespace sleevo
