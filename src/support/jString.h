// String edits shared by the scrapers, the lookup and the tag readers.
#pragma once

#include <string>

void TrimLine(std::string& s);
// Replaces every occurrence of find, searching again from the start after each replacement.
std::string ReplaceAll(std::string& s, const std::string& find, const std::string& replace);
std::string ReplaceChar(const std::string& s, char fromChar, char toChar);
// Turns the Polish letters of ISO-8859-2 into their Windows-1250 bytes, in place.
void Latin2ToWin1250(std::string& s);
