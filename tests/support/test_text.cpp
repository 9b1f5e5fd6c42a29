// Error texts, text helpers, Base64, HTML escaping, formatting and MD5.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/cperror.h"
#include "support/cpmd5.h"
#include "support/cpstring.h"
#include "support/cptext.h"

using namespace std::string_literals;

TEST(ErrorText, EveryCodeHasItsExactText)
{
    // Listed in code order: entry i is the text expected for code i, so the loop below checks
    // every code from 0 to kErrCount-1.
    const char* expected[] = {
        "No error", "Cancelled", "Unknown error", "Parameter error", "Out of memory",
        "File or path element not found", "Unexpected end of file", "Disk is full", "Bad file mode",
        "I/O error", "Permission denied", "Not implemented error", "Unsupported CRC method",
        "Unsupported encryption method", "Encryption failed", "Unsupported compression method",
        "Compression failed", "Unsupported header field", "Invalid header field",
        "Unsupported header type", "CRC is incorrect", "File not in archive", "Assertion failed",
        "File is being used by another process", "Network Error", "The connection was refused",
        "Host not found", "Invalid drive", "Write protected", "Device not ready", "Write fault",
        "Read fault", "File exists", "Cannot make", "Drive locked", "Invalid name",
        "File pointer cannot be set on device", "Path is busy", "Disk operation failed",
        "Too many open files", "File is too big", "Operation unsupported", "Try Again",
        "The file is corrupt or is the wrong format",
    };
    // Compilation fails if a code is added or removed without updating this table; the table holds
    // 44 texts.
    static_assert(sizeof expected / sizeof expected[0] == kErrCount);
    for (int code = 0; code < kErrCount; ++code)
        EXPECT_STREQ(ErrorText(code), expected[code]) << "code " << code;
    // Spot checks through the named constants show that each name points at the intended position.
    EXPECT_STREQ(ErrorText(kErrCancelled), "Cancelled");
    EXPECT_STREQ(ErrorText(kErrOutOfMemory), "Out of memory");
    EXPECT_STREQ(ErrorText(kErrIO), "I/O error");
    EXPECT_STREQ(ErrorText(kErrCorrupt), "The file is corrupt or is the wrong format");
}

TEST(ErrorText, CodesOutsideTheTableGiveUnknownError)
{
    // 44 is the first code past the 44-entry table. The negative and extreme values check both
    // ends of the range, and all of them get the same text as code 2.
    for (int code : {44, 45, 1000, -1, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(ErrorText(code), "Unknown error") << code;
}

TEST(ErrorText, CancelTravelsAsAnException)
{
    try {
        throw cpError{kErrCancelled};
    } catch (const cpError& e) {
        // kErrCancelled has code 1, the position of "Cancelled" in the table above.
        EXPECT_EQ(e.code, 1);
    }
    // ErrorFromErrno maps errno values to these codes; three common ones are checked.
    EXPECT_EQ(ErrorFromErrno(ENOSPC), kErrDiskFull);
    EXPECT_EQ(ErrorFromErrno(ENOENT), kErrNotFound);
    EXPECT_EQ(ErrorFromErrno(EIO), kErrIO);
}

TEST(Replace, ReplacesLeftToRightWithoutRescanning)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "aa", "X", "Xa"},            // non-overlapping, from the left
        {"abab", "ab", "abab", "abababab"},  // replacement holding the pattern is not rescanned
        {"xyz", "", "Q", "xyz"},             // empty pattern: unchanged, no endless loop
        {"hello", "hello", "", ""},
        {"no match", "zz", "y", "no match"},
        {"\r\n\r\n", "\r\n", "\n", "\n\n"},
    };
    // Both the copying form and the in-place form must give the same result for each case.
    for (const auto& c : cases) {
        EXPECT_EQ(cpReplace(c.text, c.from, c.to), c.expected) << c.text;
        std::string inPlace = c.text;
        cpReplaceInPlace(inPlace, c.from, c.to);
        EXPECT_EQ(inPlace, c.expected) << c.text;
    }
    std::string s = "1.2.3.4";
    EXPECT_EQ(cpReplaceInPlace(s, ".", ""), 3u);
    EXPECT_EQ(s, "1234");
}

TEST(LineEnds, CrLfAndLoneCrBecomeLf)
{
    EXPECT_EQ(cpUnifyLineEnds("a\r\nb\rc\nd"), "a\nb\nc\nd");
    // The first lone CR becomes LF and the CR LF pair becomes a single LF, giving two line ends.
    EXPECT_EQ(cpUnifyLineEnds("\r\r\n"), "\n\n");
    // A CR after an LF is not part of a pair, so it becomes a second LF.
    EXPECT_EQ(cpUnifyLineEnds("\n\r"), "\n\n");
    EXPECT_EQ(cpUnifyLineEnds("end\r"), "end\n");
    EXPECT_EQ(cpUnifyLineEnds(""), "");
    std::string s = "x\r\ny";
    cpUnifyLineEndsInPlace(s);
    EXPECT_EQ(s, "x\ny");
}

TEST(Trim, WhiteSpaceIsCodes9To13AndBlank)
{
    // All six white-space characters appear on both sides of the word.
    std::string all = " \t\n\v\f\rword \t\n\v\f\r";
    std::string left = all, right = all, both = all;
    cpTrimLeft(left);
    cpTrimRight(right);
    cpTrim(both);
    EXPECT_EQ(left, "word \t\n\v\f\r");
    EXPECT_EQ(right, " \t\n\v\f\rword");
    EXPECT_EQ(both, "word");
    EXPECT_EQ(cpTrimmed(all), "word");

    // Other control characters and 8-bit blanks are text.
    std::string keep = "\x0e" "a\xa0";
    cpTrim(keep);
    EXPECT_EQ(keep, "\x0e" "a\xa0");

    char buffer[] = "  \tin place \r\n";
    // The char* forms return a pointer that the other form accepts, so they chain on one buffer.
    EXPECT_STREQ(cpTrimRight(cpTrimLeft(buffer)), "in place");
    char blank[] = " \t ";
    // Text made only of blanks trims to empty.
    EXPECT_STREQ(cpTrimLeft(blank), "");
    // A null pointer comes back as null.
    EXPECT_EQ(cpTrimLeft(static_cast<char*>(nullptr)), nullptr);
}

TEST(Numbers, AllDigitsAndDecimalRange)
{
    EXPECT_TRUE(cpAllDigits("0123456789"));
    // Empty text, signs, blanks, a decimal point and bytes outside '0'–'9' are all refused.
    for (const char* bad : {"", "12a", " 1", "1 ", "-1", "+1", "1.0", "\xd9\xa1"})
        EXPECT_FALSE(cpAllDigits(bad)) << bad;

    uint64_t value = 7;
    EXPECT_TRUE(cpDecimalInRange("65535", 0, 65535, &value));
    EXPECT_EQ(value, 65535u);
    // The output pointer is optional.
    EXPECT_FALSE(cpDecimalInRange("65536", 0, 65535));
    EXPECT_FALSE(cpDecimalInRange("0", 1, 99));
    // Leading zeros are allowed; the range test applies to the value, 1 here.
    EXPECT_TRUE(cpDecimalInRange("0001", 1, 99));
    // UINT64_MAX itself is accepted; one more, in the next check, must be refused.
    EXPECT_TRUE(cpDecimalInRange("18446744073709551615", 0, UINT64_MAX));
    value = 7;
    EXPECT_FALSE(cpDecimalInRange("18446744073709551616", 0, UINT64_MAX, &value));
    EXPECT_FALSE(cpDecimalInRange("99999999999999999999999999", 0, UINT64_MAX, &value));
    EXPECT_EQ(value, 7u) << "a refused text leaves the value alone";
    EXPECT_FALSE(cpDecimalInRange("", 0, 10));
}

TEST(Numbers, DottedIPv4)
{
    // Octets with leading zeros are accepted.
    for (const char* good : {"0.0.0.0", "255.255.255.255", "10.1.2.3", "010.001.0.00"})
        EXPECT_TRUE(cpIsDottedIPv4(good)) << good;
    // Exactly four non-empty decimal parts, each at most 255, with no blanks or signs; a part too
    // large for 64 bits is also refused.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1..2.3", ".1.2.3", "1.2.3.", "256.1.1.1",
             "1.2.3.-4", "1.2.3.4 ", " 1.2.3.4", "a.b.c.d", "1.2.3.99999999999999999999", "...."})
        EXPECT_FALSE(cpIsDottedIPv4(bad)) << bad;
}

TEST(Base64, Rfc4648Vectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        // The length is passed explicitly, so embedded zero bytes would count.
        EXPECT_EQ(cpBase64Encode(c.plain, std::strlen(c.plain)), c.encoded);
        EXPECT_EQ(cpBase64Decode(c.encoded), c.plain);
    }
    // The device file stores a credential with its terminating zero byte.
    EXPECT_EQ(cpBase64Encode("abc\0"s), "YWJjAA==");
    EXPECT_EQ(cpBase64Decode("YWJjAA=="), "abc\0"s);
    // '+' and '/' belong to this alphabet (not the URL-safe one), and no line breaks are made.
    std::string high = "\xfb\xff\xbf"s;
    EXPECT_EQ(cpBase64Encode(high), "+/+/");
    // 100 bytes encode to 4 * 34 = 136 characters, a long single line with no break.
    EXPECT_EQ(cpBase64Encode(std::string(100, 'x')).find('\n'), std::string::npos);
}

TEST(Base64, DecodingToleratesNoise)
{
    struct Case {
        const char* encoded;
        std::string plain;
    } cases[] = {
        {"YW Jj\r\nAA==", "abc\0"s},  // blanks and line breaks skipped
        {"*Zm9v!", "foo"},           // stray characters skipped
        {"Zm8", "fo"},               // missing padding
        {"Zg", "f"},
        {"Z", ""},                   // a lone sextet holds no whole byte
        {"YQ==YQ==", "aa"},          // '=' ends a group, decoding goes on
        {"====", ""},
        {"Zm9v-_Zm9v", "foofoo"},    // URL-safe characters are outside the alphabet
    };
    for (const auto& c : cases)
        EXPECT_EQ(cpBase64Decode(c.encoded), c.plain) << c.encoded;
}

TEST(Base64, RoundTripsEveryByteValue)
{
    // The fixed seed makes the random bytes the same on every run.
    std::mt19937 rng(1234);
    // Lengths 0 to 299 cover every remainder modulo 3, so each padding case is tested.
    for (size_t length = 0; length < 300; ++length) {
        std::string bytes(length, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(rng());
        std::string encoded = cpBase64Encode(bytes);
        // Four characters per started group of three bytes: a length of 4 gives 4 * ((4 + 2) / 3)
        // = 8.
        EXPECT_EQ(encoded.size(), 4 * ((length + 2) / 3));
        EXPECT_EQ(cpBase64Decode(encoded), bytes);
    }
}

TEST(HtmlEscape, FiveCharactersBecomeReferences)
{
    // Decimal references: < is 60, " is 34, > is 62, & is 38 and ' is 39.
    EXPECT_EQ(cpHtmlEscape("<a href=\"x\">Tom & Jerry's</a>"),
        "&#60;a href=&#34;x&#34;&#62;Tom &#38; Jerry&#39;s&#60;/a&#62;");
    EXPECT_EQ(cpHtmlEscape("plain 10.0.0.0/8"), "plain 10.0.0.0/8");
    // Existing references are not recognised, so their & is escaped again.
    EXPECT_EQ(cpHtmlEscape("&#38;"), "&#38;#38;");
}

TEST(Caseless, AsciiOnly)
{
    EXPECT_TRUE(cpEqualNoCase("Ethernet0", "ETHERNET0"));
    EXPECT_FALSE(cpEqualNoCase("abc", "abcd"));
    // Bytes outside ASCII are compared exactly, with no case folding.
    EXPECT_FALSE(cpEqualNoCase("\xc3\xa9", "\xc3\x89"));
    EXPECT_TRUE(cpStartsWithNoCase("PIX Version 6.3", "pix version"));
    // A prefix longer than the text never matches.
    EXPECT_FALSE(cpStartsWithNoCase("PIX", "pix version"));
}

TEST(CpString, Constructors)
{
    EXPECT_EQ(cpString(), "");
    // A null pointer gives an empty string.
    EXPECT_EQ(cpString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(cpString("text"), "text");
    EXPECT_EQ(cpString(-5), "-5");
    // The most negative 32-bit value is printed whole.
    EXPECT_EQ(cpString(INT32_MIN), "-2147483648");
    EXPECT_EQ(cpString(4294967295u), "4294967295");
    cpString original("copy me");
    cpString copy(original);
    // The copy owns its own characters, so writing through the original leaves it unchanged.
    original[0] = 'C';
    EXPECT_EQ(copy, "copy me");
}

TEST(CpString, AssignTakesOverAHeapString)
{
    cpString s("old");
    std::unique_ptr<char[]> heap(new char[4]{'n', 'e', 'w', '\0'});
    // Assign takes ownership of the array and leaves the moved-from pointer null.
    s.Assign(std::move(heap));
    EXPECT_EQ(s, "new");
    EXPECT_EQ(heap, nullptr);
    // Assigning a null pointer empties the string.
    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(s, "");
}

TEST(CpString, HexOfBytes)
{
    const uint8_t bytes[] = {0x00, 0x0f, 0xab, 0xff, 0x10};
    // Two lowercase digits per byte, keeping the leading zero, so 0x0f gives "0f".
    EXPECT_EQ(cpString::Hex(bytes, sizeof bytes), "000fabff10");
    EXPECT_EQ(cpString::Hex(bytes, 0), "");
}

TEST(Format, GrowsPastTheFirstBuffer)
{
    EXPECT_EQ(cpFormat("%d:%u:%s", -1, 7u, "x"), "-1:7:x");
    // Lengths around the doubling steps of the formatting buffer.
    for (size_t length : {0, 62, 63, 64, 65, 127, 128, 129, 1000, 70000}) {
        std::string long_text(length, 'q');
        std::string formatted = cpFormat("<%s>", long_text.c_str());
        EXPECT_EQ(formatted, "<" + long_text + ">") << length;
    }
    std::string out = "unchanged";
    // A null format is refused with false, and the output keeps its old contents.
    EXPECT_FALSE(cpFormatTo(out, nullptr));
    EXPECT_EQ(out, "unchanged");
}

TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        cpMd5 md5;
        // Compute reports success as a bool; a failure stops this case.
        ASSERT_TRUE(md5.Compute(c.text, std::strlen(c.text)));
        EXPECT_EQ(md5.Length(), 16u);
        EXPECT_EQ(cpString::Hex(md5.Data(), md5.Length()), c.digest) << c.text;
        // Text() gives the same lowercase hex as Hex applied to the raw digest bytes.
        EXPECT_EQ(md5.Text(), c.digest);
    }
}

TEST(Md5, StartsAsSixteenBytesAndDigestsABuffer)
{
    cpMd5 md5;
    // The digest is 16 bytes even before anything has been computed.
    EXPECT_EQ(md5.Length(), 16u);
    cpBuffer data;
    // The digest matches "abc", so Assign stores three bytes without the terminating zero.
    ASSERT_TRUE(data.Assign("abc"));
    ASSERT_TRUE(md5.Compute(data));
    cpBuffer expected;
    // FromHex turns the 32 hex digits into 16 bytes, which Equals compares with the digest.
    ASSERT_TRUE(expected.FromHex("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(md5.Equals(expected));
}
