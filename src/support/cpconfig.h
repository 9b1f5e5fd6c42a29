#pragma once
// cpConfig: a file of key=value lines, one item per line. Keys compare without regard to case.

#include <string>
#include <string_view>

#include "support/cpfile.h"
#include "support/cpstringarray.h"

class cpConfig : public cpStringArray {
public:
    cpConfig() = default;
    ~cpConfig() override = default;

    // Replaces the lines with the file's, each trimmed, and every line holding '=' rewritten as
    // key=value without the white space around the first '='. False (lines unchanged) when the
    // file cannot be read.
    bool Load(const char* path);

    // The value of the first line "key=..."; the default when there is none.
    std::string Get(std::string_view key, std::string_view defaultValue = {}) const;
    bool Has(std::string_view key) const;
    // Removes every line of the key and puts "key=value" first.
    bool Set(std::string_view key, std::string_view value);
    // Removes every line of the key; the number removed.
    size_t Remove(std::string_view key);

    // Ends the lines with an empty one (so the file ends with a line end) and writes them joined
    // with CR LF, through the temporary file unless safe is off.
    bool Save(const char* path, bool safe = true, cpFileAccess access = cpFileAccess::Default);

private:
    // The line's value when it is "key=value" for this key, else null.
    static const char* ValueOf(const std::string& line, std::string_view key);
};
