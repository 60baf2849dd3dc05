/*
 * Drives the main window with synthetic mouse and keyboard events on an offscreen screen and
 * compares geometry, focus, painting, accessibility and object lifetime with exact expected
 * values. main() describes the screen in a temporary file and points the platform variable at it
 * before the tests start. Tests that need a window on screen take a fresh one from shown(), which
 * keeps it in window_ until cleanup() destroys it, so no window outlives its test.
 * inOtherSettings() runs single tests again by starting this same executable with a changed
 * environment and the test's name as argument.
 */
#include "file_name_edit.h"
#include "frm_yrt_browser.h"
#include "gui_test_support.h"
#include "project_index.h"
#include "source_view.h"
#include "structure_splitter.h"
#include "structure_tree.h"
#include "xml_document.h"

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeView>

#include <memory>

using yrt::StructureSplitter;

namespace {

// startState() expects this text to be both shown and wholly selected, so that the first character
// typed replaces it.
const QString kHint = QStringLiteral("select a file or drag-and-drop it on the form");

// Each rectangle is in the coordinates of the widget's parent. All members have the same type, so
// their order must match the list in geometryOf(): a swapped pair would still compile.
struct ControlGeometry {
    QRect panel, label, edit, tree, splitter, source, status;
};

// Returns copies, so a result taken before a resize can be compared with one taken after it.
ControlGeometry geometryOf(const TfrmYRTBrowser& w) {
    return {w.pnlTop->geometry(),      w.lblYrtFileName->geometry(), w.inpYrtFileName->geometry(),
            w.vtStructure->geometry(), w.splitStructure->geometry(), w.outSource->geometry(),
            w.StatusBar->geometry()};
}

// Drags the splitter bar by dx as a user would: press, move, (Escape,) release.
void dragSplitter(TfrmYRTBrowser& w, int dx, bool cancel = false) {
    StructureSplitter* bar = w.splitStructure;
    // The bar is 5 pixels wide, so x = 2 is its middle column.
    const QPoint start(2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    // Positions are relative to the bar. They add up to a drag of dx only because the bar stays in
    // place until the release.
    QTest::mouseMove(bar, start + QPoint(dx, 0));
    if (cancel) {
        // Escape comes while the button is still down. The release is sent all the same, so a
        // cancelled drag must also ignore the release that follows it, and no button stays pressed
        // for the next step.
        QTest::keyClick(bar, Qt::Key_Escape);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

// The style a widget draws in, through any proxies laid over it.
QString baseStyleName(const QStyle* style) {
    // Proxies can be nested, so this walks down until a style is no QProxyStyle. The style passed
    // in must not be null.
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style)) {
        style = proxy->baseStyle();
    }
    return style->name();
}

// Whether a style draws the line of an entry with a sibling below it, in
// one column of pixels darker than the background, as a user sees it.
QImage branchDrawnBy(const QStyle& style) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    // Pixels the style leaves alone keep the Base colour, which is what linesDrawnBy() takes as
    // background.
    image.fill(QApplication::palette().color(QPalette::Base));
    QStyleOption option;
    option.rect = image.rect();
    // State_Children is left out, so the option asks for the lines of a leaf entry and not for an
    // expander mark, whose pixels could be taken for a line.
    option.state = QStyle::State_Item | QStyle::State_Sibling | QStyle::State_Enabled;
    option.palette = QApplication::palette();
    QPainter painter(&image);
    // With no widget passed, the style has only the option to go by, so the images of two styles
    // can be compared pixel by pixel.
    style.drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, nullptr);
    // Painting has to end before the image is handed out, or the painter would still be active on
    // it.
    painter.end();
    return image;
}

// Looks for one column in which at least a third of the pixels differ from the background. For the
// 20-pixel image that is 20 / 3 = 6: a vertical line with every second pixel set marks about 10
// and counts, while a thin horizontal line marks 1 per column and does not.
bool linesDrawnBy(const QStyle& style) {
    const QImage image = branchDrawnBy(style);
    const QRgb background = QApplication::palette().color(QPalette::Base).rgb();
    for (int x = 0; x < image.width(); ++x) {
        int marked = 0;
        for (int y = 0; y < image.height(); ++y) {
            marked += image.pixel(x, y) != background ? 1 : 0;
        }
        if (marked >= image.height() / 3) {
            return true;
        }
    }
    return false;
}

// The variable through which a test asks for its own process to be run
// with another screen, another scale or another style.
constexpr const char* kScreenVariable = "YRT_TEST_SCREEN";

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, all in one process and
// under one application object. A slot ending in _data fills the table for the test of the same
// name.
class TestMainWindow : public QObject {
    Q_OBJECT
  private:
    // Owns the window under test; empty between tests.
    std::unique_ptr<TfrmYRTBrowser> window_;

    // The reference holds until window_ is reset or shown() is called again. In a second call the
    // new window is made before the old one goes, so a test that must not have both at once resets
    // window_ first.
    TfrmYRTBrowser& shown() {
        window_ = yrt::test::shownMainWindow();
        return *window_;
    }

  private slots:
    // Qt Test calls this after each test and each data row, also when a failed check has left the
    // test early.
    void cleanup() { window_.reset(); }

    void startState() {
        TfrmYRTBrowser& w = shown();
        QCOMPARE(w.objectName(), QStringLiteral("frmYRTBrowser"));
        QCOMPARE(w.windowTitle(), QStringLiteral("YRT Browser"));
        QCOMPARE(w.size(), QSize(888, 471));
        QCOMPARE(QApplication::focusWidget(), w.inpYrtFileName);
        QCOMPARE(w.inpYrtFileName->text(), kHint);
        QCOMPARE(w.inpYrtFileName->selectedText(), kHint);
        // Either state counts as an empty tree: no model set yet, or a model without rows.
        QVERIFY(w.vtStructure->model() == nullptr || w.vtStructure->model()->rowCount() == 0);
        QVERIFY(w.outSource->toPlainText().isEmpty());
        QVERIFY(w.StatusBar->currentMessage().isEmpty());
        // The two members start out differently: there is no document, but the file list exists
        // and is empty.
        QVERIFY(w.FXML == nullptr);
        QVERIFY(w.FXMLFiles != nullptr);
        QVERIFY(w.FXMLFiles->empty());
        QVERIFY(!w.FNodeGlobals.isValid());
        QVERIFY(!w.FNodeFiles.isValid());
    }

    void controlsCarryTheirNames() {
        TfrmYRTBrowser& w = shown();
        // findChild() matches the object name and searches all levels, so this holds wherever a
        // control sits in the window. Other tests use the same names to label their failures.
        for (const char* name : {"StatusBar", "pnlTop", "inpYrtFileName", "lblYrtFileName",
                                 "vtStructure", "splitStructure", "outSource"}) {
            QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        QCOMPARE(w.lblYrtFileName->text(), QStringLiteral("File:"));
    }

    // The numbers fill the client area without gaps: 49 + 403 + 19 = 471 in height and 200 + 5 +
    // 683 = 888 in width. The field ends at 42 + 836 = 878, which leaves 10 pixels to the right
    // edge.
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
        const auto* grip = w.StatusBar->findChild<QSizeGrip*>();
        QVERIFY(grip != nullptr && grip->isVisible());
        QCOMPARE(w.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(w.font().pointSize(), 8);
        QCOMPARE(w.outSource->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(w.outSource->font().pointSize(), 10);
        QCOMPARE(w.outSource->font().styleHint(), QFont::Monospace);
        // The panel paints itself in the colour of the field, not the window's.
        const QImage panel = w.grab(w.pnlTop->geometry()).toImage();
        // Both points are clear of the label and the field, so they show the panel's own paint.
        // The second is (883, 45), to the right of the field's last column 877 and below its last
        // row 35.
        QCOMPARE(panel.pixelColor(4, 4), w.palette().color(QPalette::Base));
        QCOMPARE(panel.pixelColor(panel.width() - 5, panel.height() - 4),
                 w.palette().color(QPalette::Base));
    }

    void resizingMovesOnlyWhatFollowsTheWindow() {
        TfrmYRTBrowser& w = shown();
        const ControlGeometry before = geometryOf(w);
        w.resize(988, 471);
        // A resize may take effect only once events are processed, so the size is polled before
        // any geometry is read.
        QTRY_COMPARE(w.size(), QSize(988, 471));
        ControlGeometry after = geometryOf(w);
        // adjusted(0, 0, 100, 0) moves only the right edge: these four controls keep their left
        // edge and take up all of the added width.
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
        // The status bar is moved and not stretched: it keeps its height and follows the bottom
        // edge.
        QCOMPARE(taller.status, after.status.translated(0, 100));
    }

    void proposedWidthRule_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("width");
        QTest::newRow("plain move") << 200 << 50 << 853 << 250;
        // 200 - 169 = 31 is the smallest width that stays open; one pixel less gives 0.
        QTest::newRow("31 stays") << 200 << -169 << 853 << 31;
        QTest::newRow("30 snaps shut") << 200 << -170 << 853 << 0;
        QTest::newRow("1 snaps shut") << 200 << -199 << 853 << 0;
        QTest::newRow("negative snaps shut") << 200 << -400 << 853 << 0;
        // 853 is the most the 888-pixel window allows: 5 pixels go to the bar and 30 to the source
        // view.
        QTest::newRow("held at maximum") << 200 << 5000 << 853 << 853;
        QTest::newRow("reopen from 0") << 0 << 120 << 853 << 120;
        QTest::newRow("reopen too little") << 0 << 30 << 853 << 0;
        // Fixes the order of the two rules: 10 + 100 = 110 is first held at the maximum of 20, and
        // 20 is then narrow enough to snap shut. Snapping before the limit would give 20.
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
        // The tree keeps its width during the drag; the new width is applied at the release.
        QCOMPARE(w.vtStructure->width(), 200);
        auto* line = w.findChild<QWidget*>(QStringLiteral("splitStructureLine"));
        QVERIFY(line != nullptr);
        QVERIFY(line->isVisible());
        // The line stands where the bar's left edge will be, 200 + 60. The 2 pixels between that
        // edge and the press do not count.
        QCOMPARE(line->x(), 260);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(60, 0));
        // The pointer found during the drag is used again here, so the release must hide the line
        // without deleting it.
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
        // The bar stays at the left edge when the tree is shut and can still be gripped there;
        // this drag starts from width 0.
        dragSplitter(w, 150);
        QCOMPARE(w.vtStructure->width(), 150);
        dragSplitter(w, -119); // 31 wide stays
        QCOMPARE(w.vtStructure->width(), 31);
    }

    void splitterStopsThirtyPixelsBeforeTheRightEdge() {
        TfrmYRTBrowser& w = shown();
        dragSplitter(w, 5000);
        QCOMPARE(w.vtStructure->width(), 888 - 35);
        // Checks the same limit from the other side: 888 - 853 - 5 leaves 30.
        QCOMPARE(w.outSource->width(), 30);
    }

    void escapeCancelsTheDrag() {
        TfrmYRTBrowser& w = shown();
        dragSplitter(w, 100, true);
        // The release came 100 pixels to the right, so an unchanged width shows that it was not
        // applied.
        QCOMPARE(w.vtStructure->width(), 200);
        QVERIFY(!w.splitStructure->isDragging());
        // A grab left behind would keep sending mouse events to the bar after the drag is over.
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void focusOrder() {
        TfrmYRTBrowser& w = shown();
        QCOMPARE(QApplication::focusWidget(), w.inpYrtFileName);
        // The key goes to whichever widget has the focus, so each Tab starts where the one before
        // it ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.inpYrtFileName->browseButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.vtStructure);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.outSource);
        // The source view takes text, yet Tab has to leave it: the focus goes round to the field
        // and no tab character is typed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.inpYrtFileName);
        // Clicks on the panel, the splitter bar and the status bar leave the
        // focus where it is.
        w.outSource->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.outSource);
        for (QWidget* target :
             {static_cast<QWidget*>(w.pnlTop), static_cast<QWidget*>(w.splitStructure),
              static_cast<QWidget*>(w.StatusBar)}) {
            // x = 2 lies within the 5-pixel bar, so this is a real press and release on it,
            // without a move.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, target->height() / 2));
            QVERIFY2(QApplication::focusWidget() == w.outSource, qPrintable(target->objectName()));
        }
        QCOMPARE(w.vtStructure->width(), 200); // the click on the bar dragged nothing
    }

    void sourceViewBehaviour() {
        TfrmYRTBrowser& w = shown();
        yrt::SourceView* view = w.outSource;
        // A line wider than the view wraps at its edge, and no scroll bar
        // shows however long the text.
        const QString wide(400, QLatin1Char('w'));
        // 400 characters in a 10-point monospaced font are far wider than the 683-pixel view, so
        // the first line cannot fit in one row.
        QString lines = wide;
        for (int i = 0; i < 300; ++i) {
            lines += QStringLiteral("\nline");
        }
        view->setDisplayText(lines);
        // Lets pending layout work finish before the rows are read.
        QCoreApplication::processEvents();
        const yrt::Row first = view->rows().rowAt(0);
        QVERIFY(!first.isLastRow());
        QVERIFY(first.qtLine().naturalTextWidth() <=
                view->viewport()->width() - 2 * yrt::SourceView::kMargin);
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        QVERIFY(!view->verticalScrollBar()->isVisible());
        // Empties the view so that the typed text is all it holds when it is compared below.
        view->setDisplayText(QString());
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClicks(view, QStringLiteral("ab"));
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, QStringLiteral("c"));
        QCOMPARE(view->toPlainText(), QStringLiteral("ab\nc"));
        // The selection shows while focused and is hidden once the focus moves.
        const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
        // One pixel in exactly the highlight colour is enough, so the result does not depend on
        // where the selection is painted.
        const auto showsHighlight = [&] {
            const QImage image = view->viewport()->grab().toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) == highlight) {
                        return true;
                    }
                }
            }
            return false;
        };
        // With nothing selected the colour must be absent, otherwise finding it after selectAll()
        // would prove nothing.
        QVERIFY(!showsHighlight());
        view->selectAll();
        QVERIFY(showsHighlight());
        w.inpYrtFileName->setFocus();
        QTRY_VERIFY(!view->hasFocus());
        QVERIFY(!showsHighlight());
        // Losing the focus only hides the selection; the selected range itself stays.
        QVERIFY(view->hasSelection());
    }

    void displayTextEqualToCurrentLeavesTheView() {
        TfrmYRTBrowser& w = shown();
        yrt::SourceView* view = w.outSource;
        const QString text = QStringLiteral("line one\r\nline\u00A0two\r\n");
        view->setDisplayText(text);
        view->setSelection(5, 8);
        // Setting the same text again must change nothing. It has CR LF pairs and a no-break
        // space, so a view that compared it with a normalised copy of its contents would see a
        // difference and lose the selection from 5 to 8, the word "one".
        view->setDisplayText(text);
        QCOMPARE(view->selectionStart(), 5U);
        QCOMPARE(view->selectionEnd(), 8U);
        view->setDisplayText(QStringLiteral("other"));
        QCOMPARE(view->toPlainText(), QStringLiteral("other"));
        // A different text does start afresh, with the caret at 0 and no selection.
        QCOMPARE(view->caretPosition(), 0U);
        QVERIFY(!view->hasSelection());
    }

    // What a screen reader is told about the window and its controls.
    void screenReadersGetNamesAndRoles() {
        TfrmYRTBrowser& w = shown();
        // The field has no wording of its own here but is announced by its label's text. The
        // status bar has a name even before a load, although startState() finds its message empty.
        const struct {
            QObject* object;
            QAccessible::Role role;
            QString name;
        } rows[] = {
            {&w, QAccessible::Window, QStringLiteral("YRT Browser")},
            {w.lblYrtFileName, QAccessible::StaticText, QStringLiteral("File:")},
            {w.inpYrtFileName, QAccessible::EditableText, QStringLiteral("File:")},
            {w.vtStructure, QAccessible::Tree, QStringLiteral("Project structure")},
            {w.outSource, QAccessible::EditableText, QStringLiteral("Source")},
            {w.StatusBar, QAccessible::StatusBar, QStringLiteral("No file loaded")},
        };
        for (const auto& row : rows) {
            const QByteArray label = row.object->objectName().toLatin1();
            // Qt keeps these interfaces in its own cache and owns them, so they are not deleted
            // here.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row.object);
            QVERIFY2(face != nullptr && face->isValid(), label.constData());
            QVERIFY2(face->role() == row.role,
                     (label + " has role " + QByteArray::number(face->role())).constData());
            QCOMPARE(face->text(QAccessible::Name), row.name);
        }
        // The label is tied to the field, not just placed in front of it.
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w.inpYrtFileName);
        // Each relation pairs an interface with its kind; the first part is the other object, here
        // the label.
        const auto labels = field->relations(QAccessible::Label);
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const auto& relation) {
            return relation.first->object() == w.lblYrtFileName;
        }));
        QCOMPARE(w.lblYrtFileName->buddy(), w.inpYrtFileName);
        // The window is reached from the application, as a screen reader walks.
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
        // indexOfChild() gives -1 for an interface that is no child of the application.
        QVERIFY(application->indexOfChild(window) >= 0);
    }

    // The status bar paints its text; screen readers hear it as the bar's name.
    void statusBarNameFollowsItsText() {
        TfrmYRTBrowser& w = shown();
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("p.yrt"));
        const QString broken = dir.filePath(QStringLiteral("b.yrt"));
        yrt::test::writeFile(dir, QStringLiteral("p.yrt"), "<project/>");
        yrt::test::writeFile(dir, QStringLiteral("b.yrt"), "<project>");
        // Fetched once, before either load, so the name and description have to be worked out at
        // each query and not stored when the interface is made.
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.StatusBar);
        w.ReloadFile(good);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Loaded"));
        // The element is never closed, so the document is not well-formed and the load fails.
        w.ReloadFile(broken);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Failed to load YRT file"));
        QCOMPARE(bar->text(QAccessible::Description), w.StatusBar->toolTip());
        // Without this, an empty description and an empty tool tip would pass the comparison
        // above.
        QVERIFY(!bar->text(QAccessible::Description).isEmpty());
    }

    // The user's style for every control: QT_STYLE_OVERRIDE's when it names
    // one (the variants run this with it set), else the platform's choice.
    // The window it draws differs from the one Fusion draws, and the tree's
    // entries hang on lines in either.
    void usersStyleThroughout() {
        TfrmYRTBrowser& w = shown();
        // Style names are compared in lower case, as their spelling varies: "Fusion" is the same
        // style as "fusion".
        const QString asked = qEnvironmentVariable("QT_STYLE_OVERRIDE").toLower();
        const QString style = baseStyleName(QApplication::style()).toLower();
        if (!asked.isEmpty()) {
            QCOMPARE(style, asked);
        }
        // findChildren() goes through all levels but leaves out the window itself, so that is
        // added by hand.
        QList<QWidget*> widgets = w.findChildren<QWidget*>();
        widgets.prepend(&w);
        for (const QWidget* widget : widgets) {
            // Compares the styles under any proxies, so a control with a proxy of its own still
            // passes if it rests on the user's style.
            QVERIFY2(baseStyleName(widget->style()).toLower() == style,
                     qPrintable(widget->objectName() + QLatin1Char(' ') +
                                QString::fromLatin1(widget->metaObject()->className()) +
                                QStringLiteral(" draws in ") + baseStyleName(widget->style())));
        }
        QVERIFY(linesDrawnBy(*w.vtStructure->style()));
        // A style with lines of its own keeps them alone: none drawn twice.
        if (linesDrawnBy(*QApplication::style())) {
            QCOMPARE(branchDrawnBy(*w.vtStructure->style()), branchDrawnBy(*QApplication::style()));
        }

        // Taken now because the window is destroyed before the comparison with Fusion.
        const QImage drawn = w.grab().toImage();
        if (style == QStringLiteral("fusion")) {
            return;
        }
        // The first window goes before the style changes, so the second one is made in Fusion from
        // the start and the two never exist together.
        window_.reset();
        // This sets the style of the whole application and stays in force after the test ends.
        QApplication::setStyle(QStringLiteral("Fusion"));
        TfrmYRTBrowser& inFusion = shown();
        // Images of different sizes are unequal in any case; with the sizes equal, the difference
        // below must come from the drawing.
        QCOMPARE(inFusion.size(), drawn.size());
        QVERIFY(inFusion.grab().toImage() != drawn);
        QVERIFY(linesDrawnBy(*inFusion.vtStructure->style()));
    }

    // The window's icon comes in every size the icon theme has, each drawn
    // at its size, not scaled from another.
    void windowIconInEverySize() {
        TfrmYRTBrowser& w = shown();
        const QIcon icon = w.windowIcon();
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QSize wanted(size, size);
            // pixmap() can scale a picture to the size asked for, so each size must also be listed
            // as available.
            QVERIFY2(icon.availableSizes().contains(wanted), qPrintable(QString::number(size)));
            const QImage file = QImage(QStringLiteral(":/yrtbrowser/icons/%1.png").arg(size))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // A missing resource gives a null image of size 0x0 and fails here. The ratio of 1.0
            // below asks for exactly this many pixels at any screen scale, and both images are
            // converted to one format so that they compare by pixel.
            QCOMPARE(file.size(), wanted);
            QCOMPARE(icon.pixmap(wanted, 1.0)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     file);
        }
    }

    // The whole window, frame included, is on the screen's free area; the
    // designed size is kept wherever it fits (the variants run this at
    // scale 2 and on small screens).
    void windowFitsTheScreen() {
        TfrmYRTBrowser& w = shown();
        const QRect available = w.screen()->availableGeometry();
        // The window system may move or resize the frame after the window is shown, so the check
        // is repeated until it holds or times out.
        QTRY_VERIFY2(available.contains(w.frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6 at %7,%8")
                                    .arg(w.frameGeometry().x())
                                    .arg(w.frameGeometry().y())
                                    .arg(w.frameGeometry().width())
                                    .arg(w.frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())
                                    .arg(available.x())
                                    .arg(available.y())));
        // The width and height that the frame adds around the client area.
        const QSize frameExtra = w.frameGeometry().size() - w.size();
        const QSize designed(TfrmYRTBrowser::kClientWidth, TfrmYRTBrowser::kClientHeight);
        // boundedTo() takes the smaller value in each direction, so the sum comes back unchanged
        // only if both directions fit. A 1366x768 screen at scale 2 has 683x384 logical pixels,
        // too narrow for an 888-pixel window, and takes the other branch.
        if ((designed + frameExtra).boundedTo(available.size()) == designed + frameExtra) {
            QCOMPARE(w.size(), designed);
        } else {
            // As large as fits, not smaller.
            QVERIFY(w.width() == designed.width() ||
                    w.frameGeometry().width() == available.width());
            // Width and height are judged separately: a screen 800 pixels wide limits the width
            // but may still leave room for the full height.
            QVERIFY(w.height() == designed.height() ||
                    w.frameGeometry().height() == available.height());
        }
        // The layout holds at the size it got: the source view takes the rest.
        QCOMPARE(w.outSource->geometry().right(), w.width() - 1);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the - 1.
        QCOMPARE(w.StatusBar->geometry().bottom(), w.height() - 1);
    }

    // The checks above again, each in a process of its own started with
    // another screen, scale or style: those are fixed when the application
    // object is made.
    void inOtherSettings_data() {
        // Holds the name of the test slot to run in the child process; it must match the slot
        // exactly.
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("styleOverride");
        QTest::newRow("full HD at scale 2") << "windowFitsTheScreen"
                                            << "1920x1080"
                                            << "2"
                                            << "";
        QTest::newRow("laptop at scale 2") << "windowFitsTheScreen"
                                           << "1366x768"
                                           << "2"
                                           << "";
        QTest::newRow("small screen") << "windowFitsTheScreen"
                                      << "800x600"
                                      << "1"
                                      << "";
        QTest::newRow("other style asked for") << "usersStyleThroughout"
                                               << "1280x1024"
                                               << "1"
                                               << "windows";
    }
    void inOtherSettings() {
        QFETCH(QString, check);
        QFETCH(QString, screen);
        QFETCH(QString, scale);
        QFETCH(QString, styleOverride);
        // The child gets this process's environment with only the screen, scale and style settings
        // changed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kScreenVariable), screen);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        // Removed first, so an override set for this process does not reach rows that leave the
        // style column empty.
        environment.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
        if (!styleOverride.isEmpty()) {
            environment.insert(QStringLiteral("QT_STYLE_OVERRIDE"), styleOverride);
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Given a slot's name, Qt Test runs only that test. Without it the child would run all of
        // them, this one included, and start children of its own.
        child.start(QCoreApplication::applicationFilePath(), {check});
        // Also false if the child could not be started, not only when the 60 seconds run out.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        // The exit code means something only after a normal exit. The child's output, both
        // channels merged, becomes the failure message.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // A skipped test also exits with 0, so the line that reports the pass is required as well.
        QVERIFY2(output.contains("PASS   : TestMainWindow::" + check.toLatin1()),
                 output.constData());
    }

    // The tree's rows hold the entries they stand for: whatever becomes of
    // the window's own references, a row still paints its caption, and the
    // document goes only with the last holder, the window itself.
    void treeRowsKeepTheirEntriesUntilTheWindowGoes() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.yrt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<project><files><file><name>kept.txt</name><source>QUJD</source></file>"
                   "</files></project>");
        // Closing writes out what is still buffered, so ReloadFile() below reads the complete
        // document.
        file.close();
        // Held locally and not in window_, so the test itself decides when the window is
        // destroyed.
        auto window = std::make_unique<TfrmYRTBrowser>();
        TfrmYRTBrowser* w = window.get();
        w->ReloadFile(path);
        // A weak pointer watches the document without keeping it alive; a shared one would be a
        // holder itself and make both checks below meaningless.
        const std::weak_ptr<yrt::XmlDocument> document = w->FXML;
        const QModelIndex entry = w->vtStructure->model()->index(0, 0, w->FNodeFiles);
        // Drops both of the window's own references. What keeps the document alive after this must
        // be held through the tree.
        w->FXMLFiles.reset();
        w->FXML.reset();
        QVERIFY(!document.expired());
        QCOMPARE(entry.data().toString(), QStringLiteral("kept.txt"));
        w->vtStructure->viewport()->repaint();
        window.reset();
        QVERIFY(document.expired());
    }
};

// As YRT_QTEST_MAIN, on an offscreen screen of a known size: 1280x1024,
// or what YRT_TEST_SCREEN asks for.
int main(int argc, char** argv) {
    const QByteArray screen = qEnvironmentVariableIsEmpty(kScreenVariable)
                                  ? QByteArray("1280x1024")
                                  : qgetenv(kScreenVariable);
    // "1280x1024" splits into "1280" and "1024". Only the number of parts is checked; each part
    // goes into the JSON as it stands and has to be a plain number.
    const QList<QByteArray> size = screen.split('x');
    if (size.size() != 2) {
        qFatal("%s=%s is no WIDTHxHEIGHT", kScreenVariable, screen.constData());
    }
    // The directory is deleted with this object, so it must live until the tests have run.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(config));
    }
    // Equal logical and base DPI and a dpr of 1 keep the screen itself unscaled, so any scaling
    // comes from QT_SCALE_FACTOR. The pixel values in layoutTable() rely on that.
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "test", "x": 0, "y": 0, )"
               R"("width": )" +
               size[0] + R"(, "height": )" + size[1] +
               R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // The file must be complete on disk before the platform plugin reads it.
    file.close();
    // Qt picks its platform plugin when the application object is made, so setting this any later
    // would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));

    // The arguments are passed on so that the test name given by inOtherSettings() reaches Qt
    // Test.
    return yrt::test::runGuiTests<TestMainWindow>(argc, argv);
}
#include "tst_main_window.moc"
