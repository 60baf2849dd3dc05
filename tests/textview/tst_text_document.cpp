// The text document on its own, with no view: its edits, its undo and redo,
// its selection and its signals, held against a plain std::u16string
// edited alike. Each edit is read a second time from the signals alone: a
// copy of the text that follows only `edited` must come out as the model.
#include "text_document.h"
#include "textview_test_support.h"

#include <QSignalSpy>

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
