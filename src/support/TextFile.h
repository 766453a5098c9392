// Reading text files the way the product reads them: a line ends at LF or CR LF, a CR that is
// not followed by LF is dropped from the line, and a byte 26 (Ctrl-Z) ends the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sleevo {

std::vector<std::string> SplitTextLines(std::string_view data);
// Returns false when the file cannot be opened or read; lines read so far stay in lines.
bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines);

}  // namespace sleevo
