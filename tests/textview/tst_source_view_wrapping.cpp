// Where the source view wraps its lines, held against Qt's own layout of
// each whole line: for random texts of every kind of character, at random
// widths and in several fonts, along every path the view may take (lines
// laid out whole, long lines laid out in pieces, rows of ASCII measured by
// the view itself), and again after edits, resizes and font changes, so
// that what the view keeps from before is shown to be still right.
#include "rows.h"
#include "source_view.h"
#include "textview_test_support.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRandomGenerator>
#include <QRawFont>
#include <QTextLayout>
#include <QTextLine>
#include <QtMath>
#include <cstring>
#include <private/qtextengine_p.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

using Starts = std::vector<std::size_t>;

// --- the text, read here on its own ------------------------------------------

struct Line {
    std::size_t start = 0;
    std::size_t length = 0;    // its end not counted
    std::size_t endLength = 0; // 2 for CR LF, 0 for the last line
};

// The lines of a text: LF, CR, CR LF and U+2029 end them.
std::vector<Line> linesOf(const QString& text) {
    std::vector<Line> lines;
    const auto size = static_cast<std::size_t>(text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t unit = text[static_cast<qsizetype>(i)].unicode();
        if (unit != u'\n' && unit != u'\r' && unit != u'\u2029') {
            continue;
        }
        const bool crLf =
            unit == u'\r' && i + 1 < size && text[static_cast<qsizetype>(i + 1)] == u'\n';
        lines.push_back({start, i - start, crLf ? 2u : 1u});
        i += crLf ? 1 : 0;
        start = i + 1;
    }
    lines.push_back({start, size - start, 0});
    return lines;
}

QString lineText(const QString& text, const Line& line) {
    return text.mid(static_cast<qsizetype>(line.start), static_cast<qsizetype>(line.length));
}

// The index of the line that holds position; a line's end belongs to it.
std::size_t lineIndexAt(const std::vector<Line>& lines, std::size_t position) {
    const auto after =
        std::upper_bound(lines.begin(), lines.end(), position,
                         [](std::size_t p, const Line& line) { return p < line.start; });
    return static_cast<std::size_t>(after - lines.begin()) - 1;
}

// Qt's own rows of whole lines: one layout over each line, in the font and
// with the options the view lays out with. Lines seen before are not laid
// out again, so that checking a text after a small edit costs the lines it
// changed.
class Reference {
  public:
    Reference(const QFont& font, const QTextOption& option, qreal width)
        : font_(font), option_(option), width_(width) {}

    const Starts& rowsOf(const QString& line) {
        const auto found = rows_.find(line);
        if (found != rows_.end()) {
            return found->second;
        }
        QTextLayout layout(line, font_);
        layout.setTextOption(option_);
        layout.beginLayout();
        Starts starts;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width_);
            starts.push_back(static_cast<std::size_t>(row.textStart()));
        }
        layout.endLayout();
        return rows_.emplace(line, std::move(starts)).first->second;
    }

    // Qt's layout of the whole line itself, its rows as rowsOf() gives them
    // and, as the view draws rows, each with its leading; kept while the
    // reference lives.
    QTextLayout& layoutOf(const QString& line) {
        const auto found = layouts_.find(line);
        if (found != layouts_.end()) {
            return *found->second;
        }
        auto layout = std::make_unique<QTextLayout>(line, font_);
        layout->setTextOption(option_);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
            row.setLeadingIncluded(true);
            row.setLineWidth(width_);
        }
        layout->endLayout();
        return *layouts_.emplace(line, std::move(layout)).first->second;
    }

  private:
    struct Hash {
        std::size_t operator()(const QString& s) const { return qHash(s); }
    };
    QFont font_;
    QTextOption option_;
    qreal width_;
    std::unordered_map<QString, Starts, Hash> rows_;
    std::unordered_map<QString, std::unique_ptr<QTextLayout>, Hash> layouts_;
};

// --- random texts ------------------------------------------------------------

enum class Kind {
    Words,
    LongWords,
    NoSpaces,
    Punctuation,
    Numbers,
    Cjk,
    Combining,
    RightToLeft,
    Tabs,
    Astral,
    LineEnds,
    Mixed,
    LatinWords,
    LatinNoSpaces,
    Cyrillic,
    Greek,
    Devanagari,
    Thai,
    Bidi,
};
constexpr int kKinds = static_cast<int>(Kind::Bidi) + 1;

const char* kindName(Kind kind) {
    static const char* const names[] = {
        "words",       "long words",       "no spaces", "punctuation", "numbers",    "cjk",
        "combining",   "right to left",    "tabs",      "astral",      "line ends",  "mixed",
        "latin words", "latin, no spaces", "cyrillic",  "greek",       "devanagari", "thai",
        "bidi"};
    return names[static_cast<int>(kind)];
}

QString codePoint(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Texts of one kind, drawn from a seed: the same seed gives the same text.
class TextMaker {
  public:
    TextMaker(Kind kind, quint32 seed) : kind_(kind), random_(seed) {}

    int below(int n) { return static_cast<int>(random_.bounded(n)); }
    int between(int low, int high) { return low + below(high - low + 1); } // inclusive
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

    // A text of at least units units, in lines of every length: empty,
    // short, around the longest laid out whole, and many times longer.
    QString text(int units) {
        ends_ = below(5);
        QString text;
        while (text.size() < units) {
            text += line(lineLength(units - static_cast<int>(text.size())));
            if (text.size() < units) {
                text += lineEnd();
            }
        }
        return text;
    }

    int lineLength(int room) {
        constexpr int whole = static_cast<int>(yrt::Rows::kWholeLine);
        const int roll = below(100);
        int length = 0;
        if (kind_ == Kind::LineEnds && roll < 70) {
            length = below(30);
        } else if (roll < 10) {
            length = 0;
        } else if (roll < 40) {
            length = between(1, 100);
        } else if (roll < 60) {
            length = between(100, 2000);
        } else if (roll < 70) {
            length = between(whole - 6, whole + 6);
        } else {
            length = between(whole + 1, 10 * whole);
        }
        return std::min(length, std::max(room, 0));
    }

    // One line of tokens, cut to units (never inside a surrogate pair).
    QString line(int units) {
        QString line;
        if (kind_ == Kind::RightToLeft && chance(30)) {
            // Marks and isolates before the first strong letter.
            static const char16_t* const starts[] = {u"\u2067\u05E9\u05DC\u05D5\u05DD\u2069 ",
                                                     u"\u200F", u"\u2066abc\u2069 ",
                                                     u"\u202B\u05D0\u202C "};
            line += QString::fromUtf16(pick(starts));
        }
        if (kind_ == Kind::Tabs && chance(30)) {
            line += QString(between(1, 4), QLatin1Char('\t'));
        }
        if (kind_ == Kind::Bidi && chance(50)) {
            line += run(0x05D0, 0x05EA, 1, 8) + QLatin1Char(' '); // starts right to left
        }
        while (line.size() < units) {
            line += token(kind_);
        }
        line.truncate(units);
        if (!line.isEmpty() && line.back().isHighSurrogate()) {
            line.chop(1);
        }
        return line;
    }

    QString lineEnd() {
        static const char16_t* const ends[] = {u"\n", u"\r\n", u"\r", u"\u2029"};
        if (kind_ == Kind::LineEnds) {
            static const char16_t* const more[] = {u"\n",   u"\r\n",     u"\r",      u"\u2029",
                                                   u"\n\n", u"\r\r\n",   u"\n\r",    u"\r\n\r\n",
                                                   u"\r\r", u"\u2029\n", u"\n\u2029"};
            return QString::fromUtf16(pick(more));
        }
        return QString::fromUtf16(ends_ < 4 ? ends[ends_] : pick(ends));
    }

    QString word(int low, int high) {
        QString word;
        for (int n = between(low, high); n > 0; --n) {
            const int c = below(52);
            word += QLatin1Char(static_cast<char>(c < 26 ? 'a' + c : 'A' + c - 26));
        }
        return word;
    }

    // A word of ASCII and Latin letters, of Latin-1 and Latin Extended-A:
    // the letters of French, German, Spanish and more.
    QString latinWord(int low, int high) {
        QString word;
        for (int n = between(low, high); n > 0; --n) {
            const int roll = below(100);
            char16_t c = 0;
            if (roll < 50) {
                c = static_cast<char16_t>(chance(80) ? 'a' + below(26) : 'A' + below(26));
            } else if (roll < 85) {
                do {
                    c = static_cast<char16_t>(between(0xC0, 0xFF));
                } while (c == 0xD7 || c == 0xF7);
            } else {
                c = static_cast<char16_t>(between(0x100, 0x17F));
            }
            word += QChar(c);
        }
        return word;
    }

    QString spaces() {
        const int roll = below(100);
        const int count = roll < 80   ? 1
                          : roll < 90 ? 2
                          : roll < 98 ? between(3, 30)
                                      : between(30, 200);
        return QString(count, QLatin1Char(' '));
    }

    QString run(char32_t first, char32_t last, int low, int high) {
        QString run;
        for (int n = between(low, high); n > 0; --n) {
            run +=
                codePoint(first + static_cast<char32_t>(below(static_cast<int>(last - first + 1))));
        }
        return run;
    }

    QString base64Blob() {
        static const char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QString blob;
        for (int n = between(4, 400); n > 0; --n) {
            blob += QLatin1Char(alphabet[below(64)]);
        }
        return blob + QString(below(3), QLatin1Char('='));
    }

    QString token(Kind kind) {
        switch (kind) {
        case Kind::Words:
        case Kind::LineEnds:
            return word(1, 10) + spaces();
        case Kind::LongWords:
            return (chance(70) ? word(30, 3000) : word(1, 10)) + spaces();
        case Kind::NoSpaces: {
            static const char alphanumerics[] =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
            QString run;
            for (int n = between(1, 50); n > 0; --n) {
                run += QLatin1Char(alphanumerics[below(63)]);
            }
            return run;
        }
        case Kind::Punctuation: {
            static const char* const tokens[] = {
                "1.5",        "a/b",    "(x)",    "x-y",  "12 34",  "12 34 56 78", "(12 34)",
                "x 1 2 3 y",  "3,14",   "-5",     "+7",   "1e10",   "a.b.c",       "foo()",
                "x[i]",       "{k: v}", "a=b",    "x->y", "a::b",   "\"q\"",       "'s'",
                "it's",       "e.g.",   "...",    "--",   "!?",     "50%",         "$10",
                "#1",         "@me",    "a&b",    "a|b",  "~/x",    "`x`",         "a;b",
                "a,b",        "<tag>",  "</tag>", "C++",  "x86_64", "1/2",         "12:30",
                "2024-01-02", "v1.2.3", "0x1F",   "1. 2", "-- 3"};
            static const char* const addresses[] = {
                "http://example.com/a/b?c=d&e=f#g",
                "https://example.org/long/path/with-segments/and_under_scores/index.html?x=1",
                "mailto:a@b.c", "C:\\dir\\file.txt"};
            QString token;
            const int roll = below(100);
            if (roll < 55) {
                token = QLatin1String(pick(tokens));
            } else if (roll < 60) {
                token = QLatin1String(pick(addresses));
            } else if (roll < 75) {
                token = base64Blob();
            } else if (roll < 90) {
                for (int n = between(1, 20); n > 0; --n) {
                    token += QLatin1Char(static_cast<char>(between(0x21, 0x7E)));
                }
            } else {
                token = word(1, 8);
            }
            const int gap = below(100);
            return token + (gap < 60 ? QStringLiteral(" ") : gap < 90 ? QString() : spaces());
        }
        case Kind::Numbers: {
            // Runs of digits and spaces, which Qt holds together as one
            // number, now and then with a letter or a sign.
            QString token = QString::number(below(100000));
            const int roll = below(100);
            if (roll < 5) {
                token += word(1, 3);
            } else if (roll < 12) {
                static const char* const signs[] = {".", ",", "-", "+", "/", "%", "(", ")", ":"};
                token += QLatin1String(pick(signs));
            }
            return token + (chance(90) ? QStringLiteral(" ") : spaces());
        }
        case Kind::Cjk: {
            static const char16_t* const punctuation[] = {
                u"\u3001", u"\u3002", u"\u300C", u"\u300D",
                u"\uFF08", u"\uFF09", u"\u30FC", u"\uFF21\uFF22\uFF23"};
            const int roll = below(100);
            if (roll < 45) {
                return run(0x4E00, 0x9FA5, 1, 30);
            }
            if (roll < 60) {
                return run(0x3041, 0x3096, 1, 10) + run(0x30A1, 0x30FA, 0, 6);
            }
            if (roll < 72) {
                return QString::fromUtf16(pick(punctuation));
            }
            if (roll < 85) {
                return run(0xAC00, 0xD7A3, 1, 6) + QLatin1Char(' ');
            }
            return word(1, 8) + QLatin1Char(' ');
        }
        case Kind::Combining: {
            static const char32_t marks[] = {0x0301, 0x0300, 0x0308, 0x0323,
                                             0x0327, 0x030C, 0x0303};
            QString word;
            if (chance(5)) {
                word += codePoint(pick(marks)); // a mark with nothing before it
            }
            for (int n = between(1, 8); n > 0; --n) {
                word += QLatin1Char("aeiouAEIOUnczs"[below(14)]);
                for (int m = below(4); m > 0; --m) {
                    word += codePoint(pick(marks));
                }
                if (chance(10)) {
                    word += QChar(0x00E9); // precomposed
                }
            }
            return word + spaces();
        }
        case Kind::RightToLeft: {
            const int roll = below(100);
            QString token;
            if (roll < 30) {
                token = run(0x05D0, 0x05EA, 1, 8);
                if (chance(20)) {
                    token += codePoint(0x05B0 + static_cast<char32_t>(below(13)));
                }
            } else if (roll < 60) {
                token = run(0x0627, 0x064A, 1, 8);
                if (chance(20)) {
                    token += codePoint(0x064B + static_cast<char32_t>(below(8)));
                }
            } else if (roll < 75) {
                token = word(1, 8);
            } else if (roll < 85) {
                static const char16_t* const numbers[] = {u"123",  u"3.14", u"\u0661\u0662\u0663",
                                                          u"(12)", u"-7",   u"12 34"};
                token = QString::fromUtf16(pick(numbers));
            } else {
                static const char16_t* const marks[] = {u"(",      u")",      u"!",      u".",
                                                        u"\u060C", u"\u061F", u"\u200F", u"\u200E"};
                token = QString::fromUtf16(pick(marks));
            }
            return token + (chance(85) ? QStringLiteral(" ") : QString());
        }
        case Kind::Tabs: {
            static const char16_t* const gaps[] = {u"\t", u"\t", u"\t", u"\t",     u" ",
                                                   u" ",  u" ",  u" ",  u"\t\t\t", u" \t "};
            return word(1, 12) + QString::fromUtf16(pick(gaps));
        }
        case Kind::Astral: {
            const int roll = below(100);
            QString token;
            if (roll < 25) {
                token = run(0x1F600, 0x1F64F, 1, 5);
            } else if (roll < 35) {
                token = codePoint(0x1F44D) + codePoint(0x1F3FB + static_cast<char32_t>(below(5)));
            } else if (roll < 45) {
                token = QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D"
                                           u"\U0001F466");
            } else if (roll < 52) {
                token = run(0x1F1E6, 0x1F1FF, 2, 2); // a flag
            } else if (roll < 65) {
                token = run(0x1D400, 0x1D433, 1, 12);
            } else if (roll < 72) {
                token = run(0x20000, 0x2A6D6, 1, 6);
            } else {
                token = word(1, 8);
            }
            return token + (chance(50) ? QStringLiteral(" ") : QString());
        }
        case Kind::LatinWords: {
            // Words with punctuation, digits and spaces between, and now and
            // then a sign of Latin-1 that is no letter.
            static const char16_t* const gaps[] = {
                u" ",   u" ",       u" ", u", ",      u". ",      u"; ",     u": ",     u"-",
                u"'",   u"/",       u"(", u") ",      u"\"",      u"! ",     u"? ",     u" 12 ",
                u"3,5", u" 1 000 ", u"%", u" \u00AB", u"\u00BB ", u"\u00A0", u"\u00BF", u"\u00B0 "};
            const int roll = below(100);
            QString gap = roll < 60   ? QStringLiteral(" ")
                          : roll < 95 ? QString::fromUtf16(pick(gaps))
                                      : spaces();
            if (chance(3)) {
                gap += QString::number(below(100000));
            }
            return latinWord(1, 12) + gap;
        }
        case Kind::LatinNoSpaces:
            // Runs of letters longer than rows, broken where a row is full.
            return latinWord(1, chance(60) ? 3000 : 40) + (chance(80)   ? QStringLiteral(" ")
                                                           : chance(50) ? QStringLiteral("-")
                                                                        : spaces());
        case Kind::Cyrillic: {
            QString token = chance(10) ? run(0x0410, 0x042F, 1, 1) : QString();
            token += run(0x0430, 0x044F, 1, 11);
            static const char16_t* const gaps[] = {u" ",  u" ",  u" ",       u" ",
                                                   u", ", u". ", u" \u2014 "};
            return token + QString::fromUtf16(pick(gaps));
        }
        case Kind::Greek: {
            QString token = run(0x03B1, 0x03C9, 1, 10);
            if (chance(30)) {
                token += run(0x03AC, 0x03AF, 1, 1); // with tonos
            }
            static const char16_t* const gaps[] = {u" ", u" ", u" ", u", ", u". ", u"; "};
            return token + QString::fromUtf16(pick(gaps));
        }
        case Kind::Devanagari: {
            // Syllables: a consonant, now and then a conjunct by virama, and
            // a vowel sign.
            QString word;
            for (int n = between(1, 5); n > 0; --n) {
                word += run(0x0915, 0x0939, 1, 1);
                if (chance(15)) {
                    word += codePoint(0x094D) + run(0x0915, 0x0939, 1, 1);
                }
                if (chance(60)) {
                    word += run(0x093E, 0x094C, 1, 1);
                }
                if (chance(5)) {
                    word += codePoint(0x0902);
                }
            }
            return word + (chance(8) ? QStringLiteral(" \u0964 ") : QStringLiteral(" "));
        }
        case Kind::Thai: {
            // Thai writes words without spaces between them; phrases are
            // spaced.
            QString phrase;
            for (int n = between(2, 30); n > 0; --n) {
                phrase += run(0x0E01, 0x0E2E, 1, 1);
                if (chance(30)) {
                    phrase += run(0x0E31, 0x0E39, 1, 1);
                }
                if (chance(15)) {
                    phrase += run(0x0E48, 0x0E4B, 1, 1);
                }
            }
            return phrase + (chance(70) ? QStringLiteral(" ") : QString());
        }
        case Kind::Bidi: {
            // Both directions, numbers between them, and the controls that
            // embed, override and isolate.
            const int roll = below(100);
            QString token;
            if (roll < 30) {
                token = run(0x05D0, 0x05EA, 1, 8);
            } else if (roll < 50) {
                token = run(0x0627, 0x064A, 1, 8);
            } else if (roll < 80) {
                token = word(1, 9);
            } else if (roll < 88) {
                static const char16_t* const numbers[] = {u"123", u"3.14", u"\u0661\u0662", u"(12)",
                                                          u"-7",  u"[a]",  u"\"x\""};
                token = QString::fromUtf16(pick(numbers));
            } else {
                static const char16_t* const controls[] = {
                    u"\u202A", u"\u202B", u"\u202C", u"\u202D", u"\u202E", u"\u2066",
                    u"\u2067", u"\u2068", u"\u2069", u"\u200E", u"\u200F", u"\u061C"};
                token = QString::fromUtf16(pick(controls));
            }
            return token + (chance(85) ? QStringLiteral(" ") : QString());
        }
        case Kind::Mixed: {
            if (chance(6)) {
                static const char16_t* const odd[] = {
                    u"\u00A0", u"\u200B", u"a\u00ADb",      u"\u2028", u"\u000B",
                    u"\u000C", u"\u0085", u"\uFEFF",        u"\u2060", u"\u3000",
                    u"\u2014", u"\u2026", u"\u201Cq\u201D", u"\uFFFD", u"\u0001"};
                return chance(10) ? QString(QChar(0xDC00)) // a lone surrogate
                                  : QString::fromUtf16(pick(odd));
            }
            return token(static_cast<Kind>(below(static_cast<int>(Kind::LineEnds))));
        }
        }
        return {};
    }

    // A width from a few pixels to wider than most screens.
    int width() {
        const int roll = below(100);
        return roll < 25 ? between(1, 40) : roll < 70 ? between(40, 400) : between(400, 1500);
    }

    // Mostly the view's own font; else one whose ASCII the view measures at
    // another advance, or one it cannot measure at all.
    QFont font(const QFont& viewFont) {
        const int roll = below(100);
        if (roll < 60) {
            return viewFont;
        }
        if (roll < 80) {
            return QFont(QStringLiteral("DejaVu Sans Mono"), between(6, 16));
        }
        return QFont(QStringLiteral("DejaVu Sans"), between(7, 14));
    }

  private:
    Kind kind_;
    QRandomGenerator random_;
    int ends_ = 0; // a text's line ends: one of four, or mixed
};

// --- comparing ---------------------------------------------------------------

using yrt::test::escaped;

// Some text of a line around two offsets into it, escaped, for a failure.
QString around(const QString& line, qint64 a, qint64 b) {
    const qsizetype from = std::clamp<qint64>(std::min(a, b) - 60, 0, line.size());
    const qsizetype to = std::clamp<qint64>(std::max(a, b) + 60, from, line.size());
    return QStringLiteral("[%1, %2): \"%3\"")
        .arg(from)
        .arg(to)
        .arg(escaped(QStringView(line).mid(from, to - from)));
}

QString startOrNone(const Starts& starts, std::size_t i) {
    return i < starts.size() ? QString::number(starts[i]) : QStringLiteral("none");
}

// A font as asked for and as found: the string QFont::toString() gives does
// not always find the same font again.
QString fontName(const QFont& font) {
    const QFontInfo info(font);
    return QStringLiteral("%1 %2 pt (%3, %4 px)")
        .arg(font.family())
        .arg(font.pointSizeF())
        .arg(info.family())
        .arg(info.pixelSize());
}

// How a text was laid out, for a failure to say.
struct Setting {
    QString what; // the case
    QString mode;
    const yrt::Rows* rows = nullptr;

    [[nodiscard]] QString describe() const {
        return QStringLiteral("%1, %2, width %3 px, font %4")
            .arg(what, mode)
            .arg(rows->width())
            .arg(fontName(rows->font()));
    }
};

// The first line whose rows differ from Qt's, described; nothing when all agree.
std::optional<QString> compareLines(yrt::Rows& rows, const QString& text,
                                    const std::vector<Line>& lines, Reference& reference,
                                    const Setting& setting) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString line = lineText(text, lines[i]);
        const Starts& expected = reference.rowsOf(line);
        const Starts actual = rows.rowStartsOfLine(lines[i].start);
        if (actual == expected) {
            continue;
        }
        std::size_t row = 0;
        while (row < actual.size() && row < expected.size() && actual[row] == expected[row]) {
            ++row;
        }
        const std::size_t a = row < actual.size() ? actual[row] : lines[i].length;
        const std::size_t e = row < expected.size() ? expected[row] : lines[i].length;
        const std::size_t before = row > 0 ? expected[row - 1] : 0;
        return QStringLiteral("%1: line %2 (at %3, %4 units): row %5 starts at %6, Qt's at %7 "
                              "(%8 rows, Qt %9); text %10")
            .arg(setting.describe())
            .arg(i)
            .arg(lines[i].start)
            .arg(lines[i].length)
            .arg(row)
            .arg(startOrNone(actual, row), startOrNone(expected, row))
            .arg(actual.size())
            .arg(expected.size())
            .arg(around(line, static_cast<qint64>(std::min(a, before)),
                        static_cast<qint64>(std::max(a, e))));
    }
    return std::nullopt;
}

// The row Qt's layout puts position in, as [start, end) of the text: the row
// it starts, else the one it is in; a line's end belongs to its last row.
std::pair<std::size_t, std::size_t> referenceRowAt(const QString& text,
                                                   const std::vector<Line>& lines,
                                                   Reference& reference, std::size_t position) {
    const Line& line = lines[lineIndexAt(lines, position)];
    const Starts& starts = reference.rowsOf(lineText(text, line));
    const std::size_t offset = std::min(position - line.start, line.length);
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    const std::size_t start = *(after - 1);
    const std::size_t end = after != starts.end() ? *after : line.length;
    return {line.start + start, line.start + end};
}

// The row the view gives for each of some positions, against Qt's.
std::optional<QString> comparePositions(yrt::SourceView& view, const QString& text,
                                        const std::vector<Line>& lines, Reference& reference,
                                        const std::vector<std::size_t>& positions,
                                        const Setting& setting) {
    for (const std::size_t position : positions) {
        const yrt::boundaries::Range actual = view.rowAt(position);
        const auto [start, end] = referenceRowAt(text, lines, reference, position);
        if (actual.start == start && actual.end == end) {
            continue;
        }
        const Line& line = lines[lineIndexAt(lines, position)];
        return QStringLiteral("%1: the row at %2 (line at %3, %4 units) is [%5, %6), Qt's "
                              "[%7, %8); line text %9")
            .arg(setting.describe())
            .arg(position)
            .arg(line.start)
            .arg(line.length)
            .arg(actual.start)
            .arg(actual.end)
            .arg(start)
            .arg(end)
            .arg(around(lineText(text, line),
                        static_cast<qint64>(std::min(actual.start, start) - line.start),
                        static_cast<qint64>(std::max(actual.end, end) - line.start)));
    }
    return std::nullopt;
}

const Line& longestLine(const std::vector<Line>& lines) {
    return *std::max_element(lines.begin(), lines.end(),
                             [](const Line& a, const Line& b) { return a.length < b.length; });
}

// Positions to ask the view for rows at: anywhere, and many in the longest
// line, where a row is found from the rows before it.
std::vector<std::size_t> probePositions(TextMaker& maker, const QString& text,
                                        const std::vector<Line>& lines, int count) {
    const Line& longest = longestLine(lines);
    std::vector<std::size_t> positions;
    for (int i = 0; i < count; ++i) {
        const bool inLongest = maker.chance(50);
        const std::size_t from = inLongest ? longest.start : 0;
        const std::size_t units =
            inLongest ? longest.length : static_cast<std::size_t>(text.size());
        positions.push_back(from +
                            static_cast<std::size_t>(maker.below(static_cast<int>(units) + 1)));
    }
    return positions;
}

// A row of the text: [start, end) of the text, and its line's index.
struct Row {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t line = 0;
    friend bool operator==(const Row&, const Row&) = default;
};

// Every row of a text, in order, as Qt makes them.
std::vector<Row> referenceRows(const QString& text, const std::vector<Line>& lines,
                               Reference& reference) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Starts& starts = reference.rowsOf(lineText(text, lines[i]));
        for (std::size_t r = 0; r < starts.size(); ++r) {
            const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : lines[i].length;
            rows.push_back({lines[i].start + starts[r], lines[i].start + end, i});
        }
    }
    return rows;
}

// The ways the view may be made to find rows: as shipped, and forced onto
// its other paths on short texts.
struct Mode {
    QString name;
    std::size_t wholeLine = 0; // 0: as shipped
    std::size_t piece = 0;
    bool fastRows = true;
};

std::vector<Mode> modes(std::size_t wholeLine, std::size_t piece) {
    const QString small = QStringLiteral("pieces: lines over %1 in %2").arg(wholeLine).arg(piece);
    return {{QStringLiteral("as shipped"), 0, 0, true},
            {QStringLiteral("no fast rows"), 0, 0, false},
            {small, wholeLine, piece, true},
            {small + QStringLiteral(", no fast rows"), wholeLine, piece, false}};
}

std::vector<Mode> modesFor(TextMaker& maker) {
    return modes(maker.chance(50) ? 64 : 200, static_cast<std::size_t>(maker.between(256, 1024)));
}

void applyMode(yrt::Rows& rows, const Mode& mode) {
    rows.setTuning({mode.wholeLine, mode.piece, mode.fastRows});
}

// A piece repeated to units units.
QString repeated(QStringView piece, int units) {
    QString text;
    while (text.size() < units) {
        text += piece;
    }
    text.truncate(units);
    return text;
}

// --- rows of mixed directions ----------------------------------------------

// What a mixed-direction line holds besides Latin words.
enum class Mixture {
    Hebrew,
    Arabic,
    Both,
    HebrewFirst,
    ArabicFirst,
    Embeddings, // and overrides, U+202A..U+202E
    Isolates,   // U+2066..U+2069
};

const char* mixtureName(Mixture mixture) {
    static const char* const names[] = {
        "Latin and Hebrew", "Latin and Arabic", "Latin, Hebrew and Arabic",
        "Hebrew first",     "Arabic first",     "embeddings and overrides",
        "isolates"};
    return names[static_cast<int>(mixture)];
}

QString hebrewWord(TextMaker& maker) {
    QString word = maker.run(0x05D0, 0x05EA, 1, 8);
    if (maker.chance(15)) {
        word += codePoint(0x05B0 + static_cast<char32_t>(maker.below(13))); // a point
    }
    return word;
}

QString arabicWord(TextMaker& maker) {
    QString word = maker.run(0x0627, 0x064A, 1, 8);
    if (maker.chance(15)) {
        word += codePoint(0x064B + static_cast<char32_t>(maker.below(8))); // a vowel mark
    }
    return word;
}

// One word or sign of a mixed line, without the gap after it. Lines with
// direction controls get no brackets: where a pair of them stands around
// an isolate, ICU's levels are not Qt's (the levels test holds those).
QString mixedToken(TextMaker& maker, Mixture mixture) {
    const int roll = maker.below(100);
    if (roll < 40) {
        return maker.word(1, 10);
    }
    if (roll < 75) {
        switch (mixture) {
        case Mixture::Hebrew:
        case Mixture::HebrewFirst:
            return hebrewWord(maker);
        case Mixture::Arabic:
        case Mixture::ArabicFirst:
            return arabicWord(maker);
        default:
            return maker.chance(50) ? hebrewWord(maker) : arabicWord(maker);
        }
    }
    static const char16_t* const others[] = {u"123",   u"3.14",   u"\u0661\u0662\u0663",
                                             u"-7",    u"12 34",  u"!",
                                             u".",     u"\u060C", u"\u061F",
                                             u"a, b.", u"\u200F", u"\u200E"};
    static const char16_t* const brackets[] = {u"(12)", u"(", u")", u"[x]"};
    if (mixture < Mixture::Embeddings && maker.chance(25)) {
        return QString::fromUtf16(maker.pick(brackets));
    }
    return QString::fromUtf16(maker.pick(others));
}

// A run of tokens inside direction controls of the mixture's kind: an
// embedding or override closed by PDF, or an isolate closed by PDI, now and
// then one inside another; or an opener left open, or a closer with nothing
// to close. (Isolates inside embeddings and embeddings inside isolates are
// held by the levels test: there ICU's levels are not Qt's.)
QString controlled(TextMaker& maker, Mixture mixture, int depth = 0) {
    static const char16_t embeddings[] = {u'\u202A', u'\u202B', u'\u202D', u'\u202E'};
    static const char16_t isolates[] = {u'\u2066', u'\u2067', u'\u2068'};
    const bool isolate = mixture == Mixture::Isolates;
    const QChar open(isolate ? maker.pick(isolates) : maker.pick(embeddings));
    const QChar close(isolate ? u'\u2069' : u'\u202C');
    if (maker.chance(15)) {
        return maker.chance(50) ? QString(open) : QString(close);
    }
    QString run(open);
    for (int n = maker.between(1, 5); n > 0; --n) {
        run += depth < 2 && maker.chance(15) ? controlled(maker, mixture, depth + 1)
                                             : mixedToken(maker, mixture);
        if (n > 1) {
            run += QLatin1Char(' ');
        }
    }
    return run + close;
}

// A line of units units of Latin words mixed with words of right-to-left
// scripts, numbers and signs, as the mixture says.
QString mixedDirectionLine(TextMaker& maker, Mixture mixture, int units) {
    QString line;
    if (mixture == Mixture::HebrewFirst) {
        line += hebrewWord(maker) + QLatin1Char(' ');
    } else if (mixture == Mixture::ArabicFirst) {
        line += arabicWord(maker) + QLatin1Char(' ');
    } else if (mixture >= Mixture::Embeddings && maker.chance(50)) {
        line += controlled(maker, mixture) + QLatin1Char(' '); // before any strong letter
    }
    const bool controls = mixture >= Mixture::Embeddings;
    while (line.size() < units) {
        line +=
            controls && maker.chance(12) ? controlled(maker, mixture) : mixedToken(maker, mixture);
        line += maker.chance(90) ? QStringLiteral(" ") : maker.spaces();
    }
    line.truncate(units);
    return line;
}

// One glyph as drawn, x from the row's left edge.
struct DrawnGlyph {
    qreal x = 0;
    quint32 index = 0;
    QString family;
    friend bool operator<(const DrawnGlyph& a, const DrawnGlyph& b) {
        return std::tie(a.x, a.index) < std::tie(b.x, b.index);
    }
};

std::vector<DrawnGlyph> drawnGlyphs(const QTextLine& row) {
    std::vector<DrawnGlyph> glyphs;
    const qreal left = row.naturalTextRect().left();
    for (const QGlyphRun& run : row.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QString family = run.rawFont().familyName();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            glyphs.push_back({positions[i].x() - left, indexes[i], family});
        }
    }
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

bool near(qreal a, qreal b) {
    return std::abs(a - b) < 0.01;
}

// Whether start is inside a word (no white space before it) that has a
// letter of a script whose letters join, as Arabic's do.
bool insideCursiveWord(const QString& line, std::size_t start) {
    const auto at = static_cast<qsizetype>(start);
    if (at == 0 || line[at - 1].isSpace()) {
        return false;
    }
    const auto cursive = [](QChar c) {
        switch (c.joiningType()) {
        case QChar::Joining_Dual:
        case QChar::Joining_Left:
        case QChar::Joining_Right:
        case QChar::Joining_Causing:
            return true;
        default:
            return false;
        }
    };
    for (qsizetype i = at - 1; i >= 0 && !line[i].isSpace(); --i) {
        if (cursive(line[i])) {
            return true;
        }
    }
    for (qsizetype i = at; i < line.size() && !line[i].isSpace(); ++i) {
        if (cursive(line[i])) {
            return true;
        }
    }
    return false;
}

// The embedding level Qt's layout gives the unit at p.
int qtLevelAt(QTextLayout& layout, std::size_t p) {
    QTextEngine* engine = layout.engine();
    return engine->layoutData->items[engine->findItem(static_cast<int>(p))].analysis.bidiLevel;
}

// Whether, in Qt's layout, the run that holds p has a cluster of more than
// one unit before p: a ligature, or a letter and its marks.
bool clusterBefore(QTextLayout& layout, std::size_t p) {
    QTextEngine* engine = layout.engine();
    const int item = engine->findItem(static_cast<int>(p));
    const QScriptItem& run = engine->layoutData->items[item];
    if (run.num_glyphs == 0) {
        engine->shape(item);
    }
    const unsigned short* clusters = engine->logClusters(&run);
    for (int i = 1; run.position + i < static_cast<int>(p); ++i) {
        if (clusters[i] == clusters[i - 1]) {
            return true;
        }
    }
    return false;
}

// How the view draws one row of a long line against how Qt's layout of the
// whole line draws the same row, though the view lays the row out alone:
// what differs first. The row starts at the same x (so it is aligned
// alike), and draws the same glyphs from the same fonts at the same places
// from there, left to right. A row that starts inside a word of Arabic
// (broken where the row was full) is shaped from its first letter on, not
// joined to the letter before, so its glyphs may take other forms and
// widths: for it, only where it starts and the order of its runs of one
// font are held.
std::optional<QString> compareRowDrawing(const yrt::Row& row, const QString& line,
                                         QTextLayout& whole, const Setting& setting) {
    const auto describe = [&](const QString& what) {
        return QStringLiteral("%1: the row [%2, %3) of a line of %4 units %5; text %6")
            .arg(setting.describe())
            .arg(row.start)
            .arg(row.end)
            .arg(line.size())
            .arg(what)
            .arg(around(line, static_cast<qint64>(row.start), static_cast<qint64>(row.end)));
    };
    int index = -1;
    for (int i = 0; i < whole.lineCount(); ++i) {
        if (static_cast<std::size_t>(whole.lineAt(i).textStart()) == row.start) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return describe(QStringLiteral("starts where no row of Qt's does"));
    }
    const QTextLine ours = row.qtLine();
    const QTextLine qts = whole.lineAt(index);
    const bool sameShapes = !insideCursiveWord(line, row.start);
    const QRectF ourEdges = ours.naturalTextRect();
    const QRectF qtEdges = qts.naturalTextRect();
    if (!near(ourEdges.left(), qtEdges.left())) {
        return describe(QStringLiteral("starts at x %1, Qt's row %2 at %3")
                            .arg(ourEdges.left())
                            .arg(index)
                            .arg(qtEdges.left()));
    }

    // The caret's places, where Qt's layout of the whole line puts them by
    // the row alone: not where the row starts a run of another level (the
    // caret may stand at either run's edge, and Qt takes the run before the
    // row), nor after a cluster of more units than one earlier in the run
    // (Qt then misplaces the caret by that cluster).
    if (sameShapes && !clusterBefore(whole, row.start)) {
        const bool eitherEdge =
            row.start > 0 && qtLevelAt(whole, row.start) != qtLevelAt(whole, row.start - 1);
        for (std::size_t p = eitherEdge ? row.start + 1 : row.start; p <= row.end; ++p) {
            const qreal x = ours.cursorToX(row.toLayout(row.lineStart + p)) - ourEdges.left();
            const qreal qtX = qts.cursorToX(static_cast<int>(p)) - qtEdges.left();
            if (!near(x, qtX)) {
                return describe(QStringLiteral("has the caret at %1 drawn at x %2, Qt's at %3")
                                    .arg(p)
                                    .arg(x)
                                    .arg(qtX));
            }
        }
    }

    const std::vector<DrawnGlyph> glyphs = drawnGlyphs(ours);
    const std::vector<DrawnGlyph> qtGlyphs = drawnGlyphs(qts);
    if (!sameShapes) {
        const auto fontRuns = [](const std::vector<DrawnGlyph>& drawn) {
            QStringList runs;
            for (const DrawnGlyph& glyph : drawn) {
                if (runs.isEmpty() || runs.back() != glyph.family) {
                    runs.append(glyph.family);
                }
            }
            return runs;
        };
        const QStringList runs = fontRuns(glyphs);
        const QStringList qtRuns = fontRuns(qtGlyphs);
        if (runs != qtRuns) {
            return describe(
                QStringLiteral("draws runs of %1, Qt of %2")
                    .arg(runs.join(QStringLiteral(", ")), qtRuns.join(QStringLiteral(", "))));
        }
        return std::nullopt;
    }
    if (glyphs.size() != qtGlyphs.size()) {
        return describe(
            QStringLiteral("draws %1 glyphs, Qt %2").arg(glyphs.size()).arg(qtGlyphs.size()));
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const DrawnGlyph& a = glyphs[i];
        const DrawnGlyph& b = qtGlyphs[i];
        if (!near(a.x, b.x) || a.index != b.index || a.family != b.family) {
            return describe(QStringLiteral("draws glyph %1 of its %2 as %3 of %4 at x %5, Qt as "
                                           "%6 of %7 at x %8")
                                .arg(i)
                                .arg(glyphs.size())
                                .arg(a.index)
                                .arg(a.family)
                                .arg(a.x)
                                .arg(b.index)
                                .arg(b.family)
                                .arg(b.x));
        }
    }
    return std::nullopt;
}

// --- where the view is known to wrap unlike Qt ------------------------------

} // namespace

class TestSourceViewWrapping : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        window_.resize(1700, 700);
        view_ = new yrt::SourceView(&window_);
        view_->setGeometry(0, 0, 800, 600);
        viewFont_ = view_->font();
        QVERIFY(yrt::test::showActive(window_));
    }

    void cleanup() {
        applyMode(rows(), Mode{});
        view_->setFont(viewFont_);
        view_->setDisplayText(QString());
    }

    // Lines made by hand for what the view treats apart, at a few widths,
    // along every path.
    void handMadeLines_data() {
        QTest::addColumn<QString>("line");
        const auto words = [](int units) {
            return repeated(u"lorem ipsum dolor sit amet ", units);
        };
        const std::pair<const char*, QString> lines[] = {
            {"words, as long as a line laid out whole", words(4096)},
            {"words, a unit longer", words(4097)},
            {"one word of many rows", QString(9000, QLatin1Char('x'))},
            {"spaces wider than a row first", QString(300, QLatin1Char(' ')) + words(5000)},
            {"spaces wider than a row last", words(5000) + QString(500, QLatin1Char(' '))},
            {"digits and spaces as one number", repeated(u"12 345 6789 ", 9000) + QLatin1Char('x')},
            {"a number open across 4096 units",
             words(4000) + repeated(u"1 2 3 ", 300) + words(4000)},
            {"slashes in a number across 4096 units",
             words(4000) + repeated(u"1/2/3/", 300) + QLatin1Char(' ') + words(4000)},
            {"signs after another script, no letter",
             QStringLiteral("\u6F22") + repeated(u")(1)[2]{3}-4/5+6%7 ", 6000)},
            {"signs after another script, letters around",
             words(2000) + QStringLiteral("\u6F22") + repeated(u")(1)[2]{3}-4/5+6%7 ", 3000) +
                 words(2000)},
            {"no letter before another script",
             repeated(u"123 456 ", 200) + repeated(u"\u05E9\u05DC\u05D5\u05DD abc ", 5000)},
            {"tabs between words", repeated(u"word\tmore  words\t\t", 6000)},
            {"right to left with numbers",
             repeated(u"\u05E9\u05DC\u05D5\u05DD 12 34 \u0645\u0631\u062D\u0628\u0627 (x) ", 6000)},
            {"emoji among words",
             repeated(u"smile \U0001F600 ok\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469 ",
                      6000)},
            {"soft hyphens", repeated(u"hy\u00ADphen\u00ADation ", 6000)},
            {"a long address",
             QStringLiteral("https://example.com/") + repeated(u"seg-ment_/x?y=1&", 6000)},
            {"no-break spaces", repeated(u"a\u00A0b\u00A0c ", 6000)},
            {"Base64", repeated(u"QmFzZTY0+/9z/dGV4dA==", 6000)},
            {"punctuation", repeated(u"(x) a/b x-y 1.5 \"q\" it's e.g. 50% a,b;c ", 6000)},
            {"CJK and kana",
             repeated(u"\u6F22\u5B57\u3072\u3089\u304C\u306A\u3001\u30AB\u30BF\u30AB\u30CA\u3002",
                      6000)},
        };
        for (const auto& [name, line] : lines) {
            QTest::newRow(name) << line;
        }
    }

    void handMadeLines() {
        QFETCH(QString, line);
        const QString text = QStringLiteral("before\n") + line + QStringLiteral("\r\nafter");
        const QStringList failures = failuresAtWidths(text, {1, 43, 100, 333, 1499});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The smallest lines that show where the view wraps unlike Qt, each on
    // every path: the paths that agree with Qt pass, the others are marked.
    // Lines that Qt's layout wraps in ways of its own, which rows laid out a
    // piece at a time or measured here must follow: Qt cuts a line into items
    // (runs of one script, each at most 4096 units) and a row may end where an
    // item does, inside a run of spaces wider than the row, or inside a
    // character on a row narrower than it; white space other than U+0020, a
    // tab or a line separator after a row's spaces stays on the row.
    void itemCutsAndWhiteSpace_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("characters"); // the width, in advances of 'a'
        const QString a(4000, QLatin1Char('a'));
        const QString tail(4200, QLatin1Char('x'));
        QTest::newRow("spaces across 4096 units")
            << a + QString(200, QLatin1Char(' ')) + QLatin1Char('b') << 12.5;
        QTest::newRow("spaces across 4096 after a word")
            << QString(4050, QLatin1Char('a')) + QStringLiteral(" bc") +
                   QString(300, QLatin1Char(' ')) + QLatin1Char('d')
            << 20.5;
        QTest::newRow("spaces across 4096 and 8192")
            << QString(4090, QLatin1Char('a')) + QString(4200, QLatin1Char(' ')) + QLatin1Char('b')
            << 30.5;
        QTest::newRow("spaces across a cut after another script")
            << QStringLiteral("\u0416\u0416 ") + QString(4000, QLatin1Char('a')) +
                   QString(300, QLatin1Char(' ')) + QLatin1Char('b')
            << 12.5;
        QTest::newRow("a letter and marks across 4096 units")
            << QString(4095, QLatin1Char('a')) + QStringLiteral("e\u0301\u0308\u0323") +
                   QString(100, QLatin1Char('a'))
            << 0.5;
        QTest::newRow("a surrogate pair across 4096 units")
            << QString(4095, QLatin1Char('a')) + QStringLiteral("\U0001F600") +
                   QString(100, QLatin1Char('a'))
            << 0.5;
        for (const auto& [name, unit] : {std::pair{"FF after a row's spaces", u'\u000C'},
                                         std::pair{"VT after a row's spaces", u'\u000B'},
                                         std::pair{"NEL after a row's spaces", u'\u0085'},
                                         std::pair{"U+3000 after a row's spaces", u'\u3000'},
                                         std::pair{"U+2028 after a row's spaces", u'\u2028'},
                                         std::pair{"a tab after a row's spaces", u'\t'}}) {
            QTest::newRow(name) << QStringLiteral("abcde  ") + QChar(unit) + tail << 5.5;
        }
    }

    void itemCutsAndWhiteSpace() {
        QFETCH(QString, line);
        QFETCH(double, characters);
        view_->setDisplayText(line);
        const qreal advance = QFontMetricsF(rows().font()).horizontalAdvance(QLatin1Char('a'));
        setTextWidth(std::max(1, qFloor(characters * advance)));
        const std::vector<Line> lines = linesOf(line);
        Reference reference(rows().font(), rows().textOption(), rows().width());
        for (const Mode& mode : modes(64, 512)) {
            applyMode(rows(), mode);
            const std::optional<QString> failure = compareLines(
                rows(), line, lines, reference, {QTest::currentDataTag(), mode.name, &rows()});
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        }
    }

    // A row of a long line that mixes directions is drawn as Qt's layout of
    // the whole line draws that row: with the same alignment, its caret
    // places and glyphs in the same order and at the same places, though it
    // is laid out alone. Rows anywhere in the line, in three fonts, at a few
    // widths.
    void mixedDirectionRowsDrawAsInTheWholeLine_data() {
        QTest::addColumn<int>("mixture");
        QTest::addColumn<quint32>("seed");
        quint32 seed = 4000;
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (int mixture = 0; mixture <= static_cast<int>(Mixture::Isolates); ++mixture) {
                QTest::addRow("%s, seed %u", mixtureName(static_cast<Mixture>(mixture)), seed)
                    << mixture << seed;
                ++seed;
            }
        }
    }

    void mixedDirectionRowsDrawAsInTheWholeLine() {
        QFETCH(int, mixture);
        QFETCH(quint32, seed);
        TextMaker maker(Kind::RightToLeft, seed);
        const QString line =
            mixedDirectionLine(maker, static_cast<Mixture>(mixture), maker.between(5000, 20000));
        const QString before = QStringLiteral("before\n");
        const auto lineStart = static_cast<std::size_t>(before.size());
        view_->setDisplayText(before + line + QStringLiteral("\nafter"));
        QStringList failures;
        for (const QFont& font : {viewFont_, QFont(QStringLiteral("DejaVu Sans Mono"), 9),
                                  QFont(QStringLiteral("DejaVu Sans"), 11)}) {
            view_->setFont(font);
            for (const int width : {1, 43, 100, 333, 1499}) {
                setTextWidth(width);
                Reference reference(rows().font(), rows().textOption(), rows().width());
                QTextLayout& whole = reference.layoutOf(line);
                const Setting setting{QTest::currentDataTag(), QStringLiteral("as shipped"),
                                      &rows()};
                std::vector<std::size_t> offsets = {0, static_cast<std::size_t>(line.size())};
                for (int i = 0; i < 10; ++i) {
                    offsets.push_back(static_cast<std::size_t>(maker.below(line.size() + 1)));
                }
                for (const std::size_t offset : offsets) {
                    const yrt::Row row = rows().rowAt(lineStart + offset);
                    if (const auto failure = compareRowDrawing(row, line, whole, setting)) {
                        failures << *failure;
                        break;
                    }
                }
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Every line of a random text wraps where Qt wraps it, along every path.
    void randomTexts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("size");
        quint32 seed = 1000;
        for (int kind = 0; kind < kKinds; ++kind) {
            for (int repeat = 0; repeat < 4; ++repeat) {
                for (const int size : {3000, 16000, 32768}) {
                    QTest::addRow("%s, %d units, seed %u", kindName(static_cast<Kind>(kind)), size,
                                  seed)
                        << kind << seed << size;
                    ++seed;
                }
            }
        }
    }

    // One line of 4,097 to 64 Ki units in each script that shapes, joins or
    // runs right to left, and in both directions at once.
    void longLines_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("size");
        const Kind kinds[] = {Kind::Cjk,        Kind::RightToLeft, Kind::Cyrillic, Kind::Greek,
                              Kind::Devanagari, Kind::Thai,        Kind::Bidi,     Kind::Combining};
        quint32 seed = 5000;
        for (const Kind kind : kinds) {
            for (int repeat = 0; repeat < 2; ++repeat) {
                QTest::addRow("%s, seed %u", kindName(kind), seed)
                    << static_cast<int>(kind) << seed << -1;
                ++seed;
            }
        }
    }

    void longLines() { randomTexts(); }

    void randomTexts() {
        QFETCH(int, kind);
        QFETCH(quint32, seed);
        QFETCH(int, size);
        TextMaker maker(static_cast<Kind>(kind), seed);
        const QString text = size < 0 ? maker.line(maker.between(4097, 65536))
                                      : maker.text(maker.between(size / 4, size));
        const std::vector<Line> lines = linesOf(text);
        view_->setFont(maker.font(viewFont_));
        setTextWidth(maker.width());
        view_->setDisplayText(text);
        QCOMPARE(rows().width(), qreal(view_->viewport()->width() - 2 * yrt::SourceView::kMargin));
        Reference reference(rows().font(), rows().textOption(), rows().width());
        const std::vector<std::size_t> positions = probePositions(maker, text, lines, 40);

        QStringList failures;
        for (const Mode& mode : modesFor(maker)) {
            applyMode(rows(), mode);
            const Setting setting{QTest::currentDataTag(), mode.name, &rows()};
            // Jumps first, into lines not gone through yet; then every line.
            if (const auto failure =
                    comparePositions(*view_, text, lines, reference, positions, setting)) {
                failures << *failure;
            }
            if (const auto failure = compareLines(rows(), text, lines, reference, setting)) {
                failures << *failure;
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Lines of Latin letters in the monospace fonts at hand, upright, bold
    // and italic, at sizes where some glyphs have ink past their advance and
    // some do not: each font's check decides which rows the view measures,
    // and every line still wraps where Qt wraps it.
    void latinLinesInMonospaceFonts_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS"}) {
            for (const int size : {7, 10, 11, 14}) {
                for (const auto& [bold, italic] :
                     {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
                    QTest::addRow("%s %d pt%s%s", family, size, bold ? ", bold" : "",
                                  italic ? ", italic" : "")
                        << QString::fromLatin1(family) << size << bold << italic;
                }
            }
        }
    }

    void latinLinesInMonospaceFonts() {
        QFETCH(QString, family);
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFont font(family, size);
        font.setBold(bold);
        font.setItalic(italic);
        view_->setFont(font);
        TextMaker words(Kind::LatinWords, static_cast<quint32>(size));
        TextMaker runs(Kind::LatinNoSpaces, static_cast<quint32>(size) + 100);
        const QString text = words.line(20000) + QStringLiteral("\n") + runs.line(20000) +
                             QStringLiteral("\n") + words.line(5000);
        const QStringList failures = failuresAtWidths(text, {37, 250, 1001});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Going down the rows one by one from the first, and up from the last,
    // passes the rows Qt makes, each painted from a layout that holds
    // exactly its units; and the caret taken anywhere shows on its row, the
    // view scrolled to a row Qt makes.
    void rowByRow_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("smallPieces");
        QTest::addColumn<bool>("fastRows");
        const Kind kinds[] = {Kind::Words,        Kind::LongWords,   Kind::Punctuation,
                              Kind::Numbers,      Kind::RightToLeft, Kind::Astral,
                              Kind::Tabs,         Kind::Mixed,       Kind::LatinWords,
                              Kind::LatinNoSpaces};
        quint32 seed = 2000;
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (const Kind kind : kinds) {
                for (const bool small : {false, true}) {
                    const bool fast = seed % 3 != 0;
                    QTest::addRow("%s, %s%s, seed %u", kindName(kind),
                                  small ? "small pieces" : "as shipped",
                                  fast ? "" : ", no fast rows", seed)
                        << static_cast<int>(kind) << seed << small << fast;
                    ++seed;
                }
            }
        }
    }

    void rowByRow() {
        QFETCH(int, kind);
        QFETCH(quint32, seed);
        QFETCH(bool, smallPieces);
        QFETCH(bool, fastRows);
        TextMaker maker(static_cast<Kind>(kind), seed);
        const QString text = maker.text(maker.between(2000, 20000));
        const std::vector<Line> lines = linesOf(text);
        setTextWidth(maker.width());
        view_->setDisplayText(text);
        applyMode(rows(), {QString(), smallPieces ? 64u : 0u, smallPieces ? 300u : 0u, fastRows});
        Reference reference(rows().font(), rows().textOption(), rows().width());
        const std::vector<Row> expected = referenceRows(text, lines, reference);

        QStringList faults;
        const auto seen = [&](const yrt::Row& row) {
            const std::size_t line = lineIndexAt(lines, row.textStart());
            if (row.lineStart != lines[line].start || row.lineLength != lines[line].length) {
                faults << QStringLiteral("the row at %1 is of a line at %2 of %3 units, not at "
                                         "%4 of %5")
                              .arg(row.textStart())
                              .arg(row.lineStart)
                              .arg(row.lineLength)
                              .arg(lines[line].start)
                              .arg(lines[line].length);
            }
            const QTextLine painted = row.qtLine();
            const std::size_t paintedStart = row.fromLayout(painted.textStart());
            const std::size_t paintedEnd =
                row.fromLayout(painted.textStart() + painted.textLength());
            if (!painted.isValid() || paintedStart != row.textStart() ||
                paintedEnd != row.textEnd()) {
                faults << QStringLiteral("the row [%1, %2) is painted from [%3, %4)")
                              .arg(row.textStart())
                              .arg(row.textEnd())
                              .arg(paintedStart)
                              .arg(paintedEnd);
            }
            return Row{row.textStart(), row.textEnd(), line};
        };
        const std::size_t most = expected.size() + 16; // a walk that does not end stops
        std::vector<Row> down;
        for (std::optional<yrt::Row> row = rows().rowAt(0); row && down.size() < most;
             row = rows().below(*row)) {
            down.push_back(seen(*row));
        }
        std::vector<Row> up;
        for (std::optional<yrt::Row> row = rows().rowAt(static_cast<std::size_t>(text.size()));
             row && up.size() < most; row = rows().above(*row)) {
            up.push_back(seen(*row));
        }
        std::reverse(up.begin(), up.end());
        const auto difference = [&](const std::vector<Row>& walked, const char* how) {
            std::size_t i = 0;
            while (i < walked.size() && i < expected.size() && walked[i] == expected[i]) {
                ++i;
            }
            if (i == walked.size() && i == expected.size()) {
                return;
            }
            const Row got = i < walked.size() ? walked[i] : Row{};
            const Row want = i < expected.size() ? expected[i] : expected.back();
            const Line& line = lines[want.line];
            faults << QStringLiteral("%1: going %2, row %3 of %4 is [%5, %6), Qt's [%7, %8) of "
                                     "%9 rows; line text %10")
                          .arg(Setting{QTest::currentDataTag(), QString(), &rows()}.describe(),
                               QLatin1String(how))
                          .arg(i)
                          .arg(walked.size())
                          .arg(got.start)
                          .arg(got.end)
                          .arg(want.start)
                          .arg(want.end)
                          .arg(expected.size())
                          .arg(around(
                              lineText(text, line), static_cast<qint64>(want.start - line.start),
                              static_cast<qint64>(std::max(want.end, got.end) - line.start)));
        };
        difference(down, "down");
        difference(up, "up");

        // The caret anywhere: the view scrolls its row into sight, the first
        // row shown one that Qt makes. (A caret in trailing spaces may stand
        // past the right edge, as in Qt's own fields.)
        std::vector<std::size_t> rowStarts;
        for (const Row& row : expected) {
            rowStarts.push_back(row.start);
        }
        for (const std::size_t position : probePositions(maker, text, lines, 6)) {
            view_->setCaretPosition(position);
            const QRect caret = view_->caretRect();
            const std::size_t top = view_->firstShownPosition();
            if (!std::binary_search(rowStarts.begin(), rowStarts.end(), top) || caret.top() < 0 ||
                caret.top() >= view_->viewport()->height()) {
                faults << QStringLiteral("with the caret at %1, the first row shown starts at "
                                         "%2 and the caret is drawn at (%3, %4)")
                              .arg(view_->caretPosition())
                              .arg(top)
                              .arg(caret.x())
                              .arg(caret.y());
            }
        }
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join(QLatin1Char('\n'))));
    }

    // After edits anywhere (inside a long line, at its ends, across lines,
    // making and breaking line ends, undone and redone), resizes and font
    // changes, every line wraps where a fresh layout of the text as it then
    // stands wraps it: nothing kept from before stays when it no longer holds.
    void editsAndResizes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("smallPieces");
        const Kind kinds[] = {Kind::Words, Kind::Punctuation, Kind::LongWords,     Kind::Numbers,
                              Kind::Mixed, Kind::RightToLeft, Kind::Combining,     Kind::Astral,
                              Kind::Tabs,  Kind::LatinWords,  Kind::LatinNoSpaces, Kind::Cyrillic,
                              Kind::Greek, Kind::Devanagari,  Kind::Thai,          Kind::Bidi,
                              Kind::Cjk};
        quint32 seed = 3000;
        for (const Kind kind : kinds) {
            for (const bool small : {false, true}) {
                QTest::addRow("%s, %s, seed %u", kindName(kind),
                              small ? "small pieces" : "as shipped", seed)
                    << static_cast<int>(kind) << seed << small;
                ++seed;
            }
        }
    }

    void editsAndResizes() {
        QFETCH(int, kind);
        QFETCH(quint32, seed);
        QFETCH(bool, smallPieces);
        TextMaker maker(static_cast<Kind>(kind), seed);
        // Short lines around one long line (longer than laid out whole).
        const int longLength = smallPieces ? maker.between(600, 2500) : maker.between(5000, 9000);
        QString model = maker.text(maker.between(100, 1500)) + QLatin1Char('\n') +
                        maker.line(longLength) + QLatin1Char('\n') +
                        maker.text(maker.between(100, 1500));
        setTextWidth(maker.width());
        view_->setDisplayText(model);
        applyMode(rows(),
                  {QString(), smallPieces ? 64u : 0u,
                   smallPieces ? static_cast<std::size_t>(maker.between(256, 1024)) : 0u, true});
        auto reference =
            std::make_unique<Reference>(rows().font(), rows().textOption(), rows().width());
        std::vector<QString> undone; // the texts an undo goes back to
        std::vector<QString> redone;
        QString last = QStringLiteral("the text as set");

        const auto check = [&]() -> bool {
            const std::vector<Line> lines = linesOf(model);
            const Setting setting{QTest::currentDataTag(), QStringLiteral("after ") + last,
                                  &rows()};
            const std::vector<std::size_t> positions = probePositions(maker, model, lines, 12);
            std::optional<QString> failure =
                comparePositions(*view_, model, lines, *reference, positions, setting);
            if (!failure) {
                failure = compareLines(rows(), model, lines, *reference, setting);
            }
            if (failure) {
                // Whether rows found anew agree tells a fault in what an edit
                // keeps from one in finding rows at all.
                rows().textReset();
                const bool fresh = !compareLines(rows(), model, lines, *reference, setting);
                qWarning("%s\n(found anew, the rows %s)", qPrintable(*failure),
                         fresh ? "agree with Qt's" : "differ too");
            }
            return !failure;
        };
        QVERIFY(check());

        for (int step = 0; step < 50; ++step) {
            const std::vector<Line> lines = linesOf(model);
            const Line& longest = longestLine(lines);
            const auto size = static_cast<std::size_t>(model.size());
            const auto anywhere = [&] {
                return static_cast<std::size_t>(maker.below(static_cast<int>(size) + 1));
            };
            const auto inLongest = [&] {
                return longest.start +
                       static_cast<std::size_t>(maker.below(static_cast<int>(longest.length) + 1));
            };
            const std::size_t longestEnd = longest.start + longest.length;
            // What to replace, [from, to), and with what.
            std::size_t from = 0;
            std::size_t to = 0;
            QString with;
            bool edit = true;
            bool sameLength = false;
            switch (maker.below(16)) {
            case 0:
                from = to = anywhere();
                with = maker.token(static_cast<Kind>(kind));
                last = QStringLiteral("an insertion");
                break;
            case 1:
            case 2:
                from = to = inLongest();
                with = maker.token(static_cast<Kind>(kind));
                last = QStringLiteral("an insertion into the long line");
                break;
            case 3:
                from = to = longest.start;
                with = maker.token(static_cast<Kind>(kind));
                last = QStringLiteral("an insertion at the long line's start");
                break;
            case 4:
                from = to = longestEnd;
                with = maker.token(static_cast<Kind>(kind));
                last = QStringLiteral("an insertion at the long line's end");
                break;
            case 5:
                from = inLongest();
                to = std::min(longestEnd, from + static_cast<std::size_t>(maker.between(1, 40)));
                last = QStringLiteral("a deletion in the long line");
                break;
            case 6:
                from = anywhere();
                to = std::min(size, from + static_cast<std::size_t>(maker.between(1, 300)));
                last = QStringLiteral("a deletion");
                break;
            case 7:
                from = to = inLongest();
                with = maker.lineEnd();
                last = QStringLiteral("a line end into the long line");
                break;
            case 8: {
                const Line& line =
                    lines[static_cast<std::size_t>(maker.below(static_cast<int>(lines.size())))];
                from = line.start + line.length;
                to = from + line.endLength;
                with = maker.chance(30) ? QStringLiteral(" ") : QString();
                last = QStringLiteral("a line end taken away");
                break;
            }
            case 9: {
                // An LF after a CR, or a CR before an LF: two ends become one.
                const auto cr =
                    model.indexOf(QLatin1Char('\r'), static_cast<qsizetype>(anywhere()));
                const auto lf =
                    model.indexOf(QLatin1Char('\n'), static_cast<qsizetype>(anywhere()));
                if (cr >= 0 && (lf < 0 || maker.chance(50))) {
                    from = to = static_cast<std::size_t>(cr) + 1;
                    with = QStringLiteral("\n");
                } else {
                    from = to = lf >= 0 ? static_cast<std::size_t>(lf) : size;
                    with = QStringLiteral("\r");
                }
                last = QStringLiteral("a line end next to another");
                break;
            }
            case 10:
                from = inLongest();
                to = std::min(longestEnd, from + static_cast<std::size_t>(maker.between(1, 20)));
                with = maker.token(static_cast<Kind>(kind));
                last = QStringLiteral("a replacement in the long line");
                break;
            case 14:
            case 15: {
                // Text of the same length in its place: the line keeps its
                // start and its length, and only its text tells it changed.
                const Line& line = maker.chance(50) ? longest
                                                    : lines[static_cast<std::size_t>(maker.below(
                                                          static_cast<int>(lines.size())))];
                from = line.start +
                       static_cast<std::size_t>(maker.below(static_cast<int>(line.length) + 1));
                to = std::min(line.start + line.length,
                              from + static_cast<std::size_t>(maker.between(1, 30)));
                sameLength = true;
                last = QStringLiteral("an overwrite");
                break;
            }
            case 11:
                edit = false;
                if (maker.chance(60) && view_->isUndoAvailable()) {
                    view_->undo();
                    redone.push_back(model);
                    model = undone.back();
                    undone.pop_back();
                    last = QStringLiteral("an undo");
                } else if (view_->isRedoAvailable()) {
                    view_->redo();
                    undone.push_back(model);
                    model = redone.back();
                    redone.pop_back();
                    last = QStringLiteral("a redo");
                }
                break;
            case 12:
                edit = false;
                setTextWidth(maker.width());
                reference =
                    std::make_unique<Reference>(rows().font(), rows().textOption(), rows().width());
                last = QStringLiteral("a resize");
                break;
            default:
                edit = false;
                view_->setFont(maker.font(viewFont_));
                reference =
                    std::make_unique<Reference>(rows().font(), rows().textOption(), rows().width());
                last = QStringLiteral("a font change");
                break;
            }
            if (edit) {
                view_->setSelection(from, to);
                // The view keeps the caret off the middle of a character.
                from = view_->selectionStart();
                to = view_->selectionEnd();
                if (sameLength) {
                    with =
                        repeated(maker.token(static_cast<Kind>(kind)), static_cast<int>(to - from));
                }
                if (with.isEmpty() && from == to) {
                    continue;
                }
                last += QStringLiteral(" at %1").arg(from);
                if (with.isEmpty()) {
                    view_->deleteSelection();
                } else {
                    view_->insertText(with);
                }
                undone.push_back(model);
                redone.clear();
                model.replace(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from),
                              with);
            }
            QCOMPARE(view_->textRange(0, view_->textLength()), model);
            QVERIFY2(check(), qPrintable(QStringLiteral("step %1, after %2").arg(step).arg(last)));
        }
    }

    // A long line walked through to its end, then split in its middle and
    // joined again, each undone and redone: the line that starts as the old
    // one did takes over its rows before the edit. Every row of every line,
    // each asked for by a position in it, against Qt's layout of the whole
    // line. The joins include a line of neutrals joined to a right-to-left
    // one, which takes the paragraph's direction from it, and the reverse.
    void splitsAndJoinsKeepTheRowsBefore_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("secondKind");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("smallPieces");
        const std::pair<Kind, Kind> kinds[] = {{Kind::Words, Kind::Words},
                                               {Kind::LatinWords, Kind::LatinWords},
                                               {Kind::Cyrillic, Kind::Cyrillic},
                                               {Kind::Greek, Kind::Greek},
                                               {Kind::Cjk, Kind::Cjk},
                                               {Kind::Thai, Kind::Thai},
                                               {Kind::Bidi, Kind::Bidi},
                                               {Kind::RightToLeft, Kind::RightToLeft},
                                               {Kind::Tabs, Kind::Tabs},
                                               {Kind::Numbers, Kind::RightToLeft},
                                               {Kind::RightToLeft, Kind::Numbers}};
        quint32 seed = 4000;
        for (const auto& [first, second] : kinds) {
            for (const bool small : {false, true}) {
                QTest::addRow("%s then %s, %s", kindName(first), kindName(second),
                              small ? "small pieces" : "as shipped")
                    << static_cast<int>(first) << static_cast<int>(second) << seed << small;
                ++seed;
            }
        }
    }

    void splitsAndJoinsKeepTheRowsBefore() {
        QFETCH(int, kind);
        QFETCH(int, secondKind);
        QFETCH(quint32, seed);
        QFETCH(bool, smallPieces);
        TextMaker maker(static_cast<Kind>(kind), seed);
        TextMaker second(static_cast<Kind>(secondKind), seed + 1);
        const int half = smallPieces ? maker.between(1500, 3000) : maker.between(6000, 10000);
        const QString head = maker.text(maker.between(50, 300)) + QLatin1Char('\n');
        const QString firstHalf = maker.line(half);
        const QString secondHalf = second.line(half);
        QString model = head + firstHalf + secondHalf + QLatin1Char('\n') + maker.text(200);
        const auto cut = static_cast<std::size_t>(head.size() + firstHalf.size());
        setTextWidth(maker.width());
        view_->setDisplayText(model);
        applyMode(rows(), {QString(), smallPieces ? 512u : 0u, smallPieces ? 256u : 0u, true});
        Reference reference(rows().font(), rows().textOption(), rows().width());
        QString last = QStringLiteral("the text as set");
        const auto check = [&] {
            const std::vector<Line> lines = linesOf(model);
            std::vector<std::size_t> positions;
            for (const Line& line : lines) {
                for (const std::size_t start : reference.rowsOf(lineText(model, line))) {
                    positions.push_back(line.start + start);
                }
                positions.push_back(line.start + line.length);
            }
            const Setting setting{QTest::currentDataTag(), QStringLiteral("after ") + last,
                                  &rows()};
            return comparePositions(*view_, model, lines, reference, positions, setting);
        };
        // Walked through to the end: every row start of the line is known.
        (void)view_->rowAt(static_cast<std::size_t>(model.size()));
        std::optional<QString> failure = check();
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));

        const QString joined = model;
        const QString split = QString(model).insert(static_cast<qsizetype>(cut), u'\n');
        const auto expect = [&](const QString& text, const QString& what) {
            model = text;
            last = what;
            QCOMPARE(view_->textRange(0, view_->textLength()), model);
            const std::optional<QString> differs = check();
            QVERIFY2(!differs, qPrintable(*differs));
        };
        view_->setSelection(cut, cut);
        view_->insertText(QStringLiteral("\n"));
        expect(split, QStringLiteral("a split"));
        view_->undo();
        expect(joined, QStringLiteral("the split undone"));
        view_->redo();
        expect(split, QStringLiteral("the split redone"));
        view_->setSelection(cut, cut + 1);
        view_->deleteSelection();
        expect(joined, QStringLiteral("a join"));
        view_->undo();
        expect(split, QStringLiteral("the join undone"));
        view_->redo();
        expect(joined, QStringLiteral("the join redone"));
    }

    // A long line measured whole, then resized: the walk to its end goes on
    // every core, each stretch of the line walked from a guessed start and
    // taken over where the rows from the true start meet it, or walked again
    // where they never do (ideographs of one width). Every row, each asked
    // for by a position in it, against Qt's layout of the whole line, at
    // several widths.
    void rowsWalkedOnEveryCore_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("seed");
        const Kind kinds[] = {Kind::Words,       Kind::Cyrillic, Kind::Cjk,  Kind::Bidi,
                              Kind::RightToLeft, Kind::Thai,     Kind::Tabs, Kind::LongWords};
        quint32 seed = 5000;
        for (const Kind kind : kinds) {
            QTest::addRow("%s", kindName(kind)) << static_cast<int>(kind) << seed++;
        }
    }

    void rowsWalkedOnEveryCore() {
        QFETCH(int, kind);
        QFETCH(quint32, seed);
        TextMaker maker(static_cast<Kind>(kind), seed);
        const QString model = maker.text(100) + QLatin1Char('\n') +
                              maker.line(maker.between(20000, 40000)) + QLatin1Char('\n') +
                              maker.text(100);
        setTextWidth(maker.width());
        view_->setDisplayText(model);
        yrt::Rows::Tuning tuning;
        tuning.fastRows = false;
        tuning.parallelWalk = 1000;
        rows().setTuning(tuning);
        const std::vector<Line> lines = linesOf(model);
        const Line& longest = longestLine(lines);
        const std::size_t longestEnd = longest.start + longest.length;
        // Walked once through, so that the whole line is measured.
        (void)view_->rowAt(longestEnd);
        for (int round = 0; round < 3; ++round) {
            setTextWidth(maker.width());
            Reference reference(rows().font(), rows().textOption(), rows().width());
            std::vector<std::size_t> positions{longestEnd};
            for (const Line& line : lines) {
                for (const std::size_t start : reference.rowsOf(lineText(model, line))) {
                    positions.push_back(line.start + start);
                }
            }
            const Setting setting{QTest::currentDataTag(),
                                  QStringLiteral("at width %1").arg(rows().width()), &rows()};
            const std::optional<QString> failure =
                comparePositions(*view_, model, lines, reference, positions, setting);
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        }
    }

  private:
    // The text shown, then at each width every line's rows held against
    // Qt's layout of the whole line along every path: what differs.
    QStringList failuresAtWidths(const QString& text, std::initializer_list<int> widths) {
        const std::vector<Line> lines = linesOf(text);
        view_->setDisplayText(text);
        QStringList failures;
        for (const int width : widths) {
            setTextWidth(width);
            Reference reference(rows().font(), rows().textOption(), rows().width());
            for (const Mode& mode : modes(200, 512)) {
                applyMode(rows(), mode);
                const Setting setting{QTest::currentDataTag(), mode.name, &rows()};
                if (const auto failure = compareLines(rows(), text, lines, reference, setting)) {
                    failures << *failure;
                }
            }
        }
        return failures;
    }

    yrt::Rows& rows() { return view_->rows(); }

  private slots:
    // A jump through a long line not measured yet lands when its rows are
    // known, where a view that waits for them puts it; after a resize deep
    // in the line the screen shows the same rows as that view's.
    void jumpsLandWhereAWaitingViewPutsThem() {
        TextMaker maker(Kind::Bidi, 77);
        const QString text = maker.line(1 << 19); // longer than is measured at once
        const auto length = static_cast<std::size_t>(text.size());
        yrt::Rows::Tuning slices = rows().tuning();
        slices.frame = std::chrono::milliseconds(1);
        rows().setTuning(slices);
        view_->setDisplayText(text);
        view_->setFocus();

        yrt::SourceView waiting(&window_);
        waiting.setGeometry(view_->geometry().translated(view_->width() + 10, 0));
        waiting.setFont(view_->font());
        yrt::Rows::Tuning whole = slices;
        whole.frame = std::chrono::milliseconds(0);
        waiting.rows().setTuning(whole);
        waiting.setDisplayText(text);
        waiting.show();

        // Select all stands at once, before the caret's row is known, so that
        // the copy right after it takes the whole text.
        QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view_->anchorPosition(), std::size_t{0});
        QCOMPARE(view_->caretPosition(), length);
        QCOMPARE(view_->selectedText(), text);
        QTRY_VERIFY_WITH_TIMEOUT(!view_->waitingForRows(), 60000);
        QTest::keyClick(view_, Qt::Key_Home, Qt::ControlModifier);

        QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&waiting, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(waiting.caretPosition(), length);
        QTRY_VERIFY_WITH_TIMEOUT(!view_->waitingForRows(), 60000);
        QCOMPARE(view_->caretPosition(), length);
        QCOMPARE(view_->firstShownPosition(), waiting.firstShownPosition());
        QVERIFY(view_->firstShownPosition() > 0);

        for (const int narrower : {137, 311}) {
            view_->resize(view_->width() - narrower, view_->height());
            waiting.resize(waiting.width() - narrower, waiting.height());
            waiting.repaint();
            const std::size_t top = waiting.firstShownPosition();
            // Asking where a character stands takes the screen further.
            QTRY_VERIFY_WITH_TIMEOUT((view_->characterRect(top), !view_->waitingForRows()), 60000);
            QCOMPARE(view_->firstShownPosition(), top);
            // Every character where the waiting view shows it.
            for (std::size_t p = top; p < length; p += 7) {
                QCOMPARE(view_->characterRect(p), waiting.characterRect(p));
            }
        }
        rows().setTuning({});
    }

    // A text held as bytes of a single-byte code page is measured from
    // units read out of them: lines short enough to be read in one stretch
    // and long ones in many, each laid out where the same text held as
    // units puts it.
    void bytesLieWhereTheirUnitsLie() {
        yrt::ByteTable table{};
        for (std::size_t byte = 0; byte < table.size(); ++byte) {
            table[byte] = static_cast<char16_t>(byte);
        }
        for (std::size_t byte = 0xC1; byte <= 0xD9; ++byte) {
            table[byte] = static_cast<char16_t>(0x0391 + (byte - 0xC1)); // Greek capitals
        }
        std::string bytes;
        std::uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245U + 12345U; };
        for (const std::size_t line : {1500, 9000, 300, 2047, 2049}) {
            for (std::size_t i = 0; i < line; ++i) {
                const std::uint32_t pick = (next() >> 16) % 8;
                bytes += pick == 0 ? ' ' : static_cast<char>(0xC1 + (next() >> 16) % 25);
            }
            bytes += '\n';
        }
        QString units;
        for (const char byte : bytes) {
            units += QChar(table[static_cast<unsigned char>(byte)]);
        }

        rows().setTuning({64, 256, true});
        std::memcpy(view_->prepareBytes(bytes.size()), bytes.data(), bytes.size());
        view_->showPreparedBytes(bytes.size(), table);
        QCOMPARE(view_->displayText().units().size(), static_cast<std::size_t>(units.size()));

        yrt::SourceView reference(&window_);
        reference.setGeometry(view_->geometry().translated(view_->width() + 10, 0));
        reference.setFont(view_->font());
        reference.rows().setTuning({64, 256, true});
        reference.setDisplayText(units);
        reference.show();
        QTRY_VERIFY_WITH_TIMEOUT((view_->characterRect(0), !view_->waitingForRows()), 60000);
        for (std::size_t p = 0; p < static_cast<std::size_t>(units.size()); p += 3) {
            QCOMPARE(view_->characterRect(p), reference.characterRect(p));
        }
        rows().setTuning({});
    }

  private:
    // Sizes the view so that its rows wrap at width pixels.
    void setTextWidth(int width) {
        const int frame = view_->width() - view_->viewport()->width();
        view_->resize(width + 2 * yrt::SourceView::kMargin + frame, 200 + width % 400);
    }

    QWidget window_;
    yrt::SourceView* view_ = nullptr;
    QFont viewFont_;
};

YRT_TEXTVIEW_QTEST_MAIN(TestSourceViewWrapping)
#include "tst_source_view_wrapping.moc"
