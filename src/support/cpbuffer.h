#pragma once
// cpBuffer: a byte buffer that always keeps a NUL behind its length, so it reads as text.
// cpBufferArray: byte chunks gathered in order and joined into one block.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "support/cpfile.h"
#include "support/cpptrarray.h"

class cpBuffer {
public:
    cpBuffer() = default;
    // Copies allocate; a failed copy throws std::bad_alloc (construction is the one place
    // allocation failure may throw).
    cpBuffer(const cpBuffer& other);
    cpBuffer& operator=(const cpBuffer& other);
    cpBuffer(cpBuffer&& other) noexcept;
    cpBuffer& operator=(cpBuffer&& other) noexcept;
    virtual ~cpBuffer() = default;

    // Sets the length to n with a NUL at byte n. Growing beyond the capacity replaces the storage
    // with n + 1 fresh bytes: the old contents are NOT kept (the new bytes are zero). False on
    // allocation failure, and the buffer is unchanged.
    bool SetLength(size_t n);
    size_t Length() const { return mLength; }
    size_t Capacity() const { return mCapacity; }
    bool Empty() const { return mLength == 0; }

    // The storage; a buffer that has none gives a shared empty text (one NUL byte).
    uint8_t* Data();
    const uint8_t* Data() const;
    const char* Text() const { return reinterpret_cast<const char*>(Data()); }
    std::string_view View() const { return {Text(), mLength}; }

    // Sets the contents to a copy of the bytes.
    bool Assign(const void* data, size_t length);
    bool Assign(std::string_view bytes) { return Assign(bytes.data(), bytes.size()); }

    // Parses pairs of hex digits (either case), skipping every other character; a last unpaired
    // digit is the high half of a final byte.
    bool FromHex(std::string_view text);

    // The shorter buffer is less; equal lengths compare bytes as unsigned values.
    int Compare(const cpBuffer& other) const;
    bool Equals(const cpBuffer& other) const { return Compare(other) == 0; }

    bool LoadFromFile(const char* path);
    bool SaveToFile(const char* path, bool safe) const;
    bool SaveToFile(const char* path, bool safe, cpFileAccess access) const;

private:
    std::unique_ptr<uint8_t[]> mData;
    size_t mCapacity = 0;
    size_t mLength = 0;
};

class cpBufferArray : public cpPtrArray {
public:
    cpBufferArray();
    cpBufferArray(cpBufferArray&&) noexcept = default;
    cpBufferArray& operator=(cpBufferArray&&) noexcept = default;
    ~cpBufferArray() override = default;

    // Copies the bytes into a new chunk (a length of 0 still makes a chunk). False on failure.
    bool AddCopy(const void* data, size_t length);
    bool AddCopy(std::string_view bytes) { return AddCopy(bytes.data(), bytes.size()); }

    const uint8_t* ChunkData(size_t index) const;
    size_t ChunkLength(size_t index) const;
    size_t TotalLength() const;

    // All chunks in order in one new block (with a NUL after the last byte); null on failure.
    std::unique_ptr<uint8_t[]> Concatenate(size_t* totalLength) const;
    // Sizes the buffer to the total and copies the chunks into it.
    bool ConcatenateInto(cpBuffer& buffer) const;
};
