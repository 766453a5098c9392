// String edits shared by the scrapers, the lookup and the tag readers.
#pragma once

#include <string>
#include <string_view>

void TrimLine(std::string& s);
// The text without the characters of code 32 or less at either end.
std::string Trim(std::string_view s);
// Replaces every occurrence of find, searching again from the start after each replacement.
std::string ReplaceAll(std::string& s, const std::string& find, const std::string& replace);
std::string ReplaceChar(const std::string& s, char fromChar, char toChar);
// Turns the Polish letters of ISO-8859-2 into their Windows-1250 bytes, in place.
void Latin2ToWin1250(std::string& s);
