#include "code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using yrt::CodePage;

namespace {

struct LocaleCase {
    const char* locale;
    int codePage;
};

class LocaleCodePages : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleCodePages, AsWindowsChoosesForTheLanguage) {
    EXPECT_EQ(CodePage::numberForLocale(GetParam().locale), GetParam().codePage);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocaleCodePages,
    testing::Values(LocaleCase{"C", 1252}, LocaleCase{"POSIX", 1252}, LocaleCase{"C.UTF-8", 1252},
                    LocaleCase{"en_US.UTF-8", 1252}, LocaleCase{"de_DE@euro", 1252},
                    LocaleCase{"cs_CZ.UTF-8", 1250}, LocaleCase{"pl_PL", 1250},
                    LocaleCase{"bs_BA", 1250}, LocaleCase{"sr_RS@latin", 1250},
                    LocaleCase{"sr_RS.UTF-8", 1251}, LocaleCase{"ru_RU.UTF-8", 1251},
                    LocaleCase{"uk_UA", 1251}, LocaleCase{"el_GR", 1253}, LocaleCase{"tr_TR", 1254},
                    LocaleCase{"az_AZ", 1254}, LocaleCase{"he_IL", 1255}, LocaleCase{"yi_US", 1255},
                    LocaleCase{"ar_EG", 1256}, LocaleCase{"fa_IR", 1256}, LocaleCase{"lt_LT", 1257},
                    LocaleCase{"vi_VN", 1258}, LocaleCase{"th_TH", 874},
                    LocaleCase{"ja_JP.UTF-8", 932}, LocaleCase{"zh_CN.UTF-8", 936},
                    LocaleCase{"zh_SG", 936}, LocaleCase{"zh_TW", 950},
                    LocaleCase{"zh_HK.UTF-8", 950}, LocaleCase{"ko_KR.EUC-KR", 949}));

TEST(CodePages, SystemLocaleComesFromLcAllThenLcCtypeThenLang) {
    setenv("LANG", "ru_RU.UTF-8", 1);
    setenv("LC_CTYPE", "el_GR.UTF-8", 1);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(CodePage::systemNumber(), 932);
    unsetenv("LC_ALL");
    EXPECT_EQ(CodePage::systemNumber(), 1253);
    unsetenv("LC_CTYPE");
    EXPECT_EQ(CodePage::systemNumber(), 1251);
    unsetenv("LANG");
    EXPECT_EQ(CodePage::systemNumber(), 1252);
}

TEST(CodePages, BytesReadAsWindowsReadsThem) {
    EXPECT_EQ(CodePage(1252).toUtf16("\xE9\x80\x81"), u"\u00E9\u20AC\u0081");
    EXPECT_EQ(CodePage(1250).toUtf16("\xE8"), u"\u010D");
    EXPECT_EQ(CodePage(1251).toUtf16("\xC0"), u"\u0410");
    EXPECT_EQ(CodePage(874).toUtf16("\xA1"), u"\u0E01");
    EXPECT_EQ(CodePage(932).toUtf16("a\x82\xA0\xB1"), u"a\u3042\uFF71");
    EXPECT_EQ(CodePage(936).toUtf16("\xC4\xE3"), u"\u4F60");
    EXPECT_EQ(CodePage(949).toUtf16("\xB0\xA1"), u"\uAC00");
    EXPECT_EQ(CodePage(950).toUtf16("\xA4\x40"), u"\u4E00");
    EXPECT_EQ(CodePage(1252).toUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    for (int number :
         {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        EXPECT_EQ(CodePage(number).toUtf16("ASCII 0-9 {}\\~"), u"ASCII 0-9 {}\\~") << number;
    }
    EXPECT_THROW(CodePage(65001), std::invalid_argument);
}

TEST(CodePages, DoubleByteCharacterSplitBetweenBlocks) {
    const CodePage page(932);
    CodePage::Reader reader(page);
    const unsigned char first[] = {'a', 0x82};
    const unsigned char second[] = {0xA0, 'b'};
    char16_t out[8] = {};
    std::size_t n = reader.read(first, false, out);
    n += reader.read(second, true, out + n);
    EXPECT_EQ(std::u16string(out, n), u"a\u3042b");
}

} // namespace
