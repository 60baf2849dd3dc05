/*
 * Settles on an ANSI code page number from an environment value or, failing that, from a POSIX
 * locale name. A usable value wins at once; otherwise the locale is cut into language, territory
 * and modifier, which are matched against a table read from top to bottom. Nothing is cached, so a
 * later call sees a changed environment.
 */
#include "code_page.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

// Which ANSI code page: YRT_CODE_PAGE's, else the one Windows gives the
// locale's language.

namespace yrt {

namespace {

// "cs_CZ.UTF-8" gives "cs". A name with none of the three marks, such as "C", comes back whole.
std::string_view languageOf(std::string_view locale) {
    return locale.substr(0, locale.find_first_of("_.@"));
}

// "zh_TW.UTF-8" gives "TW", and a name without an underscore gives an empty view, which only rows
// that name no territory accept.
std::string_view territoryOf(std::string_view locale) {
    const std::size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = locale.substr(underscore + 1);
    return rest.substr(0, rest.find_first_of(".@"));
}

std::string_view modifierOf(std::string_view locale) {
    const std::size_t at = locale.find('@');
    return at == std::string_view::npos ? std::string_view{} : locale.substr(at + 1);
}

// The ANSI code page Windows gives a language, the first row that matches
// deciding; a territory or modifier, where a row names one, must match too.
struct LocaleRow {
    std::string_view language;
    int codePage;
    std::string_view territory = {};
    std::string_view modifier = {};
};

// Rows with a condition must stand before their language's general row: "sr_RS@latin" stops at
// 1250 while "sr_RS" goes on to 1251, and "zh_CN" passes three rows to reach 936.
constexpr auto kLocaleRows = std::to_array<LocaleRow>({
    {"sr", 1250, {}, "latin"},
    {"sr", 1251},
    {"cs", 1250},
    {"hu", 1250},
    {"pl", 1250},
    {"ro", 1250},
    {"hr", 1250},
    {"sk", 1250},
    {"sl", 1250},
    {"sq", 1250},
    {"bs", 1250},
    {"ru", 1251},
    {"uk", 1251},
    {"be", 1251},
    {"bg", 1251},
    {"mk", 1251},
    {"kk", 1251},
    {"ky", 1251},
    {"tt", 1251},
    {"mn", 1251},
    {"el", 1253},
    {"tr", 1254},
    {"az", 1254},
    {"uz", 1254},
    {"he", 1255},
    {"yi", 1255},
    {"ar", 1256},
    {"fa", 1256},
    {"ur", 1256},
    {"et", 1257},
    {"lv", 1257},
    {"lt", 1257},
    {"vi", 1258},
    {"th", 874},
    {"ja", 932},
    {"ko", 949},
    {"zh", 950, "TW"},
    {"zh", 950, "HK"},
    {"zh", 950, "MO"},
    {"zh", 936},
});

} // namespace

CodePageChoice CodePage::choose(const char* variableValue) {
    if (variableValue == nullptr || *variableValue == '\0') {
        return {systemNumber(), {}};
    }
    const std::string_view value(variableValue);
    int number = 0;
    const char* const end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    // Decimal digits only: no sign, no blanks, nothing after the number.
    const bool digits = value.find_first_not_of("0123456789") == std::string_view::npos;
    // Leading zeros pass, so "01252" gives 1252. A number too large for int sets error.
    if (digits && error == std::errc() && stop == end && supported(number)) {
        return {number, {}};
    }
    return {systemNumber(), std::string(value)};
}

CodePageChoice CodePage::fromEnvironment() {
    return choose(std::getenv(kVariable));
}

int CodePage::numberForLocale(std::string_view locale) {
    const std::string_view language = languageOf(locale);
    const std::string_view territory = territoryOf(locale);
    const std::string_view modifier = modifierOf(locale);
    for (const LocaleRow& row : kLocaleRows) {
        // The comparison is exact in case: "zh_tw" misses the TW row and gets 936.
        if (row.language == language && (row.territory.empty() || row.territory == territory) &&
            (row.modifier.empty() || row.modifier == modifier)) {
            return row.codePage;
        }
    }
    return 1252;
}

int CodePage::systemNumber() {
    // The first variable that is not empty decides, even for an unlisted language: LC_ALL=C gives
    // 1252 whatever LANG holds.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return numberForLocale(value);
        }
    }
    return 1252;
}

} // namespace yrt
