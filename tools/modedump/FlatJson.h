#pragma once

#include <map>
#include <string>

namespace qor
{

// A value of a flat JSON object: a finite number or a boolean.
struct FlatJsonValue
{
    bool isBool = false;
    bool flag = false;
    double number = 0.0;
};

// Parses one line holding a flat JSON object whose values are numbers or
// booleans (no nesting, no strings as values, no escapes in keys). Returns
// false with a message on anything else, including non-finite numbers and
// repeated keys.
bool parseFlatJson(const std::string& line, std::map<std::string, FlatJsonValue>& out, std::string& error);

} // namespace qor
