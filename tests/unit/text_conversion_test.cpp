#include <gtest/gtest.h>

#include <string>

#include "platform/text_conversion.h"
#include "tests/fake/fake_platform.h"

namespace {

// Each conversion writes into a buffer larger than the capacity it is given; the units past
// that capacity must stay as they were, NUL included.
template <typename Text>
Text GuardedBuffer(int capacity) {
    return Text(static_cast<std::size_t>(capacity) + 8, 'X');
}

// What a conversion into buffer with that capacity must leave: nothing past the capacity, and
// the expected text for a result of 0 or more, else an empty text.
template <typename Text>
void ExpectWrittenWithin(const Text& buffer, int capacity, int result, const Text& expected) {
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 'X') << "written past the capacity at " << i;
    if (result >= 0) {
        EXPECT_EQ(Text(buffer.c_str()), expected);
    } else if (capacity > 0) {
        EXPECT_EQ(buffer[0], 0) << "a failed conversion leaves an empty text";
    }
}

struct ToAnsiCase {
    const char* name;
    std::u16string text;
    int capacity;
    std::uint32_t codePage;
    bool conversionFails;
    int result;
    std::string bytes;  // what the buffer holds before its NUL, when the result is not -1
    bool needsMoreRoom = false;  // refused for room alone: the system would call it too long
};

void PrintTo(const ToAnsiCase& c, std::ostream* out) { *out << c.name; }

class ToAnsiIntoTest : public ::testing::TestWithParam<ToAnsiCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_P(ToAnsiIntoTest, WritesWholeTextAndItsNulWithinTheCapacityOrNothing) {
    const ToAnsiCase& c = GetParam();
    fake::State().codePage = c.codePage;
    fake::State().conversionFails = c.conversionFails;
    auto buffer = GuardedBuffer<std::string>(c.capacity);

    EXPECT_EQ(platform::ToAnsiInto(c.text, buffer.data(), c.capacity), c.result);
    ExpectWrittenWithin(buffer, c.capacity, c.result, c.bytes);
    if (c.result < 0) {
        EXPECT_EQ(platform::NeedsMoreAnsiRoom(c.text, c.capacity), c.needsMoreRoom);
    }
}

const std::string kPhoto932 = "\x8E\xCA\x90\x5E";  // 写真 in code page 932

INSTANTIATE_TEST_SUITE_P(
    Cases, ToAnsiIntoTest,
    ::testing::Values(
        ToAnsiCase{"ExactFit", u"写真", 5, 932, false, 4, kPhoto932},
        ToAnsiCase{"OneByteShort", u"写真", 4, 932, false, -1, "", true},
        ToAnsiCase{"Empty", u"", 1, 932, false, 0, ""},
        ToAnsiCase{"NoRoomEvenForTheNul", u"a", 0, 932, false, -1, "", true},
        ToAnsiCase{"LongerThanTheBoundedLength", std::u16string(platform::kLongestConvertedText + 1, u'a'), 8192, 932,
                   false, -1, "", true},
        ToAnsiCase{"TheBoundedLength", std::u16string(platform::kLongestConvertedText, u'a'), 8192, 932, false,
                   platform::kLongestConvertedText, std::string(platform::kLongestConvertedText, 'a')},
        // The code page turns ¢ into its fullwidth look-alike without calling it lost.
        ToAnsiCase{"BestFitLookAlike", u"¢", 8, 932, false, -1, ""},
        ToAnsiCase{"OutsideTheCodePage", u"한", 8, 932, false, -1, ""},
        ToAnsiCase{"Utf8", u"写真", 7, 65001, false, 6, "\xE5\x86\x99\xE7\x9C\x9F"},
        ToAnsiCase{"Utf8OneByteShort", u"写真", 6, 65001, false, -1, "", true},
        // Fewer units than MAX_PATH, more bytes: the limit of Windows 95, 98 and Me is in bytes.
        ToAnsiCase{"MoreBytesThanUnits", std::u16string(200, u'写'), 260, 932, false, -1, "", true},
        ToAnsiCase{"OutsideTheCodePageAndTooLong", std::u16string(300, u'한'), 260, 932, false, -1, ""},
        ToAnsiCase{"FailingConversion", u"abc", 8, 932, true, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct FromAnsiCase {
    const char* name;
    std::string bytes;
    int capacity;
    bool conversionFails;
    int result;
    std::u16string text;
};

void PrintTo(const FromAnsiCase& c, std::ostream* out) { *out << c.name; }

class FromAnsiIntoTest : public ::testing::TestWithParam<FromAnsiCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_P(FromAnsiIntoTest, WritesWholeTextAndItsNulWithinTheCapacityOrNothing) {
    const FromAnsiCase& c = GetParam();
    fake::State().conversionFails = c.conversionFails;
    auto buffer = GuardedBuffer<std::u16string>(c.capacity);

    EXPECT_EQ(platform::FromAnsiInto(c.bytes, buffer.data(), c.capacity), c.result);
    ExpectWrittenWithin(buffer, c.capacity, c.result, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromAnsiIntoTest,
                         ::testing::Values(FromAnsiCase{"ExactFit", kPhoto932, 3, false, 2, u"写真"},
                                           FromAnsiCase{"OneUnitShort", kPhoto932, 2, false, -1, u""},
                                           FromAnsiCase{"Empty", "", 1, false, 0, u""},
                                           FromAnsiCase{"NoRoomEvenForTheNul", "a", 0, false, -1, u""},
                                           FromAnsiCase{"FailingConversion", "abc", 8, true, -1, u""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
