// How a long line is cut and leveled for its rows to be laid out alone, held
// unit by unit against Qt's own layout of the whole line (its engine's items,
// read through the private API): where the items start, their scripts and
// kinds (LineItems), and each unit's embedding level (LineBidi).
#include "line_bidi.h"
#include "line_items.h"
#include "textview_test_support.h"

#include <QRandomGenerator>
#include <QTextLayout>
#include <private/qtextengine_p.h>

#include <algorithm>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::u16string_view viewOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

using yrt::test::escaped;

// One item as Qt's layout of the line makes it. Kinds as LineItems has them:
// 0 text, 1 line separators, 2 a tab, 3 an object.
struct Item {
    int start = 0;
    int script = 0;
    int kind = 0;
    friend bool operator==(const Item&, const Item&) = default;
};

int kindOf(const QScriptAnalysis& analysis) {
    switch (analysis.flags) {
    case QScriptAnalysis::LineOrParagraphSeparator:
        return 1;
    case QScriptAnalysis::Tab:
        return 2;
    case QScriptAnalysis::Object:
        return 3;
    default:
        return 0;
    }
}

// Qt's items of the whole line, and each unit's level, in the options the
// view lays lines out with.
struct QtReading {
    std::vector<Item> items;
    std::vector<int> levels;
};

QtReading qtReading(const QString& line) {
    QTextLayout layout(line, QFont(u"Courier New"_s, 10));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(80);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextEngine* engine = layout.engine();
    engine->itemize();
    QtReading reading;
    reading.levels.resize(static_cast<std::size_t>(line.size()));
    const QScriptItemArray& items = engine->layoutData->items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QScriptItem& item = items[i];
        reading.items.push_back({item.position, item.analysis.script, kindOf(item.analysis)});
        const int end =
            i + 1 < items.size() ? items[i + 1].position : static_cast<int>(line.size());
        std::fill(reading.levels.begin() + item.position, reading.levels.begin() + end,
                  item.analysis.bidiLevel);
    }
    layout.endLayout();
    return reading;
}

// LineItems' items of the line, scanned in pieces of piece units (0: at
// once), with the line's levels.
std::vector<Item> ourItems(const QString& line, std::size_t piece) {
    const yrt::LineBidi bidi = yrt::LineBidi::of(viewOf(line));
    yrt::LineItems items;
    items.setLevelRuns(&bidi.runStarts());
    const std::u16string_view units = viewOf(line);
    const std::size_t step = piece == 0 ? units.size() : piece;
    for (std::size_t at = 0; at < units.size(); at += step) {
        items.scan(units.substr(at, std::min(step, units.size() - at)), at);
    }
    items.finish();
    std::vector<Item> out;
    for (std::size_t i = 0; i < items.starts().size(); ++i) {
        // Below Common, a script is Common: what the layout is given.
        out.push_back({static_cast<int>(items.starts()[i]),
                       std::max<int>(items.scripts()[i], QChar::Script_Common), items.kinds()[i]});
    }
    return out;
}

// The item of each unit, as its start, its script and its kind.
std::vector<Item> perUnit(const std::vector<Item>& items, qsizetype length) {
    std::vector<Item> units;
    std::size_t next = 0;
    for (qsizetype p = 0; p < length; ++p) {
        while (next + 1 < items.size() && items[next + 1].start <= p) {
            ++next;
        }
        units.push_back(items.empty() ? Item{} : items[next]);
    }
    return units;
}

} // namespace

class TestLineLayout : public QObject {
    Q_OBJECT
  private slots:
    // A combining mark of another script than its letter stays in its
    // letter's item, wherever it stands: after a letter, after signs that
    // take the run's script, first in the line, after a tab, as a surrogate
    // pair, at the end of an item's 4,096 units, and before letters of its
    // own script, which start an item of their own.
    void itemCutsAtMarksOfAnotherScript_data() {
        QTest::addColumn<QString>("line");
        const std::pair<const char*, QString> lines[] = {
            {"Latin, a Cyrillic mark", u"abc\u0483def"_s},
            {"Latin, a Devanagari mark", u"abc\u0901def"_s},
            {"Latin, a Devanagari spacing mark", u"abc\u0903def"_s},
            {"Latin, a Chakma mark (a surrogate pair)", u"ab\U00011127cd"_s},
            {"Latin, a Greek mark (a surrogate pair)", u"ab\U0001D242cd"_s},
            {"Greek, a Cyrillic mark", u"\u03B1\u03B2\u03B3\u0483\u03B4\u03B5"_s},
            {"Greek, a Devanagari mark, then Latin", u"\u03B1\u03B2\u0901ab"_s},
            {"Greek, marks of two other scripts", u"\u03B1\u03B2\u0901\u0483\u03B3"_s},
            {"Cyrillic, a Devanagari mark", u"\u0436\u0437\u0901ab"_s},
            {"Thai, a Cyrillic mark", u"\u0E01\u0E02\u0483ab"_s},
            {"Arabic, a Cyrillic mark", u"\u0639\u0631\u0628\u0483 ab"_s},
            {"Hebrew, a Devanagari mark", u"ab \u05D0\u05D1\u0901\u05D2 cd"_s},
            {"Deseret (a surrogate pair), a Cyrillic mark", u"\U00010400\u0483ab"_s},
            {"a Cyrillic mark, then letters of its script", u"abc\u0483\u0416\u0417"_s},
            {"a Devanagari mark, then letters of its script", u"abc\u0901\u0915\u0916 x"_s},
            {"a Cyrillic mark first in the line", u"\u0483abc"_s},
            {"a Devanagari mark after a space first", u" \u0901abc"_s},
            {"a Cyrillic mark after digits first", u"123\u0483abc"_s},
            {"a Cyrillic mark after a space in a Latin run", u"ab \u0483cd"_s},
            {"a Devanagari mark after a full stop", u"ab.\u0901cd"_s},
            {"a Devanagari mark after a tab", u"ab\t\u0901cd"_s},
            {"a Cyrillic mark after a line separator", u"ab\u2028\u0483cd"_s},
            {"marks of another script across 4096 units",
             QString(4095, QLatin1Char('a')) + u"\u0483\u0901bc"_s},
            {"a Cyrillic mark where an item of 4096 units ends",
             QString(4096, QLatin1Char('a')) + u"\u0483bc"_s},
            {"a Devanagari mark after Latin-1 letters", u"\u00E9\u00E8\u0901\u00E0"_s},
        };
        for (const auto& [name, line] : lines) {
            QTest::newRow(name) << line;
        }
    }

    void itemCutsAtMarksOfAnotherScript() {
        QFETCH(QString, line);
        const std::vector<Item> expected = perUnit(qtReading(line).items, line.size());
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            const std::vector<Item> actual = perUnit(ourItems(line, piece), line.size());
            for (qsizetype p = 0; p < line.size(); ++p) {
                const Item& a = actual[static_cast<std::size_t>(p)];
                const Item& e = expected[static_cast<std::size_t>(p)];
                QVERIFY2(a == e, qPrintable(u"scanned in pieces of %1: unit %2 (%3) is in an item "
                                            u"from %4 of script %5, kind %6; Qt's from %7 of "
                                            u"script %8, kind %9; line \"%10\""_s.arg(piece)
                                                .arg(p)
                                                .arg(escaped(QStringView(line).mid(p, 1)))
                                                .arg(a.start)
                                                .arg(a.script)
                                                .arg(a.kind)
                                                .arg(e.start)
                                                .arg(e.script)
                                                .arg(e.kind)
                                                .arg(escaped(QStringView(line).left(40)))));
            }
        }
    }

    // Long lines of runs of one script (longer than an item, so that the cuts
    // every 4,096 units fall inside them) with what breaks runs up between:
    // other scripts, marks of their own script or none, signs, dots, tabs,
    // separators, objects, surrogate pairs and direction controls. Items
    // unit by unit against Qt's, scanned whole and in random pieces.
    void itemsOfLongMixedLines() {
        const std::vector<std::u16string> runs = {u"abc def",
                                                  u"\u03B1\u03B2\u03B3 \u03B4",
                                                  u"\u0436\u0437\u0438 \u0439",
                                                  u"\u4E00\u4E8C\u4E09\u56DB",
                                                  u"\u05D0\u05D1 \u05D2",
                                                  u"\u0639\u0631 \u0628",
                                                  u"\u0915\u093F\u0916\u0901",
                                                  u"\u0E01\u0E48\u0E02"};
        const std::vector<std::u16string> between = {
            u" ",      u".",      u"1.5",        u"\u0301",     u"\u0483", u"\u0901", u"\t",
            u"\u2028", u"\uFFFC", u"\U0001F600", u"\U00010400", u"\u202B", u"\u202C", u"\u2067",
            u"\u2069", u"(",      u")",          u"\u00A0",     u"\u200B"};
        QRandomGenerator random(25);
        for (int round = 0; round < 24; ++round) {
            std::u16string line;
            const auto length = static_cast<std::size_t>(4097 + random.bounded(12000));
            while (line.size() < length) {
                const std::u16string& run = runs[random.bounded(static_cast<int>(runs.size()))];
                // Mostly long runs, some short.
                const int repeat =
                    random.bounded(8) == 0 ? 1 + random.bounded(3000) : 1 + random.bounded(12);
                for (int i = 0; i < repeat; ++i) {
                    line += run;
                }
                line += between[random.bounded(static_cast<int>(between.size()))];
            }
            const QString text = QString::fromStdU16String(line);
            const std::vector<Item> expected = perUnit(qtReading(text).items, text.size());
            const auto piece = static_cast<std::size_t>(random.bounded(1, 5000));
            for (const std::size_t scannedBy : {std::size_t{0}, piece}) {
                const std::vector<Item> actual = perUnit(ourItems(text, scannedBy), text.size());
                for (qsizetype p = 0; p < text.size(); ++p) {
                    const Item& a = actual[static_cast<std::size_t>(p)];
                    const Item& e = expected[static_cast<std::size_t>(p)];
                    QVERIFY2(a == e,
                             qPrintable(u"round %1, scanned in pieces of %2: unit %3 (%4) is in "
                                        u"an item from %5 of script %6, kind %7; Qt's from %8 of "
                                        u"script %9, kind %10"_s.arg(round)
                                            .arg(scannedBy)
                                            .arg(p)
                                            .arg(escaped(QStringView(text).mid(p, 1)))
                                            .arg(a.start)
                                            .arg(a.script)
                                            .arg(a.kind)
                                            .arg(e.start)
                                            .arg(e.script)
                                            .arg(e.kind)));
                }
            }
        }
    }

    // Lines long enough to be leveled in stretches on several threads:
    // words of both directions, digits of both kinds, signs, marks, spaces
    // and tabs, the line starting with either direction; then the same
    // with what ties characters across any distance, so that the line is
    // leveled whole: a bracket pair around Hebrew and a Latin letter (the
    // pair takes the letter's level, an unpaired bracket its Hebrew
    // neighbours'), an embedding left open, an isolate closed far on. Each
    // unit's level against Qt's.
    void levelsOfLinesLeveledInStretches_data() {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<bool>("rightToLeftFirst");
        for (const bool first : {false, true}) {
            const char* direction = first ? "right to left first" : "left to right first";
            QTest::addRow("no tie, %s", direction) << QString() << QString() << first;
            QTest::addRow("a bracket pair, %s", direction)
                << u"\u05D0 (\u05D1 a"_s << u"\u05D2) \u05D1"_s << first;
            QTest::addRow("an embedding left open, %s", direction)
                << u"\u202B\u05D0 "_s << QString() << first;
            QTest::addRow("an isolate, %s", direction) << u"\u2067 "_s << u" \u2069"_s << first;
        }
    }

    void levelsOfLinesLeveledInStretches() {
        QFETCH(QString, opening);
        QFETCH(QString, closing);
        QFETCH(bool, rightToLeftFirst);
        const QString words[] = {u"abc"_s,
                                 u"\u05D0\u05D1\u05D2"_s,
                                 u"\u0639\u0631\u0628"_s,
                                 u"12"_s,
                                 u"\u0661\u0662"_s,
                                 u"-3.5"_s,
                                 u"\u05D3\u05B7"_s,
                                 u"e\u0301"_s,
                                 u"!?"_s,
                                 u"\t"_s,
                                 u"x1"_s,
                                 u"\u05D4,"_s};
        QRandomGenerator random(rightToLeftFirst ? 26 : 25);
        QString line = rightToLeftFirst ? u"\u05D0 "_s : u"a "_s;
        while (line.size() < 700000) {
            // Runs of one direction's words, long and short.
            const int run = random.bounded(100) < 5 ? 2000 : 1 + random.bounded(8);
            for (int i = 0; i < run; ++i) {
                line += words[random.bounded(static_cast<int>(std::size(words)))];
                line += QLatin1Char(' ');
            }
        }
        // Far apart, with stretches between them.
        line.insert(line.size() * 9 / 10, closing);
        line.insert(line.size() / 10, opening);
        const std::vector<int> expected = qtReading(line).levels;
        const yrt::LineBidi bidi = yrt::LineBidi::of(viewOf(line));
        for (qsizetype p = 0; p < line.size(); ++p) {
            const int ours = bidi.levelAt(static_cast<std::size_t>(p));
            const int qts = expected[static_cast<std::size_t>(p)];
            QVERIFY2(ours == qts, qPrintable(u"unit %1 (%2): %3, Qt's %4; around it \"%5\""_s.arg(p)
                                                 .arg(escaped(QStringView(line).mid(p, 1)))
                                                 .arg(ours)
                                                 .arg(qts)
                                                 .arg(escaped(QStringView(line).mid(
                                                     std::max<qsizetype>(0, p - 20), 40)))));
        }
    }

    // Each unit's embedding level, ICU's as LineBidi adjusts it, against the
    // level Qt's layout gives it: right-to-left words among Latin ones,
    // numbers, brackets, and every direction control, alone, nested, left
    // open and closing nothing. Where an isolate stands inside an embedding,
    // Qt's levels after it part from the Unicode algorithm's, which ICU
    // follows: those are marked.
    void levelsOfLinesWithDirectionControls_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("knownToDiffer");
        const std::pair<const char*, QString> lines[] = {
            {"Hebrew among Latin", u"ab \u05D0\u05D1 cd"_s},
            {"Latin among Hebrew", u"\u05D0\u05D1 ab cd \u05D2"_s},
            {"Arabic with its digits and ours", u"\u0639\u0631 \u0661\u0662 12 ab"_s},
            {"numbers with signs after Hebrew", u"\u05D0 -7 3.14 (12) b"_s},
            {"brackets around Latin in Hebrew", u"\u05D0 [x] (ab) \u05D1"_s},
            {"brackets around Hebrew in Latin", u"ab (\u05D0 \u05D1) c"_s},
            {"RLE and PDF", u"ab \u202B\u05D0 cd\u202C ef"_s},
            {"LRE in Hebrew", u"\u05D0 \u202Aab \u05D1\u202C \u05D2"_s},
            {"RLO over Latin", u"ab \u202Ecd ef\u202C gh"_s},
            {"LRO over Hebrew", u"\u05D0 \u202D\u05D1\u05D2\u202C \u05D3"_s},
            {"embeddings nested", u"ab \u202B\u05D0 \u202Acd \u202E12\u202C\u202C\u202C e"_s},
            {"an embedding left open", u"ab \u202B\u05D0 cd"_s},
            {"a PDF closing nothing", u"ab\u202C \u05D0\u202C cd"_s},
            {"RLI and PDI", u"ab \u2067\u05D0 cd\u2069 ef"_s},
            {"LRI in Hebrew", u"\u05D0 \u2066ab\u2069 \u05D1"_s},
            {"FSI with Hebrew first", u"ab \u2068\u05D0 cd\u2069 ef"_s},
            {"FSI with Latin first in Hebrew", u"\u05D0 \u2068ab \u05D1\u2069 \u05D2"_s},
            {"isolates nested", u"ab \u2067\u05D0 \u2066cd \u2068\u05D1\u2069\u2069\u2069 e"_s},
            {"an isolate left open", u"\u05D0 \u2066ab cd"_s},
            {"a PDI closing nothing", u"ab\u2069 \u05D0\u2069 cd"_s},
            {"an isolate first, a letter after it", u"\u2067\u05D0\u2069 ab"_s},
            {"brackets around an isolate", u"\u05D0 (\u2066x\u2069) b"_s},
            {"an embedding inside an isolate", u"\u05D0\u2067ab \u202A\u05D1\u202C\u2069 c"_s},
            {"an embedding closed after an isolate in it, a letter after",
             u"\u202B\u2066\u05D0\u2069\u202Cx"_s},
            {"a zero width space ending a line inside embeddings",
             u"ab \u202B\u202B\u05D0 cd\u200B"_s},
            {"an embedding control ending a right-to-left line inside an override",
             u"\u05D0 \u202Dab\u202A"_s},
        };
        for (const auto& [name, line] : lines) {
            QTest::newRow(name) << line << false;
        }
        QTest::newRow("an embedding closed after an isolate in it, a digit after")
            << u"\u202B\u2066\u05D0\u2069\u202C3"_s << true;
        QTest::newRow("an override and an embedding closed round an isolate, a bracket after")
            << u"\u202D\u202A\u061F\u202C\u2068\u05EA\u2069\u202C[x"_s << true;
    }

    void levelsOfLinesWithDirectionControls() {
        QFETCH(QString, line);
        QFETCH(bool, knownToDiffer);
        const std::vector<int> expected = qtReading(line).levels;
        const yrt::LineBidi bidi = yrt::LineBidi::of(viewOf(line));
        QString differences;
        for (qsizetype p = 0; p < line.size(); ++p) {
            const int ours = bidi.levelAt(static_cast<std::size_t>(p));
            const int qts = expected[static_cast<std::size_t>(p)];
            if (ours != qts) {
                differences += u" unit %1 (%2): %3, Qt's %4;"_s.arg(p)
                                   .arg(escaped(QStringView(line).mid(p, 1)))
                                   .arg(ours)
                                   .arg(qts);
            }
        }
        if (knownToDiffer) {
            QEXPECT_FAIL("",
                         "ICU resolves what follows an isolate in a closed embedding by the "
                         "Unicode algorithm; Qt's layout does not",
                         Continue);
        }
        QVERIFY2(differences.isEmpty(),
                 qPrintable(u"line \"%1\":%2"_s.arg(escaped(line), differences)));
    }
};

YRT_TEXTVIEW_QTEST_MAIN(TestLineLayout)
#include "tst_line_layout.moc"
