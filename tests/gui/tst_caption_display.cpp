// What a row of the structure tree shows of its caption. The head a row
// draws, taken from a prefix of the caption in UTF-16 and in UTF-8, against
// a plain reading over the whole caption; its elision against Qt's own
// elision of the whole caption, in several fonts and widths; the marks for
// control characters, laid out and painted. Then a tree with names of
// 16 Mi characters, of "e" and 5,000 combining accents and with a
// right-to-left override: painting, keys, clicks, hints, wheel and resize
// never read a whole caption, and what the row's caption is (its display
// text, its copy, type-to-find, its accessible name) stays whole.
#include "caption_delegate.h"
#include "caption_head.h"
#include "caption_marks.h"
#include "gui_test_support.h"
#include "project_index.h"
#include "structure_model.h"
#include "structure_tree.h"

#include <QAccessible>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The head by its definition, over the whole caption: graphemes from the
// start while there are fewer than 320 of them, they end within 2,048 units
// and none is longer than 32 units; a longer one is kept to its first 32
// units (a surrogate pair whole) if they end within 2,048, and then the
// caption is cut.
yrt::CaptionHead referenceHead(const QString& caption) {
    // The finder starts at position 0 and answers -1 once past the end, so an empty caption never
    // enters the loop and comes back whole and uncut.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, caption);
    qsizetype start = 0;
    int kept = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end >= 0; end = graphemes.toNextBoundary()) {
        // Tested when a further grapheme is found, not when the 320th is counted: 320 letters "a"
        // are whole, while 321 are cut to 320.
        if (kept == 320) {
            return {caption.left(start), true};
        }
        // This test comes before the one against 2,048, so an overlong grapheme can still give a
        // part. One from 2,000 to 2,100 is kept up to 2,032; one that starts at 2,030 would need
        // 2,062 and is dropped, leaving the head at 2,030.
        if (end - start > 32) {
            // The last unit that would be kept is at start + 31. If it opens a surrogate pair, one
            // unit less is kept, so that the head never ends in half a character.
            const qsizetype stop = caption[start + 31].isHighSurrogate() ? start + 31 : start + 32;
            return {caption.left(stop <= 2048 ? stop : start), true};
        }
        // This bound is met before the 320 only when graphemes average more than 6.4 units (2,048
        // / 320), as with stacked accents.
        if (end > 2048) {
            return {caption.left(start), true};
        }
        ++kept;
        start = end;
    }
    return {caption, false};
}

// The marks, as the tree is to show them: a left-to-right isolate of the
// control's name between thin spaces.
QString referenceMarked(const QString& caption) {
    // Only the controls listed here turn into marks; any other passes through as it is. A name
    // compared with this function's result needs each of its marked controls in this table.
    const std::map<char16_t, QString> names = {
        {u'\u202E', "RLO"}, {u'\u202D', "LRO"}, {u'\u2067', "RLI"},
        {u'\u2069', "PDI"}, {u'\u200F', "RLM"}, {u'\u061C', "ALM"},
        {u'\u009C', "ST"},  {u'\u0085', "NEL"}, {u'\u007F', "DEL"}};
    QString marked;
    for (const QChar c : caption) {
        const auto name = names.find(c.unicode());
        // One unit becomes the control's name and four units around it: U+202E turns into the
        // seven units U+2066, U+2009, "RLO", U+2009, U+2069. The isolate keeps the name's letters
        // from joining the text on either side when the line is ordered.
        marked += name == names.end() ? QString(c)
                                      : QStringLiteral("\u2066\u2009") + name->second +
                                            QStringLiteral("\u2009\u2069");
    }
    return marked;
}

// Gives exactly the asked number of units, so the last copy may be cut anywhere, even inside a
// grapheme. The unit must not be empty, or the loop never ends.
QString repeated(const QString& unit, qsizetype units) {
    QString text;
    while (text.size() < units) {
        text += unit;
    }
    text.truncate(units);
    return text;
}

QString describe(const QString& text) {
    QString shown;
    for (const QChar c : text.left(60)) {
        shown += c.unicode() < 0x7F && c.unicode() >= 0x20
                     ? QString(c)
                     : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown + (text.size() > 60 ? QStringLiteral("... (%1 units)").arg(text.size()) : "");
}

// A model over a project's index that counts how often a row's whole
// caption is asked for.
class CountingModel : public yrt::StructureModel {
  public:
    // Mutable because data() is const. It starts at zero with the model and is never reset, so it
    // also covers the building, expanding and first layout of the tree.
    mutable int wholeCaptions = 0;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        // Only rows with a parent count. The sections at the top level may be asked for their
        // display text freely, as their captions are short.
        if (role == Qt::DisplayRole && index.isValid() && index.parent().isValid()) {
            ++wholeCaptions;
        }
        return yrt::StructureModel::data(index, role);
    }
};

// A structure tree over a project of these names in "Files", in a window.
struct NamedTree {
    // The model is declared before the window, so it is destroyed after the window and the tree
    // inside it.
    CountingModel model;
    QWidget window;
    yrt::StructureTree* tree = nullptr;
    QModelIndex files;

    // The project index is set before the entries are appended from it, and the tree already has
    // the model when rows arrive. Expanding comes last, since the entries would otherwise stay
    // hidden under their section and nothing of them would be painted.
    explicit NamedTree(const QStringList& names) {
        model.setProjectIndex(yrt::test::projectIndexOf({}, names));
        window.resize(320, 300);
        // The window owns the tree as its parent widget; the pointer here is only for access.
        tree = new yrt::StructureTree(&window);
        tree->setGeometry(0, 0, 320, 300);
        tree->setModel(&model);
        model.addSection(-1, yrt::FileList::Globals);
        files = model.addSection(-2, yrt::FileList::Files);
        model.appendEntries(files, yrt::FileList::Files);
        tree->expandAll();
    }
    // Detaches the tree while model and view are both still alive, before the members are
    // destroyed.
    ~NamedTree() { tree->setModel(nullptr); }
    NamedTree(const NamedTree&) = delete;
    NamedTree& operator=(const NamedTree&) = delete;

    // The tests rely on entries keeping the order of the names given: entry(1) is the second name.
    [[nodiscard]] QModelIndex entry(int row) const { return model.index(row, 0, files); }
};

// 16,777,216, the count that the hint and the accessible name are expected to spell out.
const qsizetype kSixteenMi = qsizetype{1} << 24;

// "x.txt" has five characters, hence the 5 taken off: the total is exactly 16 Mi. The name is pure
// ASCII, so its units, characters and UTF-8 bytes all have the same count.
QString sixteenMiName() {
    return repeated(QStringLiteral("long name/"), kSixteenMi - 5) + QStringLiteral("x.txt");
}

// A single grapheme of 5,001 units: the bound of 32 units inside a grapheme is what cuts it, not
// the number of graphemes.
QString accentsName() {
    return QStringLiteral("e") + QString(5000, QChar(0x0301));
}

// Drawn raw, the override turns the letters after it around, so that the name reads
// "reportexe.txt" and hides its real ending.
const QString kOverrideName = QStringLiteral("report\u202Etxt.exe");

} // namespace

// Qt Test runs each private slot as a test; the slot ending in _data fills the table of fonts for
// the slot it is named after. As the class has Q_OBJECT in a source file, the .moc include at the
// end is needed.
class CaptionDisplayTest : public QObject {
    Q_OBJECT

  private slots:
    // --- the head ---------------------------------------------------------

    void headsAgainstTheWholeCaption() {
        // Pieces of one grapheme or more, in one and two units, joined and
        // stacked, so that names end on every kind of boundary near the bounds.
        const QStringList pieces = {
            "a",      "\u00E9", "e\u0301", "\u0915\u094D\u0937",  "\U0001F469\u200D\U0001F4BB",
            "\u05E9", "\u202E", "\u4E2D",  "\U00020000",          "\r\n",
            "\u0301", " ",      "\uFEFF",  "\U0001F1E9\U0001F1EA"};
        // The seed is fixed, so a failing name comes up again on the next run with the same
        // standard library.
        std::mt19937_64 random(30);
        const auto below = [&](int limit) {
            return std::uniform_int_distribution<int>(0, limit - 1)(random);
        };
        // Names right at the bounds. "e" with 31 accents is 32 units and stays whole; with 32 it
        // is 33 and gets cut. "x" with 30 accents fills units 0 to 30, so the surrogate pair after
        // them begins at unit 31 and only 31 units are kept.
        QStringList names = {QString(),
                             QStringLiteral("a"),
                             repeated("a", 320),
                             repeated("a", 321),
                             repeated("\u4E2D", 2048),
                             repeated("\U00020000", 1030),
                             QStringLiteral("e") + QString(31, QChar(0x0301)),
                             QStringLiteral("e") + QString(32, QChar(0x0301)),
                             QString(31, QChar(0x0301)) + QStringLiteral("\U0001F600"),
                             QStringLiteral("x") + QString(30, QChar(0x0301)) +
                                 QStringLiteral("\U0001F3FB\U0001F3FB"),
                             accentsName()};
        for (int i = 0; i < 400; ++i) {
            // The four lengths take turns, 100 names each. They are lower limits: the last piece
            // is added whole and may run past them.
            const int length = std::array{20, 330, 2100, 7000}[static_cast<std::size_t>(i % 4)];
            QString name;
            while (name.size() < length) {
                // In about one of 20 turns the piece gives way to a run of 0 to 59 accents. They
                // join the grapheme before them, so longer runs push it past 32 units at random
                // places in the name.
                const QString& piece = pieces[below(static_cast<int>(pieces.size()))];
                // Now and then a run of marks, long or short.
                name += below(20) == 0 ? QString(below(60), QChar(0x0301)) : piece;
            }
            names.append(name);
        }
        for (const QString& name : names) {
            const yrt::CaptionHead expected = referenceHead(name);
            const yrt::CaptionHead fromUnits = yrt::captionHead(QStringView(name));
            QVERIFY2(fromUnits.text == expected.text && fromUnits.cut == expected.cut,
                     qPrintable(describe(name)));
            const QByteArray utf8 = name.toUtf8();
            const yrt::CaptionHead fromBytes =
                yrt::captionHead(std::string_view(utf8.constData(), utf8.size()));
            // A byte-order mark at the start is no character of the caption.
            const yrt::CaptionHead read = referenceHead(QString::fromUtf8(utf8));
            QVERIFY2(fromBytes.text == read.text && fromBytes.cut == read.cut,
                     qPrintable(describe(name)));
        }
    }

    // The expected head is taken from Qt's own decoding of all the bytes, so the number of
    // replacement characters for a broken sequence is whatever Qt makes of it, and a prefix must
    // come to the same.
    void headsOfMalformedUtf8ReadAsQtReadsThem() {
        // Broken sequences alone, at the end of a short name and far behind the head. 7,000 stray
        // continuation bytes decode to as many replacement characters, of which 320 are kept;
        // where hundreds of letters come first, the head is 320 letters and the odd tail only
        // counts as more to come.
        const std::vector<std::string> names = {
            "\xFF",
            "ab\xC3",
            "\xE2\x82",
            std::string(7000, '\x80'),
            std::string(6200, 'a') + "\xF0\x9F\x98\x80" + std::string(10, 'b'),
            "\xEF\xBB\xBF" + std::string(2100, 'a'),
            std::string(2047, 'a') + "\xF0\x9F\x98",
            std::string(6170, 'a') + "\xE4\xB8\xAD\xE4\xB8\xAD",
        };
        for (const std::string& name : names) {
            const QString whole =
                QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            const yrt::CaptionHead expected = referenceHead(whole);
            const yrt::CaptionHead head = yrt::captionHead(std::string_view(name));
            QVERIFY2(head.text == expected.text && head.cut == expected.cut,
                     qPrintable(describe(whole)));
        }
    }

    void longNamesHaveShortHeads() {
        const QString sixteen = sixteenMiName();
        const QByteArray utf8 = sixteen.toUtf8();
        const yrt::CaptionHead head =
            yrt::captionHead(std::string_view(utf8.constData(), utf8.size()));
        QVERIFY(head.cut);
        QCOMPARE(head.text, sixteen.left(320));
        // The count is taken over all the bytes, not the head; in ASCII each byte is one
        // character.
        QCOMPARE(yrt::characterCount(std::string_view(utf8.constData(), utf8.size())),
                 std::size_t(kSixteenMi));

        // The string behind this view is gone at the end of the statement, while the head is
        // compared after it. The head must therefore hold its own text.
        const yrt::CaptionHead accents = yrt::captionHead(QStringView(accentsName()));
        QVERIFY(accents.cut);
        QCOMPARE(accents.text, QStringLiteral("e") + QString(31, QChar(0x0301)));
    }

    // --- elision against Qt's ------------------------------------------------

    void elisionAgainstQts_data() {
        QTest::addColumn<QFont>("font");
        // If a font is not installed, Qt puts another in its place. The comparisons still hold, as
        // both sides are measured with the same metrics; only the variety of fonts shrinks.
        QFont sans(QStringLiteral("DejaVu Sans"));
        sans.setPointSize(9);
        QFont serif(QStringLiteral("Liberation Serif"));
        serif.setPointSize(12);
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPointSize(10);
        QFont bold(QStringLiteral("Liberation Sans"));
        bold.setPixelSize(15);
        bold.setBold(true);
        bold.setItalic(true);
        QTest::newRow("sans 9 pt") << sans;
        QTest::newRow("serif 12 pt") << serif;
        QTest::newRow("mono 10 pt") << mono;
        QTest::newRow("bold italic 15 px") << bold;
    }
    void elisionAgainstQts() {
        QFETCH(QFont, font);
        const QFontMetrics metrics(font);
        // These must be shorter than their heads and free of marked controls, because the expected
        // text is Qt's elision of the raw name. The last one, 300 units, stays just under the 320
        // graphemes.
        const QStringList shortNames = {
            "",
            "a",
            "src/ui/main window.cpp",
            "caf\u00E9 cre\u0300me/r\u00E9sum\u00E9 na\u0308ive.txt",
            "\u05E9\u05DC\u05D5\u05DD/hello \u05E2\u05D5\u05DC\u05DD.txt",
            "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645.txt",
            "\u0915\u094D\u0937\u093F\u0924\u093F\u091C \u0939\u093F\u0928\u094D\u0926\u0940",
            "\u4E2D\u6587\u6587\u4EF6\u540D/\u65E5\u672C\u8A9E.txt",
            "\U0001F469\u200D\U0001F4BB notes \U0001F1E9\U0001F1EA.md",
            "fi ffl AV To Wa kerning and ligatures",
            "e" + QString(20, QChar(0x0301)) + "x",
            repeated("wide W and thin i ", 300),
        };
        const QList<Qt::TextElideMode> modes = {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle,
                                                Qt::ElideNone};
        for (const QString& name : shortNames) {
            const yrt::ShownCaption shown = yrt::shownCaption(yrt::captionHead(QStringView(name)));
            QVERIFY(!shown.cut);
            const int advance = metrics.horizontalAdvance(name);
            // The widths close in on the point where the text just fits: one less, equal, one
            // more. For the empty name the advance is 0, so this also tries a width of -1.
            for (const int width : {0, 1, 5, 20, 50, 100, advance / 3, advance / 2, advance - 1,
                                    advance, advance + 1, 2 * advance}) {
                for (const Qt::TextElideMode mode : modes) {
                    QCOMPARE(yrt::elidedCaption(shown, metrics, mode, width),
                             metrics.elidedText(name, mode, width));
                }
            }
        }

        // Names longer than their heads, where Qt can still elide them whole:
        // wherever the head does not fit, the row shows what Qt shows.
        const QStringList longNames = {
            repeated("some/folder/name ", 5000), repeated("\u0915\u094D\u0937\u093F ", 3000),
            repeated("\u4E2D\u6587", 2500),      repeated("\u05E9\u05DC\u05D5\u05DD abc ", 4000),
            repeated("fi ffl AV To ", 9000),
        };
        for (const QString& name : longNames) {
            const yrt::ShownCaption shown = yrt::shownCaption(yrt::captionHead(QStringView(name)));
            // Guards the test itself: a name that was no longer cut would not exercise the bounded
            // head at all.
            QVERIFY(shown.cut);
            const int head = metrics.horizontalAdvance(shown.text);
            // All but the fixed widths derive from the head's own, so that they stay below it in
            // every font. Only elision on the right is compared here: on the left or in the middle
            // Qt would show the end of the caption, which the head does not contain.
            for (const int width : {0, 1, 20, 100, 250, head / 3, head / 2, head - 40, head - 1}) {
                QCOMPARE(yrt::elidedCaption(shown, metrics, Qt::ElideRight, width),
                         metrics.elidedText(name, Qt::ElideRight, width));
            }
            // Wider than the head: the head and the ellipsis, in any mode.
            const QString bounded = shown.text + yrt::ellipsisOf(metrics);
            QCOMPARE(yrt::boundedText(shown, metrics), bounded);
            for (const Qt::TextElideMode mode : modes) {
                QCOMPARE(yrt::elidedCaption(shown, metrics, mode,
                                            metrics.horizontalAdvance(bounded) + 10),
                         bounded);
            }
        }

        // Names with controls elide as their marked text does.
        const QStringList controlled = {"report\u202Etxt.exe", "\u2067abc\u2069 def",
                                        "a\u200Fb\u061Cc",     "a\u009Cb and more text",
                                        "\u007F\u0085",        "\u202D\u05E9\u05DC\u05D5\u05DD"};
        // Marks are made first and elision works on the result, so a mark takes its full width.
        // "report", the override and "txt.exe" are 14 units raw and 20 marked, since one unit
        // becomes seven.
        for (const QString& name : controlled) {
            const yrt::ShownCaption shown = yrt::shownCaption(yrt::captionHead(QStringView(name)));
            const QString marked = referenceMarked(name);
            QCOMPARE(shown.text, marked);
            const int advance = metrics.horizontalAdvance(marked);
            for (const int width : {0, 10, advance / 2, advance - 1, advance}) {
                for (const Qt::TextElideMode mode : modes) {
                    QCOMPARE(yrt::elidedCaption(shown, metrics, mode, width),
                             metrics.elidedText(marked, mode, width));
                }
            }
        }
    }

    // --- marks ---------------------------------------------------------------

    void controlsCannotReorderTheCaption() {
        // The override would show "def" backwards; as a mark it reorders
        // nothing, in a left-to-right row and a right-to-left one.
        const QString name = QStringLiteral("x\u202Edef\u202Cy");
        const yrt::ShownCaption shown = yrt::shownCaption(yrt::captionHead(QStringView(name)));
        // One for the override and one for U+202C, which ends it; both count as controls to be
        // marked.
        QCOMPARE(shown.marks.size(), std::size_t{2});
        // Lays the text out on one line and returns where the glyphs of d, e and f stand, in the
        // order of the string. Rising values mean they read left to right. Each letter is looked
        // up by its first occurrence, so it must not appear earlier in the text.
        const auto positions = [](const QString& text, Qt::LayoutDirection direction) {
            QTextLayout layout(text, QFont(QStringLiteral("DejaVu Sans")));
            QTextOption option;
            option.setTextDirection(direction);
            layout.setTextOption(option);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            // Where each letter's glyph stands.
            QList<qreal> x;
            for (const QChar letter : {u'd', u'e', u'f'}) {
                // Glyph runs can be asked for only after endLayout(). A letter without a glyph
                // gives -1; if all three lack one, the values are equal and the strict comparisons
                // below fail rather than pass by accident.
                const QList<QGlyphRun> runs =
                    layout.glyphRuns(static_cast<int>(text.indexOf(letter)), 1);
                x.append(runs.isEmpty() || runs.front().positions().isEmpty()
                             ? -1
                             : runs.front().positions().front().x());
            }
            return x;
        };
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            const QList<qreal> raw = positions(name, direction);
            // Shows first that the raw name does get reversed. Without this, the check of the
            // marked text would also pass where the layout ignored overrides altogether.
            QVERIFY2(raw[0] > raw[1] && raw[1] > raw[2], "the override reverses its letters");
            const QList<qreal> x = positions(shown.text, direction);
            QVERIFY(x[0] < x[1] && x[1] < x[2]);
        }
    }

    // The comparison is of pixels, not strings: a name that spells out a mark by hand, with the
    // same thin spaces and even the same isolates, must still be painted differently from the
    // control itself.
    void differentNamesNeverLookAlike() {
        // Each a control, or text that reads like the mark a control shows as.
        const QStringList names = {
            "a\u202Eb", "a\u202Db", "a\u200Fb",          "ab",
            "aRLOb",    "a RLO b",  "a\u2009RLO\u2009b", "a\u2066\u2009RLO\u2009\u2069b",
            "a\u009Cb", "aSTb",     "a\u2069b",          "a\u2066b\u2069"};
        yrt::test::StringCaptionModel model;
        // The section has payload -1 and the entries count up from 0, so an entry's payload is its
        // place in the list. The list is captured by reference and has to outlive the model's use
        // of it.
        model.setCaptions([&](std::int32_t payload) {
            return payload < 0 ? QStringLiteral("Files") : names.value(payload);
        });
        QWidget window;
        auto* tree = new yrt::StructureTree(&window);
        tree->setGeometry(0, 0, 300, 400);
        tree->setModel(&model);
        const QModelIndex files = model.addSection(-1, yrt::FileList::Files);
        model.appendEntries(files, 0, static_cast<int>(names.size()));
        tree->expandAll();
        QVERIFY(yrt::test::showActive(window));
        QList<QImage> rows;
        for (int row = 0; row < names.size(); ++row) {
            const QRect rect = tree->visualRect(model.index(row, 0, files));
            // Each picture is 150 pixels wide and starts at its row's corner, so where a row lies
            // in the pane does not matter and a difference comes from what was painted.
            rows.append(
                tree->viewport()->grab(QRect(rect.topLeft(), QSize(150, rect.height()))).toImage());
        }
        // Each pair once: 12 names give 66 comparisons.
        for (int a = 0; a < rows.size(); ++a) {
            for (int b = a + 1; b < rows.size(); ++b) {
                QVERIFY2(rows[a] != rows[b],
                         qPrintable(describe(names[a]) + " / " + describe(names[b])));
            }
        }
        tree->setModel(nullptr);
    }

    void plainCaptionsLookAsQtDrawsThem() {
        // Names without controls, short of their heads: each row as a plain
        // QTreeView with Qt's own delegate draws it, selected or not.
        const QStringList names = {"src/ui/main window.cpp",
                                   "caf\u00E9 cre\u0300me.txt",
                                   "\u05E9\u05DC\u05D5\u05DD/hello.txt",
                                   "\u4E2D\u6587.txt",
                                   "fi ffl AV To Wa",
                                   ""};
        yrt::test::StringCaptionModel model;
        model.setCaptions([&](std::int32_t payload) {
            return payload < 0 ? QStringLiteral("Files") : names.value(payload);
        });
        QWidget window;
        auto* ours = new yrt::StructureTree(&window);
        auto* qts = new QTreeView(&window);
        // Whatever affects drawing must be set alike on both trees, since the pictures are
        // compared pixel by pixel. A display setting changed in one of them has to be repeated for
        // the other.
        for (QTreeView* tree : {static_cast<QTreeView*>(ours), qts}) {
            tree->setModel(&model);
            tree->setHeaderHidden(true);
            tree->setRootIsDecorated(false);
            tree->setUniformRowHeights(true);
            tree->setTextElideMode(Qt::ElideRight);
        }
        ours->setGeometry(0, 0, 300, 200);
        qts->setGeometry(300, 0, 300, 200);
        // With one style for both, a difference can be put down to the tree or its delegate.
        qts->setStyle(ours->style());
        const QModelIndex files = model.addSection(-1, yrt::FileList::Files);
        model.appendEntries(files, 0, static_cast<int>(names.size()));
        ours->expandAll();
        qts->expandAll();
        // Equal column widths, as these decide where a caption is elided and how far a selection
        // reaches.
        ours->header()->resizeSection(0, 300);
        qts->header()->resizeSection(0, 300);
        QVERIFY(yrt::test::showActive(window));
        // Two passes over the names: the first without choosing a row, the second with the row
        // made current in both trees. With six names, i = 8 is row 2, selected.
        for (int i = 0; i < 2 * names.size(); ++i) {
            const int row = i % static_cast<int>(names.size());
            const QModelIndex index = model.index(row, 0, files);
            if (i >= names.size()) {
                ours->setCurrentIndex(index);
                qts->setCurrentIndex(index);
            }
            // The row's start (the edge of our pane may show the focus), its
            // tree focused.
            const auto grab = [&](QTreeView* tree) {
                // Only one tree can have the focus, and a selection may be drawn differently
                // without it, so each takes it just before its picture is made.
                tree->setFocus();
                const QRect rect = tree->visualRect(index);
                return tree->viewport()
                    ->grab(QRect(rect.topLeft(), QSize(200, rect.height())))
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            };
            QVERIFY2(grab(ours) == grab(qts), qPrintable(describe(names[row])));
        }
        ours->setModel(nullptr);
        qts->setModel(nullptr);
    }

    // --- a tree of long and strange names ------------------------------------

    void showingNeverReadsAWholeCaption() {
        NamedTree named({"first.txt", sixteenMiName(), accentsName(), kOverrideName, "last.txt"});
        yrt::StructureTree* tree = named.tree;
        QVERIFY(yrt::test::showActive(named.window));
        tree->setFocus();
        // The four steps down pass over the strange names one by one; the others jump.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                                  Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Up}) {
            QTest::keyClick(tree, key);
            // Paints at once. A mere update request could be merged with later ones, and some
            // states would never be drawn before the count is checked.
            tree->viewport()->repaint();
        }
        // On the caption's start: it is wider than the pane.
        tree->horizontalScrollBar()->setValue(0);
        const QPoint at = tree->captionRect(named.entry(1)).topLeft() + QPoint(20, 5);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(tree->currentIndex(), named.entry(1));
        // The event is sent directly, which spares waiting for the pointer to rest over the row.
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        // Kept now, since the wheel and the resize below may close the hint.
        const QString tip = QToolTip::text();
        QWheelEvent wheel(QPointF(at), tree->viewport()->mapToGlobal(QPointF(at)), QPoint(),
                          QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(tree->viewport(), &wheel);
        named.window.resize(200, 150);
        tree->resize(200, 150);
        tree->viewport()->repaint();
        QCoreApplication::processEvents();
        // Checked before the test itself goes on to ask about captions, so the zero covers exactly
        // what the tree did, from its construction on.
        QCOMPARE(named.model.wholeCaptions, 0);

        // The hint is bounded, and so is the width the column takes.
        QVERIFY2(tip.size() < 1000, qPrintable(QString::number(tip.size())));
        // U+2068 and U+2069 isolate the caption, so right-to-left text in it cannot reorder
        // "Files: " before it or the count after it.
        QVERIFY(tip.startsWith(QStringLiteral("Files: \u2068") + sixteenMiName().left(100)));
        QVERIFY(tip.endsWith(QStringLiteral("\u2069\u2026 (16777216 characters)")));
        const QString bounded =
            yrt::boundedText(yrt::CaptionDelegate::shownOf(named.entry(1)), tree->fontMetrics());
        QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
        // The 200 pixels leave room for indentation and margins. A column as wide as the whole
        // name would exceed this by far.
        QVERIFY(tree->horizontalScrollBar()->maximum() <
                tree->fontMetrics().horizontalAdvance(bounded) + 200);
        QToolTip::hideText();
    }

    void theCaptionStaysWhole() {
        const QString sixteen = sixteenMiName();
        // Two names alike far past any head.
        const QString alikeA = repeated(QStringLiteral("alike/"), 6000) + QStringLiteral("A.txt");
        // The two names share 6,000 units and differ only in the next one, so anything that
        // compares heads alone would take the first for the second.
        const QString alikeB = repeated(QStringLiteral("alike/"), 6000) + QStringLiteral("B.txt");
        NamedTree named({"first.txt", sixteen, accentsName(), kOverrideName, alikeA, alikeB});
        yrt::StructureTree* tree = named.tree;
        QVERIFY(yrt::test::showActive(named.window));
        tree->setFocus();

        const QList<std::pair<int, QString>> rows = {
            {1, sixteen}, {2, accentsName()}, {3, kOverrideName}, {5, alikeB}};
        for (const auto& [row, caption] : rows) {
            QCOMPARE(named.entry(row).data(Qt::DisplayRole).toString(), caption);
            tree->setCurrentIndex(named.entry(row));
            // Otherwise a copy that did nothing could leave the previous row's text behind.
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
            QVERIFY2(QGuiApplication::clipboard()->text() == caption,
                     qPrintable(describe(caption)));
        }

        // Type-to-find compares the whole caption, past any head.
        tree->setCurrentIndex(named.entry(0));
        // Taking off ".txt" leaves 6,001 units that end in "B". Row 4 agrees with the first 6,000
        // and fails on the last, so only a comparison of the whole text arrives at row 5.
        tree->keyboardSearch(alikeB.left(alikeB.size() - 4));
        QCOMPARE(tree->currentIndex(), named.entry(5));

        // Screen readers hear the head, and how long a cut caption is.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tree);
        QVERIFY(accessible != nullptr);
        QStringList names;
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* child = accessible->child(i);
            // The column header is a child of the tree for screen readers too, and is left out so
            // that the list holds just the rows, sections included.
            if (child != nullptr && child->role() != QAccessible::ColumnHeader) {
                names << child->text(QAccessible::Name);
            }
        }
        // In the order of the rows. The 5,001 is "e" and its accents, the 6,005 is 6,000 shared
        // units and "A.txt" or "B.txt". The name with the override is given raw, not with its
        // mark.
        const QStringList expected = {
            "Globals",
            "Files",
            "first.txt",
            sixteen.left(320) + QStringLiteral("\u2026 (16777216 characters)"),
            QStringLiteral("e") + QString(31, QChar(0x0301)) +
                QStringLiteral("\u2026 (5001 characters)"),
            kOverrideName,
            alikeA.left(320) + QStringLiteral("\u2026 (6005 characters)"),
            alikeB.left(320) + QStringLiteral("\u2026 (6005 characters)")};
        // The sizes must match before the loop, which indexes both lists with one counter.
        QCOMPARE(names.size(), expected.size());
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY2(names[i] == expected[i], qPrintable(describe(names[i])));
        }
    }
};

YRT_QTEST_MAIN(CaptionDisplayTest)

#include "tst_caption_display.moc"
