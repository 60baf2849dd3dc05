/*
 * Drives the browser window with simulated keys, clicks and drops and checks what a user would
 * see: the focused node, the source text, the path field and the status bar. A path that reaches
 * the field goes through the change rule, which loads the project if the path names an existing
 * file; that fills the tree, and focusing an entry there decodes its source into the viewer. Qt
 * Test calls init and cleanup around each test, so a window lives for one test or one data row,
 * while the temporary folder is shared by the whole run.
 */
#include "existing_file.h"
#include "file_drop_target.h"
#include "file_name_edit.h"
#include "frm_yrt_browser.h"
#include "gui_test_support.h"
#include "project_index.h"
#include "source_view.h"
#include "structure_tree.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProxyStyle>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <memory>

namespace {

// With both sections open the rows are, from the top, Globals, common.txt, Files, one.txt and
// two.txt. The tests rely on that order for keys that move up and down, and on the sources hello,
// one and two to tell which entry was decoded.
const char* const kProject =
    "<project><globals><file><name>common.txt</name><source>aGVsbG8NCg==</source></file></globals>"
    "<files><file><name>one.txt</name><source>b25l</source></file>"
    "<file><name>two.txt</name><source>dHdv</source></file></files></project>";

// Sends a drag of local files and its drop to a widget, as a file manager's
// drag arrives; returns whether the drop was accepted.
bool dropFiles(QWidget* target, const QStringList& paths, QPoint at = {5, 5}) {
    // sendEvent delivers before it returns, so the data and both events can live on the stack. The
    // drop is sent whether or not the drag before it was accepted, and the result speaks for the
    // drop alone.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.push_back(QUrl::fromLocalFile(path));
    }
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

using yrt::test::MessageBoxWatcher;

// Qt Test runs the private slots as tests, except init, cleanup and the _data slots, which supply
// rows. The helpers stay in the plain private part for that reason: as a slot, loadProject would
// be run as a test of its own.
class TestBrowserView : public QObject {
    Q_OBJECT
  private:
    // Files written by one test are still here for the next. A test that counts suggestions
    // therefore needs a name prefix of its own, as suggested-, picked and closing are.
    QTemporaryDir dir_;
    std::unique_ptr<TfrmYRTBrowser> window_;
    QStringList statusMessages_;

    QString write(const QString& name, const QByteArray& bytes) {
        return yrt::test::writeFile(dir_, name, bytes);
    }
    TfrmYRTBrowser& w() { return *window_; }
    // Rows count from 0 within a section: entry(1) is two.txt and entry(0, false) is common.txt.
    // The index is looked up at each call because a load resets the model, after which an index
    // kept from before no longer counts.
    QModelIndex entry(int row, bool files = true) {
        return yrt::test::entryOf(w(), files ? w().FNodeFiles : w().FNodeGlobals, row);
    }
    void click(const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton, int dx = 0) {
        yrt::test::clickCaption(w().vtStructure, index, button, dx);
    }
    // Starts from a path that differs from the field's text, since an equal text would not run the
    // rule. A failed comparison returns from this helper only, and the calling test goes on.
    void loadProject() {
        w().inpYrtFileName->setTextByRule(write(QStringLiteral("p.yrt"), kProject));
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
    }

  private slots:
    void init() {
        window_ = std::make_unique<TfrmYRTBrowser>();
        QVERIFY(yrt::test::showActive(*window_));
        // Emptied before the signal is connected, so the list holds just the messages of the
        // current test, in the order they came.
        statusMessages_.clear();
        connect(window_->StatusBar, &QStatusBar::messageChanged, this,
                [this](const QString& message) { statusMessages_.push_back(message); });
    }
    void cleanup() { window_.reset(); }

    // --- the tree -------------------------------------------------------

    void captionsAreDerivedFromKeys() {
        // A caption starts after [name=" where the name holds that, and ends at "] or at a line
        // break: x[name="y gives y, a"]b gives a, and l1 stands for the two-line name. A quote by
        // itself ends nothing, so a"b stays whole.
        w().inpYrtFileName->setTextByRule(write(
            QStringLiteral("names.yrt"),
            "<project><files><file><name>a\"]b</name></file><file><name>x[name=\"y</name></file>"
            "<file><name>a\"b</name></file><file><name>l1\nl2</name></file></files></project>"));
        QStringList captions;
        for (int row = 0; row < 4; ++row) {
            captions << entry(row).data().toString();
        }
        QCOMPARE(captions, (QStringList{"a", "y", "a\"b", "l1"}));
        // This project has no globals list, yet the Globals section still has its row.
        QCOMPARE(QModelIndex(w().FNodeGlobals).data().toString(), QStringLiteral("Globals"));
        QCOMPARE(QModelIndex(w().FNodeFiles).data().toString(), QStringLiteral("Files"));
    }

    void clickOnCaptionFocusesAndLoads() {
        loadProject();
        click(entry(0));
        // The current row and the selected row are separate states in Qt's views, so one does not
        // prove the other.
        QCOMPARE(w().vtStructure->currentIndex(), entry(0));
        QVERIFY(w().vtStructure->selectionModel()->isSelected(entry(0)));
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("one"));
    }

    void clicksThatMoveNoFocus() {
        loadProject();
        click(entry(0));
        // The user types into the view: only a new LoadFile would replace it.
        w().outSource->selectAll();
        w().outSource->insertText(QStringLiteral("typed"));
        click(entry(0));                      // the focused node again
        click(entry(1), Qt::LeftButton, 120); // beside the caption
        click(entry(1), Qt::RightButton);     // right button
        QTest::mouseClick(w().vtStructure->viewport(), Qt::LeftButton, {},
                          QPoint(5, w().vtStructure->viewport()->height() - 3)); // below the nodes
        QCOMPARE(w().vtStructure->currentIndex(), entry(0));
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("typed"));
        // A section and back: decoded again, the typed text is replaced.
        click(w().FNodeFiles);
        // Focusing a section leaves the viewer as it was. It does take the focus away from the
        // entry, which makes the next click on that entry a real change and so a fresh decode.
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("typed"));
        click(entry(0));
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("one"));
    }

    void doubleClickFoldsSectionsOnly() {
        loadProject();
        // One rectangle serves both double-clicks: folding Files hides the rows below it and does
        // not move the section's own row.
        const QRect caption = w().vtStructure->captionRect(w().FNodeFiles);
        QTest::mouseDClick(w().vtStructure->viewport(), Qt::LeftButton, {}, caption.center());
        QVERIFY(!w().vtStructure->isExpanded(w().FNodeFiles));
        QTest::mouseDClick(w().vtStructure->viewport(), Qt::LeftButton, {}, caption.center());
        QVERIFY(w().vtStructure->isExpanded(w().FNodeFiles));
        // Lets the double-click interval run out, so that the presses on the section and those on
        // the entry are not taken together as one series.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // On an entry there is nothing to fold; the double-click acts as a plain click would,
        // focusing the entry and loading its source.
        QTest::mouseDClick(w().vtStructure->viewport(), Qt::LeftButton, {},
                           w().vtStructure->captionRect(entry(1)).center());
        QCOMPARE(w().vtStructure->currentIndex(), entry(1));
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("two"));
    }

    // Keys that go forward, and those for the start or a page up, begin at the first row, Globals;
    // Up, End and Page Down begin at the last visible row, two.txt. The key travels as an int and
    // is cast back in the test.
    void keysWithoutAFocusedNode_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("first");
        QTest::newRow("Down") << int(Qt::Key_Down) << true;
        QTest::newRow("Home") << int(Qt::Key_Home) << true;
        QTest::newRow("Left") << int(Qt::Key_Left) << true;
        QTest::newRow("Right") << int(Qt::Key_Right) << true;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << true;
        QTest::newRow("Up") << int(Qt::Key_Up) << false;
        QTest::newRow("End") << int(Qt::Key_End) << false;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << false;
    }
    void keysWithoutAFocusedNode() {
        QFETCH(int, key);
        QFETCH(bool, first);
        loadProject();
        w().vtStructure->setFocus();
        // Keyboard focus depends on the window being active, which may take a moment, so it is
        // polled for and not just read once.
        QTRY_VERIFY(w().vtStructure->hasFocus());
        QVERIFY(!w().vtStructure->currentIndex().isValid()); // gaining focus focused nothing
        QTest::keyClick(w().vtStructure, static_cast<Qt::Key>(key));
        QCOMPARE(w().vtStructure->currentIndex(), first ? QModelIndex(w().FNodeGlobals) : entry(1));
    }

    void navigationKeys() {
        loadProject();
        click(entry(1));
        // Backspace goes from an entry to its section, as Left does further down.
        QTest::keyClick(w().vtStructure, Qt::Key_Backspace);
        QCOMPARE(w().vtStructure->currentIndex(), QModelIndex(w().FNodeFiles));
        QTest::keyClick(w().vtStructure, Qt::Key_Right); // expanded section: to its first entry
        QCOMPARE(w().vtStructure->currentIndex(), entry(0));
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("one"));
        QTest::keyClick(w().vtStructure, Qt::Key_Down);
        QCOMPARE(w().vtStructure->currentIndex(), entry(1));
        QTest::keyClick(w().vtStructure, Qt::Key_Left); // entry: to its section
        QCOMPARE(w().vtStructure->currentIndex(), QModelIndex(w().FNodeFiles));
        // The row above Files is the last entry of the open Globals section, not Globals itself.
        // Its source ends in CR LF, which the viewer's plain text gives as a single newline.
        QTest::keyClick(w().vtStructure, Qt::Key_Up);
        QCOMPARE(w().vtStructure->currentIndex(), entry(0, false));
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("hello\n"));
    }

    void foldingKeysMoveNoFocus() {
        loadProject();
        click(w().FNodeFiles);
        const QPersistentModelIndex files = w().FNodeFiles;
        // The order matters, as each key starts from the state the one before it left. Files
        // begins expanded and the expected values alternate, so a key that did nothing would fail.
        // Right expands here because Left has just folded the section; on an open section it would
        // move to the first entry instead.
        const QList<std::pair<Qt::Key, bool>> steps = {
            {Qt::Key_Minus, false},   {Qt::Key_Plus, true},  {Qt::Key_Slash, false},
            {Qt::Key_Asterisk, true}, {Qt::Key_Left, false}, {Qt::Key_Right, true}};
        for (const auto& [key, expanded] : steps) {
            QTest::keyClick(w().vtStructure, key);
            QCOMPARE(w().vtStructure->isExpanded(files), expanded);
            QCOMPARE(w().vtStructure->currentIndex(), QModelIndex(files));
        }
    }

    void typeToFindFocusesTheMatchingNode() {
        loadProject();
        w().vtStructure->setFocus();
        QTRY_VERIFY(w().vtStructure->hasFocus());
        // Among the visible captions only two.txt begins with these letters. Finding it by typing
        // counts as focusing it, so its source is loaded too.
        QTest::keyClicks(w().vtStructure, QStringLiteral("tw"));
        QCOMPARE(w().vtStructure->currentIndex(), entry(1));
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("two"));
    }

    // What the tree's settings show a user: no header above the nodes, the
    // sections at the left edge, no editor for a caption, one node picked.
    void treeShowsNodesPlainlyAndPicksOne() {
        loadProject();
        yrt::StructureTree* tree = w().vtStructure;
        // With a header, the viewport would begin lower than the frame's width.
        QCOMPARE(tree->viewport()->y(), tree->frameWidth());
        QCOMPARE(tree->indexAt(QPoint(5, 2)), QModelIndex(w().FNodeGlobals));
        // Sections start at 0, with no room for a fold mark in front of them, while entries are
        // indented.
        QCOMPARE(tree->visualRect(w().FNodeGlobals).left(), 0);
        QVERIFY(tree->visualRect(entry(0)).left() > 0);
        click(entry(0));
        click(entry(1), Qt::LeftButton);
        // In a tree with multiple selection, Ctrl would add a row and Shift would select the range
        // up to common.txt. Here the count stays at one after both.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          tree->captionRect(entry(0)).center());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          tree->captionRect(entry(0, false)).center());
        QCOMPARE(tree->selectionModel()->selectedIndexes().size(), 1);
        // F2 is the usual key for editing an item and Ctrl+A for selecting everything; neither may
        // change what is picked.
        for (const auto& [key, modifiers] : QList<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_F2, Qt::NoModifier}, {Qt::Key_A, Qt::ControlModifier}}) {
            QTest::keyClick(tree, key, modifiers);
            QCOMPARE(tree->selectionModel()->selectedIndexes().size(), 1);
        }
        // A double-click is the other usual way into an editor. A caption editor would be a line
        // edit inside the viewport and would hold the keyboard focus, so both are checked.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                           tree->captionRect(entry(1)).center());
        QCOMPARE(tree->viewport()->findChild<QLineEdit*>(), nullptr); // no editor open
        QCOMPARE(QApplication::focusWidget(), tree);
        QCOMPARE(w().outSource->toPlainText(), QStringLiteral("two"));
    }

    void nodeDataOfSectionsAndEntries() {
        loadProject();
        // An empty index stands for the focused node, and with none focused the result is 0.
        // Sections carry negative numbers, entries their place in the whole project: two.txt comes
        // after one global and one file, so it is 2.
        QCOMPARE(yrt::VTGetNodeDataInt(w().vtStructure, {}, 0), 0); // nothing focused
        QCOMPARE(yrt::VTGetNodeDataInt(w().vtStructure, w().FNodeGlobals, 0), -1);
        QCOMPARE(yrt::VTGetNodeDataInt(w().vtStructure, w().FNodeFiles, 0), -2);
        click(entry(1));
        QCOMPARE(yrt::VTGetNodeDataInt(w().vtStructure, {}, 0), 2);
        // Column 1 holds no data for a node, so the result is an invalid value and not a zero.
        QVERIFY(!yrt::VTGetNodeData(w().vtStructure, w().FNodeFiles, 1).isValid());
    }

    // --- the change rule ------------------------------------------------

    void changeRule_data() {
        // The second column tells whether the text counts as an existing file. Links are followed,
        // so a link is worth what its target is worth, and the text is taken literally: quotes or
        // a trailing blank make it a different name.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loads");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("quoted") << "quoted" << false;
        QTest::newRow("relative") << "relative" << true;
        QTest::newRow("link to file") << "link" << true;
        QTest::newRow("broken link") << "broken" << false;
        QTest::newRow("fifo") << "fifo" << false;
        QTest::newRow("trailing blank") << "blank" << false;
    }
    void changeRule() {
        QFETCH(QString, kind);
        QFETCH(bool, loads);
        const QString file = write(QStringLiteral("p.yrt"), kProject);
        // Stays empty for the kind "empty", which has no branch below.
        QString text;
        if (kind == "file") {
            text = file;
        } else if (kind == "folder") {
            text = dir_.path();
        } else if (kind == "missing") {
            text = dir_.filePath(QStringLiteral("nothing.yrt"));
        } else if (kind == "quoted") {
            text = QLatin1Char('"') + file + QLatin1Char('"');
        } else if (kind == "relative") {
            // A bare name is looked up from the process's current folder, so that has to be the
            // test's folder first.
            QDir::setCurrent(dir_.path());
            text = QStringLiteral("p.yrt");
        } else if (kind == "link") {
            text = dir_.filePath(QStringLiteral("link.yrt"));
            QFile::link(file, text);
        } else if (kind == "broken") {
            text = dir_.filePath(QStringLiteral("broken.yrt"));
            QFile::link(dir_.filePath(QStringLiteral("gone")), text);
        } else if (kind == "fifo") {
            text = dir_.filePath(QStringLiteral("fifo"));
            // A fifo exists but is no regular file. Opening one for reading can block until a
            // writer comes, so the rule has to turn it down before anything tries to read it.
            QCOMPARE(mkfifo(QFile::encodeName(text).constData(), 0600), 0);
        } else if (kind == "blank") {
            text = file + QLatin1Char(' ');
        }
        // The predicate is asked directly first, then the field is driven with the same text, so a
        // failure shows which of the two went wrong.
        QCOMPARE(yrt::namesExistingFile(text), loads);
        w().inpYrtFileName->setTextByRule(QStringLiteral("x")); // a change from the hint
        w().inpYrtFileName->setTextByRule(text);
        // A text that names no file is not an error: no message appears, and the text stays in the
        // field just as it was given.
        QCOMPARE(w().StatusBar->currentMessage(), loads ? QStringLiteral("Loaded") : QString());
        QCOMPARE(w().inpYrtFileName->text(), text);
    }

    void typingRunsTheRuleAtEveryCharacter() {
        // This file's path is the beginning of the target's path, so typing the target passes
        // through it.
        write(QStringLiteral("a"), "not a project");
        const QString target = write(QStringLiteral("a.yrt"), kProject);
        w().inpYrtFileName->selectAll();
        QTest::keyClicks(w().inpYrtFileName, target);
        QCOMPARE(w().inpYrtFileName->text(), target);
        // On the way, ".../a" named an existing file and was loaded, and failed.
        QCOMPARE(statusMessages_, (QStringList{"Failed to load YRT file", "Loaded"}));
    }

    void programSetTextRunsOnlyWhenDifferent() {
        const QString file = write(QStringLiteral("p.yrt"), kProject);
        w().inpYrtFileName->setTextByRule(file);
        // A load puts a new document in FXML, so comparing it before and after tells whether the
        // rule loaded something, even when the content is the same.
        const auto document = w().FXML;
        w().inpYrtFileName->setTextByRule(file); // equal: nothing
        QCOMPARE(w().FXML, document);
        // QFile::copy does not overwrite, so this needs a file system on which p.yrt and P.yrt are
        // two files.
        QVERIFY(QFile::copy(file, dir_.filePath(QStringLiteral("P.yrt"))));
        w().inpYrtFileName->setTextByRule(dir_.filePath(QStringLiteral("P.yrt"))); // case differs
        QVERIFY(w().FXML != document);
    }

    void pastingTwoLinesKeepsTheFirstAndRunsOnce() {
        const QString file = write(QStringLiteral("p.yrt"), kProject);
        w().inpYrtFileName->setTextByRule(file);
        const auto document = w().FXML;
        // The first line equals the text already in the field. Set by the program, such a text is
        // passed over; pasted by the user, it loads the file again.
        QGuiApplication::clipboard()->setText(file + QStringLiteral("\nsecond line"));
        w().inpYrtFileName->setFocus();
        w().inpYrtFileName->selectAll();
        QTest::keyClick(w().inpYrtFileName, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w().inpYrtFileName->text(), file);
        QVERIFY(w().FXML != document); // the rule ran, with the first line, although unchanged
    }

    void suggestionsComeFromTheFileSystemAsAList() {
        write(QStringLiteral("suggested-one.yrt"), kProject);
        write(QStringLiteral("suggested-two.yrt"), kProject);
        QCompleter* completer = w().inpYrtFileName->completer();
        QVERIFY(completer != nullptr);
        // In popup mode the completer offers a list and does not write the rest of the name into
        // the field.
        QCOMPARE(completer->completionMode(), QCompleter::PopupCompletion);
        auto* files = qobject_cast<QFileSystemModel*>(completer->model());
        QVERIFY(files != nullptr);
        // The model reads folders in the background: let it read ours first.
        const QModelIndex folder = files->index(dir_.path());
        files->fetchMore(folder);
        QTRY_VERIFY(files->rowCount(folder) >= 2);
        w().inpYrtFileName->setFocus();
        QTRY_VERIFY(w().inpYrtFileName->hasFocus());
        w().inpYrtFileName->selectAll();
        QTest::keyClicks(w().inpYrtFileName, dir_.filePath(QStringLiteral("sugg")));
        QTRY_VERIFY(completer->popup()->isVisible());
        // The popup can open before the completer has caught up with the typed prefix, so the
        // count is polled as well.
        QTRY_COMPARE(completer->completionCount(), 2);
        // Nothing completed inline: the text is what was typed.
        QCOMPARE(w().inpYrtFileName->text(), dir_.filePath(QStringLiteral("sugg")));
    }

    // Every way the text can come to name an existing file loads it once.
    void everyWayToNameAFileLoadsItOnce_data() {
        // The row's name doubles as its data: the test picks its branch by comparing this text.
        QTest::addColumn<QString>("way");
        for (const char* way : {"last character typed", "paste", "browse dialog", "drop",
                                "suggestion by keys", "suggestion clicked"}) {
            QTest::newRow(way) << QString::fromLatin1(way);
        }
    }
    void everyWayToNameAFileLoadsItOnce() {
        QFETCH(QString, way);
        const QString file = write(QStringLiteral("picked.yrt"), kProject);
        write(QStringLiteral("picked.yrt.bak"), kProject);
        QLineEdit* edit = w().inpYrtFileName;
        // The field's text at each load. Typed a character at a time, the
        // path may pass through one that names another file in the shared
        // temporary folder (a /tmp/t, say); that file is rightly loaded too.
        QStringList loads;
        // The tree's model is reset when a project is loaded, which makes the signal a counter of
        // loads. The lambda writes to a local list, so it is disconnected below before the list
        // goes out of scope.
        const QMetaObject::Connection counting =
            connect(w().vtStructure->model(), &QAbstractItemModel::modelReset, this,
                    [&] { loads.append(edit->text()); });
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Types just the start of the name and takes the rest from the list, which holds
        // picked.yrt and picked.yrt.bak. The check macros return from this lambda only; if one
        // fails, the comparison of the text after it fails as well.
        const auto pickSuggestion = [&](bool byKeys) {
            auto* files = qobject_cast<QFileSystemModel*>(edit->completer()->model());
            const QModelIndex folder = files->index(dir_.path());
            files->fetchMore(folder);
            QTRY_VERIFY(files->rowCount(folder) >= 2);
            QTest::keyClicks(edit, dir_.filePath(QStringLiteral("pick")), Qt::NoModifier, 20);
            QAbstractItemView* popup = edit->completer()->popup();
            QTRY_VERIFY(popup->isVisible());
            QTRY_COMPARE(edit->completer()->completionCount(), 2);
            if (byKeys) {
                // Down moves from no suggestion to the first one, and Return takes it. The keys go
                // to the popup, which has the keyboard while it is open.
                QTest::keyClick(popup, Qt::Key_Down);
                QTest::keyClick(popup, Qt::Key_Return);
            } else {
                // Row 0 has to be picked.yrt, the shorter of the two names.
                const QModelIndex first = popup->model()->index(0, 0);
                QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                                  popup->visualRect(first).center());
            }
        };
        if (way == "last character typed") {
            QTest::keyClicks(edit, file);
        } else if (way == "paste") {
            QGuiApplication::clipboard()->setText(file);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == "browse dialog") {
            // The dialog runs its own event loop inside the key press below, so the code that
            // handles it must be queued beforehand. Accepting is queued in turn: it happens after
            // this lambda has returned, and going by name reaches a slot that is protected in
            // QFileDialog.
            QTimer::singleShot(0, this, [&] {
                auto* dialog = w().findChild<QFileDialog*>(QStringLiteral("BrowseDialog"));
                QVERIFY(dialog != nullptr);
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            });
            QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        } else if (way == "drop") {
            // The drop lands on the source view, away from the field, and still has to end up as
            // the field's text.
            QVERIFY(dropFiles(w().outSource->viewport(), {file}));
        } else {
            pickSuggestion(way == "suggestion by keys");
        }
        // Some of the ways finish through queued events, so the text is waited for before the
        // loads are counted.
        QTRY_COMPARE(edit->text(), file);
        disconnect(counting);
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
        // Counts loads of the picked file alone. Loads on the way to it are accepted below as long
        // as the text at that moment named a real file.
        QCOMPARE(loads.count(file), 1);
        for (const QString& loaded : std::as_const(loads)) {
            QVERIFY2(loaded == file || QFileInfo(loaded).isFile(), qPrintable(loaded));
        }
    }

    void enterAndEscapeInsertNothing() {
        w().inpYrtFileName->setFocus();
        w().inpYrtFileName->setTextByRule(QStringLiteral("abc"));
        // Return, with and without Ctrl, must not add a line break, and Escape must not clear or
        // restore the text.
        for (const auto& [key, modifiers] :
             QList<std::pair<Qt::Key, Qt::KeyboardModifiers>>{{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Return, Qt::ControlModifier},
                                                              {Qt::Key_Escape, Qt::NoModifier}}) {
            QTest::keyClick(w().inpYrtFileName, key, modifiers);
        }
        QCOMPARE(w().inpYrtFileName->text(), QStringLiteral("abc"));
    }

    // --- browsing ---------------------------------------------------------

    void browseProposal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("proposal");
        const QString folder = QDir::tempPath();
        QTest::newRow("hint") << "select a file or drag-and-drop it on the form"
                              << "select a file or drag-and-drop it on the form";
        // A folder gets one slash at its end, and one that has it already gets no second. If the
        // temporary folder is /tmp, both rows give /tmp/. Text that names no folder comes back
        // unchanged.
        QTest::newRow("folder") << folder << folder + "/";
        QTest::newRow("folder with slash") << folder + "/" << folder + "/";
        QTest::newRow("missing") << "/no/such/file"
                                 << "/no/such/file";
        QTest::newRow("empty") << ""
                               << "";
    }
    void browseProposal() {
        QFETCH(QString, text);
        QFETCH(QString, proposal);
        // A plain function of the text: the window is not involved, so the rules can be checked
        // without opening a dialog.
        QCOMPARE(yrt::browseProposal(text), proposal);
    }

    void browseDialogSetsThePathAndRemembersItsFolder() {
        const QString file = write(QStringLiteral("chosen file.yrt"), kProject);
        QString title, filter, directory;
        bool sawDialog = false;
        // Queued before the key press, which returns only once the dialog has closed. The title,
        // filter and folder are copied out here, while the dialog is certainly there, and compared
        // afterwards.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = w().findChild<QFileDialog*>(QStringLiteral("BrowseDialog"));
            QVERIFY(dialog != nullptr);
            sawDialog = true;
            title = dialog->windowTitle();
            filter = dialog->nameFilters().join(QLatin1Char(';'));
            directory = dialog->directory().absolutePath();
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        w().inpYrtFileName->setTextByRule(dir_.path()); // a folder: opens there
        QTest::keyClick(w().inpYrtFileName, Qt::Key_Down, Qt::AltModifier);
        // A check that fails inside the timer's lambda ends only the lambda, so this makes sure
        // that the dialog was seen.
        QVERIFY(sawDialog);
        QCOMPARE(title, QStringLiteral("Browse"));
        QCOMPARE(filter, QStringLiteral("All files (*)"));
        QCOMPARE(directory, QDir(dir_.path()).absolutePath());
        QCOMPARE(w().inpYrtFileName->text(), file); // no quotes, blank and all
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
        // The folder kept for the next browsing is that of the chosen file, with the file's full
        // path beside it.
        QCOMPARE(w().browseInitialFolder(), QFileInfo(file).absolutePath());
        QCOMPARE(w().browseFileName(), file);
        QTRY_VERIFY(w().inpYrtFileName->hasFocus());
    }

    // The button at the field's end opens the same dialog as Alt+Down.
    void browseButtonOpensTheDialog() {
        const QString file = write(QStringLiteral("clicked.yrt"), kProject);
        // Looked up by object name as a child of the field, so the name is part of what the tests
        // depend on.
        auto* button = w().inpYrtFileName->findChild<QWidget*>(QStringLiteral("browseButton"));
        QVERIFY(button != nullptr);
        QVERIFY(button->isVisible());
        QCOMPARE(button->accessibleName(), QStringLiteral("Browse"));
        QVERIFY(!w().inpYrtFileName->browseAction()->icon().isNull());
        // Asking for a pixmap makes Qt read the image, which shows that the resource is built into
        // the program and can be decoded.
        QVERIFY(!QIcon(QStringLiteral(":/yrtbrowser/document-open.png")).pixmap(16).isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
        QString title;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = w().findChild<QFileDialog*>(QStringLiteral("BrowseDialog"));
            QVERIFY(dialog != nullptr);
            title = dialog->windowTitle();
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        // The click, like Alt+Down, returns after the dialog has closed, so the results can be
        // compared straight away.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(title, QStringLiteral("Browse"));
        QCOMPARE(w().inpYrtFileName->text(), file);
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
    }

    // Tab from the field reaches the button, and Space on it opens the
    // dialog: the keyboard alone, without knowing Alt+Down.
    void browseButtonByTabAndSpace() {
        const QString file = write(QStringLiteral("by-keys.yrt"), kProject);
        QWidget* button = w().inpYrtFileName->browseButton();
        QVERIFY(button != nullptr);
        w().inpYrtFileName->setFocus();
        QTRY_VERIFY(w().inpYrtFileName->hasFocus());
        // No frame around the button until it has the focus, then one.
        auto* frame = w().inpYrtFileName->findChild<QFocusFrame*>();
        QVERIFY(frame != nullptr);
        // The frame exists from the start and is merely hidden, so the same pointer can be used to
        // watch it appear and go again.
        QVERIFY(!frame->isVisible());
        QTest::keyClick(w().inpYrtFileName, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        // A focus frame draws around the widget it is set to, which must be the button and not the
        // field.
        QCOMPARE(frame->widget(), button);
        QTRY_VERIFY(frame->isVisible());
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = w().findChild<QFileDialog*>(QStringLiteral("BrowseDialog"));
            QVERIFY(dialog != nullptr);
            opened = true;
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        // Sent to the button itself, where Space acts as a press. The results are polled for, so
        // the test does not depend on whether the dialog opens within the key event or after it.
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(opened);
        QTRY_COMPARE(w().inpYrtFileName->text(), file);
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
        // The dialog gives the focus back to the field, and the frame goes.
        QTRY_VERIFY(w().inpYrtFileName->hasFocus());
        QVERIFY(!frame->isVisible());
    }

    // The list of suggestions closes once the typed path names a file that
    // loads, and stays closed while the folder's listing comes in; the next
    // edit brings it back.
    void suggestionsCloseOnceAFileLoads() {
        const QString file = write(QStringLiteral("closing.yrt"), kProject);
        write(QStringLiteral("closing.yrt.bak"), kProject);
        write(QStringLiteral("closing-notes.txt"), "notes");
        QLineEdit* edit = w().inpYrtFileName;
        QCompleter* completer = edit->completer();
        auto* files = qobject_cast<QFileSystemModel*>(completer->model());
        QVERIFY(files != nullptr);
        const QModelIndex folder = files->index(dir_.path());
        files->fetchMore(folder);
        // Three names share the prefix, and the model must have read them before typing starts, or
        // the list could open late and blur the checks below.
        QTRY_VERIFY(files->rowCount(folder) >= 3);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, dir_.filePath(QStringLiteral("clos")), Qt::NoModifier, 10);
        QAbstractItemView* popup = completer->popup();
        QTRY_VERIFY(popup->isVisible());
        // The completed path is still the beginning of closing.yrt.bak, so the list has something
        // left to offer. It closes because the file loaded, not because the matches ran out.
        QTest::keyClicks(edit, QStringLiteral("ing.yrt"), Qt::NoModifier, 10);
        QCOMPARE(edit->text(), file);
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
        QVERIFY(!popup->isVisible());
        // Whatever the model still reports about the folder shows no list.
        QTest::qWait(200);
        QVERIFY(!popup->isVisible());
        QVERIFY(w().vtStructure->isVisible());
        // Leaves closing.yr, which does not exist at this point, so nothing is loaded and the list
        // may return. The completer is fetched again, with a check for null, since the field need
        // not hold the same one, or one at all, right after a load.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTRY_VERIFY(edit->completer() != nullptr && edit->completer()->popup()->isVisible());
        // A file that fails to load leaves the list open.
        const QString broken = write(QStringLiteral("closing.yr"), "not a project");
        // The broken file was written after the text had already become its path. One character is
        // taken off and typed again, so that the text changes to that path and the rule runs on
        // it.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("r"));
        QCOMPARE(edit->text(), broken);
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Failed to load YRT file"));
        QTRY_VERIFY(edit->completer() != nullptr && edit->completer()->popup()->isVisible());
    }

    // A screen reader learns each row's level and section from the tree's
    // accessible rows, as Qt hands them out for the rows in view.
    void treeRowsTellTheirLevelAndParent() {
        loadProject();
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(w().vtStructure);
        QVERIFY(tree != nullptr);
        QStringList told;
        // The tree's children in the accessibility interface may include other things than rows,
        // and a child may be null, so both are filtered out.
        for (int child = 0; child < tree->childCount(); ++child) {
            QAccessibleInterface* row = tree->child(child);
            if (row != nullptr && row->role() == QAccessible::TreeItem) {
                told.push_back(row->text(QAccessible::Name) + QLatin1Char('|') +
                               row->text(QAccessible::Description));
            }
        }
        // The description counts levels from 1 and names the section for entries only, as a
        // section has no parent to tell of.
        QCOMPARE(told, (QStringList{QStringLiteral("Globals|Level 1"),
                                    QStringLiteral("common.txt|Level 2, in Globals"),
                                    QStringLiteral("Files|Level 1"),
                                    QStringLiteral("one.txt|Level 2, in Files"),
                                    QStringLiteral("two.txt|Level 2, in Files")}));
    }

    // --- drops ------------------------------------------------------------

    void dropOnTheWindowSetsTheFirstPath() {
        const QString first = write(QStringLiteral("p.yrt"), kProject);
        // Well-formed XML but no project, so a load of the second path would show up in the status
        // bar.
        const QString second = write(QStringLiteral("q.yrt"), "<other/>");
        w().inpYrtFileName->setFocus();
        QVERIFY(dropFiles(w().outSource->viewport(), {first, second}));
        QCOMPARE(w().inpYrtFileName->text(), first);
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
        // The drop handler keeps the whole list of paths, though only the first goes into the
        // field.
        QCOMPARE(w().JvDragDrop->paths(), (QStringList{first, second}));
        QCOMPARE(QApplication::focusWidget(), w().inpYrtFileName); // focus did not move
    }

    void dropTargetsAroundTheWindow() {
        const QString file = write(QStringLiteral("p.yrt"), kProject);
        const QList<QWidget*> targets = {w().StatusBar, w().pnlTop, w().lblYrtFileName,
                                         w().inpYrtFileName};
        for (QWidget* target : targets) {
            // Puts the field back to another text, so that a drop which did nothing cannot pass on
            // the path left by the one before.
            w().inpYrtFileName->setTextByRule(QStringLiteral("x"));
            QVERIFY2(dropFiles(target, {file}), qPrintable(target->objectName()));
            QCOMPARE(w().inpYrtFileName->text(), file);
        }
    }

    void dropOnTheFieldTakesTheFirstPathOnly() {
        const QString first = write(QStringLiteral("p.yrt"), kProject);
        // Both files are loadable projects, so the status message alone could not tell them apart;
        // the field's text does. The field handles drops itself here, and must not join or insert
        // the paths.
        const QString second = write(QStringLiteral("q.yrt"), kProject);
        QVERIFY(dropFiles(w().inpYrtFileName, {first, second}));
        QCOMPARE(w().inpYrtFileName->text(), first);
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
    }

    void dropOnTheTreeIsRefused() {
        loadProject();
        const QString other = write(QStringLiteral("q.yrt"), "<other/>");
        // The drop is turned down and the window behind the tree does not pick it up either: the
        // field keeps the path of the loaded project.
        QVERIFY(!dropFiles(w().vtStructure->viewport(), {other}));
        QCOMPARE(w().inpYrtFileName->text(), dir_.filePath(QStringLiteral("p.yrt")));
    }

    void droppingAFolderOrTheSamePathLoadsNothing() {
        loadProject();
        click(entry(0));
        // Dropping the loaded file's own path is accepted, but the text is equal and the rule does
        // not run. A load would reset the tree, so the focused entry serves as the witness.
        QVERIFY(dropFiles(w().outSource->viewport(), {dir_.filePath(QStringLiteral("p.yrt"))}));
        QCOMPARE(w().vtStructure->currentIndex(), entry(0)); // no reload happened
        // A folder does change the text. The rule then finds no file to load and leaves the
        // project in the tree as it is.
        QVERIFY(dropFiles(w().outSource->viewport(), {dir_.path()}));
        QCOMPARE(w().inpYrtFileName->text(), dir_.path());
        QCOMPARE(w().vtStructure->currentIndex(), entry(0));
    }

    void otherDataIsRefused() {
        QMimeData data;
        // Text that looks like a path is still text: a drag has to carry URLs.
        data.setText(QStringLiteral("/etc/passwd"));
        QDragEnterEvent enter({5, 5}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w().outSource->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        // URLs are not enough either, as this one is not a local file. The earlier text stays in
        // the same data, so the two kinds together are refused too.
        data.setUrls({QUrl(QStringLiteral("https://example.invalid/p.yrt"))});
        QDragEnterEvent remote({5, 5}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w().outSource->viewport(), &remote);
        QVERIFY(!remote.isAccepted());
    }

    void dropOnTheFieldWithANulIsAnError() {
        // Has to exist before the drop: the error box is modal and would hold up the test until
        // its OK button is pressed, which the watcher does.
        MessageBoxWatcher watcher;
        // The NUL is joined in as a character of its own, because a literal read as a C string
        // would end there.
        const QString bad = dir_.filePath(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b");
        w().inpYrtFileName->setTextByRule(QStringLiteral("before"));
        dropFiles(w().inpYrtFileName, {bad});
        QVERIFY(watcher.seen().shown);
        QVERIFY(watcher.seen().text.startsWith(QStringLiteral("Invalid file name - ")));
        // The error comes before the field is touched, so the earlier text survives.
        QCOMPARE(w().inpYrtFileName->text(), QStringLiteral("before"));
        // The window goes on: the next drop loads.
        QVERIFY(dropFiles(w().inpYrtFileName, {write(QStringLiteral("p.yrt"), kProject)}));
        QCOMPARE(w().StatusBar->currentMessage(), QStringLiteral("Loaded"));
        // Still one box in total, so the good drop that followed raised none.
        QCOMPARE(watcher.seen().count, 1);
    }
};

// Expands to a main that runs the class under the browser's own application object at 96 dpi. A
// class with Q_OBJECT in a source file needs its generated moc code included after it, as the next
// line does.
YRT_QTEST_MAIN(TestBrowserView)
#include "tst_browser_view.moc"
