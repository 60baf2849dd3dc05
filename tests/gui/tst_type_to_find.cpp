// Type-to-find in the structure tree, held against QTreeView's own
// keyboardSearch over the same model: random trees, random keys and pauses,
// the focused row compared after every key. Beside it, the parts the fast
// search rests on, each against a plain reading: the caption initials
// against the captions the rows show, the vector scan against a loop, the
// caption taken from a name alone against the key and the pattern, and the
// comparison of a caption in UTF-8 against QString's.
#include "caption.h"
#include "caption_initials.h"
#include "gui_test_support.h"
#include "project_index.h"
#include "reference_caption.h"
#include "reference_key.h"
#include "structure_model.h"

#include <QStatusBar>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Random = std::mt19937_64;

int below(Random& random, int limit) {
    return std::uniform_int_distribution<int>(0, limit - 1)(random);
}

bool chance(Random& random, int percent) {
    return below(random, 100) < percent;
}

// Pieces names are made of, in UTF-8: both cases of ASCII and other
// letters, letters whose folding is unusual (Kelvin sign, long s, final
// sigma, dotted I, titlecase digraphs, Cherokee, which folds to upper case,
// letters beyond the BMP).
const std::vector<std::string>& namePieces() {
    static const std::vector<std::string> pieces = {
        "a",
        "b",
        "c",
        "s",
        "t",
        "g",
        "f",
        "A",
        "B",
        "C",
        "S",
        "T",
        "G",
        "F",
        "src",
        "Src",
        "tests",
        "Globals",
        "files",
        "value_",
        "1",
        "42",
        ".txt",
        "/",
        "_",
        " ",
        "-",
        "+",
        "*",
        "\xC3\xA9",         // é
        "\xC3\x89",         // É
        "\xC3\x9F",         // ß
        "\xE1\xBA\x9E",     // ẞ
        "\xC5\xBF",         // ſ, folds to s
        "\xE2\x84\xAA",     // Kelvin sign, folds to k
        "k",                //
        "\xCF\x83",         // σ
        "\xCE\xA3",         // Σ
        "\xCF\x82",         // ς, folds to σ
        "\xC4\xB0",         // İ
        "\xC4\xB1",         // ı
        "\xC7\x85",         // ǅ
        "\xC7\x84",         // Ǆ
        "\xC2\xB5",         // µ, folds to μ
        "\xCE\xBC",         // μ
        "\xE1\x8E\xA0",     // Cherokee Ꭰ
        "\xEA\xAD\xB0",     // Cherokee ꭰ, folds to Ꭰ
        "\xF0\x90\x90\x80", // Deseret 𐐀
        "\xF0\x90\x90\xA8", // Deseret 𐐨
        "\xF0\x9F\x98\x80", // 😀
    };
    return pieces;
}

// What makes a caption differ from its name, or a name differ from its
// bytes (a byte that is no UTF-8).
const std::vector<std::string>& captionChangers() {
    static const std::vector<std::string> pieces = {
        "\"]", "[name=\"", "\n", "\r", "\xC2\x85", "\xE2\x80\xA8", "\"", "[", "]", "\x80",
    };
    return pieces;
}

// A byte-order mark, which QString::fromUtf8 drops at the start.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::vector<std::string> randomNames(Random& random, int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!names.empty() && chance(random, 10)) {
            names.push_back(names[static_cast<std::size_t>(below(random, i))]); // a duplicate
            continue;
        }
        std::string name;
        if (chance(random, 4)) {
            names.push_back(name); // empty
            continue;
        }
        if (chance(random, 4)) {
            name += kByteOrderMark;
        }
        const int pieces = 1 + below(random, 5);
        for (int p = 0; p < pieces; ++p) {
            const auto& pool = chance(random, 8) ? captionChangers() : namePieces();
            name += pool[static_cast<std::size_t>(below(random, static_cast<int>(pool.size())))];
        }
        names.push_back(name);
    }
    return names;
}

std::string xmlText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '\r':
            escaped += "&#13;"; // a CR as written would be read as a line feed
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray projectFile(const std::vector<std::string>& globals,
                       const std::vector<std::string>& files) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project>\n";
    for (const auto& [section, names] : {std::pair{"globals", &globals}, {"files", &files}}) {
        xml += std::string("<") + section + ">\n";
        for (const std::string& name : *names) {
            xml += "<file><name>" + xmlText(name) + "</name><source>eA==</source></file>\n";
        }
        xml += std::string("</") + section + ">\n";
    }
    xml += "</project>\n";
    return QByteArray::fromStdString(xml);
}

// The key Qt's keyboard would give for typed text.
Qt::Key keyFor(const QString& text) {
    if (text.size() != 1 || text.front().isSurrogate()) {
        return Qt::Key_unknown;
    }
    return static_cast<Qt::Key>(text.front().toUpper().unicode());
}

void typeInto(QWidget* widget, const QString& text) {
    const Qt::KeyboardModifiers modifiers =
        text.size() == 1 && text.front().isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::sendKeyEvent(QTest::Click, widget, keyFor(text), text, modifiers);
}

// The keyboard input interval as the test sets it: an hour while keys come
// one after the other, none for a pause (with a moment's wait, so that
// every view's clock has moved on).
class KeyboardInterval {
  public:
    KeyboardInterval() : saved_(QApplication::keyboardInputInterval()) {
        QApplication::setKeyboardInputInterval(kHour);
    }
    ~KeyboardInterval() { QApplication::setKeyboardInputInterval(saved_); }
    KeyboardInterval(const KeyboardInterval&) = delete;
    KeyboardInterval& operator=(const KeyboardInterval&) = delete;

    static void pauseBefore(const std::function<void()>& typing) {
        QApplication::setKeyboardInputInterval(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        typing();
        QApplication::setKeyboardInputInterval(kHour);
    }

  private:
    static constexpr int kHour = 3'600'000;
    int saved_;
};

QString describe(const QModelIndex& index) {
    if (!index.isValid()) {
        return QStringLiteral("none");
    }
    return QStringLiteral("%1/%2 \"%3\"")
        .arg(index.parent().isValid() ? QString::number(index.parent().row())
                                      : QStringLiteral("top"))
        .arg(index.row())
        .arg(index.data().toString().left(30));
}

// The rows of a model, sections and entries, in model order.
QList<QModelIndex> allRows(const QAbstractItemModel& model) {
    QList<QModelIndex> rows;
    for (int s = 0; s < model.rowCount({}); ++s) {
        const QModelIndex section = model.index(s, 0, {});
        rows.append(section);
        for (int r = 0; r < model.rowCount(section); ++r) {
            rows.append(model.index(r, 0, section));
        }
    }
    return rows;
}

// Plays random keys, pauses, folds and focus moves on two trees over one
// model, ours and QTreeView, and compares their focused rows after each key.
void playAgainstQt(QTreeView* ours, QTreeView* qts, Random& random, int steps) {
    const QAbstractItemModel& model = *ours->model();
    const QList<QModelIndex> rows = allRows(model);
    const int sections = model.rowCount({});
    const KeyboardInterval interval;
    const auto captionOf = [&](const QModelIndex& index) { return index.data().toString(); };
    // What a user may type: units of captions, some in the other case, and
    // characters no caption starts with.
    const auto someUnit = [&](const QString& caption, int at) {
        QChar c = caption.at(at);
        if (chance(random, 30)) {
            c = c.isUpper() ? c.toLower() : c.toUpper();
        }
        return QString(c);
    };
    const QStringList strays = {
        QStringLiteral("z"),      QStringLiteral("Q"),          QStringLiteral("%"),
        QStringLiteral(" "),      QStringLiteral("-"),          QStringLiteral("+"),
        QStringLiteral("*"),      QStringLiteral("\u00DF"),     QStringLiteral("\u212A"),
        QStringLiteral("\u03C2"), QStringLiteral("\U0001F600"), QStringLiteral("ab")};
    for (int step = 0; step < steps; ++step) {
        const int action = below(random, 100);
        if (action < 8) {
            const QModelIndex section = model.index(below(random, sections), 0, {});
            const bool expand = !ours->isExpanded(section);
            ours->setExpanded(section, expand);
            qts->setExpanded(section, expand);
            continue;
        }
        if (action < 16) {
            const QModelIndex target = chance(random, 15)
                                           ? QModelIndex()
                                           : rows.at(below(random, static_cast<int>(rows.size())));
            for (QTreeView* tree : {ours, qts}) {
                if (target.isValid()) {
                    tree->setCurrentIndex(target);
                } else {
                    tree->selectionModel()->clearCurrentIndex();
                }
            }
            continue;
        }
        // Texts, each one key event: a caption's first units one by one, a
        // unit repeated, a stray, or a whole surrogate pair in one event.
        QStringList texts;
        const QString caption = captionOf(rows.at(below(random, static_cast<int>(rows.size()))));
        if (action < 60 && !caption.isEmpty()) {
            const int length =
                std::min<int>(1 + below(random, 5), static_cast<int>(caption.size()));
            for (int at = 0; at < length; ++at) {
                if (caption.at(at).isHighSurrogate() && at + 1 < caption.size() &&
                    chance(random, 50)) {
                    texts.append(caption.mid(at, 2));
                    ++at;
                } else {
                    texts.append(someUnit(caption, at));
                }
            }
        } else if (action < 80 && !caption.isEmpty()) {
            const QString unit = someUnit(caption, 0);
            for (int n = 1 + below(random, 4); n > 0; --n) {
                texts.append(unit);
            }
        } else {
            texts.append(strays.at(below(random, static_cast<int>(strays.size()))));
        }
        for (const QString& text : texts) {
            // "/" folds a section in our tree instead; control characters
            // come from no keyboard.
            if (text == QStringLiteral("/") || text.front().unicode() < 0x20) {
                break;
            }
            const QModelIndex before = ours->currentIndex();
            const auto typing = [&] {
                typeInto(ours, text);
                typeInto(qts, text);
            };
            const bool pause = chance(random, 25);
            if (pause) {
                KeyboardInterval::pauseBefore(typing);
            } else {
                typing();
            }
            const QString what = QStringLiteral("step %1, typed \"%2\"%3 from %4: ours %5, Qt's %6")
                                     .arg(step)
                                     .arg(text)
                                     .arg(pause ? QStringLiteral(" after a pause") : QString())
                                     .arg(describe(before), describe(ours->currentIndex()),
                                          describe(qts->currentIndex()));
            QVERIFY2(ours->currentIndex() == qts->currentIndex(), qPrintable(what));
        }
    }
}

// Two trees over one model, ours and QTreeView, every section expanded. With
// the sections "Globals" and "Files" the model is the window's, loaded from
// a project with these names; otherwise a model of its own gives the
// captions as strings.
class TwoTrees {
  public:
    TwoTrees(const QStringList& sections, const QList<QStringList>& entries) {
        if (sections == QStringList{QStringLiteral("Globals"), QStringLiteral("Files")}) {
            std::vector<std::string> names[2];
            for (int s = 0; s < 2; ++s) {
                for (const QString& name : entries.value(s)) {
                    names[s].push_back(name.toStdString());
                }
            }
            path_ = yrt::test::writeFile(dir_, QStringLiteral("p.yrt"),
                                         projectFile(names[0], names[1]));
            window_ = yrt::test::shownMainWindow();
            window_->ReloadFile(path_);
            model_ = window_->structureModel();
            ours_ = window_->vtStructure;
        } else {
            captions_ = entries;
            sections_ = sections;
            for (int s = 0; s < sections.size(); ++s) {
                for (int row = 0; row < entries.value(s).size(); ++row) {
                    payloads_.append({s, row});
                }
            }
            own_.setCaptions([this](std::int32_t payload) {
                if (payload < 0) {
                    return sections_.value(-payload - 1);
                }
                const auto [s, row] = payloads_.value(payload);
                return captions_.value(s).value(row);
            });
            model_ = &own_;
            ours_ = new yrt::StructureTree(&holder_);
            ours_->setModel(&own_);
            int first = 0;
            for (int s = 0; s < sections.size(); ++s) {
                const QModelIndex section = own_.addSection(-s - 1, yrt::FileList::Files);
                own_.appendEntries(section, first, static_cast<int>(entries.value(s).size()));
                first += static_cast<int>(entries.value(s).size());
            }
            holder_.show();
        }
        qts_.setModel(model_);
        for (int s = 0; s < model_->rowCount({}); ++s) {
            ours_->expand(model_->index(s, 0, {}));
            qts_.expand(model_->index(s, 0, {}));
        }
        qts_.show();
    }
    ~TwoTrees() {
        qts_.setModel(nullptr);
        if (!window_) {
            ours_->setModel(nullptr);
        }
    }
    TwoTrees(const TwoTrees&) = delete;
    TwoTrees& operator=(const TwoTrees&) = delete;

    [[nodiscard]] yrt::StructureTree* ours() const { return ours_; }
    [[nodiscard]] QTreeView* qts() { return &qts_; }
    [[nodiscard]] const QAbstractItemModel& model() const { return *model_; }

  private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<TfrmYRTBrowser> window_;
    QStringList sections_;
    QList<QStringList> captions_;
    QList<std::pair<int, int>> payloads_;
    yrt::test::StringCaptionModel own_;
    QWidget holder_;
    QAbstractItemModel* model_ = nullptr;
    yrt::StructureTree* ours_ = nullptr;
    QTreeView qts_;
};

} // namespace

class TypeToFindTest : public QObject {
    Q_OBJECT

  private slots:
    // The initial a caption gets decides the comparison of its first unit:
    // two units compare equal ignoring case exactly when their initials are
    // equal, and no unit folds to the marks.
    void initialsDecideTheFirstUnit() {
        std::vector<char16_t> cased; // units that case mapping changes, and their images
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            const auto unit = static_cast<char16_t>(u);
            const char32_t folded = QChar::toCaseFolded(u);
            QVERIFY2(folded != yrt::CaptionInitials::kEmpty && folded != yrt::CaptionInitials::kAny,
                     qPrintable(QString::number(u, 16)));
            QCOMPARE(yrt::CaptionInitials::fold(unit) == yrt::CaptionInitials::kAny,
                     folded > 0xFFFF);
            const std::array<char32_t, 4> images = {folded, QChar::toUpper(u), QChar::toLower(u),
                                                    QChar::toTitleCase(u)};
            if (std::any_of(images.begin(), images.end(), [u](char32_t c) { return c != u; })) {
                cased.push_back(unit);
                for (const char32_t image : images) {
                    if (image <= 0xFFFF) {
                        cased.push_back(static_cast<char16_t>(image));
                    }
                }
            }
        }
        std::sort(cased.begin(), cased.end());
        cased.erase(std::unique(cased.begin(), cased.end()), cased.end());
        const auto same = [](char16_t a, char16_t b) {
            return QStringView(&a, 1).compare(QStringView(&b, 1), Qt::CaseInsensitive) == 0;
        };
        for (const char16_t a : cased) {
            for (const char16_t b : cased) {
                if (same(a, b) !=
                    (yrt::CaptionInitials::fold(a) == yrt::CaptionInitials::fold(b))) {
                    QFAIL(qPrintable(QStringLiteral("U+%1 and U+%2").arg(a, 4, 16).arg(b, 4, 16)));
                }
            }
        }
    }

    // The vector scan finds what a plain loop finds, for every length and
    // place around its blocks of 8 and 32.
    void findInitialIsAPlainScan() {
        Random random(7);
        const std::vector<char16_t> alphabet = {
            u'a',      u'b',     yrt::CaptionInitials::kAny, yrt::CaptionInitials::kEmpty,
            u'\xFF01', u'\x8000'};
        for (int length = 0; length <= 80; ++length) {
            for (int round = 0; round < 20; ++round) {
                std::vector<char16_t> units(static_cast<std::size_t>(length));
                const int density = 1 + below(random, 40);
                for (char16_t& unit : units) {
                    unit = chance(random, density)
                               ? alphabet[static_cast<std::size_t>(below(random, 6))]
                               : u'x';
                }
                const int begin = below(random, length + 1);
                for (const char16_t wanted : {u'a', u'\xFF01', u'\x8000'}) {
                    const char16_t* first = units.data() + begin;
                    const char16_t* last = units.data() + length;
                    const char16_t* expected = std::find_if(first, last, [&](char16_t u) {
                        return u == wanted || u == yrt::CaptionInitials::kAny;
                    });
                    QCOMPARE(yrt::findInitial(first, last, wanted) - units.data(),
                             expected - units.data());
                }
            }
        }
    }

    // Qt's rule, case by case: each step is done to both trees and the
    // focused rows compared; the last row focused is the one named. A step
    // types a key's text, pauses, folds a section or focuses a row.
    void scriptedKeysFocusWhatQtFocuses_data() {
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QList<QStringList>>("entries");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("focused");
        const QStringList lists = {QStringLiteral("Globals"), QStringLiteral("Files")};
        QTest::newRow("nothing focused: the top row counts")
            << lists << QList<QStringList>{{"gamma"}, {"alpha"}} << QStringList{"type g"}
            << "Globals";
        QTest::newRow("a repeated key steps on")
            << lists << QList<QStringList>{{"b1", "b2"}, {"b3", "c"}}
            << QStringList{"type b", "type b", "type b"} << "b3";
        QTest::newRow("a repeated key wraps to the top")
            << lists << QList<QStringList>{{"b1", "b2"}, {"c"}}
            << QStringList{"focus c", "type b", "type b"} << "b2";
        QTest::newRow("keys add up") << lists << QList<QStringList>{{"b1", "e1"}, {"be"}}
                                     << QStringList{"type b", "type e"} << "be";
        QTest::newRow("a pause starts afresh") << lists << QList<QStringList>{{"b1", "e1"}, {"be"}}
                                               << QStringList{"type b", "pause", "type e"} << "e1";
        QTest::newRow("a new search starts below the focused row")
            << lists << QList<QStringList>{{"b1", "b2"}, {}}
            << QStringList{"focus b1", "pause", "type b"} << "b2";
        QTest::newRow("a longer text stays on a row that still matches")
            << lists << QList<QStringList>{{"ab", "abc"}, {"abcd"}}
            << QStringList{"focus abc", "pause", "type a", "type b", "type c"} << "abcd";
        QTest::newRow("ignoring case, as QString folds")
            << lists << QList<QStringList>{{"\u017Fun", "\u212Aelvin", "\u03A3igma"}, {"\u00DF"}}
            << QStringList{"type K"} << "\u212Aelvin";
        QTest::newRow("long s is an s")
            << lists << QList<QStringList>{{"\u017Fun"}, {}} << QStringList{"type S"} << "\u017Fun";
        QTest::newRow("final sigma finds a capital sigma")
            << lists << QList<QStringList>{{"\u03A3igma"}, {}} << QStringList{"type \u03C2"}
            << "\u03A3igma";
        QTest::newRow("a byte-order mark is not shown and not typed")
            << lists << QList<QStringList>{{"\uFEFFzeta"}, {}} << QStringList{"type z"} << "zeta";
        QTest::newRow("a caption, not a name")
            << lists << QList<QStringList>{{"x[name=\"yes"}, {}} << QStringList{"type y"} << "yes";
        QTest::newRow("a folded section's entries are not found")
            << lists << QList<QStringList>{{"beta"}, {"bravo"}}
            << QStringList{"collapse 0", "type b"} << "bravo";
        QTest::newRow("the focused row folded away: more keys do nothing")
            << lists << QList<QStringList>{{"b1", "be"}, {"bee"}}
            << QStringList{"type b", "collapse 0", "type e"} << "b1";
        QTest::newRow("the focused row folded away: a new search starts at the top")
            << lists << QList<QStringList>{{"b1", "be"}, {"bee"}}
            << QStringList{"type b", "collapse 0", "pause", "type g"} << "Globals";
        QTest::newRow("no match leaves the focus")
            << lists << QList<QStringList>{{"b1"}, {"c1"}}
            << QStringList{"type c", "type z", "pause", "type z", "type z"} << "c1";
        QTest::newRow("the section row above wins over none below")
            << QStringList{"Src", "Sources"} << QList<QStringList>{{"x1", "x2"}, {"y1"}}
            << QStringList{"focus x1", "pause", "type s"} << "Src";
    }
    void scriptedKeysFocusWhatQtFocuses() {
        QFETCH(QStringList, sections);
        QFETCH(QList<QStringList>, entries);
        QFETCH(QStringList, steps);
        QFETCH(QString, focused);
        TwoTrees trees(sections, entries);
        const KeyboardInterval interval;
        bool pause = false;
        for (const QString& step : steps) {
            const QString argument = step.section(QLatin1Char(' '), 1);
            if (step == QStringLiteral("pause")) {
                pause = true;
            } else if (step.startsWith(QStringLiteral("collapse "))) {
                for (QTreeView* tree : {static_cast<QTreeView*>(trees.ours()), trees.qts()}) {
                    tree->collapse(trees.model().index(argument.toInt(), 0, {}));
                }
            } else if (step.startsWith(QStringLiteral("focus "))) {
                const QList<QModelIndex> rows = allRows(trees.model());
                const auto row = std::find_if(rows.begin(), rows.end(), [&](const QModelIndex& i) {
                    return i.data().toString() == argument;
                });
                QVERIFY(row != rows.end());
                trees.ours()->setCurrentIndex(*row);
                trees.qts()->setCurrentIndex(*row);
            } else {
                const auto typing = [&] {
                    typeInto(trees.ours(), argument);
                    typeInto(trees.qts(), argument);
                };
                if (pause) {
                    KeyboardInterval::pauseBefore(typing);
                } else {
                    typing();
                }
                pause = false;
                QCOMPARE(describe(trees.ours()->currentIndex()),
                         describe(trees.qts()->currentIndex()));
            }
        }
        QCOMPARE(trees.ours()->currentIndex().data().toString(), focused);
    }

    // The caption of a name without its key is the one the key and the
    // pattern give, for names around the vector blocks' edges with the bytes
    // that matter, and near misses of them, anywhere.
    void captionOfANameIsTheKeys() {
        Random random(5);
        const std::vector<std::string> pieces = {"a",
                                                 "Z",
                                                 "/",
                                                 "]",
                                                 "[",
                                                 "\"",
                                                 "\"]",
                                                 "[name=\"",
                                                 "\n",
                                                 "\r",
                                                 "\v",
                                                 "\f",
                                                 "\t",
                                                 std::string(1, '\0'),
                                                 "\xC2\x85",
                                                 "\xE2\x80\xA8",
                                                 "\xE2\x80\xA9",
                                                 "\xC2\xA0",
                                                 "\xE2\x80\xA0",
                                                 "\xE2\x82\xAC",
                                                 "\xC3\xA9",
                                                 "\x80"};
        for (int round = 0; round < 20000; ++round) {
            std::string name(static_cast<std::size_t>(below(random, 40)), 'x');
            for (int n = below(random, 3); n > 0; --n) {
                const std::string& piece = pieces[static_cast<std::size_t>(
                    below(random, static_cast<int>(pieces.size())))];
                name.insert(
                    static_cast<std::size_t>(below(random, static_cast<int>(name.size()) + 1)),
                    piece);
            }
            for (const yrt::FileList list : {yrt::FileList::Globals, yrt::FileList::Files}) {
                const std::string fromKey(
                    yrt::reference::keyCaption(yrt::reference::selectionKey(list, name)));
                QCOMPARE(std::string(yrt::nameCaption(name)), fromKey);
                if (yrt::nameIsCaption(name)) {
                    QCOMPARE(fromKey, name);
                }
            }
        }
    }

    // Comparing a caption in UTF-8 with typed text is what QString does with
    // the caption read by QString::fromUtf8: captions with marks, bad bytes
    // and letters beyond the BMP, texts from them in either case, and others.
    void captionStartsWithAsQtReads() {
        Random random(9);
        std::vector<std::string> pieces = namePieces();
        pieces.insert(pieces.end(),
                      {"\xEF\xBB\xBF", "\x80", "\xED\xA0\x80", "\xF0\x90", "\xC3", "\xE2\x84"});
        for (int round = 0; round < 20000; ++round) {
            std::string caption;
            for (int n = below(random, 6); n > 0; --n) {
                caption += pieces[static_cast<std::size_t>(
                    below(random, static_cast<int>(pieces.size())))];
            }
            const QString shown = QString::fromUtf8(caption);
            QString text = chance(random, 70) && !shown.isEmpty()
                               ? shown.left(1 + below(random, static_cast<int>(shown.size())))
                               : QString::fromUtf8(pieces[static_cast<std::size_t>(
                                     below(random, static_cast<int>(pieces.size())))]);
            for (QChar& unit : text) {
                if (chance(random, 30)) {
                    unit = unit.isUpper() ? unit.toLower() : unit.toUpper();
                }
            }
            if (text.isEmpty()) {
                continue;
            }
            QVERIFY2(yrt::captionStartsWith(caption, text) ==
                         shown.startsWith(text, Qt::CaseInsensitive),
                     qPrintable(QStringLiteral("\"%1\" starting with \"%2\"").arg(shown, text)));
        }
    }

    // For every entry of random projects: the caption taken from the name
    // alone, the one the initials keep and the one the window shows are the
    // one the key and the pattern give, and the entry's initial is the first
    // unit, folded, of the caption its row shows.
    void initialsAreWhatTheRowsShow_data() {
        QTest::addColumn<quint64>("seed");
        QTest::newRow("1") << quint64{1};
        QTest::newRow("2") << quint64{2};
        QTest::newRow("3") << quint64{3};
    }
    void initialsAreWhatTheRowsShow() {
        QFETCH(quint64, seed);
        Random random(seed);
        std::vector<std::string> globals = randomNames(random, 500);
        std::vector<std::string> files = randomNames(random, 1500);
        // The cases that matter most, every time.
        for (const char* name :
             {"", "\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFZ", "\xEF\xBB", "\x80z",
              "x[name=\"Yes", "a\"]b", "\nname", "\xC2\x85z", "[name=\"\"]", "\xF0\x90\x90\x80x",
              "\xE2\x84\xAA", "\xC5\xBF", "\xEA\xAD\xB0"}) {
            files.emplace_back(name);
        }
        const QTemporaryDir dir;
        const QString path =
            yrt::test::writeFile(dir, QStringLiteral("p.yrt"), projectFile(globals, files));
        TfrmYRTBrowser window;
        window.ReloadFile(path);
        QCOMPARE(window.StatusBar->currentMessage(), QStringLiteral("Loaded"));
        const yrt::ProjectIndex& index = *window.FXMLFiles;
        QCOMPARE(index.size(), globals.size() + files.size());
        const yrt::CaptionInitials initials(index);
        QCOMPARE(initials.size(), index.size());
        for (std::size_t entry = 0; entry < index.size(); ++entry) {
            const std::string_view name = index.name(entry);
            const std::string fromKey(
                yrt::reference::keyCaption(yrt::reference::selectionKey(index.list(entry), name)));
            QCOMPARE(std::string(index.caption(entry)), fromKey);
            QCOMPARE(std::string(initials.caption(index, entry)), fromKey);
            const QString shown = window.vtStructureGetText(static_cast<std::int32_t>(entry));
            QCOMPARE(shown, QString::fromStdString(fromKey));
            const char16_t expected = shown.isEmpty()
                                          ? yrt::CaptionInitials::kEmpty
                                          : yrt::CaptionInitials::fold(shown.front().unicode());
            QVERIFY2(initials.data()[entry] == expected,
                     qPrintable(QStringLiteral("entry %1: \"%2\"").arg(entry).arg(shown)));
        }
    }

    // Random projects loaded into the window, random keys typed into its
    // tree and into a QTreeView over the same model: the same row has the
    // focus after every key.
    void windowTreeFocusesWhatQtFocuses_data() {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("globals");
        QTest::addColumn<int>("files");
        QTest::newRow("both lists") << quint64{11} << 300 << 2500;
        QTest::newRow("no globals") << quint64{12} << 0 << 3000;
        QTest::newRow("few files") << quint64{13} << 2000 << 5;
        QTest::newRow("even") << quint64{14} << 1500 << 1500;
    }
    void windowTreeFocusesWhatQtFocuses() {
        QFETCH(quint64, seed);
        QFETCH(int, globals);
        QFETCH(int, files);
        Random random(seed);
        const QTemporaryDir dir;
        const QString path = yrt::test::writeFile(
            dir, QStringLiteral("p.yrt"),
            projectFile(randomNames(random, globals), randomNames(random, files)));
        const auto window = yrt::test::shownMainWindow();
        window->ReloadFile(path);
        QCOMPARE(window->StatusBar->currentMessage(), QStringLiteral("Loaded"));
        QTreeView qts;
        qts.setModel(window->structureModel());
        for (const QPersistentModelIndex& section : {window->FNodeGlobals, window->FNodeFiles}) {
            qts.setExpanded(section, window->vtStructure->isExpanded(section));
        }
        qts.resize(300, 400);
        qts.show();
        playAgainstQt(window->vtStructure, &qts, random, 150);
        qts.setModel(nullptr);
    }

    // The same over a model without an index, captions given as strings:
    // rows compared one by one, sections whose captions begin alike.
    void treeWithoutIndexFocusesWhatQtFocuses_data() {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("Globals, Files") << quint64{21} << QStringList{"Globals", "Files"};
        QTest::newRow("sections alike")
            << quint64{22} << QStringList{"Src", "Sources", "\u00DF", "tests"};
    }
    void treeWithoutIndexFocusesWhatQtFocuses() {
        QFETCH(quint64, seed);
        QFETCH(QStringList, sections);
        Random random(seed);
        QStringList captions;
        for (const std::string& name : randomNames(random, 2000)) {
            captions.append(QString::fromStdString(name));
        }
        yrt::test::StringCaptionModel model;
        model.setCaptions([&](std::int32_t payload) {
            return payload < 0 ? sections.value(-payload - 1) : captions.value(payload);
        });
        QWidget window;
        auto* ours = new yrt::StructureTree(&window);
        ours->setModel(&model);
        auto* qts = new QTreeView(&window);
        qts->setModel(&model);
        ours->setGeometry(0, 0, 200, 300);
        qts->setGeometry(200, 0, 200, 300);
        const int share = static_cast<int>(captions.size()) / static_cast<int>(sections.size());
        for (int s = 0; s < sections.size(); ++s) {
            const QModelIndex section = model.addSection(-s - 1, yrt::FileList::Files);
            model.appendEntries(section, s * share, share);
            ours->expand(section);
            qts->expand(section);
        }
        window.show();
        playAgainstQt(ours, qts, random, 150);
        ours->setModel(nullptr);
        qts->setModel(nullptr);
    }
};

int main(int argc, char** argv) {
    return yrt::test::runGuiTests<TypeToFindTest>(argc, argv);
}

#include "tst_type_to_find.moc"
