/*
 * Keeps a configuration as the lines of a cpStringArray, one key=value item per line. Load
 * normalises each line. Get, Has, Set and Remove all find a key's lines through ValueOf, which
 * matches the key at the start of the line and requires '=' right after it. Set puts the new line
 * at the front and removes the older lines of the key, so the first match Get finds is the newest.
 * Save adds an empty last line before writing.
 */
#include "support/cpconfig.h"

#include <new>

#include "support/cptext.h"

const char* cpConfig::ValueOf(const std::string& line, std::string_view key)
{
    // The size test guarantees that line[key.size()] exists. Key "port" matches "port=80" but not
    // "port" alone or "portal=1", because the byte after the key must be '='.
    if (line.size() <= key.size() || line[key.size()] != '=' || !cpStartsWithNoCase(line, key))
        return nullptr;
    return line.c_str() + key.size() + 1;
}

bool cpConfig::Load(const char* path)
{
    cpStringArray lines;
    if (!lines.LoadFromFile(path))
        return false;
    // The lines are loaded into a local array and replace this object's lines only at the end, so
    // a bad_alloc midway leaves the old lines intact.
    try {
        for (size_t i = 0; i < lines.Count(); ++i) {
            std::string& line = *lines.At(i);
            cpTrim(line);
            size_t eq = line.find('=');
            // Lines without '=' are kept as trimmed, but are not rewritten.
            if (eq == std::string::npos)
                continue;
            // Only the first '=' splits the line, so " a = b=c " becomes "a=b=c".
            std::string_view key = cpTrimmed(std::string_view(line).substr(0, eq));
            std::string_view value = cpTrimmed(std::string_view(line).substr(eq + 1));
            std::string rewritten;
            rewritten.reserve(key.size() + 1 + value.size());
            rewritten.append(key).append(1, '=').append(value);
            line.swap(rewritten);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    static_cast<cpStringArray&>(*this) = std::move(lines);
    return true;
}

std::string cpConfig::Get(std::string_view key, std::string_view defaultValue) const
{
    for (const auto& line : *this) {
        if (const char* value = ValueOf(line, key))
            return value;
    }
    return std::string(defaultValue);
}

bool cpConfig::Has(std::string_view key) const
{
    for (const auto& line : *this) {
        if (ValueOf(line, key))
            return true;
    }
    return false;
}

bool cpConfig::Set(std::string_view key, std::string_view value)
{
    std::string line;
    try {
        line.reserve(key.size() + 1 + value.size());
        line.append(key).append(1, '=').append(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Insert first, then drop the old lines after it: a failed insertion leaves the old value.
    if (!InsertFront(line))
        return false;
    // Walks down from the end so DeleteAt never shifts a line still to be checked. It stops above
    // index 0, which holds the new line.
    for (size_t i = Count(); i-- > 1;) {
        if (ValueOf(*At(i), key))
            DeleteAt(i);
    }
    return true;
}

size_t cpConfig::Remove(std::string_view key)
{
    size_t removed = 0;
    for (size_t i = Count(); i-- > 0;) {
        if (ValueOf(*At(i), key)) {
            DeleteAt(i);
            ++removed;
        }
    }
    return removed;
}

bool cpConfig::Save(const char* path, bool safe, cpFileAccess access)
{
    // An empty line is added only when the last line is not already empty. An empty configuration
    // gets none.
    if (!Empty() && !At(Count() - 1)->empty() && !Append(""))
        return false;
    return SaveToFile(path, safe, access);
}
