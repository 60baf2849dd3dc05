// The text document on its own, with no view: its edits, its undo and redo,
// its selection and its signals, held against a plain std::u16string
// edited alike. Each edit is read a second time from the signals alone: a
// copy of the text that follows only `edited` must come out as the model.
#include "text_document.h"
#include "textview_test_support.h"

#include <QSignalSpy>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using yrt::EditHistory;
using yrt::TextDocument;

QString qs(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string u16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()),
            static_cast<std::size_t>(text.size())};
}

bool holdsLf(const std::u16string& text) {
    return text.find(u'\n') != std::u16string::npos;
}

// What the document says, in the order it says it.
struct Told {
    enum class What { AboutToReplace, Edited, Reset, Text, Selection, Cursor };
    What what;
    std::size_t from = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    bool lineEndsTouched = false;
    friend bool operator==(const Told&, const Told&) = default;
};

class Listener {
  public:
    explicit Listener(TextDocument& document) : document_(document) {
        follower_ = u16(document.textRange(0, document.textLength()));
        using W = Told::What;
        QObject::connect(&document, &TextDocument::aboutToReplace,
                         [this](std::size_t from, std::size_t to) {
                             told.push_back({W::AboutToReplace, from, to - from});
                         });
        QObject::connect(
            &document, &TextDocument::edited,
            [this](std::size_t from, std::size_t removed, std::size_t inserted, bool touched) {
                told.push_back({W::Edited, from, removed, inserted, touched});
                follower_.replace(from, removed, u16(document_.textRange(from, from + inserted)));
            });
        QObject::connect(&document, &TextDocument::reset, [this] {
            told.push_back({W::Reset});
            follower_ = u16(document_.textRange(0, document_.textLength()));
        });
        QObject::connect(&document, &TextDocument::textChanged,
                         [this] { told.push_back({W::Text}); });
        QObject::connect(&document, &TextDocument::selectionChanged,
                         [this] { told.push_back({W::Selection}); });
        QObject::connect(&document, &TextDocument::cursorPositionChanged,
                         [this] { told.push_back({W::Cursor}); });
    }

    // The text as the signals alone have it.
    [[nodiscard]] const std::u16string& follower() const { return follower_; }
    std::vector<Told> told;

  private:
    TextDocument& document_;
    std::u16string follower_;
};

// What an edit of [from, from + removed) by inserted units tells, in order.
std::vector<Told> editTold(std::size_t from, std::size_t removed, std::size_t inserted,
                           bool touched, bool replacing) {
    using W = Told::What;
    std::vector<Told> told;
    if (replacing) {
        told.push_back({W::AboutToReplace, from, removed});
    }
    told.push_back({W::Edited, from, removed, inserted, touched});
    told.push_back({W::Text});
    told.push_back({W::Selection});
    told.push_back({W::Cursor});
    return told;
}

// Bytes shown as a text of bytes, read by table.
void showBytes(TextDocument& document, const std::string& bytes, const yrt::ByteTable& table) {
    std::memcpy(document.prepareBytes(bytes.size()), bytes.data(), bytes.size());
    document.showPreparedBytes(bytes.size(), table);
}

// The units table reads bytes as, up to the first 0.
std::u16string unitsOf(const std::string& bytes, const yrt::ByteTable& table) {
    std::u16string units;
    for (const char byte : bytes) {
        const char16_t unit = table[static_cast<unsigned char>(byte)];
        if (unit == u'\0') {
            break;
        }
        units += unit;
    }
    return units;
}

// Latin-1 with some high bytes read as characters far from it, as a
// single-byte code page reads them.
yrt::ByteTable latinTable() {
    yrt::ByteTable table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = static_cast<char16_t>(byte);
    }
    table[0x80] = u'\u20ac';
    table[0x85] = u'\u2026';
    table[0x9c] = u'\u0153';
    table[0xe9] = u'\u00e9';
    return table;
}

} // namespace

class TestTextDocument : public QObject {
    Q_OBJECT

  private:
    // The model's side of one replace, held against the document's.
    static void checkReplace(TextDocument& document, Listener& listener, std::u16string& model,
                             std::size_t from, std::size_t to, const std::u16string& with) {
        const std::u16string removed = model.substr(from, to - from);
        listener.told.clear();
        document.replace(from, to, with, EditHistory::Kind::Other);
        model.replace(from, to - from, with);
        QCOMPARE(document.toPlainText(), qs(model));
        QCOMPARE(qs(listener.follower()), qs(model));
        QCOMPARE(listener.told.size(), std::size_t{5});
        const Told& edited = listener.told[1];
        QCOMPARE(edited.from, from);
        QCOMPARE(edited.removed, to - from);
        QCOMPARE(edited.inserted, with.size());
        if (holdsLf(removed) || holdsLf(with)) {
            QVERIFY(edited.lineEndsTouched);
        }
        QVERIFY(listener.told ==
                editTold(from, to - from, with.size(), edited.lineEndsTouched, true));
        QCOMPARE(document.caretPosition(), from + with.size());
        QCOMPARE(document.anchorPosition(), from + with.size());
    }

  private slots:
    // A text of bytes and the text of the units they read as, given to two
    // documents, then edited alike at random: the same text, lines, ranges
    // and copies after every edit, undo and redo, and the same signals.
    void bytesEditLikeTheirUnits_data() {
        QTest::addColumn<QString>("tableKind");
        QTest::newRow("single-byte page") << QStringLiteral("page");
        // A table under which the scan of bytes would miss line ends: the
        // text is held as units, and reads the same.
        QTest::newRow("a byte read as U+2029") << QStringLiteral("paragraph");
        QTest::newRow("LF read as another character") << QStringLiteral("lf");
    }
    void bytesEditLikeTheirUnits() {
        QFETCH(QString, tableKind);
        yrt::ByteTable table = latinTable();
        if (tableKind == QStringLiteral("paragraph")) {
            table[0x85] = u'\u2029';
        } else if (tableKind == QStringLiteral("lf")) {
            table['\n'] = u'\u00b6';
        }
        std::mt19937_64 rng(7);
        const auto below = [&rng](std::size_t bound) {
            return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng);
        };
        static const char kBytes[] = {'a',  'b',    ' ',    '\n',   '\r',
                                      '\r', '\x80', '\x85', '\x9c', '\xe9'};
        std::string bytes(6000, 'a');
        for (char& byte : bytes) {
            byte = kBytes[below(std::size(kBytes))];
        }
        // Cut at a 0, as a text is.
        bytes[5000] = '\0';
        const std::u16string units = unitsOf(bytes, table);
        QCOMPARE(units.size(), std::size_t{5000});

        TextDocument ours;
        TextDocument reference;
        Listener oursTold(ours);
        Listener referenceTold(reference);
        showBytes(ours, bytes, table);
        reference.setDisplayText(qs(units));
        QVERIFY(ours.displayText() == std::u16string_view(units));
        QCOMPARE(ours.text().holdsBytes(), tableKind == QStringLiteral("page"));
        QVERIFY(oursTold.told == referenceTold.told);
        for (int step = 0; step < 200; ++step) {
            const std::size_t length = ours.textLength();
            const std::size_t anchor = below(length + 1);
            const std::size_t position = std::min(length, anchor + below(3000));
            ours.setSelection(anchor, position);
            reference.setSelection(anchor, position);
            QCOMPARE(ours.selectedText(), reference.selectedText());
            oursTold.told.clear();
            referenceTold.told.clear();
            switch (below(5)) {
            case 0:
                ours.undo();
                reference.undo();
                break;
            case 1:
                ours.redo();
                reference.redo();
                break;
            case 2:
                ours.deleteSelection();
                reference.deleteSelection();
                break;
            default: {
                static const QString typed[] = {QStringLiteral("x"), QStringLiteral("\n"),
                                                QStringLiteral("\r"), QStringLiteral("\u00e9\r\n")};
                const QString& text = typed[below(std::size(typed))];
                ours.insertText(text);
                reference.insertText(text);
            }
            }
            QVERIFY2(oursTold.told == referenceTold.told, qPrintable(QString::number(step)));
            QCOMPARE(ours.toPlainText(), reference.toPlainText());
            QCOMPARE(ours.caretPosition(), reference.caretPosition());
            for (int probe = 0; probe < 8; ++probe) {
                const std::size_t at = below(ours.textLength() + 1);
                QCOMPARE(ours.text().lineStart(at), reference.text().lineStart(at));
                QCOMPARE(ours.text().lineEnd(at), reference.text().lineEnd(at));
            }
        }
        // What was given stays as it came in, whatever the edits.
        QCOMPARE(ours.displayText().units(), units);
    }

    // The same bytes read by the same table are the same text, and leave the
    // document as it stands; read by another table they are a new text.
    void sameBytesLeaveTheDocument() {
        TextDocument document;
        Listener listener(document);
        const yrt::ByteTable table = latinTable();
        const std::string bytes = "caf\xe9\r\nna\x9cve\x80";
        showBytes(document, bytes, table);
        QCOMPARE(document.toPlainText(), QStringLiteral("caf\u00e9\nna\u0153ve\u20ac"));
        document.setSelection(2, 4);
        listener.told.clear();
        showBytes(document, bytes, table);
        QVERIFY(listener.told.empty());
        QCOMPARE(document.selectionEnd(), std::size_t{4});
        // The same text, given as units: equal too.
        document.setDisplayText(QStringLiteral("caf\u00e9\r\nna\u0153ve\u20ac"));
        QVERIFY(listener.told.empty());

        yrt::ByteTable other = table;
        other[0xe9] = u'\u0439';
        showBytes(document, bytes, other);
        QCOMPARE(document.toPlainText(), QStringLiteral("caf\u0439\nna\u0153ve\u20ac"));
        QVERIFY(!document.hasSelection());
        QVERIFY(!listener.told.empty());
        QCOMPARE(listener.told.front().what, Told::What::Reset);
        // No bytes are no text.
        showBytes(document, std::string(), table);
        QCOMPARE(document.textLength(), std::size_t{0});
        QVERIFY(document.displayText().empty());
    }

    void editsFollowAPlainString() {
        TextDocument document;
        document.setDisplayText(QStringLiteral("alpha beta\ngamma\n\ndelta"));
        Listener listener(document);
        std::u16string model = u"alpha beta\ngamma\n\ndelta";
        checkReplace(document, listener, model, 0, 0, u"new ");
        checkReplace(document, listener, model, 4, 9, u"");
        checkReplace(document, listener, model, 3, 12, u"X\nY");
        checkReplace(document, listener, model, model.size(), model.size(), u"\nend");
        listener.told.clear();
        document.replace(2, 2, u"", EditHistory::Kind::Other); // no edit at all
        QVERIFY(listener.told.empty());
        checkReplace(document, listener, model, 0, model.size(), u"");
        QVERIFY(document.text().empty());
    }

    void selectionEditsReplaceTheSelection() {
        TextDocument document;
        document.setDisplayText(QStringLiteral("one two three"));
        Listener listener(document);
        std::u16string model = u"one two three";

        document.setSelection(8, 4); // "two " backwards
        QCOMPARE(document.selectionStart(), std::size_t{4});
        QCOMPARE(document.selectionEnd(), std::size_t{8});
        QCOMPARE(document.selectedText(), QStringLiteral("two "));
        listener.told.clear();
        document.insertText(QStringLiteral("2"));
        model.replace(4, 4, u"2");
        QCOMPARE(document.toPlainText(), qs(model));
        QCOMPARE(qs(listener.follower()), qs(model));
        QCOMPARE(listener.told.size(), std::size_t{5});
        QCOMPARE(listener.told[1].from, std::size_t{4});
        QCOMPARE(listener.told[1].removed, std::size_t{4});
        QCOMPARE(listener.told[1].inserted, std::size_t{1});
        QCOMPARE(document.caretPosition(), std::size_t{5});
        QVERIFY(!document.hasSelection());

        document.setSelection(0, 4);
        listener.told.clear();
        document.deleteSelection();
        model.erase(0, 4);
        QCOMPARE(document.toPlainText(), qs(model));
        QCOMPARE(qs(listener.follower()), qs(model));
        QCOMPARE(document.caretPosition(), std::size_t{0});
        // With nothing selected, deleting deletes nothing.
        listener.told.clear();
        document.deleteSelection();
        QVERIFY(listener.told.empty());
        QCOMPARE(document.toPlainText(), qs(model));
    }

    void selectionSignals() {
        TextDocument document;
        document.setDisplayText(QStringLiteral("abc\r\ndef"));
        Listener listener(document);
        using W = Told::What;

        document.setSelection(1, 2);
        QVERIFY((listener.told == std::vector<Told>{{W::Selection}, {W::Cursor}}));
        listener.told.clear();
        document.setSelection(1, 2); // as it is: nothing told
        QVERIFY(listener.told.empty());
        document.setSelection(0, 2); // the caret stays
        QVERIFY((listener.told == std::vector<Told>{{W::Selection}}));
        // Past the end, the end; between CR and LF, before the pair.
        document.setSelection(4, 100);
        QCOMPARE(document.anchorPosition(), std::size_t{3});
        QCOMPARE(document.caretPosition(), document.textLength());
    }

    void typingRunUndoesAsOneStep() {
        TextDocument document;
        document.setDisplayText(QStringLiteral("abc"));
        Listener listener(document);
        QVERIFY(!document.isUndoAvailable());
        document.setCaretPosition(3);
        for (const char16_t* typed : {u"x", u"y", u"z"}) {
            document.insertText(QString::fromUtf16(typed));
        }
        QCOMPARE(document.toPlainText(), QStringLiteral("abcxyz"));
        QVERIFY(document.isUndoAvailable());

        listener.told.clear();
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("abc"));
        QCOMPARE(qs(listener.follower()), QStringLiteral("abc"));
        // The run went as one: one edit told, the caret back where it began.
        QVERIFY(listener.told == editTold(3, 3, 0, false, false));
        QCOMPARE(document.caretPosition(), std::size_t{3});
        QVERIFY(!document.isUndoAvailable());
        QVERIFY(document.isRedoAvailable());

        listener.told.clear();
        document.redo();
        QCOMPARE(document.toPlainText(), QStringLiteral("abcxyz"));
        QCOMPARE(qs(listener.follower()), QStringLiteral("abcxyz"));
        QVERIFY(listener.told == editTold(3, 0, 3, false, false));
        QCOMPARE(document.caretPosition(), std::size_t{6});
        QVERIFY(!document.isRedoAvailable());

        // A caret move in between ends the run: two steps.
        document.insertText(QStringLiteral("1"));
        document.setCaretPosition(0);
        document.insertText(QStringLiteral("2"));
        QCOMPARE(document.toPlainText(), QStringLiteral("2abcxyz1"));
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("abcxyz1"));
        QCOMPARE(document.caretPosition(), std::size_t{0});
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("abcxyz"));
        QCOMPARE(document.caretPosition(), std::size_t{6});

        // A run of Backspace goes as one too.
        document.replace(5, 6, u"", EditHistory::Kind::Backspace);
        document.replace(4, 5, u"", EditHistory::Kind::Backspace);
        QCOMPARE(document.toPlainText(), QStringLiteral("abcx"));
        listener.told.clear();
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("abcxyz"));
        QCOMPARE(qs(listener.follower()), QStringLiteral("abcxyz"));
        QVERIFY(listener.told == editTold(4, 0, 2, false, false));
        QCOMPARE(document.caretPosition(), std::size_t{6});

        // A line end is no typing: it starts a step of its own.
        document.setCaretPosition(6);
        document.insertText(QStringLiteral("a"));
        document.insertText(QStringLiteral("\n"));
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("abcxyza"));
    }

    void aCopyComesInWithLfLineEnds() {
        TextDocument document;
        document.setDisplayText(QStringLiteral("a\r\nb"));
        Listener listener(document);
        const yrt::TextSnapshot copy = document.text().snapshot(0, document.textLength());
        document.setCaretPosition(document.textLength());
        listener.told.clear();
        document.insertCopy(copy, false);
        QCOMPARE(document.textRange(0, document.textLength()), QStringLiteral("a\r\nba\nb"));
        QCOMPARE(qs(listener.follower()), QStringLiteral("a\r\nba\nb"));
        QVERIFY(listener.told == editTold(4, 0, 3, true, true));
        QCOMPARE(document.caretPosition(), std::size_t{7});
        // As typed text, nothing comes of an empty copy.
        listener.told.clear();
        document.insertCopy(yrt::TextSnapshot(), true);
        QVERIFY(listener.told.empty());
    }

    void aNewTextResetsTheRest() {
        TextDocument document;
        Listener listener(document);
        using W = Told::What;
        document.setDisplayText(QStringLiteral("first"));
        QVERIFY((listener.told ==
                 std::vector<Told>{{W::Reset}, {W::Text}, {W::Selection}, {W::Cursor}}));
        QCOMPARE(qs(listener.follower()), QStringLiteral("first"));
        document.setSelection(1, 3);
        document.insertText(QStringLiteral("!"));
        QVERIFY(document.isUndoAvailable());

        // The same text as shown last leaves the edits and the selection
        // alone when it is the text as it stands...
        listener.told.clear();
        document.setDisplayText(QStringLiteral("f!st"));
        QVERIFY(listener.told.empty());
        QVERIFY(document.isUndoAvailable());
        QCOMPARE(document.caretPosition(), std::size_t{2});

        // ...and anything else starts afresh.
        document.setDisplayText(QStringLiteral("second"));
        QCOMPARE(document.toPlainText(), QStringLiteral("second"));
        QCOMPARE(document.displayText(), std::u16string_view(u"second"));
        QVERIFY(!document.isUndoAvailable());
        QVERIFY(!document.hasSelection());
        QCOMPARE(document.caretPosition(), std::size_t{0});
        QCOMPARE(qs(listener.follower()), QStringLiteral("second"));
    }
};

YRT_TEXTVIEW_QTEST_MAIN(TestTextDocument)
#include "tst_text_document.moc"
