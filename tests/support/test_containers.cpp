// The serialised string array, cpPtrArray, cpBuffer and cpBufferArray.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/cpbuffer.h"
#include "support/cpptrarray.h"
#include "support/cpstringarray.h"

using ::testing::ElementsAre;
using namespace std::string_literals;

namespace {
// Copies the items into a vector of strings so gmock matchers such as ElementsAre can compare
// them.
std::vector<std::string> Items(const cpStringArray& array)
{
    return {array.begin(), array.end()};
}

// Takes ints so byte values above 127 can be written without casts; each value keeps only its low
// eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// Appends the text's bytes, including any embedded NUL that an s-literal keeps.
void Append(std::vector<uint8_t>& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}
}

// ---- serialised form ----

TEST(SerialisedArray, ExactBytes)
{
    // The block is a four-byte big-endian total that counts the eight-byte header, a four-byte
    // item count, then per item a length that includes its NUL, the text and the NUL: here lengths
    // 3, 1 and 2.
    cpStringArray array;
    array.Append("ab");
    array.Append("");
    array.Append("\xff");
    std::vector<uint8_t> out;
    ASSERT_TRUE(array.AppendSerialized(out));
    // total = (2 + 0 + 1) + 5 x 3 + 8 = 26: the text lengths, plus a length field and a NUL each
    EXPECT_EQ(out, Bytes({0, 0, 0, 26, 0, 0, 0, 3,
                   0, 0, 0, 3, 'a', 'b', 0,
                   0, 0, 0, 1, 0,
                   0, 0, 0, 2, 0xff, 0}));
    EXPECT_EQ(array.SerializedSize(), 26u);
    EXPECT_EQ(out.size(), 26u);

    cpBuffer buffer;
    // Serialize into a cpBuffer must give the same bytes as AppendSerialized into a vector.
    ASSERT_TRUE(array.Serialize(buffer));
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length()), out);

    std::string text = "prefix";
    // Appending to a string keeps its existing text; the block starts after the six bytes of
    // prefix.
    ASSERT_TRUE(array.AppendSerialized(text));
    EXPECT_EQ(text.substr(6), std::string(out.begin(), out.end()));

    cpStringArray empty;
    out.clear();
    ASSERT_TRUE(empty.AppendSerialized(out));
    // An empty array is the header alone: total 8, count 0.
    EXPECT_EQ(out, Bytes({0, 0, 0, 8, 0, 0, 0, 0}));
}

TEST(SerialisedArray, BigEndianLengths)
{
    cpStringArray array;
    array.Append(std::string(0x1234, 'x'));
    std::vector<uint8_t> out;
    ASSERT_TRUE(array.AppendSerialized(out));
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0x12);
    EXPECT_EQ(out[3], 0x41);   // 0x1234 + 5 + 8 = 0x1241
    // Bytes 8 to 11 hold the item length, 0x1234 plus its NUL, so 0x1235.
    EXPECT_EQ(out[8], 0x00);
    EXPECT_EQ(out[10], 0x12);
    EXPECT_EQ(out[11], 0x35);
}

TEST(SerialisedArray, RoundTripAppendsToExistingItems)
{
    // A fixed seed keeps the 200 items, each 0 to 39 bytes long, the same on every run.
    std::mt19937 rng(99);
    cpStringArray source;
    for (int i = 0; i < 200; ++i) {
        std::string item(rng() % 40, '\0');
        for (auto& c : item)
            c = static_cast<char>(1 + rng() % 255);   // no NUL inside an item
        source.Add(std::move(item));
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(source.AppendSerialized(bytes));
    bytes.push_back(0xAA);   // trailing data after the block is not part of it

    cpStringArray target;
    target.Append("already here");
    size_t consumed = 0;
    // Deserialize appends after the item already present and reports through consumed only the
    // block's own length, not the trailing byte.
    ASSERT_TRUE(target.Deserialize(bytes.data(), bytes.size(), &consumed));
    EXPECT_EQ(consumed, bytes.size() - 1);
    ASSERT_EQ(target.Count(), 201u);
    EXPECT_STREQ(target.Get(0), "already here");
    for (size_t i = 0; i < source.Count(); ++i)
        ASSERT_STREQ(target.Get(i + 1), source.Get(i));
}

TEST(SerialisedArray, MalformedBlocksAreRefusedAndAddNothing)
{
    // Worked examples: in the last case the total 13 leaves 5 bytes after the header, but the item
    // needs 4 for its length plus a and its NUL, ending one byte past the total though the buffer
    // still holds it; in the cut-short case the first item uses 7 of the 10 bytes after the
    // header, leaving 3 for a 4-byte length field.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than a header", Bytes({0, 0, 0, 8, 0, 0, 0})},
        {"total larger than the bytes", Bytes({0, 0, 0, 14, 0, 0, 0, 1, 0, 0, 0, 2, 'a'})},
        {"total below the header", Bytes({0, 0, 0, 7, 0, 0, 0, 0})},
        {"item length 0", Bytes({0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 0})},
        {"item without its NUL", Bytes({0, 0, 0, 14, 0, 0, 0, 1, 0, 0, 0, 2, 'a', 'b'})},
        {"item longer than what is left", Bytes({0, 0, 0, 14, 0, 0, 0, 1, 0, 0, 0, 3, 'a', 0})},
        {"item length near 2^32", Bytes({0, 0, 0, 14, 0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 'a', 0})},
        {"count beyond the bytes", Bytes({0, 0, 0, 13, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 1, 0})},
        {"second item missing", Bytes({0, 0, 0, 13, 0, 0, 0, 2, 0, 0, 0, 1, 0})},
        {"length field cut short", Bytes({0, 0, 0, 18, 0, 0, 0, 2, 0, 0, 0, 3, 'a', 'b', 0, 0, 0, 0})},
        {"item runs past the total into trailing bytes",
            Bytes({0, 0, 0, 13, 0, 0, 0, 1, 0, 0, 0, 2, 'a', 0})},
    };
    // On any failure the array must keep only its earlier item and consumed must keep its
    // sentinel, so a refused block adds nothing.
    for (const auto& c : cases) {
        cpStringArray array;
        array.Append("kept");
        size_t consumed = 12345;
        EXPECT_FALSE(array.Deserialize(c.bytes.data(), c.bytes.size(), &consumed)) << c.what;
        EXPECT_THAT(Items(array), ElementsAre("kept")) << c.what;
        EXPECT_EQ(consumed, 12345u) << c.what;
    }
    cpStringArray array;
    // A null pointer is refused even with a nonzero length; consumed is left out here, so it is
    // optional.
    EXPECT_FALSE(array.Deserialize(nullptr, 100));
}

TEST(SerialisedArray, EveryTruncationOfAValidBlockIsRefused)
{
    cpStringArray source;
    for (const char* item : {"10.0.0.1", "Ethernet0 in", "1700000000", "in", ""})
        source.Append(item);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(source.AppendSerialized(bytes));
    // Every prefix shorter than the full block, from 0 bytes up, must fail and leave the array
    // empty.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A copy of exactly `length` bytes, so that the sanitizer sees any read beyond it.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
        cpStringArray array;
        EXPECT_FALSE(array.Deserialize(cut.data(), cut.size())) << length;
        EXPECT_TRUE(array.Empty());
    }
}

TEST(SerialisedArray, AnItemEndsAtItsFirstNul)
{
    // Total 16 is the 8-byte header plus a 4-byte length and 4 text bytes; the item is cut at its
    // first NUL, so the b after it is dropped.
    std::vector<uint8_t> bytes = Bytes({0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 4});
    Append(bytes, "a\0b\0"s);
    cpStringArray array;
    ASSERT_TRUE(array.Deserialize(bytes.data(), bytes.size()));
    EXPECT_THAT(Items(array), ElementsAre("a"));
}

// ---- growth rule ----

TEST(Growth, TwiceThePlusTwoBelowTwoToThe30)
{
    // Each step is twice the old capacity plus two: 0 to 2, 2 to 6, 6 to 14.
    EXPECT_EQ(cpGrownCapacity(0), 2u);
    EXPECT_EQ(cpGrownCapacity(2), 6u);
    EXPECT_EQ(cpGrownCapacity(6), 14u);
    const size_t limit = size_t(1) << 30;
    EXPECT_EQ(cpGrownCapacity(limit / 2 - 2), limit - 2);   // the largest capacity allowed
    EXPECT_EQ(cpGrownCapacity(limit / 2 - 1), 0u);          // would reach 2^30: refused
    EXPECT_EQ(cpGrownCapacity(limit), 0u);
    // Where doubling would overflow size_t, the result is still 0 and not a wrapped small number.
    EXPECT_EQ(cpGrownCapacity(SIZE_MAX), 0u);
    EXPECT_EQ(cpGrownCapacity(SIZE_MAX / 2), 0u);
}

// ---- cpPtrArray ----

namespace {
// Values passed to RecordDelete, in call order; it is global, so SetUp clears it before each test.
std::vector<int> gDeleted;

// Deleter given to the arrays: records the value before freeing it, so tests can check which
// elements were deleted and in what order.
void RecordDelete(void* element)
{
    int* value = static_cast<int*>(element);
    gDeleted.push_back(*value);
    delete value;
}

// Deep clone for CopyFrom, making a new int with the same value.
void* CloneInt(const void* element)
{
    return new int(*static_cast<const int*>(element));
}
}

class PtrArrayTest : public ::testing::Test {
protected:
    void SetUp() override { gDeleted.clear(); }

    // Adds new ints 1 to n in that order, owned by the array.
    static void Fill(cpPtrArray& array, int n)
    {
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(array.Add(new int(i)));
    }
    static int At(const cpPtrArray& array, size_t index)
    {
        return *static_cast<int*>(array.Get(index));
    }
};

TEST_F(PtrArrayTest, GrowsTwicePlusTwo)
{
    cpPtrArray array(RecordDelete);
    std::vector<size_t> capacities;
    // Capacity is read after each Add: the 1st grows 0 to 2, the 3rd 2 to 6, the 7th 6 to 14 and
    // the 15th 14 to 30.
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(array.Add(new int(i)));
        capacities.push_back(array.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{2, 2, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14, 30}));
}

TEST_F(PtrArrayTest, TruncateDeletesFromTheLast)
{
    cpPtrArray array(RecordDelete);
    Fill(array, 5);
    // Truncating to 2 deletes elements 5, 4 and 3, last first.
    array.Truncate(2);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_EQ(gDeleted, (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(At(array, 1), 2);
    // Get past the count returns null.
    EXPECT_EQ(array.Get(2), nullptr);
    array.Truncate(0);
    EXPECT_EQ(gDeleted, (std::vector<int>{5, 4, 3, 2, 1}));
    // Truncating to zero also frees the storage, leaving capacity 0.
    EXPECT_EQ(array.Capacity(), 0u);
}

TEST_F(PtrArrayTest, DestructionDeletesEveryElementButNulls)
{
    {
        cpPtrArray array(RecordDelete);
        Fill(array, 2);
        // A null slot counts as an element, but the deleter is never called on it; RecordDelete
        // would dereference it, and gDeleted shows only 1, 2, 1.
        ASSERT_TRUE(array.Add(nullptr));
        Fill(array, 1);
    }
    EXPECT_EQ(gDeleted, (std::vector<int>{1, 2, 1}));
}

TEST_F(PtrArrayTest, RemoveAtHandsBackWithoutDeleting)
{
    cpPtrArray array(RecordDelete);
    Fill(array, 3);
    // RemoveAt hands ownership to the caller, so unique_ptr frees it and the deleter is not
    // called; later elements shift down by one.
    std::unique_ptr<int> removed(static_cast<int*>(array.RemoveAt(0)));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(*removed, 1);
    EXPECT_TRUE(gDeleted.empty());
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_EQ(At(array, 0), 2);
    EXPECT_EQ(At(array, 1), 3);
    // An index equal to the count is out of range: null, and the count stays 2.
    EXPECT_EQ(array.RemoveAt(2), nullptr);
    EXPECT_EQ(array.Count(), 2u);
}

TEST_F(PtrArrayTest, CopyFromClonesInOrderAfterClearing)
{
    cpPtrArray source(RecordDelete);
    Fill(source, 3);
    ASSERT_TRUE(source.Add(nullptr));
    cpPtrArray target(RecordDelete);
    ASSERT_TRUE(target.Add(new int(99)));

    // CopyFrom first deletes the target's own element 99, then clones each source element in
    // order; the null slot stays null without reaching CloneInt.
    ASSERT_TRUE(target.CopyFrom(source, CloneInt));
    EXPECT_EQ(gDeleted, (std::vector<int>{99}));
    ASSERT_EQ(target.Count(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(At(target, i), At(source, i));
        EXPECT_NE(target.Get(i), source.Get(i));
    }
    EXPECT_EQ(target.Get(3), nullptr);
    // Copying an array onto itself succeeds and keeps its four elements.
    EXPECT_TRUE(target.CopyFrom(target, CloneInt));
    EXPECT_EQ(target.Count(), 4u);
}

TEST_F(PtrArrayTest, FailedCloneDeletesWhatWasAdded)
{
    cpPtrArray source(RecordDelete);
    Fill(source, 4);
    cpPtrArray target(RecordDelete);
    int calls = 0;
    // Fails on the third clone; CopyFrom then deletes the two clones it made, last first, and
    // leaves the source untouched.
    auto failOnThird = [&](const void* element) -> void* {
        return ++calls == 3 ? nullptr : CloneInt(element);
    };
    EXPECT_FALSE(target.CopyFrom(source, failOnThird));
    EXPECT_EQ(target.Count(), 0u);
    EXPECT_EQ(gDeleted, (std::vector<int>{2, 1}));
    EXPECT_EQ(source.Count(), 4u);
}

TEST_F(PtrArrayTest, TypedDeleterAndMove)
{
    // cpDeleteElement<std::string> deletes each element as a std::string.
    cpPtrArray strings(cpDeleteElement<std::string>);
    ASSERT_TRUE(strings.Add(new std::string("owned")));
    // Moving hands the elements to the new array and leaves the source empty, so the string is
    // deleted only once.
    cpPtrArray moved(std::move(strings));
    EXPECT_EQ(strings.Count(), 0u);
    ASSERT_EQ(moved.Count(), 1u);
    EXPECT_EQ(*static_cast<std::string*>(moved.Get(0)), "owned");
}

// ---- cpBuffer ----

TEST(Buffer, KeepsANulBehindTheLength)
{
    // A buffer keeps a NUL after its bytes, so even an empty one has non-null Data and Text gives
    // an empty C string.
    cpBuffer buffer;
    EXPECT_EQ(buffer.Length(), 0u);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_STREQ(buffer.Text(), "");

    ASSERT_TRUE(buffer.Assign("abc"));
    EXPECT_EQ(buffer.Length(), 3u);
    EXPECT_STREQ(buffer.Text(), "abc");
    // Shrinking writes a NUL at the new length and keeps the storage: capacity stays 4, the three
    // bytes of abc plus the NUL.
    ASSERT_TRUE(buffer.SetLength(1));
    EXPECT_STREQ(buffer.Text(), "a");
    EXPECT_EQ(buffer.Capacity(), 4u);
}

TEST(Buffer, GrowingDiscardsTheContents)
{
    cpBuffer buffer;
    ASSERT_TRUE(buffer.Assign("abc"));
    // Growing past capacity 4 allocates the length plus one, 11, and the old bytes are not carried
    // over, so abc is gone.
    ASSERT_TRUE(buffer.SetLength(10));
    EXPECT_EQ(buffer.Length(), 10u);
    EXPECT_EQ(buffer.Capacity(), 11u);
    EXPECT_EQ(buffer.Data()[10], 0);
    EXPECT_NE(std::string(buffer.Text(), 3), "abc");

    // Within the capacity the bytes stay.
    std::memcpy(buffer.Data(), "0123456789", 10);
    // Shrinking to 4 within capacity puts the NUL at byte 4; growing back to 10 keeps the other
    // bytes, so bytes 3 and 5 are checked but not 4.
    ASSERT_TRUE(buffer.SetLength(4));
    EXPECT_EQ(buffer.Data()[4], 0);
    ASSERT_TRUE(buffer.SetLength(10));
    EXPECT_EQ(buffer.Data()[3], '3');
    EXPECT_EQ(buffer.Data()[5], '5');
    EXPECT_EQ(buffer.Data()[10], 0);
}

TEST(Buffer, ImpossibleLengthFailsAndChangesNothing)
{
    cpBuffer buffer;
    ASSERT_TRUE(buffer.Assign("keep"));
    // SIZE_MAX plus room for the NUL cannot be allocated, so the call fails and the old contents
    // stay.
    EXPECT_FALSE(buffer.SetLength(SIZE_MAX));
    EXPECT_EQ(buffer.View(), "keep");
}

TEST(Buffer, FromHex)
{
    // FromHex reads hex digits in either case, skips every other character, and puts a lone
    // trailing digit in the high half; text with no digits gives an empty buffer and still
    // succeeds.
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"00aBfF", Bytes({0x00, 0xab, 0xff})},
        {"a b-c", Bytes({0xab, 0xc0})},   // separators skipped, last digit is a high half
        {"1", Bytes({0x10})},
        {"xyz", {}},
        {"", {}},
        {"DE:AD:BE:EF", Bytes({0xde, 0xad, 0xbe, 0xef})},
    };
    for (const auto& c : cases) {
        cpBuffer buffer;
        ASSERT_TRUE(buffer.FromHex(c.text)) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length()), c.bytes) << c.text;
        // The NUL after the decoded bytes is kept here as well.
        EXPECT_EQ(buffer.Data()[buffer.Length()], 0) << c.text;
    }
}

TEST(Buffer, CompareShorterFirstThenUnsignedBytes)
{
    // Builds a buffer from raw bytes and returns it by value.
    auto make = [](std::initializer_list<int> values) {
        cpBuffer buffer;
        std::vector<uint8_t> bytes = Bytes(values);
        EXPECT_TRUE(buffer.Assign(bytes.data(), bytes.size()));
        return buffer;
    };
    cpBuffer empty;
    EXPECT_LT(make({0xff}).Compare(make({0x00, 0x00})), 0);   // shorter is less, whatever its bytes
    EXPECT_GT(make({0x00, 0x00}).Compare(make({0xff})), 0);
    EXPECT_GT(make({0x80}).Compare(make({0x7f})), 0);         // bytes are unsigned
    EXPECT_LT(make({1, 2, 3}).Compare(make({1, 2, 4})), 0);
    EXPECT_EQ(make({1, 2, 3}).Compare(make({1, 2, 3})), 0);
    EXPECT_TRUE(make({1, 2, 3}).Equals(make({1, 2, 3})));
    EXPECT_FALSE(make({1, 2, 3}).Equals(make({1, 2})));
    EXPECT_TRUE(empty.Equals(cpBuffer()));
    // An empty buffer is less than any non-empty one, even one holding a single zero byte.
    EXPECT_LT(empty.Compare(make({0})), 0);
}

TEST(Buffer, CopiesAreDeep)
{
    cpBuffer original;
    ASSERT_TRUE(original.Assign("data"));
    // The copy owns its bytes, so changing the original afterwards does not reach it; assignment
    // then copies again.
    cpBuffer copy(original);
    original.Data()[0] = 'D';
    EXPECT_EQ(copy.View(), "data");
    copy = original;
    EXPECT_EQ(copy.View(), "Data");
    cpBuffer moved(std::move(copy));
    EXPECT_EQ(moved.View(), "Data");
    // A moved-from buffer is empty yet still gives a NUL-terminated empty text.
    EXPECT_EQ(copy.Length(), 0u);
    EXPECT_STREQ(copy.Text(), "");
}

// ---- cpBufferArray ----

TEST(BufferArray, ConcatenatesChunksInOrder)
{
    cpBufferArray chunks;
    std::string first = "QACL";
    ASSERT_TRUE(chunks.AddCopy(first));
    // A zero-length chunk is kept as its own chunk and still gets non-null data.
    ASSERT_TRUE(chunks.AddCopy("", 0));
    // The s suffix keeps the leading NUL, so this chunk is two bytes long and the total is 4 + 0 +
    // 2 = 6.
    ASSERT_TRUE(chunks.AddCopy("\0\x01"s));
    first[0] = 'X';   // chunks hold copies
    EXPECT_EQ(chunks.Count(), 3u);
    EXPECT_EQ(chunks.ChunkLength(1), 0u);
    EXPECT_NE(chunks.ChunkData(1), nullptr);
    EXPECT_EQ(chunks.TotalLength(), 6u);

    size_t total = 0;
    // Concatenate returns a newly allocated block holding the chunks in order, and its size
    // through total.
    std::unique_ptr<uint8_t[]> block = chunks.Concatenate(&total);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get()), total), "QACL\0\x01"s);

    cpBuffer buffer;
    ASSERT_TRUE(buffer.Assign("old contents that are longer"));
    // ConcatenateInto replaces the buffer's contents instead of appending, so the longer old text
    // is gone.
    ASSERT_TRUE(chunks.ConcatenateInto(buffer));
    EXPECT_EQ(buffer.View(), "QACL\0\x01"s);

    cpBufferArray none;
    ASSERT_TRUE(none.ConcatenateInto(buffer));
    EXPECT_EQ(buffer.Length(), 0u);
    // With no chunks, Concatenate still returns a non-null block, with total 0.
    block = none.Concatenate(&total);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(total, 0u);
}
