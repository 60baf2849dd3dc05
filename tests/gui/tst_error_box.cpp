/*
 * Turns exceptions into the text and the box a user sees, and checks each step of that path. The
 * text rules are tested by handing errorBoxText a ready-made exception_ptr, which needs no window.
 * The box tests put a MessageBoxWatcher in place first, because runHandler shows its box inside
 * the call, and then read what the watcher recorded. The last test goes around runHandler and
 * throws straight from an event handler, so the application has to catch the error.
 */
#include "application_title.h"
#include "error_box.h"
#include "gui_test_support.h"

#include <QEvent>
#include <QLineEdit>

#include <stdexcept>

using namespace yrt;
using yrt::test::MessageBoxWatcher;
using yrt::test::SeenMessageBox;
using yrt::test::showActive;

namespace {

// An object whose event handler fails, as a handler outside runHandler would.
class FailingObject : public QObject {
  protected:
    // Throws for QEvent::User alone; other events go on to QObject, so the object behaves normally
    // except for the one event the test sends.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("Escaped the handler");
        }
        return QObject::event(event);
    }
};

} // namespace

class TestErrorBox : public QObject {
    Q_OBJECT
  private slots:
    // The rows fix an order of steps: drop the folder, cut at the first dot, then raise the first
    // letter and lower the rest. /x.y/Tool shows that the folder goes first: a cut at the first
    // dot would leave /x, and the title would be X.
    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/yrtbrowser"
                               << "Yrtbrowser";
        QTest::newRow("mixed case") << "/opt/YRTBrowser"
                                    << "Yrtbrowser";
        QTest::newRow("cut at first dot") << "/home/u/my.viewer"
                                          << "My";
        QTest::newRow("upper case") << "/tmp/VIEWER"
                                    << "Viewer";
        QTest::newRow("several dots") << "/x/a.b.c"
                                      << "A";
        QTest::newRow("dot in folder") << "/x.y/Tool"
                                       << "Tool";
        QTest::newRow("first upper, rest lower") << "/bin/yRT"
                                                 << "Yrt";
        // The cut at the first dot leaves nothing here, so the title is empty and not Hidden.
        QTest::newRow("leading dot") << "/bin/.hidden"
                                     << "";
        QTest::newRow("no folder") << "Prog"
                                   << "Prog";
        // Case is changed by character, not by ASCII letter alone: Ä stays upper case while PFEL
        // becomes lower case.
        QTest::newRow("non-ASCII") << "/bin/ÄPFEL.bin"
                                   << "Äpfel";
    }
    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFromPath(path), title);
    }

    // The underscores stay and only the first letter is raised. The box test below expects the
    // same string as its window title.
    void titleOfThisProgram() {
        // The test binary is named tst_error_box.
        QCOMPARE(YrtApplication::title(), QStringLiteral("Tst_error_box"));
    }

    // In these rows a full stop is added after a letter, a digit, a colon or a question mark. Any
    // other ending is left as it is, blanks and quotes included, and an empty message stays empty.
    void messageRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Disk full"
                                << "Disk full.";
        QTest::newRow("digit") << "Error 42"
                               << "Error 42.";
        QTest::newRow("colon") << "Cannot open:"
                               << "Cannot open:.";
        QTest::newRow("question") << "Why?"
                                  << "Why?.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("bracket") << "Failed (code 5)"
                                 << "Failed (code 5)";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("hyphen") << "dash-"
                                << "dash-";
        QTest::newRow("blank") << "trailing "
                               << "trailing ";
        QTest::newRow("quote") << "say \"x\""
                               << "say \"x\"";
        QTest::newRow("empty") << ""
                               << "";
        // The message travels through std::runtime_error as UTF-8, where ä is two bytes. The rule
        // must judge the decoded character to see that the text ends in a letter.
        QTest::newRow("non-ASCII") << "Fehler ä"
                                   << "Fehler ä.";
    }
    void messageRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        const auto error = std::make_exception_ptr(std::runtime_error(message.toStdString()));
        QCOMPARE(errorBoxText(error), shown);
    }

    // What std::bad_alloc says in what() is up to the standard library, so the box needs a wording
    // of its own for it.
    void memoryRunningOutReadsPlainly() {
        QCOMPARE(errorBoxText(std::make_exception_ptr(std::bad_alloc())),
                 QStringLiteral("Out of memory."));
    }

    void innermostNestedMessageWins() {
        std::exception_ptr error;
        try {
            try {
                try {
                    throw std::runtime_error("Innermost cause");
                } catch (...) {
                    // throw_with_nested picks up the exception being handled, so it has to be
                    // called inside the catch block. The chain ends up as Outer holding Middle
                    // holding Innermost cause.
                    std::throw_with_nested(std::runtime_error("Middle"));
                }
            } catch (...) {
                std::throw_with_nested(std::runtime_error("Outer"));
            }
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(errorBoxText(error), QStringLiteral("Innermost cause."));
    }

    // An empty message is passed over: the inner level has nothing to say, so the text comes from
    // the level around it and then gets its full stop.
    void emptyInnermostMessageFallsBackToOuter() {
        std::exception_ptr error;
        try {
            try {
                throw std::runtime_error("");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("Outer message"));
            }
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(errorBoxText(error), QStringLiteral("Outer message."));
    }

    // The box stands over the window the user works in; once it is closed
    // that window takes keys again, and the next error shows a box again.
    void handlerErrorShowsBoxAndProgramGoesOn() {
        QWidget owner;
        auto* field = new QLineEdit(&owner);
        QVERIFY(showActive(owner));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // The key click below runs the handler and its box before it returns, so the watcher has
        // to exist by then.
        MessageBoxWatcher watcher;
        QObject::connect(field, &QLineEdit::returnPressed, field,
                         [] { runHandler([] { throw std::runtime_error("Disk on fire"); }); });
        QTest::keyClick(field, Qt::Key_Return);
        const SeenMessageBox& seen = watcher.seen();
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Tst_error_box"));
        QCOMPARE(seen.text, QStringLiteral("Disk on fire."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttonCount, 1);
        QVERIFY(seen.modal);
        // The box belongs to the top-level window, not to the field that had the focus.
        QCOMPARE(seen.parent.data(), &owner);
        QTest::keyClicks(field, QStringLiteral("still here"));
        QCOMPARE(field->text(), QStringLiteral("still here"));
        QTest::keyClick(field, Qt::Key_Return);
        // One box for each press of Return: the first error has not switched the display off.
        QCOMPARE(watcher.seen().count, 2);
    }

    void handlerChangesAreNotUndone() {
        MessageBoxWatcher watcher;
        int changed = 0;
        runHandler([&changed] {
            changed = 1;
            throw std::runtime_error("after the change");
        });
        QCOMPARE(changed, 1);
        QVERIFY(watcher.seen().shown);
    }

    void silentAbortShowsNothing() {
        MessageBoxWatcher watcher;
        runHandler([] { throw SilentAbort(); });
        // Gives the event loop time, so that a box opened with a delay would be noticed as well.
        QTest::qWait(50);
        QVERIFY(!watcher.seen().shown);
    }

    // SilentAbort opens no box, so the release seen here is runHandler's own work and not a side
    // effect of a box appearing.
    void mouseGrabIsReleasedBeforeTheBox() {
        QWidget grabber;
        QVERIFY(showActive(grabber));
        grabber.grabMouse();
        QCOMPARE(QWidget::mouseGrabber(), &grabber);
        MessageBoxWatcher watcher;
        runHandler([] { throw SilentAbort(); });
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void errorEscapingAHandlerIsCaughtByTheApplication() {
        MessageBoxWatcher watcher;
        FailingObject object;
        QEvent event(QEvent::User);
        // sendEvent delivers at once, within this call. An exception not caught on the way through
        // the application would leave the test function itself.
        QCoreApplication::sendEvent(&object, &event);
        QVERIFY(watcher.seen().shown);
        QCOMPARE(watcher.seen().text, QStringLiteral("Escaped the handler."));
    }
};

YRT_QTEST_MAIN(TestErrorBox)
#include "tst_error_box.moc"
