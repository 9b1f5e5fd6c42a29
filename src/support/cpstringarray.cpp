/*
 * Keeps an ordered list of strings, each in its own heap block held by a unique_ptr in one vector,
 * so growing or shifting the vector moves only pointers and the text pointers handed out stay
 * where they are. Every single insertion goes through Store, which cuts the text at its first NUL,
 * builds the item, reserves one slot and only then inserts, so a failure leaves the array
 * unchanged. Bulk operations such as splitting, appending another array and deserialising record
 * the starting count and truncate back to it on failure. Lines come from and go to files through
 * the text helpers, and a length-prefixed binary form packs the items into buffers, strings or
 * byte vectors.
 */
#include "support/cpstringarray.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <utility>

#include "support/cpbuffer.h"
#include "support/cpptrarray.h"
#include "support/cpstringfind.h"
#include "support/cptext.h"

namespace {
// Writes the value big-endian, most significant byte first: 0x01020304 becomes the bytes 01 02 03
// 04, which GetU32 reads back in the same order.
void PutU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// Items are C strings: text after an embedded NUL is not part of them.
std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// Same rule for an owned string: everything from the first NUL on is dropped, so c_str() shows the
// whole item.
void CutAtNul(std::string& text)
{
    size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
}

uint32_t GetU32(const uint8_t* in)
{
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
}
}

// Deep copy: each item gets a new heap string of its own, so the two arrays share nothing
// afterwards.
cpStringArray::cpStringArray(const cpStringArray& other)
{
    mItems.reserve(other.mItems.size());
    for (const auto& item : other.mItems)
        mItems.push_back(std::make_unique<std::string>(*item));
}

// Copy first, then swap: if copying throws, this array has not been touched yet.
cpStringArray& cpStringArray::operator=(const cpStringArray& other)
{
    if (this != &other) {
        cpStringArray copy(other);
        mItems.swap(copy.mItems);
    }
    return *this;
}

// Room for one more item, growing to 2 x count + 2 when full.
bool cpStringArray::Reserve1()
{
    // With a spare slot already there, nothing is allocated.
    if (mItems.size() < mItems.capacity())
        return true;
    // cpGrownCapacity picks the new size; 0 means the array cannot grow any further.
    size_t capacity = cpGrownCapacity(mItems.size());
    if (capacity == 0)
        return false;
    // reserve can throw std::length_error as well as std::bad_alloc, hence the catch of
    // std::exception.
    try {
        mItems.reserve(capacity);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

const char* cpStringArray::Store(size_t index, std::string&& text)
{
    // The index may equal the count, which appends, but may not exceed it.
    if (index > mItems.size())
        return nullptr;
    CutAtNul(text);
    std::unique_ptr<std::string> item;
    try {
        item = std::make_unique<std::string>(std::move(text));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The item is built before the slot is reserved; if Reserve1 fails here, the new item is freed
    // and the vector is unchanged.
    if (!Reserve1())
        return nullptr;
    // With the room reserved, the insertion only moves pointers and cannot fail.
    auto it = mItems.insert(mItems.begin() + static_cast<ptrdiff_t>(index), std::move(item));
    // The pointer is into the item's own heap string, so it survives later insertions and removals
    // of other items.
    return (*it)->c_str();
}

const char* cpStringArray::StoreCopy(size_t index, std::string_view text)
{
    // The copy stops at the first NUL, so Store's own cut then has nothing left to find.
    std::string copy;
    try {
        copy.assign(UpToNul(text));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return Store(index, std::move(copy));
}

const char* cpStringArray::Add(std::string&& text)
{
    return Store(mItems.size(), std::move(text));
}

const char* cpStringArray::Add(std::unique_ptr<char[]> text)
{
    // The heap text is copied into a new item and freed when the unique_ptr goes out of scope on
    // return.
    if (!text)
        return nullptr;
    return Append(text.get());
}

const char* cpStringArray::AddCopy(const char* text, size_t n)
{
    if (!text)
        return nullptr;
    // strnlen stops at n or at the first NUL: ("hello", 3) stores "hel", ("hi", 5) stores "hi".
    return Append(std::string_view(text, strnlen(text, n)));
}

const char* cpStringArray::Append(const char* text)
{
    if (!text)
        return nullptr;
    return Append(std::string_view(text));
}

const char* cpStringArray::Append(std::string_view text)
{
    return StoreCopy(mItems.size(), text);
}

const char* cpStringArray::InsertAt(size_t index, std::string_view text)
{
    return StoreCopy(index, text);
}

const char* cpStringArray::AddFormatted(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    // A format that cannot be applied adds nothing and returns null.
    bool ok = cpFormatV(text, format, args);
    va_end(args);
    if (!ok)
        return nullptr;
    return Store(mItems.size(), std::move(text));
}

std::optional<std::string> cpStringArray::Replace(size_t index, std::string text)
{
    // Unlike InsertAt, the count itself is refused: there is no item there to replace.
    if (index >= mItems.size())
        return std::nullopt;
    CutAtNul(text);
    // The old string goes back to the caller; a c_str() pointer taken from this item before the
    // call may no longer be valid.
    return std::exchange(*mItems[index], std::move(text));
}

std::optional<std::string> cpStringArray::RemoveAt(size_t index)
{
    if (index >= mItems.size())
        return std::nullopt;
    // The string is moved out before erase destroys its heap block.
    std::string item = std::move(*mItems[index]);
    mItems.erase(mItems.begin() + static_cast<ptrdiff_t>(index));
    return item;
}

bool cpStringArray::DeleteAt(size_t index)
{
    if (index >= mItems.size())
        return false;
    mItems.erase(mItems.begin() + static_cast<ptrdiff_t>(index));
    return true;
}

void cpStringArray::Truncate(size_t count)
{
    // A count at or above the size removes nothing.
    while (mItems.size() > count)
        mItems.pop_back();
}

void cpStringArray::Clear()
{
    // Swapping with an empty vector releases the vector's capacity as well, which clear() would
    // keep.
    Storage().swap(mItems);
}

bool cpStringArray::SplitWhitespace(const char* text)
{
    return text ? SplitWhitespace(std::string_view(text)) : true;
}

bool cpStringArray::SplitWhitespace(std::string_view text)
{
    // On failure the items added by this call are taken back, down to this count.
    size_t start = Count();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && cpIsSpace(text[i]))
            ++i;
        size_t begin = i;
        while (i < text.size() && !cpIsSpace(text[i]))
            ++i;
        // Example: "  a bc " appends "a" and "bc"; trailing white space leaves i equal to begin,
        // which adds nothing.
        if (i > begin && !Append(text.substr(begin, i - begin))) {
            Truncate(start);
            return false;
        }
    }
    return true;
}

bool cpStringArray::SplitOn(const char* text, const char* separator)
{
    // The separator is checked before the text, so an empty separator fails even when the text is
    // null.
    if (!separator || !*separator)
        return false;
    if (!text)
        return true;
    return SplitOn(std::string_view(text), std::string_view(separator));
}

bool cpStringArray::SplitOn(std::string_view text, std::string_view separator)
{
    if (separator.empty())
        return false;
    size_t start = Count();
    size_t begin = 0;
    for (;;) {
        size_t at = text.find(separator, begin);
        // Example: "a,b," split on "," gives "a", "b" and a final ""; an empty text gives one
        // empty item.
        std::string_view piece = text.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
        if (!Append(piece)) {
            Truncate(start);
            return false;
        }
        if (at == std::string_view::npos)
            return true;
        // The search resumes after the whole separator, so separator matches never overlap.
        begin = at + separator.size();
    }
}

std::string cpStringArray::Join(std::string_view separator) const
{
    std::string joined;
    if (mItems.empty())
        return joined;
    // Reserves the exact final length: all item lengths plus one separator between each pair of
    // items.
    joined.reserve(TotalLength() + separator.size() * (mItems.size() - 1));
    for (size_t i = 0; i < mItems.size(); ++i) {
        if (i > 0)
            joined.append(separator);
        joined.append(*mItems[i]);
    }
    return joined;
}

bool cpStringArray::JoinInPlace(std::string_view separator)
{
    try {
        // The one-item vector is built completely before the swap, so a failure leaves the items
        // as they were; an empty array becomes one empty item.
        Storage single;
        single.reserve(1);
        single.push_back(std::make_unique<std::string>(Join(separator)));
        mItems.swap(single);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void cpStringArray::TrimLeftAll()
{
    for (auto& item : mItems)
        cpTrimLeft(*item);
}

void cpStringArray::TrimRightAll()
{
    for (auto& item : mItems)
        cpTrimRight(*item);
}

void cpStringArray::RemoveEmpty()
{
    // Frees every item whose text is empty and keeps the order of the rest.
    std::erase_if(mItems, [](const std::unique_ptr<std::string>& item) { return item->empty(); });
}

size_t cpStringArray::CountEqual(std::string_view text) const
{
    // Items compare by content with the view; the iterator yields each std::string.
    return static_cast<size_t>(std::count(begin(), end(), text));
}

size_t cpStringArray::CountEqualNoCase(std::string_view text) const
{
    return static_cast<size_t>(
        std::count_if(begin(), end(), [&](const std::string& item) { return cpEqualNoCase(item, text); }));
}

size_t cpStringArray::CountMatching(const char* pattern, bool ignoreCase) const
{
    // Match asserts that the pattern is non-null.
    return static_cast<size_t>(std::count_if(begin(), end(),
        [&](const std::string& item) { return Match(ignoreCase, item.c_str(), pattern); }));
}

size_t cpStringArray::TotalLength() const
{
    size_t total = 0;
    for (const auto& item : *this)
        total += item.size();
    return total;
}

bool cpStringArray::LoadFromText(std::string_view text)
{
    // Splitting into a separate array and swapping only on success leaves the contents as they
    // were if anything fails. "a\r\nb\n" loads as "a", "b" and a final "", since a trailing line
    // end leaves an empty last piece.
    cpStringArray lines;
    try {
        if (!lines.SplitOn(cpUnifyLineEnds(text), "\n"))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    mItems.swap(lines.mItems);
    return true;
}

bool cpStringArray::LoadFromFile(const char* path)
{
    std::string text;
    if (!cpReadFile(path, text))
        return false;
    return LoadFromText(text);
}

bool cpStringArray::SaveToFile(const char* path, bool safe) const
{
    return SaveToFile(path, safe, cpFileAccess::Default);
}

bool cpStringArray::SaveToFile(const char* path, bool safe, cpFileAccess access) const
{
    std::string text;
    try {
        // Join puts "\r\n" only between items, so the file gets no line end after the last one.
        text = Join("\r\n");
    } catch (const std::bad_alloc&) {
        return false;
    }
    return cpWriteFile(path, text.data(), text.size(), safe, access);
}

size_t cpStringArray::SerializedSize() const
{
    // 8 header bytes plus, per item, a 4-byte length, the text and its NUL: {"ab", ""} takes 8 + 7
    // + 5 = 20 bytes.
    size_t total = 8;
    for (const auto& item : *this)
        total += 5 + item.size();
    return total;
}

namespace {
// Writes the serialised form into `out`, which holds exactly SerializedSize() bytes.
void WriteSerialized(const cpStringArray& items, size_t total, uint8_t* out)
{
    PutU32(out, static_cast<uint32_t>(total));
    PutU32(out + 4, static_cast<uint32_t>(items.Count()));
    out += 8;
    for (const auto& item : items) {
        size_t length = item.size();
        // The stored length counts the NUL, and copying length + 1 bytes from c_str() writes that
        // NUL too.
        PutU32(out, static_cast<uint32_t>(length + 1));
        std::memcpy(out + 4, item.c_str(), length + 1);
        out += 4 + length + 1;
    }
}
}

bool cpStringArray::Serialize(cpBuffer& out) const
{
    size_t total = SerializedSize();
    // The size check comes before the 32-bit casts in WriteSerialized, so the header never holds a
    // cut-down total.
    if (total > UINT32_MAX || !out.SetLength(total))
        return false;
    WriteSerialized(*this, total, out.Data());
    return true;
}

bool cpStringArray::AppendSerialized(std::string& out) const
{
    size_t total = SerializedSize();
    if (total > UINT32_MAX)
        return false;
    try {
        // The block goes after whatever out already holds.
        size_t at = out.size();
        out.resize(at + total);
        WriteSerialized(*this, total, reinterpret_cast<uint8_t*>(out.data() + at));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool cpStringArray::AppendSerialized(std::vector<uint8_t>& out) const
{
    size_t total = SerializedSize();
    if (total > UINT32_MAX)
        return false;
    try {
        size_t at = out.size();
        out.resize(at + total);
        WriteSerialized(*this, total, out.data() + at);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool cpStringArray::Deserialize(const void* data, size_t length, size_t* consumed)
{
    if (!data || length < 8)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    uint32_t total = GetU32(in);
    uint32_t count = GetU32(in + 4);
    // The block must hold its own 8-byte header; total may be less than length, and the caller
    // learns where the block ends through consumed.
    if (total < 8 || total > length)
        return false;
    // Every item takes at least five bytes; a count beyond that is a lie, and no storage is
    // sized from it before this check.
    size_t left = total - 8;
    // Example: a total of 18 leaves 10 bytes, so at most 2 items.
    if (count > left / 5)
        return false;

    // First pass: validate the whole block.
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        // The length field itself must fit inside the block before it is read.
        if (total - at < 4)
            return false;
        uint32_t itemLength = GetU32(in + at);
        at += 4;
        // An item must hold at least its NUL, fit inside the block and end with a NUL.
        if (itemLength == 0 || itemLength > total - at || in[at + itemLength - 1] != 0)
            return false;
        at += itemLength;
    }

    // Second pass: append; a failed addition takes back what was added.
    size_t start = Count();
    at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        // No checks here: the first pass already proved every read lies inside the block.
        uint32_t itemLength = GetU32(in + at);
        at += 4;
        const char* text = reinterpret_cast<const char*>(in + at);
        // strnlen cuts at an embedded NUL, matching the C-string rule of the items.
        if (!Append(std::string_view(text, strnlen(text, itemLength)))) {
            Truncate(start);
            return false;
        }
        at += itemLength;
    }
    if (consumed)
        *consumed = total;
    return true;
}

bool cpStringArray::AppendAll(const cpStringArray& other)
{
    // Appending to the vector being iterated could reallocate it under the loop, so a self-append
    // works on a copy.
    if (&other == this) {
        cpStringArray copy;
        try {
            copy = other;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return AppendAll(copy);
    }
    size_t start = Count();
    for (const auto& item : other) {
        if (!Append(std::string_view(item))) {
            Truncate(start);
            return false;
        }
    }
    return true;
}

bool cpStringArray::Assign(const cpStringArray& other)
{
    if (&other == this)
        return true;
    // If appending fails, Truncate goes back to zero, so a failed Assign leaves the array empty
    // rather than as it was.
    Clear();
    return AppendAll(other);
}
