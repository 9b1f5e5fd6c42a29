#pragma once
// cpStringArray: an ordered array of owned strings, the program's usual way of building and
// splitting text. Every addition copies its text (Add takes the string over) and returns the stored
// text, or null when the array could not grow; a failed call leaves the array as it was.
// Each item is allocated on its own, so a returned text stays where it is while other items come
// and go; it lives until its own item is removed, replaced or edited.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/cpfile.h"
#include "support/cpstring.h"

class cpBuffer;

class cpStringArray {
    using Storage = std::vector<std::unique_ptr<std::string>>;

public:
    // Iterates the items as const std::string&.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        explicit const_iterator(Storage::const_iterator it) : mIt(it) {}
        reference operator*() const { return **mIt; }
        pointer operator->() const { return mIt->get(); }
        const_iterator& operator++()
        {
            ++mIt;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++mIt;
            return old;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        Storage::const_iterator mIt;
    };

    cpStringArray() = default;
    // Copies allocate; a failed copy throws std::bad_alloc.
    cpStringArray(const cpStringArray& other);
    cpStringArray& operator=(const cpStringArray& other);
    cpStringArray(cpStringArray&& other) noexcept = default;
    cpStringArray& operator=(cpStringArray&& other) noexcept = default;
    virtual ~cpStringArray() = default;

    // Takes the string over; a null heap string is refused.
    const char* Add(std::string&& text);
    const char* Add(std::unique_ptr<char[]> text);
    // The first n characters (fewer when the text ends earlier).
    const char* AddCopy(const char* text, size_t n);
    // A null text is refused.
    const char* Append(const char* text);
    const char* Append(std::string_view text);
    // index may equal the count; later items move up.
    const char* InsertAt(size_t index, std::string_view text);
    const char* InsertFront(std::string_view text) { return InsertAt(0, text); }
    const char* AddFormatted(const char* format, ...) CP_PRINTF_FORMAT(2, 3);

    size_t Count() const { return mItems.size(); }
    bool Empty() const { return mItems.empty(); }
    // Null when the index is not below the count.
    const char* Get(size_t index) const { return index < mItems.size() ? mItems[index]->c_str() : nullptr; }
    const char* First() const { return Get(0); }
    const char* Last() const { return mItems.empty() ? nullptr : mItems.back()->c_str(); }
    // The stored string itself, for callers that edit items in place (keep it free of NULs);
    // null beyond the count.
    std::string* At(size_t index) { return index < mItems.size() ? mItems[index].get() : nullptr; }
    const std::string* At(size_t index) const { return index < mItems.size() ? mItems[index].get() : nullptr; }
    const_iterator begin() const { return const_iterator(mItems.cbegin()); }
    const_iterator end() const { return const_iterator(mItems.cend()); }

    // Puts the text at the index and hands back the old string; nothing beyond the count.
    std::optional<std::string> Replace(size_t index, std::string text);
    // Takes the item out and hands it to the caller; nothing beyond the count.
    std::optional<std::string> RemoveAt(size_t index);
    bool DeleteAt(size_t index);
    bool DeleteFirst() { return DeleteAt(0); }
    // Frees items from the end down to the count.
    void Truncate(size_t count);
    void Clear();

    // Appends every run of non-white-space characters.
    bool SplitWhitespace(const char* text);
    bool SplitWhitespace(std::string_view text);
    // Appends the pieces between separators and the remainder after the last one ("a,,b" gives
    // "a", "", "b"). An empty separator fails; a null text adds nothing and succeeds.
    bool SplitOn(const char* text, const char* separator);
    bool SplitOn(std::string_view text, std::string_view separator);

    // All items with the separator between them ("" for an empty array).
    std::string Join(std::string_view separator) const;
    // The array becomes the single joined item.
    bool JoinInPlace(std::string_view separator);

    void TrimLeftAll();
    void TrimRightAll();
    void RemoveEmpty();

    size_t CountEqual(std::string_view text) const;
    size_t CountEqualNoCase(std::string_view text) const;
    // Items matching a wildcard pattern ('*', '?').
    size_t CountMatching(const char* pattern, bool ignoreCase) const;
    size_t TotalLength() const;

    // Replaces the contents with the lines of the text (line ends unified, split on "\n").
    bool LoadFromText(std::string_view text);
    bool LoadFromFile(const char* path);
    // The items joined with "\r\n"; `safe` goes to cpWriteFile unchanged.
    bool SaveToFile(const char* path, bool safe) const;
    bool SaveToFile(const char* path, bool safe, cpFileAccess access) const;

    // Serialised form: big-endian u32 total size, u32 count, then per item u32 length (with its
    // NUL) and the bytes and NUL. Total = sum of lengths + 5 x count + 8. Fails when the total
    // does not fit in 32 bits.
    size_t SerializedSize() const;
    bool Serialize(cpBuffer& out) const;
    bool AppendSerialized(std::string& out) const;
    bool AppendSerialized(std::vector<uint8_t>& out) const;
    // Appends the items of a serialised array read from the bytes. The block is checked before
    // anything is trusted; a malformed block adds nothing and gives false. `consumed` receives the
    // total size on success.
    bool Deserialize(const void* data, size_t length, size_t* consumed = nullptr);

    bool AppendAll(const cpStringArray& other);
    bool Assign(const cpStringArray& other);

private:
    bool Reserve1();
    // Puts a new item holding the text at the index (the count appends); null on failure.
    const char* Store(size_t index, std::string&& text);
    const char* StoreCopy(size_t index, std::string_view text);

    Storage mItems;
};
