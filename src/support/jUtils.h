// Number-to-digits, bit fields, the HTML re-flow the scrapers walk, the temporary folder and the
// read-only test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string IntToBin(int32_t value, uint16_t digits);
// Count bits of value starting at bit start, bits numbered from 1 at the most significant end.
uint8_t GetBits(uint8_t start, uint8_t count, uint8_t value);

// Re-flows an HTML page so that every line but the first begins with a tag. A missing source
// leaves dest alone; a file that cannot be read or written raises sleevo::EInOutError.
void ReflowHtml(const std::string& sourceFile, const std::string& destFile);
// The same transformation on a page in memory.
std::string ReflowHtmlText(std::string_view page);

// The system's temporary folder, trailing delimiter kept.
std::string GetTempDir();
bool IsFileReadOnly(const std::string& fileName);
