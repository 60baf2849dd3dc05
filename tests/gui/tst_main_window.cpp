#include "file_name_edit.h"
#include "frm_yrt_browser.h"
#include "gui_test_support.h"
#include "key_list.h"
#include "source_view.h"
#include "structure_splitter.h"
#include "structure_tree.h"
#include "xml_document.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTreeView>

#include <memory>

using yrt::StructureSplitter;

namespace {

const QString kHint = QStringLiteral("select a file or drag-and-drop it on the form");

struct ControlGeometry {
    QRect panel, label, edit, tree, splitter, source, status;
};

ControlGeometry geometryOf(const TfrmYRTBrowser& w) {
    return {w.pnlTop->geometry(),      w.lblYrtFileName->geometry(), w.inpYrtFileName->geometry(),
            w.vtStructure->geometry(), w.splitStructure->geometry(), w.outSource->geometry(),
            w.StatusBar->geometry()};
}

// Drags the splitter bar by dx as a user would: press, move, (Escape,) release.
void dragSplitter(TfrmYRTBrowser& w, int dx, bool cancel = false) {
    StructureSplitter* bar = w.splitStructure;
    const QPoint start(2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(bar, start + QPoint(dx, 0));
    if (cancel) {
        QTest::keyClick(bar, Qt::Key_Escape);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
  private:
    std::unique_ptr<TfrmYRTBrowser> window_;

    TfrmYRTBrowser& shown() {
        window_ = std::make_unique<TfrmYRTBrowser>();
        window_->show();
        if (!QTest::qWaitForWindowActive(window_.get())) {
            qWarning("window did not become active");
        }
        return *window_;
    }

  private slots:
    void cleanup() { window_.reset(); }

    void startState() {
        TfrmYRTBrowser& w = shown();
        QCOMPARE(w.objectName(), QStringLiteral("frmYRTBrowser"));
        QCOMPARE(w.windowTitle(), QStringLiteral("YRT Browser"));
        QCOMPARE(w.size(), QSize(888, 471));
        QCOMPARE(QApplication::focusWidget(), w.inpYrtFileName);
        QCOMPARE(w.inpYrtFileName->text(), kHint);
        QCOMPARE(w.inpYrtFileName->selectedText(), kHint);
        QVERIFY(w.vtStructure->model() == nullptr || w.vtStructure->model()->rowCount() == 0);
        QVERIFY(w.outSource->toPlainText().isEmpty());
        QVERIFY(w.StatusBar->currentMessage().isEmpty());
        QVERIFY(w.FXML == nullptr);
        QVERIFY(w.FXMLFiles != nullptr);
        QVERIFY(w.FXMLFiles->empty());
        QVERIFY(!w.FNodeGlobals.isValid());
        QVERIFY(!w.FNodeFiles.isValid());
    }

    void controlsCarryTheirNames() {
        TfrmYRTBrowser& w = shown();
        for (const char* name : {"StatusBar", "pnlTop", "inpYrtFileName", "lblYrtFileName",
                                 "vtStructure", "splitStructure", "outSource"}) {
            QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        QCOMPARE(w.lblYrtFileName->text(), QStringLiteral("File:"));
    }

    void layoutTable() {
        TfrmYRTBrowser& w = shown();
        const ControlGeometry g = geometryOf(w);
        QCOMPARE(g.panel, QRect(0, 0, 888, 49));
        QCOMPARE(g.label.topLeft(), QPoint(12, 18));
        QCOMPARE(g.edit, QRect(42, 15, 836, 21));
        QCOMPARE(g.tree, QRect(0, 49, 200, 403));
        QCOMPARE(g.splitter, QRect(200, 49, 5, 403));
        QCOMPARE(g.source, QRect(205, 49, 683, 403));
        QCOMPARE(g.status, QRect(0, 452, 888, 19));
        QVERIFY(w.StatusBar->isSizeGripEnabled());
        QCOMPARE(w.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(w.font().pointSize(), 8);
        QCOMPARE(w.outSource->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(w.outSource->font().pointSize(), 10);
        QCOMPARE(w.outSource->font().styleHint(), QFont::Monospace);
        QVERIFY(w.pnlTop->autoFillBackground());
        QCOMPARE(w.pnlTop->palette().color(QPalette::Window), w.palette().color(QPalette::Base));
    }

    void resizingMovesOnlyWhatFollowsTheWindow() {
        TfrmYRTBrowser& w = shown();
        const ControlGeometry before = geometryOf(w);
        w.resize(988, 471);
        QTRY_COMPARE(w.size(), QSize(988, 471));
        ControlGeometry after = geometryOf(w);
        QCOMPARE(after.edit, before.edit.adjusted(0, 0, 100, 0));
        QCOMPARE(after.source, before.source.adjusted(0, 0, 100, 0));
        QCOMPARE(after.panel, before.panel.adjusted(0, 0, 100, 0));
        QCOMPARE(after.status, before.status.adjusted(0, 0, 100, 0));
        QCOMPARE(after.tree, before.tree);
        QCOMPARE(after.label, before.label);
        QCOMPARE(after.splitter, before.splitter);

        w.resize(988, 571);
        QTRY_COMPARE(w.size(), QSize(988, 571));
        const ControlGeometry taller = geometryOf(w);
        QCOMPARE(taller.tree, after.tree.adjusted(0, 0, 0, 100));
        QCOMPARE(taller.splitter, after.splitter.adjusted(0, 0, 0, 100));
        QCOMPARE(taller.source, after.source.adjusted(0, 0, 0, 100));
        QCOMPARE(taller.panel, after.panel);
        QCOMPARE(taller.edit, after.edit);
        QCOMPARE(taller.label, after.label);
        QCOMPARE(taller.status, after.status.translated(0, 100));
    }

    void proposedWidthRule_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("width");
        QTest::newRow("plain move") << 200 << 50 << 853 << 250;
        QTest::newRow("31 stays") << 200 << -169 << 853 << 31;
        QTest::newRow("30 snaps shut") << 200 << -170 << 853 << 0;
        QTest::newRow("1 snaps shut") << 200 << -199 << 853 << 0;
        QTest::newRow("negative snaps shut") << 200 << -400 << 853 << 0;
        QTest::newRow("held at maximum") << 200 << 5000 << 853 << 853;
        QTest::newRow("reopen from 0") << 0 << 120 << 853 << 120;
        QTest::newRow("reopen too little") << 0 << 30 << 853 << 0;
        QTest::newRow("narrow window") << 10 << 100 << 20 << 0;
    }
    void proposedWidthRule() {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, maximum);
        QFETCH(int, width);
        QCOMPARE(StructureSplitter::proposedWidth(start, delta, maximum), width);
    }

    void splitterShowsOnlyALineUntilRelease() {
        TfrmYRTBrowser& w = shown();
        StructureSplitter* bar = w.splitStructure;
        const QPoint start(2, bar->height() / 2);
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        QTest::mouseMove(bar, start + QPoint(60, 0));
        QVERIFY(bar->isDragging());
        QCOMPARE(w.vtStructure->width(), 200);
        auto* line = w.findChild<QWidget*>(QStringLiteral("splitStructureLine"));
        QVERIFY(line != nullptr);
        QVERIFY(line->isVisible());
        QCOMPARE(line->x(), 260);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(60, 0));
        QVERIFY(!line->isVisible());
        QCOMPARE(w.vtStructure->width(), 260);
        QCOMPARE(w.splitStructure->x(), 260);
        QCOMPARE(w.outSource->geometry(), QRect(265, 49, 888 - 265, 403));
    }

    void splitterSnapsShutAndReopens() {
        TfrmYRTBrowser& w = shown();
        dragSplitter(w, -170); // 30 wide
        QCOMPARE(w.vtStructure->width(), 0);
        QCOMPARE(w.splitStructure->x(), 0);
        dragSplitter(w, 150);
        QCOMPARE(w.vtStructure->width(), 150);
        dragSplitter(w, -119); // 31 wide stays
        QCOMPARE(w.vtStructure->width(), 31);
    }

    void splitterStopsThirtyPixelsBeforeTheRightEdge() {
        TfrmYRTBrowser& w = shown();
        dragSplitter(w, 5000);
        QCOMPARE(w.vtStructure->width(), 888 - 35);
        QCOMPARE(w.outSource->width(), 30);
    }

    void escapeCancelsTheDrag() {
        TfrmYRTBrowser& w = shown();
        dragSplitter(w, 100, true);
        QCOMPARE(w.vtStructure->width(), 200);
        QVERIFY(!w.splitStructure->isDragging());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void focusOrder() {
        TfrmYRTBrowser& w = shown();
        QCOMPARE(QApplication::focusWidget(), w.inpYrtFileName);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.vtStructure);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.outSource);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.inpYrtFileName);
        QCOMPARE(w.pnlTop->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w.splitStructure->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w.StatusBar->focusPolicy(), Qt::NoFocus);
    }

    void sourceViewBehaviour() {
        TfrmYRTBrowser& w = shown();
        yrt::SourceView* view = w.outSource;
        QVERIFY(!view->isReadOnly());
        QCOMPARE(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClicks(view, QStringLiteral("ab"));
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, QStringLiteral("c"));
        QCOMPARE(view->toPlainText(), QStringLiteral("ab\nc"));
        // The selection shows while focused and is hidden once the focus moves.
        view->selectAll();
        QVERIFY(view->palette().color(QPalette::Active, QPalette::Highlight) !=
                view->palette().color(QPalette::Active, QPalette::Base));
        w.inpYrtFileName->setFocus();
        QTRY_VERIFY(!view->hasFocus());
        QCOMPARE(view->palette().color(QPalette::Active, QPalette::Highlight),
                 view->palette().color(QPalette::Active, QPalette::Base));
    }

    void displayTextEqualToCurrentLeavesTheView() {
        TfrmYRTBrowser& w = shown();
        yrt::SourceView* view = w.outSource;
        const QString text = QStringLiteral("line one\r\nline\u00A0two\r\n");
        view->setDisplayText(text);
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(5);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
        view->setDisplayText(text);
        QCOMPARE(view->textCursor().selectionStart(), 5);
        QCOMPARE(view->textCursor().selectionEnd(), 8);
        view->setDisplayText(QStringLiteral("other"));
        QCOMPARE(view->toPlainText(), QStringLiteral("other"));
        QCOMPARE(view->textCursor().position(), 0);
    }

    void closingFreesKeyListBeforeTheTreeAndTheDocumentLast() {
        auto window = std::make_unique<TfrmYRTBrowser>();
        TfrmYRTBrowser* w = window.get();
        w->FXML = std::make_shared<yrt::XmlDocument>(); // as after a load
        const std::weak_ptr<yrt::XmlDocument> document = w->FXML;
        bool keyListFreedFirst = false;
        bool documentHeldWhileTreeGoes = false;
        connect(w->vtStructure, &QObject::destroyed, this, [&] {
            keyListFreedFirst = w->FXMLFiles == nullptr;
            documentHeldWhileTreeGoes = !document.expired();
        });
        window.reset();
        QVERIFY(keyListFreedFirst);
        QVERIFY(documentHeldWhileTreeGoes);
        QVERIFY(document.expired());
    }
};

YRT_QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
