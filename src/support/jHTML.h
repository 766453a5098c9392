#pragma once

#include <string>

// Removes every "<...>" and then the bytes of code 32 or less at both ends, in place.
void StripTags(std::string& s);
