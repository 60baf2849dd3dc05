/*
 * Feeds small XML projects to the browser window and checks the resulting tree, index, status bar,
 * source view, pointer and error box. Most tests write a file, hand its path to
 * inpYrtFileName->setTextByRule and read the outcome right after, so a load has to finish within
 * that call. Focusing a tree entry with setCurrentIndex must likewise fill outSource before it
 * returns. Each test starts with a fresh window, while the files on disk outlive it. Some tests
 * call ReloadFile directly to get past the field, and one starts the real program as a separate
 * process.
 */
#include "../support/scoped_environment.h"
#include "code_page.h"
#include "error_box.h"
#include "file_name_edit.h"
#include "frm_yrt_browser.h"
#include "gui_test_support.h"
#include "project_index.h"
#include "reference_caption.h"
#include "source_view.h"
#include "structure_model.h"
#include "structure_tree.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>
#include <optional>

namespace {

// Three global entries and two project entries; "notes.txt" shows two lines.
const char* const kProject =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<project>\r\n"
    "<globals>"
    "<file><name>common.txt</name><source>aGVsbG8NCg==</source></file>"
    "<file><name>a\"]b</name><source>QUJD</source></file>"
    "<file><name></name><source>QUJD</source></file>"
    "</globals>"
    "<files>"
    "<file><name>notes.txt</name><source>Zmlyc3QgbGluZQ0K\r\nc2Vjb25kIGxpbmUNCg==</source></file>"
    "<file><name>bad.txt</name><source>QUJ</source></file>"
    "</files></project>\r\n";

// Flattens the two-level tree into text so that one comparison covers captions, order and
// payloads. A section gives a bare line, an entry an indented one with its payload in brackets:
// the first Files entry of kProject gives "  notes.txt [3]", because payloads count on from the
// three global entries. Section payloads are left out.
QString treeDump(const QAbstractItemModel& model) {
    QString dump;
    for (int s = 0; s < model.rowCount({}); ++s) {
        const QModelIndex section = model.index(s, 0, {});
        dump += section.data().toString() + QLatin1Char('\n');
        for (int e = 0; e < model.rowCount(section); ++e) {
            const QModelIndex entry = model.index(e, 0, section);
            dump += QStringLiteral("  %1 [%2]\n")
                        .arg(entry.data().toString())
                        .arg(entry.data(yrt::StructureModel::PayloadRole).toInt());
        }
    }
    return dump;
}

} // namespace

using yrt::test::MessageBoxWatcher;
using yrt::test::overridePointer;

class TestLoading : public QObject {
    Q_OBJECT
  private:
    // QTest runs all test functions on one object, so this directory and its files last for the
    // whole run. A test that needs a missing file must use a name no test writes, such as
    // gone.yrt.
    QTemporaryDir dir_;
    // Replaced for every test by init, and within codePageFromTheEnvironment once for each case.
    std::unique_ptr<TfrmYRTBrowser> window_;

    QString write(const QString& name, const QByteArray& bytes) {
        return yrt::test::writeFile(dir_, name, bytes);
    }

  private slots:
    // QTest calls this before each test function and skips the function if the check here fails.
    // The window must really be showing, because later tests ask the viewport for positions and
    // type into the source view.
    void init() {
        window_ = std::make_unique<TfrmYRTBrowser>();
        QVERIFY(yrt::test::showActive(*window_));
    }
    // Runs after a failed test too, so no window carries its state into the next one.
    void cleanup() { window_.reset(); }

    void modelPassesQtsChecks() {
        // Attached before the first load, so the tester follows the model's signals through both
        // loads and reports a violation as a test failure. The second project has no entries,
        // which covers going from a filled tree to bare sections.
        QAbstractItemModelTester tester(window_->structureModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        window_->inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        window_->inpYrtFileName->setTextByRule(write(QStringLiteral("q.yrt"), "<project/>"));
    }

    void loadBuildsSectionsKeysAndPayloads() {
        TfrmYRTBrowser& w = *window_;
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Loaded"));
        QCOMPARE(treeDump(*w.vtStructure->model()),
                 QStringLiteral("Globals\n  common.txt [0]\n  a [1]\n   [2]\n"
                                "Files\n  notes.txt [3]\n  bad.txt [4]\n"));
        QCOMPARE(w.FXMLFiles->size(), std::size_t{5});
        // The name goes into the key unescaped, so its own quote and bracket look like the end of
        // the key. The caption stops at that first "], which is why the tree shows a]b's entry as
        // plain "a" while the index keeps the full name.
        QCOMPARE(QString::fromStdString(w.FXMLFiles->key(1)),
                 QStringLiteral("//project/globals/file[name=\"a\"]b\"]"));
        QVERIFY(w.vtStructure->isExpanded(w.FNodeGlobals));
        QVERIFY(w.vtStructure->isExpanded(w.FNodeFiles));
        // Loading focuses no entry, and therefore the source view stays empty until the user picks
        // one.
        QVERIFY(!w.vtStructure->currentIndex().isValid());
        QVERIFY(w.outSource->toPlainText().isEmpty());
    }

    // The tree's model reads its captions from the index: every row shows
    // what the window's caption handler gives for its payload, and for an
    // entry the caption pattern run on the key the window gives for it.
    void rowsShowTheCaptionsOfTheirKeys() {
        TfrmYRTBrowser& w = *window_;
        // The names are chosen to upset a pattern that looks for [name="..."] in a key: they hold
        // its opening or closing marks, line feeds, a carriage return, and the Unicode line breaks
        // U+0085 and U+2028.
        w.inpYrtFileName->setTextByRule(write(
            QStringLiteral("p.yrt"),
            "<project><globals>"
            "<file><name>a\"]b</name></file><file><name>x[name=\"y</name></file>"
            "<file><name>a\"b</name></file><file><name></name></file>"
            "</globals><files>"
            "<file><name>first\nsecond</name></file><file><name>p\n[name=\"q\"]r</name></file>"
            "<file><name>cr&#13;lf</name></file><file><name>nel\xC2\x85x\"]</name></file>"
            "<file><name>\xE2\x80\xA8[name=\"ls\"]</name></file><file><name>plain.txt</name></file>"
            "</files></project>"));
        QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Loaded"));
        const QAbstractItemModel& model = *w.vtStructure->model();
        const yrt::ProjectIndex& files = *w.FXMLFiles;
        int entries = 0;
        for (const QModelIndex& section :
             {QModelIndex(w.FNodeGlobals), QModelIndex(w.FNodeFiles)}) {
            const std::int32_t sectionPayload = yrt::StructureModel::payload(section);
            QCOMPARE(section.data().toString(), w.vtStructureGetText(sectionPayload));
            for (int row = 0; row < model.rowCount(section); ++row, ++entries) {
                const QModelIndex entry = model.index(row, 0, section);
                const std::int32_t payload = yrt::StructureModel::payload(entry);
                // An entry's payload doubles as its position in the index, so it can be used as
                // the key number directly.
                const std::string key = files.key(static_cast<std::size_t>(payload));
                const std::string_view fromKey = yrt::reference::keyCaption(key);
                QCOMPARE(entry.data().toString(), w.vtStructureGetText(payload));
                QCOMPARE(entry.data().toString(),
                         QString::fromUtf8(fromKey.data(), static_cast<qsizetype>(fromKey.size())));
            }
        }
        // Four globals and six files. Without this count the loops would also pass on an empty
        // tree.
        QCOMPARE(entries, 10);
        // Fixed expectations beside the comparisons above, which would agree even if all the
        // caption routes went wrong in the same way. The second one shows that the match may start
        // after a line break inside the name: "p", line feed, [name="q"]r gives "q".
        QCOMPARE(model.index(0, 0, w.FNodeGlobals).data().toString(), QStringLiteral("a"));
        QCOMPARE(model.index(1, 0, w.FNodeFiles).data().toString(), QStringLiteral("q"));
    }

    void focusingAnEntryShowsItsSource() {
        TfrmYRTBrowser& w = *window_;
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        auto* model = w.vtStructure->model();
        w.vtStructure->setCurrentIndex(model->index(0, 0, w.FNodeFiles));
        // The Base64 text of this entry is split by a line break in the XML, which decoding has to
        // skip. The view hands back line ends as a single line feed.
        QCOMPARE(w.outSource->toPlainText(), QStringLiteral("first line\nsecond line\n"));
        // This step needs text already in the view; with an empty view, keeping and clearing would
        // look the same.
        w.vtStructure->setCurrentIndex(w.FNodeGlobals); // a section: the view keeps its text
        QCOMPARE(w.outSource->toPlainText(), QStringLiteral("first line\nsecond line\n"));
        // Three Base64 characters without padding do not make a full group of four, so nothing is
        // shown.
        w.vtStructure->setCurrentIndex(model->index(1, 0, w.FNodeFiles)); // undecodable
        QCOMPARE(w.outSource->toPlainText(), QString());
        w.vtStructure->setCurrentIndex(model->index(2, 0, w.FNodeGlobals)); // empty name
        QCOMPARE(w.outSource->toPlainText(), QString());
    }

    void emptyProjectShowsBothSectionsWithoutEntries() {
        TfrmYRTBrowser& w = *window_;
        // A well-formed document with a different root element counts as a successful load that
        // merely finds no entries.
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("e.yrt"), "<other><x/></other>"));
        QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Loaded"));
        QCOMPARE(treeDump(*w.vtStructure->model()), QStringLiteral("Globals\nFiles\n"));
        // With no children there is nothing to expand, unlike the sections of a filled project.
        QVERIFY(!w.vtStructure->isExpanded(w.FNodeGlobals));
    }

    void failedLoadAfterAGoodOneKeepsTheSourceView() {
        TfrmYRTBrowser& w = *window_;
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        w.vtStructure->setCurrentIndex(yrt::test::entryOf(w, w.FNodeFiles, 0));
        const QString shown = w.outSource->toPlainText();
        // Guards the last comparison, which would prove nothing if the view had been empty from
        // the start.
        QVERIFY(!shown.isEmpty());
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("broken.yrt"), "<project>"));
        QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Failed to load YRT file"));
        // After a failure even the two section rows are gone, in contrast to an empty project,
        // which keeps both.
        QCOMPARE(w.vtStructure->model()->rowCount({}), 0);
        QVERIFY(w.FXMLFiles->empty());
        QCOMPARE(w.outSource->toPlainText(), shown);
    }

    void reloadWhileFocusedKeepsTextAndFocusesNothing() {
        TfrmYRTBrowser& w = *window_;
        const QString path = write(QStringLiteral("p.yrt"), kProject);
        w.inpYrtFileName->setTextByRule(path);
        w.vtStructure->setCurrentIndex(yrt::test::entryOf(w, w.FNodeGlobals, 0));
        QCOMPARE(w.outSource->toPlainText(), QStringLiteral("hello\n"));
        // Loading the same path again resets the model, which drops the current entry. Losing the
        // focus must not be taken as a reason to clear the source view.
        w.ReloadFile(path);
        QCOMPARE(w.outSource->toPlainText(), QStringLiteral("hello\n"));
        QVERIFY(!w.vtStructure->currentIndex().isValid());
        QCOMPARE(w.FXMLFiles->size(), std::size_t{5});
    }

    void readErrorGoesToTheErrorBoxAndLeavesAnEmptyIndex() {
        TfrmYRTBrowser& w = *window_;
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        // Has to exist before the load, because the box comes up during setTextByRule and seen()
        // is read only afterwards.
        MessageBoxWatcher watcher;
        // Opens as a regular file, then fails to read with EIO.
        w.inpYrtFileName->setTextByRule(QStringLiteral("/proc/self/mem"));
        QVERIFY(watcher.seen().shown);
        QCOMPARE(watcher.seen().text,
                 QStringLiteral("Cannot read file /proc/self/mem: Input/output error."));
        QCOMPARE(watcher.seen().icon, QMessageBox::Critical);
        // A read error takes a different way out than a parse error: it is reported in the box,
        // and the status bar still shows the text of the first load, not "Failed to load YRT
        // file".
        QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Loaded")); // unchanged
        QCOMPARE(w.vtStructure->model()->rowCount({}), 0);
        QVERIFY(w.FXMLFiles->empty());
        QCOMPARE(w.inpYrtFileName->text(), QStringLiteral("/proc/self/mem"));
    }

    void focusingTheSameTextAgainKeepsCaretAndScroll() {
        TfrmYRTBrowser& w = *window_;
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        const QModelIndex notes = yrt::test::entryOf(w, w.FNodeFiles, 0);
        w.vtStructure->setCurrentIndex(notes);
        // The second argument is an end position, not a length: 3 and 7 read back below as start 3
        // and end 7.
        w.outSource->setSelection(3, 7);
        // The detour over a section is needed because setting the index that is already current
        // signals no change. The section leaves the text alone, so returning to the entry offers
        // the view the text it already has, and caret and selection must survive.
        w.vtStructure->setCurrentIndex(w.FNodeFiles);
        w.vtStructure->setCurrentIndex(notes);
        QCOMPARE(w.outSource->selectionStart(), 3U);
        QCOMPARE(w.outSource->selectionEnd(), 7U);
        // Typed text is replaced by the next entry shown, even the same one.
        w.outSource->setFocus();
        // Typing replaces the selected characters, so the view no longer holds the entry's text
        // when the entry is focused again.
        QTest::keyClicks(w.outSource, QStringLiteral("typed"));
        w.vtStructure->setCurrentIndex(w.FNodeFiles);
        w.vtStructure->setCurrentIndex(notes);
        QCOMPARE(w.outSource->toPlainText(), QStringLiteral("first line\nsecond line\n"));
    }

    void scrollRuleAfterExpanding() {
        TfrmYRTBrowser& w = *window_;
        // Sections that fit: nothing scrolls.
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        QCOMPARE(w.vtStructure->verticalScrollBar()->value(), 0);
        // A Files section taller than the view stands at the top of it.
        QByteArray many = "<project><globals>";
        for (int i = 0; i < 10; ++i) {
            many += "<file><name>g" + QByteArray::number(i) + "</name></file>";
        }
        many += "</globals><files>";
        for (int i = 0; i < 300; ++i) {
            many += "<file><name>f" + QByteArray::number(i) + "</name></file>";
        }
        many += "</files></project>";
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("many.yrt"), many));
        // A point just inside the top left corner of the viewport: the row found there is the
        // topmost visible one. The ten globals have been scrolled out above it.
        QCOMPARE(w.vtStructure->indexAt(QPoint(5, 2)), QModelIndex(w.FNodeFiles));
        // A Globals section alone that fits only needs its last entry in view.
        QByteArray few = "<project><globals>";
        for (int i = 0; i < 3; ++i) {
            few += "<file><name>g" + QByteArray::number(i) + "</name></file>";
        }
        few += "</globals></project>";
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("few.yrt"), few));
        // Row 2 is the last of the three globals. This load follows the long one, so the check on
        // the scroll bar also shows that the earlier scroll position is not kept.
        QVERIFY(w.vtStructure->viewport()->rect().contains(
            w.vtStructure->visualRect(yrt::test::entryOf(w, w.FNodeGlobals, 2))));
        QCOMPARE(w.vtStructure->verticalScrollBar()->value(), 0);
    }

    // The status text stays as it is; the reason is the status bar's tooltip
    // and accessible description until a load succeeds.
    void failedLoadTellsWhyBesideTheStatusText() {
        TfrmYRTBrowser& w = *window_;
        const QString missing = dir_.filePath(QStringLiteral("gone.yrt"));
        const struct {
            QString path;
            QString reason;
        } failures[] = {
            {write(QStringLiteral("mismatch.yrt"), "<a></b>"),
             QStringLiteral("Line 1, column 4: end tag </b> does not match the open element <a>")},
            {write(QStringLiteral("entity.yrt"), "<p>\n<name>&bogus;</name></p>"),
             QStringLiteral("Line 2, column 7: unknown entity &bogus;")},
            {missing, QStringLiteral("Cannot open the file: No such file or directory")},
        };
        // The failures follow one another in the same window, so each reason has to replace the
        // one before it.
        for (const auto& failure : failures) {
            // Straight to ReloadFile: the field loads only names of existing files.
            w.ReloadFile(failure.path);
            QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Failed to load YRT file"));
            QCOMPARE(w.StatusBar->toolTip(), failure.reason);
            QCOMPARE(w.StatusBar->accessibleDescription(), failure.reason);
        }
        // A good load after the failures must clear both places, or an outdated reason would stay
        // beside "Loaded".
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Loaded"));
        QCOMPARE(w.StatusBar->toolTip(), QString());
        QCOMPARE(w.StatusBar->accessibleDescription(), QString());
    }

    // YRT_CODE_PAGE sets the ANSI code page ahead of the locale; the window
    // reads it when it is made.
    void codePageFromTheEnvironment() {
        yrt::test::ScopedEnvironment environment;
        environment.set("LC_ALL", "C"); // 1252
        // E9, then C3 A9 E2 82 7A: one byte of 1252, UTF-8 with a cut sequence.
        const QString path = write(QStringLiteral("cp.yrt"),
                                   "<project><files><file><name>e9</name><source>6Q==</source>"
                                   "</file><file><name>u</name><source>w6nigno=</source></file>"
                                   "</files></project>");
        // The same bytes read three ways. In 1252 and 1251 each byte is one character, so the
        // second entry gives five. In 65001, which is UTF-8, a lone E9 is invalid and becomes
        // U+FFFD, C3 A9 becomes one letter, and the cut sequence E2 82 becomes a single U+FFFD
        // before the z. The "bogus" row expects the same as the first: an unusable value falls
        // back to the locale's code page.
        const struct {
            const char* variable;
            QString e9;
            QString utf8;
        } cases[] = {
            {nullptr, QStringLiteral(u"\u00E9"), QStringLiteral(u"\u00C3\u00A9\u00E2\u201Az")},
            {"1251", QStringLiteral(u"\u0439"), QStringLiteral(u"\u0413\u00A9\u0432\u201Az")},
            {"65001", QStringLiteral(u"\uFFFD"), QStringLiteral(u"\u00E9\uFFFDz")},
            {"bogus", QStringLiteral(u"\u00E9"), QStringLiteral(u"\u00C3\u00A9\u00E2\u201Az")},
        };
        for (const auto& c : cases) {
            environment.set(yrt::CodePage::kVariable, c.variable);
            // The variable must be set before this line, since a window that already exists would
            // keep its old code page. The new window is built before the assignment destroys the
            // previous one.
            window_ = std::make_unique<TfrmYRTBrowser>();
            TfrmYRTBrowser& w = *window_;
            w.inpYrtFileName->setTextByRule(path);
            w.vtStructure->setCurrentIndex(yrt::test::entryOf(w, w.FNodeFiles, 0));
            QCOMPARE(w.outSource->toPlainText(), c.e9);
            w.vtStructure->setCurrentIndex(yrt::test::entryOf(w, w.FNodeFiles, 1));
            QCOMPARE(w.outSource->toPlainText(), c.utf8);
        }
    }

    // The program itself says once, at start, that it ignores a value.
    void programTellsAboutAnIgnoredCodePage() {
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../app/yrtbrowser");
        // A build without the application skips the test and does not fail it.
        if (!QFileInfo(program).isExecutable()) {
            QSKIP("no yrtbrowser beside the tests");
        }
        QProcess process;
        // A copy of this process's environment, so the changes reach only the child. The Russian
        // locale makes 1251 the expected fallback, and the offscreen platform lets the program
        // start without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        environment.insert(QStringLiteral("YRT_CODE_PAGE"), QStringLiteral("xyz"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        // waitForReadyRead and readLine work on the current read channel, which is standard output
        // by default; the message comes on standard error.
        process.setReadChannel(QProcess::StandardError);
        QByteArray line;
        // The line may arrive in pieces, so they are joined until the line feed. The loop also
        // ends when the program exits or when 30 seconds pass without new output, and the
        // comparison below then fails on whatever was read.
        while (!line.endsWith('\n') && process.state() == QProcess::Running) {
            if (!process.waitForReadyRead(30000)) {
                break;
            }
            line += process.readLine();
        }
        // The program would go on running its window, so it is stopped here. This comes before the
        // comparison because a failing QCOMPARE returns at once and would leave the child running.
        process.kill();
        process.waitForFinished();
        QCOMPARE(line, QByteArray("yrtbrowser: YRT_CODE_PAGE=xyz is no code page this program "
                                  "reads; using 1251\n"));
    }

    // Loading runs on the user-interface thread: the pointer shows busy from
    // its start, and is back however the load ends.
    void busyPointerWhileAFileLoads() {
        TfrmYRTBrowser& w = *window_;
        // The rows are initialised in order, so p.yrt exists by the time the last row names it.
        // That row loads once more after the exception, to show that the pointer still turns busy
        // and comes back.
        const struct {
            const char* what;
            QString path;
            bool errorBox;
        } cases[] = {
            {"success", write(QStringLiteral("p.yrt"), kProject), false},
            {"failed load", write(QStringLiteral("broken.yrt"), "<project>"), false},
            {"missing file", dir_.filePath(QStringLiteral("gone.yrt")), false},
            {"read error", QStringLiteral("/proc/self/mem"), true}, // EIO, an exception
            {"success again", dir_.filePath(QStringLiteral("p.yrt")), false},
        };
        for (const auto& c : cases) {
            std::optional<Qt::CursorShape> during;
            // -1 means that no reset has been seen yet. Only the first one of a load is recorded,
            // so later resets cannot hide a pointer that turned busy too late.
            qint64 nanosecondsToBusy = -1;
            QElapsedTimer clock;
            // The tree is emptied first thing: by then the pointer must be busy.
            const QMetaObject::Connection watch =
                connect(w.structureModel(), &QAbstractItemModel::modelAboutToBeReset, this, [&] {
                    if (nanosecondsToBusy < 0) {
                        nanosecondsToBusy = clock.nsecsElapsed();
                        during = overridePointer();
                    }
                });
            const MessageBoxWatcher watcher;
            clock.start();
            // The read error leaves ReloadFile as an exception; runHandler turns it into the error
            // box, which the watcher then reports.
            yrt::runHandler([&] { w.ReloadFile(c.path); }); // as the field's handler runs it
            // The lambda refers to variables of this round, so it is detached before they go, and
            // before any check that could return early.
            disconnect(watch);
            // Also fails if the model was never reset, since "during" is then still empty.
            QVERIFY2(during == Qt::WaitCursor, c.what);
            QVERIFY2(overridePointer() == std::nullopt, c.what);
            QCOMPARE(watcher.seen().shown, c.errorBox);
            // The box is no part of the load: no busy pointer over it.
            QVERIFY2(watcher.seen().pointerWhileShown == std::nullopt, c.what);
            qInfo("%s: busy pointer %lld ns after ReloadFile began", c.what,
                  static_cast<long long>(nanosecondsToBusy));
        }
    }

    // Decoding an entry shows the busy pointer too, for as long as it runs.
    void busyPointerWhileAnEntryIsDecoded() {
        TfrmYRTBrowser& w = *window_;
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        std::optional<Qt::CursorShape> during;
        // The text changes while setCurrentIndex is still running, so the slot sees the pointer as
        // it is in the middle of showing the entry.
        connect(w.outSource, &yrt::SourceView::textChanged, this,
                [&] { during = overridePointer(); });
        auto* model = w.vtStructure->model();
        // notes.txt, then bad.txt, whose content does not decode: the view empties.
        for (const QModelIndex& entry :
             {model->index(0, 0, w.FNodeFiles), model->index(1, 0, w.FNodeFiles)}) {
            // Forgets the pointer seen for the previous entry, which would otherwise satisfy the
            // check below.
            during.reset();
            w.vtStructure->setCurrentIndex(entry);
            QCOMPARE(during, std::optional(Qt::WaitCursor));
            QCOMPARE(overridePointer(), std::nullopt);
        }
        QCOMPARE(w.outSource->toPlainText(), QString());
    }

    void namesThatAreNoFileLoadNothing() {
        TfrmYRTBrowser& w = *window_;
        w.inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        // A directory, a missing file, an empty name, and the path of an existing file inside
        // quotation marks. The quotes are not stripped, so the last one names no file either.
        for (const QString& text :
             {dir_.path(), dir_.filePath(QStringLiteral("missing")), QString(),
              QStringLiteral("\"") + dir_.filePath(QStringLiteral("p.yrt")) +
                  QStringLiteral("\"")}) {
            w.inpYrtFileName->setTextByRule(text);
            QCOMPARE(w.StatusBar->currentMessage(), QStringLiteral("Loaded"));
            // The five entries of the first load show that the index was left untouched; a load
            // that failed would have emptied it.
            QCOMPARE(w.FXMLFiles->size(), std::size_t{5});
        }
    }
};

YRT_QTEST_MAIN(TestLoading)
#include "tst_loading.moc"
