#include "platform/text/zh_collator.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text_codec.h"

namespace quillark {
namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The order a Chinese desktop lists names in: digits, then Latin, then Han
// by pinyin. POSIX builds sort with ICU's "zh" collator, Windows builds with
// the system's zh-CN collation (CompareStringEx).
TEST(ZhCollator, SortsLatinFirstThenHanByPinyin) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1区", "Zeta", -1},
        {"Zeta", "艾欧尼亚", -1},
        {"艾欧尼亚", "比尔吉沃特", -1},
        {"比尔吉沃特", "诺克萨斯", -1},
        {"诺克萨斯", "祖安", -1},
        {"电信一区", "电信二区", 1},
        {"网通", "网通一区", -1},
        {"祖安", "祖安", 0},
        {"", "祖安", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(Sign(CompareUtf8Zh(c.a, c.b)), c.order);
        EXPECT_EQ(Sign(CompareUtf8Zh(c.b, c.a)), -c.order);
        EXPECT_EQ(Sign(CompareGbkZh(TextCodec::Utf8ToGbk(c.a), TextCodec::Utf8ToGbk(c.b))),
                  c.order);
    }
}

// A character with two readings is where the two collations part: ICU reads
// 重 in 重庆 as chóng, before 大连 (dà); the Windows collation as wine
// implements it reads zhòng, after it. Both agree where the readings do not
// matter (成都, chéng, before either).
TEST(ZhCollator, CharactersWithTwoReadingsFollowTheSystemsCollation) {
#ifdef _WIN32
    constexpr int kChongqingAgainstDalian = 1;
#else
    constexpr int kChongqingAgainstDalian = -1;
#endif
    EXPECT_EQ(Sign(CompareUtf8Zh("重庆", "大连")), kChongqingAgainstDalian);
    EXPECT_EQ(Sign(CompareUtf8Zh("成都", "重庆")), -1);
}

}  // namespace
}  // namespace quillark
