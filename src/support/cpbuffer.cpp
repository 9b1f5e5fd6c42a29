/*
 * Owns a growable byte buffer that keeps a NUL byte after its length, and a list of separately
 * held byte copies that can be joined into one block or into such a buffer. Storage is replaced
 * only in SetLength and the move members; Assign, FromHex and LoadFromFile all size the buffer
 * through SetLength before writing into it. With no storage, Data() returns a one-byte empty text,
 * so callers always get a NUL-terminated pointer. cpBufferArray stores each copy as a heap Chunk
 * and gives DeleteChunk to its base class for freeing them.
 */
#include "support/cpbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {
// Writable so that Data() can hand it out; only its NUL is ever there.
uint8_t gEmptyText[1] = {0};

// Gives -1 for any non-hex character, which FromHex then skips.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

// A constructor cannot return false, so a failed copy becomes bad_alloc.
cpBuffer::cpBuffer(const cpBuffer& other)
{
    if (!Assign(other.Data(), other.mLength))
        throw std::bad_alloc();
}

cpBuffer& cpBuffer::operator=(const cpBuffer& other)
{
    if (this != &other && !Assign(other.Data(), other.mLength))
        throw std::bad_alloc();
    return *this;
}

// The source is left with no storage and zero length, so its Data() returns the empty text.
cpBuffer::cpBuffer(cpBuffer&& other) noexcept
    : mData(std::move(other.mData)),
      mCapacity(std::exchange(other.mCapacity, 0)),
      mLength(std::exchange(other.mLength, 0))
{
}

cpBuffer& cpBuffer::operator=(cpBuffer&& other) noexcept
{
    if (this != &other) {
        mData = std::move(other.mData);
        mCapacity = std::exchange(other.mCapacity, 0);
        mLength = std::exchange(other.mLength, 0);
    }
    return *this;
}

bool cpBuffer::SetLength(size_t n)
{
    // n + 1 would wrap to 0 and pass the capacity test.
    if (n == SIZE_MAX)
        return false;
    // Only growth reallocates. Shrinking keeps the storage and capacity and just moves the NUL,
    // e.g. capacity 11 with SetLength(4) writes a 0 at index 4 and leaves the old bytes after it.
    if (n + 1 > mCapacity) {
        // Fresh zeroed storage: growing discards the contents by design, and zeroes keep the
        // discarded bytes from showing through.
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[n + 1]());
        if (!data)
            return false;
        mData = std::move(data);
        mCapacity = n + 1;
    }
    mLength = n;
    mData[n] = 0;
    return true;
}

uint8_t* cpBuffer::Data()
{
    return mData ? mData.get() : gEmptyText;
}

const uint8_t* cpBuffer::Data() const
{
    return mData ? mData.get() : gEmptyText;
}

bool cpBuffer::Assign(const void* data, size_t length)
{
    // Zero length with null data is allowed and gives an empty buffer.
    if (length > 0 && !data)
        return false;
    // The source may live inside this buffer; SetLength could free it.
    if (mData && data >= mData.get() && data < mData.get() + mCapacity) {
        // The bytes are moved to the front before SetLength, which for a length below the current
        // capacity keeps the storage and only writes the NUL.
        std::memmove(mData.get(), data, length);
        return SetLength(length);
    }
    if (!SetLength(length))
        return false;
    if (length > 0)
        std::memcpy(mData.get(), data, length);
    return true;
}

bool cpBuffer::FromHex(std::string_view text)
{
    // size / 2 + 1 bytes hold the output of any digit count, plus the NUL that SetLength's
    // capacity adds. For example, "abc" reserves 2: "ab" gives 0xAB and the lone "c" gives 0xC0,
    // for a length of 2. Non-hex characters are skipped, so "0a:1b" gives 0x0A 0x1B.
    if (!SetLength(text.size() / 2 + 1))
        return false;
    uint8_t* out = mData.get();
    size_t count = 0;
    int high = -1;
    for (char c : text) {
        int value = HexValue(c);
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            out[count++] = static_cast<uint8_t>((high << 4) | value);
            high = -1;
        }
    }
    if (high >= 0)
        out[count++] = static_cast<uint8_t>(high << 4);
    mLength = count;
    out[count] = 0;
    return true;
}

int cpBuffer::Compare(const cpBuffer& other) const
{
    // Length decides first, so a one-byte buffer sorts before any two-byte one whatever its bytes;
    // only equal lengths compare bytes, with the result folded to -1, 0 or 1.
    if (mLength != other.mLength)
        return mLength < other.mLength ? -1 : 1;
    if (mLength == 0)
        return 0;
    int c = std::memcmp(Data(), other.Data(), mLength);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool cpBuffer::LoadFromFile(const char* path)
{
    std::string bytes;
    // On a failed read the buffer is left unchanged.
    if (!cpReadFile(path, bytes))
        return false;
    return Assign(bytes.data(), bytes.size());
}

bool cpBuffer::SaveToFile(const char* path, bool safe) const
{
    // The trailing NUL is not written.
    return cpWriteFile(path, Data(), mLength, safe);
}

bool cpBuffer::SaveToFile(const char* path, bool safe, cpFileAccess access) const
{
    return cpWriteFile(path, Data(), mLength, safe, access);
}

namespace {
// Each chunk owns its copy; the length is kept separately because an empty copy still holds one
// byte.
struct Chunk {
    std::unique_ptr<uint8_t[]> data;
    size_t length = 0;
};

void DeleteChunk(void* element)
{
    delete static_cast<Chunk*>(element);
}
}

cpBufferArray::cpBufferArray() : cpPtrArray(DeleteChunk) {}

bool cpBufferArray::AddCopy(const void* data, size_t length)
{
    if (length > 0 && !data)
        return false;
    std::unique_ptr<Chunk> chunk(new (std::nothrow) Chunk);
    if (!chunk)
        return false;
    // One byte for an empty copy, so ChunkData is non-null for every stored chunk.
    chunk->data.reset(new (std::nothrow) uint8_t[length ? length : 1]);
    if (!chunk->data)
        return false;
    if (length > 0)
        std::memcpy(chunk->data.get(), data, length);
    chunk->length = length;
    if (!Add(chunk.get()))
        return false;
    // Ownership passes to the array only after Add succeeds; on any earlier return the unique_ptr
    // frees the chunk.
    chunk.release();
    return true;
}

const uint8_t* cpBufferArray::ChunkData(size_t index) const
{
    const auto* chunk = static_cast<const Chunk*>(Get(index));
    return chunk ? chunk->data.get() : nullptr;
}

size_t cpBufferArray::ChunkLength(size_t index) const
{
    const auto* chunk = static_cast<const Chunk*>(Get(index));
    return chunk ? chunk->length : 0;
}

size_t cpBufferArray::TotalLength() const
{
    size_t total = 0;
    for (size_t i = 0; i < Count(); ++i)
        total += ChunkLength(i);
    return total;
}

std::unique_ptr<uint8_t[]> cpBufferArray::Concatenate(size_t* totalLength) const
{
    size_t total = TotalLength();
    // total + 1 leaves room for a closing NUL, so an empty array yields a one-byte "".
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total + 1]);
    if (!block)
        return nullptr;
    size_t at = 0;
    for (size_t i = 0; i < Count(); ++i) {
        size_t length = ChunkLength(i);
        if (length > 0)
            std::memcpy(block.get() + at, ChunkData(i), length);
        at += length;
    }
    block[total] = 0;
    if (totalLength)
        *totalLength = total;
    return block;
}

bool cpBufferArray::ConcatenateInto(cpBuffer& buffer) const
{
    // SetLength writes the closing NUL and may replace the storage, which does no harm because
    // every byte up to the length is overwritten below.
    if (!buffer.SetLength(TotalLength()))
        return false;
    uint8_t* out = buffer.Data();
    for (size_t i = 0; i < Count(); ++i) {
        size_t length = ChunkLength(i);
        if (length > 0)
            std::memcpy(out, ChunkData(i), length);
        out += length;
    }
    return true;
}
