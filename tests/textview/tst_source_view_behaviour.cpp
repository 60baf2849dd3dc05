// What a user of a Linux text field expects of the source view, each through
// real events on a shown, focused view: the mouse, the wheel, paging keys,
// the context menu, input methods, the caret's blink, colours, the text it
// takes, what screen readers get, and the focus chain. Where an answer can be
// reached another way, the view is held against it: rows, caret places and
// x positions come from QTextLayout laying out each line on its own, as Qt's
// plain text field does.
#include "source_view.h"
#include "textview_test_support.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The gap between the viewport's edges and the text.
constexpr int kMargin = 4;

// --- texts ---------------------------------------------------------------------

const QString kHebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"_s; // two words
const QString kCjk = u"\u6F22\u5B57\u304B\u306A\u6F22\u5B57\u304B\u306A"_s;
const QString kCombining = u"cafe\u0301 na\u0308ive re\u0301sume\u0301"_s;

QString words(int count) {
    static const QStringList pool = {u"lorem"_s, u"ipsum"_s,  u"dolor"_s,  u"sit"_s,
                                     u"amet"_s,  u"elit"_s,   u"sed"_s,    u"tempor"_s,
                                     u"magna"_s, u"labore"_s, u"aliqua"_s, u"veniam"_s};
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out.append(pool[(i * 7 + i / 3) % pool.size()]);
    }
    return out.join(u' ');
}

QString numberedLines(int count, const QString& tail = u" of the text"_s) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines.append(u"line %1"_s.arg(i, 3, 10, QLatin1Char('0')) + tail);
    }
    return lines.join(u'\n');
}

bool isLineEnd(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// --- the second reading ----------------------------------------------------------

// A text laid out the way Qt's plain text field lays out its blocks: each line
// alone, wrapped at word boundaries or anywhere, leading included, tab stops
// 80 pixels apart. Positions are UTF-16 offsets into the whole text; x is in
// the row, without the view's margin.
class Reading {
  public:
    struct Row {
        int line = 0;
        int number = 0;      // the QTextLine in its line's layout
        qsizetype start = 0; // where it starts in the text
        qsizetype end = 0;   // where the next row starts: trailing spaces are this row's
        bool last = false;   // its line's last row
    };

    Reading(const QString& text, const QFont& font, qreal width) : text_(text) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(80);
        qsizetype start = 0;
        for (;;) {
            qsizetype end = start;
            while (end < text.size() && !isLineEnd(text[end])) {
                ++end;
            }
            auto line = std::make_unique<Line>();
            line->start = start;
            line->layout.setText(text.mid(start, end - start));
            line->layout.setFont(font);
            line->layout.setTextOption(option);
            line->layout.beginLayout();
            qreal y = 0;
            for (QTextLine row = line->layout.createLine(); row.isValid();
                 row = line->layout.createLine()) {
                row.setLeadingIncluded(true);
                row.setLineWidth(width);
                row.setPosition(QPointF(0, y));
                y += row.height();
            }
            line->layout.endLayout();
            const int count = line->layout.lineCount();
            for (int i = 0; i < count; ++i) {
                const QTextLine row = line->layout.lineAt(i);
                rows_.push_back({static_cast<int>(lines_.size()), i, start + row.textStart(),
                                 start + row.textStart() + row.textLength(), i == count - 1});
            }
            lines_.push_back(std::move(line));
            if (end >= text.size()) {
                break;
            }
            start = end +
                    (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
        }
    }

    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] int rowCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    [[nodiscard]] QTextLine qtLine(int index) const {
        const Row& r = row(index);
        return lines_[static_cast<std::size_t>(r.line)]->layout.lineAt(r.number);
    }
    [[nodiscard]] qsizetype lineStartOf(int index) const {
        return lines_[static_cast<std::size_t>(row(index).line)]->start;
    }
    [[nodiscard]] qreal height(int index) const { return qtLine(index).height(); }

    // The row that holds position: the row it starts, else the row it is in;
    // a line's end belongs to its last row.
    [[nodiscard]] int rowOf(qsizetype position) const {
        for (int i = 0; i < rowCount(); ++i) {
            const Row& r = row(i);
            if (r.start <= position && (position < r.end || (r.last && position <= r.end))) {
                return i;
            }
        }
        return rowCount() - 1;
    }
    [[nodiscard]] int rowStartingAt(qsizetype position) const {
        for (int i = 0; i < rowCount(); ++i) {
            if (row(i).start == position) {
                return i;
            }
        }
        return -1;
    }
    [[nodiscard]] qreal xIn(int index, qsizetype position) const {
        return qtLine(index).cursorToX(static_cast<int>(position - lineStartOf(index)));
    }
    [[nodiscard]] qreal xOf(qsizetype position) const { return xIn(rowOf(position), position); }
    // The place QTextLayout gives for x in the row, kept in the row: a row's
    // end is the next row's start, so on a row that wraps the caret stays
    // before its last character.
    [[nodiscard]] qsizetype positionAt(int index, qreal x) const {
        const Row& r = row(index);
        const qsizetype at =
            std::clamp(lineStartOf(index) + qtLine(index).xToCursor(x), r.start, r.end);
        return at == r.end && !r.last && at > r.start ? std::max(r.start, previousPlace(at)) : at;
    }
    // The next place for the caret within the line, by grapheme.
    [[nodiscard]] qsizetype nextPlace(qsizetype position) const {
        const Row& r = row(rowOf(position));
        const QString line = lines_[static_cast<std::size_t>(r.line)]->layout.text();
        const qsizetype start = lines_[static_cast<std::size_t>(r.line)]->start;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        finder.setPosition(position - start);
        const qsizetype next = finder.toNextBoundary();
        return next < 0 ? position : start + next;
    }
    // The place for the caret before position within its line, by grapheme.
    [[nodiscard]] qsizetype previousPlace(qsizetype position) const {
        const Row& r = row(rowOf(position - 1));
        const QString line = lines_[static_cast<std::size_t>(r.line)]->layout.text();
        const qsizetype start = lines_[static_cast<std::size_t>(r.line)]->start;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        finder.setPosition(position - start);
        const qsizetype previous = finder.toPreviousBoundary();
        return previous < 0 ? position : start + previous;
    }
    // Where QTextLayout draws the glyphs of the grapheme at position, in its
    // row: x across them, y as the row's.
    [[nodiscard]] QRectF glyphBox(qsizetype position) const {
        const int index = rowOf(position);
        QRectF box;
        const QList<QGlyphRun> runs =
            qtLine(index).glyphRuns(static_cast<int>(position - lineStartOf(index)),
                                    static_cast<int>(nextPlace(position) - position));
        for (const QGlyphRun& run : runs) {
            box = box.united(run.boundingRect());
        }
        return box;
    }
    // The caret places of a row, by grapheme.
    [[nodiscard]] std::vector<qsizetype> placesIn(int index) const {
        std::vector<qsizetype> places;
        const Row& r = row(index);
        for (qsizetype p = r.start; p < r.end; p = nextPlace(p)) {
            places.push_back(p);
        }
        if (r.last) {
            places.push_back(r.end);
        }
        return places;
    }

    // Whether the row's text is under x, and its widest character.
    [[nodiscard]] bool reaches(int index, qreal x) const {
        qreal left = 1e9;
        qreal right = -1e9;
        for (const qsizetype place : placesIn(index)) {
            left = std::min(left, xIn(index, place));
            right = std::max(right, xIn(index, place));
        }
        return left <= x && x <= right;
    }
    [[nodiscard]] qreal widest(int index) const {
        qreal widest = 0;
        const std::vector<qsizetype> places = placesIn(index);
        for (std::size_t i = 1; i < places.size(); ++i) {
            widest = std::max(widest, std::abs(xIn(index, places[i]) - xIn(index, places[i - 1])));
        }
        return widest;
    }

    // Where a row is drawn with top as the first row shown.
    [[nodiscard]] qreal yOf(int index, int top) const {
        qreal y = kMargin;
        for (int i = top; i < index; ++i) {
            y += height(i);
        }
        return y;
    }
    // The row a point at y hits, top being the first shown; below the rows
    // shown, the last of them.
    [[nodiscard]] int rowAtY(int top, qreal y, qreal viewportHeight) const {
        int last = top;
        for (int i = top; i < rowCount(); ++i) {
            const qreal rowTop = yOf(i, top);
            if (rowTop >= viewportHeight) {
                break;
            }
            last = i;
            if (y < rowTop + height(i)) {
                return i;
            }
        }
        return last;
    }
    // The rows shown whole from top.
    [[nodiscard]] int fullyShown(int top, qreal viewportHeight) const {
        int count = 0;
        qreal y = kMargin;
        for (int i = top; i < rowCount() && y + height(i) <= viewportHeight; ++i) {
            y += height(i);
            ++count;
        }
        return count;
    }
    // The first row shown when the last row is at the bottom.
    [[nodiscard]] int lastTop(qreal viewportHeight) const {
        qreal used = 0;
        int top = rowCount();
        while (top > 0 && used + height(top - 1) <= viewportHeight - kMargin) {
            used += height(top - 1);
            --top;
        }
        return std::min(top, rowCount() - 1);
    }
    // A point a fraction of the way across the grapheme at position, in the
    // middle of its row, for the view's viewport.
    [[nodiscard]] QPoint pointAt(qsizetype position, int top, qreal fraction = 0.25) const {
        const int index = rowOf(position);
        const qreal x0 = xIn(index, position);
        const qreal x1 = xIn(index, nextPlace(position));
        return QPoint(static_cast<int>(std::lround(kMargin + x0 + fraction * (x1 - x0))),
                      static_cast<int>(yOf(index, top) + height(index) / 2));
    }

  private:
    struct Line {
        qsizetype start = 0;
        QTextLayout layout;
    };
    QString text_;
    std::vector<std::unique_ptr<Line>> lines_;
    std::vector<Row> rows_;
};

// --- the view on a window ----------------------------------------------------------

// The window the view sits in (between two fields as in a form, where the
// fixture puts them).
using Window = yrt::test::KeyAcceptingWindow;

struct Fixture {
    Window window;
    QLineEdit* before = new QLineEdit(&window);
    yrt::SourceView* view = new yrt::SourceView(&window);
    QLineEdit* after = new QLineEdit(&window);

    explicit Fixture(const QString& text = {}) {
        window.resize(400, 360);
        before->setGeometry(0, 0, 400, 24);
        view->setGeometry(0, 28, 400, 300);
        after->setGeometry(0, 332, 400, 24);
        if (!yrt::test::showActive(window)) {
            qWarning("window did not become active");
        }
        view->setFocus();
        view->setDisplayText(text);
    }

    [[nodiscard]] QWidget* viewport() const { return view->viewport(); }
    [[nodiscard]] Reading reading() const {
        return Reading(view->textRange(0, view->textLength()), view->font(),
                       viewport()->width() - 2 * kMargin);
    }
    [[nodiscard]] qsizetype caret() const { return static_cast<qsizetype>(view->caretPosition()); }
    [[nodiscard]] qsizetype anchor() const {
        return static_cast<qsizetype>(view->anchorPosition());
    }
    [[nodiscard]] qsizetype top() const {
        return static_cast<qsizetype>(view->firstShownPosition());
    }
    [[nodiscard]] int topRow(const Reading& reading) const { return reading.rowStartingAt(top()); }
    [[nodiscard]] bool caretVisible() const {
        const QRect caret = view->caretRect();
        return caret.isValid() && viewport()->rect().contains(caret);
    }
    [[nodiscard]] QImage grab() const {
        return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

void click(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(target, Qt::LeftButton, modifiers, at);
}

// A double click as the window system delivers it: press, release, double
// click, release.
void doubleClick(QWidget* target, QPoint at, bool release = true) {
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    if (release) {
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    }
}

void wheel(QWidget* viewport, int delta) {
    const QPoint at = viewport->rect().center();
    QWheelEvent event(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

int countPixels(const QImage& image, const QColor& colour, QRect area = {}) {
    area = area.isNull() ? image.rect() : area.intersected(image.rect());
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == wanted) {
                ++count;
            }
        }
    }
    return count;
}

// Whether the caret is drawn: a column of caretRect() in the Text colour for
// most of its height (the rectangle holds every pixel a caret at a fractional
// x may fall on). The caret inverts what it covers, so the tests keep it at
// a line's end, over the background.
bool caretDrawn(const Fixture& f) {
    const QRect caret = f.view->caretRect();
    const QImage image = f.grab();
    const QColor text = f.view->palette().color(QPalette::Text);
    for (int x = caret.left(); x <= caret.right(); ++x) {
        if (countPixels(image, text, QRect(x, caret.top(), 1, caret.height())) >=
            caret.height() * 3 / 4) {
            return true;
        }
    }
    return false;
}

QVariant imQuery(QWidget* widget, Qt::InputMethodQuery query) {
    QInputMethodQueryEvent event(query);
    QCoreApplication::sendEvent(widget, &event);
    return event.value(query);
}

QByteArray describeRect(QRect r) {
    return QStringLiteral("(%1, %2 %3x%4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toUtf8();
}

QString describePoint(QPoint p) {
    return u"(%1, %2)"_s.arg(p.x()).arg(p.y());
}

// --- accessibility events ------------------------------------------------------------

struct SeenEvent {
    QAccessible::Event type;
    int position = -1;
    QString text;
};

std::vector<SeenEvent>* g_seenEvents = nullptr;
const QObject* g_watched = nullptr;

void recordEvent(QAccessibleEvent* event) {
    if (g_seenEvents == nullptr || event->object() != g_watched) {
        return;
    }
    SeenEvent seen{event->type(), -1, {}};
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        seen.position = inserted->changePosition();
        seen.text = inserted->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        seen.position = removed->changePosition();
        seen.text = removed->textRemoved();
        break;
    }
    case QAccessible::TextCaretMoved:
        seen.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    default:
        break;
    }
    g_seenEvents->push_back(seen);
}

// Listens to what the view tells screen readers for as long as it lives.
class EventRecorder {
  public:
    explicit EventRecorder(const QObject* watched) : wasActive_(QAccessible::isActive()) {
        g_seenEvents = &events_;
        g_watched = watched;
        QAccessible::setActive(true);
        previous_ = QAccessible::installUpdateHandler(recordEvent);
    }
    ~EventRecorder() {
        QAccessible::installUpdateHandler(previous_);
        QAccessible::setActive(wasActive_);
        g_seenEvents = nullptr;
        g_watched = nullptr;
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    [[nodiscard]] std::vector<SeenEvent> take() { return std::exchange(events_, {}); }
    [[nodiscard]] static const SeenEvent* find(const std::vector<SeenEvent>& events,
                                               QAccessible::Event type) {
        const auto found = std::find_if(events.begin(), events.end(),
                                        [type](const SeenEvent& e) { return e.type == type; });
        return found == events.end() ? nullptr : &*found;
    }

  private:
    std::vector<SeenEvent> events_;
    bool wasActive_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

// --- context menu --------------------------------------------------------------------

struct MenuEntry {
    QString text;
    QKeySequence::StandardKey key;
};

const std::vector<MenuEntry>& menuEntries() {
    static const std::vector<MenuEntry> entries = {
        {u"&Undo"_s, QKeySequence::Undo},
        {u"&Redo"_s, QKeySequence::Redo},
        {{}, QKeySequence::UnknownKey},
        {u"Cu&t"_s, QKeySequence::Cut},
        {u"&Copy"_s, QKeySequence::Copy},
        {u"&Paste"_s, QKeySequence::Paste},
        {u"Delete"_s, QKeySequence::Delete},
        {{}, QKeySequence::UnknownKey},
        {u"Select All"_s, QKeySequence::SelectAll},
    };
    return entries;
}

QMenu* openContextMenu(const Fixture& f, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(f.viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* menuAction(QMenu* menu, const QString& text) {
    const QList<QAction*> actions = menu->actions();
    const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* action) {
        return action->text().section(u'\t', 0, 0) == text;
    });
    return found == actions.end() ? nullptr : *found;
}

enum class MenuState {
    Fresh,
    AfterEdit,
    AfterUndo,
    WithSelection,
    ClipboardText,
    ClipboardImage,
    EmptyText
};

// --- copies of large selections ------------------------------------------------------

// A text of at least units UTF-16 units in words of one to four UTF-8 bytes a
// character, with line ends of every kind between them.
QString largeText(qsizetype units) {
    static const QString pieces[] = {u"plain words "_s,
                                     u"caf\u00E9 na\u00EFve "_s,
                                     u"\u20AC\u6F22\u5B57\u304B "_s,
                                     u"\U0001F600\U0001D11E "_s,
                                     u"\r\n"_s,
                                     u"\u05E9\u05DC\u05D5\u05DD "_s,
                                     u"\r"_s,
                                     u"\n"_s,
                                     u"\u2029"_s,
                                     u"\r\r\n"_s,
                                     u"\n\r"_s};
    QString text;
    text.reserve(units + 16);
    for (std::size_t i = 0; text.size() < units; ++i) {
        text += pieces[(i * 7 + i / 5) % std::size(pieces)];
    }
    return text;
}

// Every line end as LF, the way the view has always put text on the
// clipboard.
QString withLfLineEnds(QString text) {
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(QChar(0x2029), u'\n');
    return text;
}

// The copy the view put on the clipboard or the primary selection, if the
// clipboard holds one.
const yrt::CopiedText* copiedOn(QClipboard::Mode mode) {
    return qobject_cast<const yrt::CopiedText*>(QGuiApplication::clipboard()->mimeData(mode));
}

// Whether the page that holds address is mapped in this process.
bool isMapped(const void* address) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1));
    unsigned char resident = 0;
    return mincore(start, page, &resident) == 0;
}

// The most bytes the X server takes in one request, as xdpyinfo tells it;
// 0 when it does not.
qsizetype maximumRequestBytes() {
    QProcess xdpyinfo;
    xdpyinfo.start(u"xdpyinfo"_s, {});
    if (!xdpyinfo.waitForFinished(10000)) {
        return 0;
    }
    const QRegularExpressionMatch found =
        QRegularExpression(u"maximum request size:\\s+(\\d+) bytes"_s)
            .match(QString::fromLatin1(xdpyinfo.readAllStandardOutput()));
    return found.hasMatch() ? found.captured(1).toLongLong() : 0;
}

} // namespace

Q_DECLARE_METATYPE(MenuState)

class TestSourceViewBehaviour : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        flashTime_ = QApplication::cursorFlashTime();
        wheelLines_ = QApplication::wheelScrollLines();
    }
    void init() {
        // A caret that does not blink, so that grabs see it drawn.
        QApplication::setCursorFlashTime(0);
        QGuiApplication::clipboard()->clear();
        if (QGuiApplication::clipboard()->supportsSelection()) {
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
        }
    }
    void cleanup() {
        QApplication::setCursorFlashTime(flashTime_);
        QApplication::setWheelScrollLines(wheelLines_);
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }

    // --- the mouse -------------------------------------------------------------------

    void clickPutsTheCaretAtTheClickedPlace_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << u"plain ASCII text\nsecond line, shorter\n\nafter empty"_s;
        QTest::newRow("wrapped") << words(40) + u"\n"_s + words(25);
        QTest::newRow("hebrew") << kHebrew + u" "_s + kHebrew + u"\n"_s + kHebrew;
        QTest::newRow("hebrew wrapped") << QStringList(12, kHebrew).join(u' ');
        QTest::newRow("cjk") << kCjk + u"\n"_s + kCjk + kCjk + kCjk + kCjk;
        QTest::newRow("combining marks") << kCombining + u"\n"_s + kCombining;
        QTest::newRow("tabs") << u"a\tbb\tccc\td\n\tindented\n\t\tdeeper"_s;
    }
    // Every point of a grid over the rows shown: the caret goes where
    // QTextLayout's xToCursor puts it for that row, and is drawn there.
    void clickPutsTheCaretAtTheClickedPlace() {
        QFETCH(QString, text);
        Fixture f(text);
        const Reading reading = f.reading();
        const int top = f.topRow(reading);
        const int height = f.viewport()->height();
        std::vector<int> xs{1};
        for (int x = 5; x < f.viewport()->width(); x += 13) {
            xs.push_back(x);
        }
        QStringList nextRowAnswers; // clicks whose caret went to the next row
        for (int r = top; r < reading.rowCount() && r < top + 8; ++r) {
            const qreal y = reading.yOf(r, top);
            if (y + reading.height(r) > height) {
                break;
            }
            const QTextLine line = reading.qtLine(r);
            const std::vector<qsizetype> places = reading.placesIn(r);
            const bool rightToLeft =
                reading.text()
                    .mid(reading.row(r).start, reading.row(r).end - reading.row(r).start)
                    .isRightToLeft();
            for (const int x : xs) {
                const QPoint at(x, static_cast<int>(y + reading.height(r) / 2));
                click(f.viewport(), at);
                const qsizetype expected = reading.positionAt(r, x - kMargin);
                const QByteArray where = describePoint(at).toUtf8();
                QVERIFY2(f.caret() == expected, where + " gave " + QByteArray::number(f.caret()) +
                                                    ", QTextLayout " +
                                                    QByteArray::number(expected));
                QVERIFY(!f.view->hasSelection());
                if (expected == reading.row(r).end && !reading.row(r).last) {
                    nextRowAnswers.append(describePoint(at));
                    continue;
                }
                const QRect caret = f.view->caretRect();
                QVERIFY2(caret.top() <= at.y() && at.y() <= caret.bottom(), where);
                const qreal caretX =
                    kMargin + line.cursorToX(static_cast<int>(expected - reading.lineStartOf(r)));
                QCOMPARE(caret.left(), static_cast<int>(std::floor(caretX)));
                // No caret place of the row is nearer to the click. (In a
                // right-to-left row that wraps, Qt's own xToCursor and
                // cursorToX differ by a character near the trailing space.)
                qreal nearest = 1e9;
                for (const qsizetype place : places) {
                    nearest = std::min(nearest, std::abs(kMargin + reading.xIn(r, place) - x));
                }
                QVERIFY2(rightToLeft || std::abs(caretX - x) <= nearest + 1, where);
            }
        }
        QVERIFY2(nextRowAnswers.isEmpty(),
                 qPrintable(u"clicks that put the caret on the next row: "_s +
                            nextRowAnswers.join(u' ')));
    }

    void clickBelowTheLastLineGoesToTheEnd_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        const QString text = u"first line\nthe last line is longer"_s;
        QTest::newRow("under the middle of the last line") << text << 40;
        QTest::newRow("right of the last line") << text << 390;
        QTest::newRow("in the left margin") << text << 1;
        QTest::newRow("under a right-to-left line") << u"abc\n"_s + kHebrew << 300;
    }
    void clickBelowTheLastLineGoesToTheEnd() {
        QFETCH(QString, text);
        QFETCH(int, x);
        Fixture f(text);
        click(f.viewport(), QPoint(x, f.viewport()->height() - 5));
        QCOMPARE(f.caret(), text.size());
        QVERIFY(f.caretVisible());
    }

    // Shift+click moves the caret and keeps the anchor, on either side of it.
    void shiftClickExtends() {
        Fixture f(numberedLines(6));
        const Reading reading = f.reading();
        const int top = f.topRow(reading);
        click(f.viewport(), reading.pointAt(12, top));
        QCOMPARE(f.caret(), 12);
        click(f.viewport(), reading.pointAt(50, top), Qt::ShiftModifier);
        QCOMPARE(f.anchor(), 12);
        QCOMPARE(f.caret(), 50);
        click(f.viewport(), reading.pointAt(3, top), Qt::ShiftModifier);
        QCOMPARE(f.anchor(), 12);
        QCOMPARE(f.caret(), 3);
        QCOMPARE(f.view->selectedText(), reading.text().mid(3, 9));
        click(f.viewport(), reading.pointAt(7, top));
        QVERIFY(!f.view->hasSelection());
    }

    void dragSelectsAndFollowsThePointer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pressAt");
        QTest::newRow("ascii") << numberedLines(8) << 30;
        QTest::newRow("wrapped") << words(60) << 70;
        QTest::newRow("hebrew") << kHebrew + u"\n"_s + kHebrew + u" "_s + kHebrew << 14;
        QTest::newRow("cjk") << kCjk + u"\n"_s + kCjk << 11;
    }
    // Press, moves forward and back past the press, release: the anchor stays
    // where the press was and the caret is where the pointer is.
    void dragSelectsAndFollowsThePointer() {
        QFETCH(QString, text);
        QFETCH(int, pressAt);
        Fixture f(text);
        const Reading reading = f.reading();
        const int top = f.topRow(reading);
        const QPoint press = reading.pointAt(pressAt, top);
        const qsizetype anchor =
            reading.positionAt(reading.rowAtY(top, press.y(), 1e9), press.x() - kMargin);
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, press);
        QCOMPARE(f.caret(), anchor);
        const QPoint moves[] = {press + QPoint(30, 0),  press + QPoint(60, 20),
                                press + QPoint(-20, 0), QPoint(2, press.y() - 18),
                                QPoint(200, 3),         press + QPoint(5, 0)};
        for (const QPoint to : moves) {
            QTest::mouseMove(f.viewport(), to);
            // Below the text's last row, the pointer stands for the text's end.
            const int lastRow = reading.rowCount() - 1;
            const bool belowText = to.y() >= reading.yOf(lastRow, top) + reading.height(lastRow);
            const qsizetype expected =
                belowText ? reading.text().size()
                          : reading.positionAt(reading.rowAtY(top, to.y(), f.viewport()->height()),
                                               to.x() - kMargin);
            const QByteArray where = describePoint(to).toUtf8();
            QVERIFY2(f.anchor() == anchor, where);
            QVERIFY2(f.caret() == expected, where + " caret " + QByteArray::number(f.caret()) +
                                                " expected " + QByteArray::number(expected));
            QCOMPARE(f.view->selectedText(),
                     reading.text().mid(std::min(anchor, expected), std::abs(expected - anchor)));
        }
        const QPoint end = reading.pointAt(2, top);
        QTest::mouseMove(f.viewport(), end);
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, end);
        QCOMPARE(f.anchor(), anchor);
        QCOMPARE(f.caret(), 2);
        // Moving with no button held selects nothing more.
        QTest::mouseMove(f.viewport(), press + QPoint(40, 0));
        QCOMPARE(f.caret(), 2);
    }

    // Dragging past the bottom edge scrolls down while the button is held,
    // the selection growing with it; past the top edge scrolls back up; the
    // release stops it.
    void dragPastTheEdgesScrolls() {
        Fixture f(numberedLines(200));
        const QPoint press(30, 10);
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, press);
        const qsizetype anchor = f.caret();
        const QPoint below(30, f.viewport()->height() + 15);
        QTest::mouseMove(f.viewport(), below);
        QTRY_VERIFY(f.top() > 0);
        const qsizetype topSeen = f.top();
        const std::size_t endSeen = f.view->selectionEnd();
        QTRY_VERIFY(f.top() > topSeen && f.view->selectionEnd() > endSeen);
        QCOMPARE(f.anchor(), anchor);
        QVERIFY(f.caretVisible());

        const QPoint above(30, -15);
        QTest::mouseMove(f.viewport(), above);
        const qsizetype highest = f.top();
        QTRY_VERIFY(f.top() < highest);
        QTRY_VERIFY(f.top() < highest - 40);
        QCOMPARE(f.anchor(), anchor);
        QVERIFY(f.caret() < highest);

        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, above);
        const qsizetype stopped = f.top();
        const qsizetype caret = f.caret();
        QTest::qWait(300);
        QCOMPARE(f.top(), stopped);
        QCOMPARE(f.caret(), caret);
    }

    void doubleClickSelectsAWord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("word");
        QTest::newRow("a word") << u"alpha beta gamma"_s << 7 << u"beta"_s;
        QTest::newRow("its first letter") << u"alpha beta gamma"_s << 6 << u"beta"_s;
        QTest::newRow("its last letter") << u"alpha beta gamma"_s << 9 << u"beta"_s;
        QTest::newRow("underscore joins") << u"x snake_case y"_s << 7 << u"snake_case"_s;
        QTest::newRow("a run of punctuation") << u"call(foo);"_s << 8 << u");"_s;
        QTest::newRow("one bracket") << u"call(foo);"_s << 4 << u"("_s;
        QTest::newRow("operators") << u"a += b"_s << 3 << u"+="_s;
        QTest::newRow("digits") << u"x 42.5 y"_s << 3 << u"42"_s;
        QTest::newRow("a dot between digits") << u"x 42.5 y"_s << 4 << u"."_s;
        QTest::newRow("second line") << u"one\ntwo three"_s << 9 << u"three"_s;
        QTest::newRow("after a tab") << u"one\ttwo"_s << 5 << u"two"_s;
        QTest::newRow("hebrew") << kHebrew << 1 << kHebrew.left(4);
        QTest::newRow("hebrew second word") << kHebrew << 7 << kHebrew.mid(5);
        QTest::newRow("cjk run") << u"ab "_s + kCjk << 5 << kCjk;
        QTest::newRow("combining marks") << kCombining << 3 << u"cafe\u0301"_s;
    }
    void doubleClickSelectsAWord() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, word);
        Fixture f(text);
        const Reading reading = f.reading();
        doubleClick(f.viewport(), reading.pointAt(at, f.topRow(reading)));
        QCOMPARE(f.view->selectedText(), word);
        QCOMPARE(f.view->caretPosition(), f.view->selectionEnd());
        QVERIFY(f.view->selectionStart() <= static_cast<std::size_t>(at));
    }

    // Double click and drag: the selection grows by whole words, the word
    // first clicked staying selected on either side.
    void doubleClickThenDragExtendsByWords() {
        const QString text = u"one two three four five"_s;
        Fixture f(text);
        const Reading reading = f.reading();
        const int top = f.topRow(reading);
        doubleClick(f.viewport(), reading.pointAt(9, top), false); // "three"
        QCOMPARE(f.view->selectedText(), u"three"_s);
        QTest::mouseMove(f.viewport(), reading.pointAt(15, top)); // in "four"
        QCOMPARE(f.view->selectedText(), u"three four"_s);
        QCOMPARE(f.anchor(), 8);
        QTest::mouseMove(f.viewport(), reading.pointAt(21, top)); // in "five"
        QCOMPARE(f.view->selectedText(), u"three four five"_s);
        QTest::mouseMove(f.viewport(), reading.pointAt(1, top)); // back into "one"
        QCOMPARE(f.view->selectedText(), u"one two three"_s);
        QCOMPARE(f.anchor(), 13);
        QCOMPARE(f.caret(), 0);
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, reading.pointAt(1, top));
        QCOMPARE(f.view->selectedText(), u"one two three"_s);
    }

    void tripleClickSelectsTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("nextEnd"); // the end of the line after, with its line end
        const QString lines = u"first line\r\nsecond line\nthird"_s;
        QTest::newRow("with CR LF") << lines << 3 << 0 << 12 << 24;
        QTest::newRow("with LF") << lines << 15 << 12 << 24 << 29;
        QTest::newRow("last, without a line end") << lines << 26 << 24 << 29 << -1;
        const int wrapped = static_cast<int>(words(50).size());
        QTest::newRow("a wrapped line, from a later row")
            << words(50) + u"\nnext"_s << wrapped - 3 << 0 << wrapped + 1 << wrapped + 5;
    }
    // A third press soon after a double click selects the whole line with its
    // line end, every row of it; dragging then goes by lines.
    void tripleClickSelectsTheLine() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, nextEnd);
        Fixture f(text);
        const Reading reading = f.reading();
        const QPoint point = reading.pointAt(at, f.topRow(reading));
        doubleClick(f.viewport(), point);
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(f.view->selectionStart(), static_cast<std::size_t>(start));
        QCOMPARE(f.view->selectionEnd(), static_cast<std::size_t>(end));
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(f.view->selectionEnd(), static_cast<std::size_t>(end));
        if (nextEnd >= 0) {
            // Dragged into the next line, both lines are selected whole.
            doubleClick(f.viewport(), point);
            QTest::mousePress(f.viewport(), Qt::LeftButton, {}, point);
            const QPoint below = reading.pointAt(end + 1, f.topRow(reading));
            QTest::mouseMove(f.viewport(), below);
            QCOMPARE(f.view->selectionStart(), static_cast<std::size_t>(start));
            QCOMPARE(f.view->selectionEnd(), static_cast<std::size_t>(nextEnd));
            QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, below);
        }
    }

    void clickInTheLeftMarginGoesToTheRowStart() {
        const QString text = words(50) + u"\n"_s + kHebrew;
        Fixture f(text);
        const Reading reading = f.reading();
        const int top = f.topRow(reading);
        for (int r = top; r < reading.rowCount(); ++r) {
            const QPoint at(1, static_cast<int>(reading.yOf(r, top) + reading.height(r) / 2));
            click(f.viewport(), at);
            // Left of a left-to-right row is its start; of a right-to-left
            // one, its end.
            const bool rightToLeft =
                reading.text().at(reading.row(r).start).direction() == QChar::DirR;
            QCOMPARE(f.caret(), rightToLeft ? reading.row(r).end : reading.row(r).start);
        }
    }

    // --- the primary selection ----------------------------------------------------------

    void middleClickPastesThePrimarySelection() {
        if (!QGuiApplication::clipboard()->supportsSelection()) {
            QSKIP("this platform has no selection clipboard (QClipboard::supportsSelection)");
        }
        Fixture f(u"alpha beta\ngamma"_s);
        const Reading reading = f.reading();
        QGuiApplication::clipboard()->setText(u"PRIMARY"_s, QClipboard::Selection);
        QGuiApplication::clipboard()->setText(u"clipboard"_s, QClipboard::Clipboard);
        QTest::mouseClick(f.viewport(), Qt::MiddleButton, {}, reading.pointAt(6, 0));
        QCOMPARE(f.view->toPlainText(), u"alpha PRIMARYbeta\ngamma"_s);
        QCOMPARE(f.caret(), 13);
    }

    void userSelectionsBecomeThePrimarySelection() {
        if (!QGuiApplication::clipboard()->supportsSelection()) {
            QSKIP("this platform has no selection clipboard (QClipboard::supportsSelection)");
        }
        Fixture f(u"alpha beta gamma"_s);
        const Reading reading = f.reading();
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, reading.pointAt(0, 0));
        QTest::mouseMove(f.viewport(), reading.pointAt(5, 0));
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, reading.pointAt(5, 0));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), u"alpha"_s);
        f.view->setCaretPosition(16);
        QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), u"ma"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QString());
    }

    // --- copies of large selections ---------------------------------------------------

    void largeCopiesMakeNoTextUntilAskedFor_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Ctrl+C") << u"Ctrl+C"_s;
        QTest::newRow("Ctrl+X") << u"Ctrl+X"_s;
        QTest::newRow("the menu's Copy") << u"&Copy"_s;
        QTest::newRow("the menu's Cut") << u"Cu&t"_s;
    }
    // A copy of 32 Mi units puts on the clipboard what makes the text, not
    // the text. Asked for after the view was edited and showed other texts
    // of the same size in the same buffers, it gives the selection as it
    // was, every line end as LF, each time it is asked.
    void largeCopiesMakeNoTextUntilAskedFor() {
        QFETCH(QString, way);
        const QString text = largeText(qsizetype{32} << 20);
        Fixture f(text);
        const std::size_t from = 5;
        const std::size_t to = static_cast<std::size_t>(text.size()) - 7;
        f.view->setSelection(from, to);
        QCOMPARE(f.view->selectionEnd() - f.view->selectionStart(), to - from);
        const QString expected = f.view->selectedText();
        QVERIFY(expected == withLfLineEnds(text.mid(5, static_cast<qsizetype>(to - from))));

        if (way.startsWith(u"Ctrl+"_s)) {
            QTest::keyClick(f.view, way == u"Ctrl+C"_s ? Qt::Key_C : Qt::Key_X,
                            Qt::ControlModifier);
        } else {
            QMenu* menu = openContextMenu(f, QPoint(60, 12));
            QVERIFY(menu != nullptr);
            QAction* action = menuAction(menu, way);
            QVERIFY(action != nullptr);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QTRY_VERIFY(!menu->isVisible());
        }
        const QPointer<const yrt::CopiedText> copied = copiedOn(QClipboard::Clipboard);
        QVERIFY(copied != nullptr);
        QCOMPARE(copied->conversions(), std::size_t{0});
        QCOMPARE(copied->snapshot().size(), to - from);
        const bool cut = way == u"Ctrl+X"_s || way == u"Cu&t"_s;
        QCOMPARE(f.view->textLength(), cut ? static_cast<std::size_t>(text.size()) - (to - from)
                                           : static_cast<std::size_t>(text.size()));

        QTest::keyClicks(f.view, u"typed"_s);
        f.view->setDisplayText(QString(text).replace(u'a', u'b'));
        f.view->setDisplayText(QString(text).replace(u'e', u'o'));
        f.view->selectAll();
        QTest::keyClick(f.view, Qt::Key_Delete);
        QCOMPARE(copied->conversions(), std::size_t{0});

        QVERIFY(QGuiApplication::clipboard()->text() == expected);
        QCOMPARE(copied->conversions(), std::size_t{1});
        const QByteArray utf8 = expected.toUtf8();
        QVERIFY(copied->data(u"text/plain"_s) == utf8);
        QVERIFY(copied->data(u"text/plain;charset=utf-8"_s) == utf8);
        QCOMPARE(copied->conversions(), std::size_t{3});
        QVERIFY(QGuiApplication::clipboard()->text() == expected);
    }

    // The formats a program may ask for: the text, as text/plain and as
    // UTF-8, and nothing else.
    void copiesOfferTheirTextAsPlainTextAndUtf8() {
        Fixture f(u"alpha\r\nbeta"_s);
        f.view->selectAll();
        QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
        const yrt::CopiedText* copied = copiedOn(QClipboard::Clipboard);
        QVERIFY(copied != nullptr);
        QCOMPARE(copied->formats(), QStringList({u"text/plain"_s, u"text/plain;charset=utf-8"_s}));
        QVERIFY(copied->hasText());
        QVERIFY(!copied->hasHtml());
        QVERIFY(!copied->hasUrls());
        QVERIFY(copied->data(u"text/html"_s).isEmpty());
        QCOMPARE(copied->conversions(), std::size_t{0});
        QCOMPARE(copied->text(), u"alpha\nbeta"_s);
    }

    // A copy longer than one made on its own keeps the buffer its text lies
    // in, for as long as the clipboard holds it and no longer: the view
    // shows other texts in other buffers meanwhile, and the buffer is given
    // back when another text takes the clipboard.
    void aCopyKeepsItsTextUntilTheClipboardLetsGo() {
        const QString text = largeText(qsizetype{4} * yrt::TextSnapshot::kOwnCopyUnits);
        Fixture f(text);
        const void* buffer = f.view->displayText().data();
        f.view->setSelection(1, static_cast<std::size_t>(text.size()) - 1);
        const QString expected = f.view->selectedText();
        QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
        const QPointer<const yrt::CopiedText> copied = copiedOn(QClipboard::Clipboard);
        QVERIFY(copied != nullptr);

        for (const QChar from : {u'a', u'e', u'i', u'o'}) {
            f.view->setDisplayText(QString(text).replace(from, u'u'));
            QVERIFY(f.view->displayText().data() != buffer);
        }
        QVERIFY(isMapped(buffer));
        QVERIFY(QGuiApplication::clipboard()->text() == expected);

        QGuiApplication::clipboard()->setText(u"another program's text"_s);
        QVERIFY(copied.isNull());
        QVERIFY(!isMapped(buffer));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"another program's text"_s);
    }

    // A short copy is a text of its own: copying a few words of a large
    // text does not keep the large text, and the view takes its buffer for
    // the text after next, as it does when nothing was copied.
    void aShortCopyKeepsNoLargeText() {
        const QString text = largeText(qsizetype{4} * yrt::TextSnapshot::kOwnCopyUnits);
        Fixture f(text);
        const void* buffer = f.view->displayText().data();
        f.view->setSelection(100, 120);
        const QString expected = f.view->selectedText();
        QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(copiedOn(QClipboard::Clipboard) != nullptr);
        f.view->setDisplayText(QString(text).replace(u'a', u'u'));
        QVERIFY(f.view->displayText().data() != buffer);
        f.view->setDisplayText(QString(text).replace(u'e', u'u'));
        QVERIFY(f.view->displayText().data() == buffer);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    // Our own copy goes into a view from its pieces: pasted, here and in
    // another view, it makes no text on the way, and comes in with every
    // line end as LF, an edit that undo takes back.
    void pastingOurOwnCopyMakesNoText() {
        const QString text = largeText(qsizetype{4} * yrt::TextSnapshot::kOwnCopyUnits);
        Fixture f(text);
        f.view->setSelection(5, static_cast<std::size_t>(text.size()) - 5);
        const QString expected = f.view->selectedText();
        QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
        const yrt::CopiedText* copied = copiedOn(QClipboard::Clipboard);
        QVERIFY(copied != nullptr);

        f.view->setCaretPosition(f.view->textLength());
        QTest::keyClick(f.view, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(f.view->textRange(static_cast<std::size_t>(text.size()), f.view->textLength()) ==
                expected);
        QCOMPARE(f.view->caretPosition(), f.view->textLength());

        yrt::SourceView other;
        other.setDisplayText(u"a\rb"_s);
        other.setSelection(1, 2);
        other.paste();
        QVERIFY(other.textRange(0, other.textLength()) == u"a"_s + expected + u"b"_s);
        QCOMPARE(copied->conversions(), std::size_t{0});
        other.undo();
        QCOMPARE(other.textRange(0, other.textLength()), u"a\rb"_s);
        other.redo();
        QVERIFY(other.toPlainText() == u"a"_s + expected + u"b"_s);
        QCOMPARE(copied->conversions(), std::size_t{0});
    }

    // Another program's large text is pasted as it came: the view's text
    // lies in the clipboard's string, no copy made, and reads as it does,
    // line ends as they stand at the paste's edges and within it,
    // through undo and redo, and after the clipboard has let go of it.
    void pastingAnotherProgramsLargeTextCopiesNothing() {
        const QString text = largeText(qsizetype{3} * yrt::TextDocument::kTakenWhole) + u"\r"_s;
        QGuiApplication::clipboard()->setText(u"\n"_s + text);
        const QString offered = QGuiApplication::clipboard()->text();
        QCOMPARE(offered.size(), text.size() + 1);
        Fixture f(u"one\rtwo"_s);
        f.view->setSelection(3, 4);
        QTest::keyClick(f.view, Qt::Key_V, Qt::ControlModifier);
        const QString expected = u"one"_s + offered + u"two"_s;
        QVERIFY(f.view->textRange(0, f.view->textLength()) == expected);
        const auto length = static_cast<std::size_t>(offered.size());
        QVERIFY(f.view->text().unitsInPlace(3, 3 + length).data() ==
                reinterpret_cast<const char16_t*>(offered.constData()));
        QCOMPARE(f.view->text().lineEnd(0), std::size_t{3});
        QCOMPARE(f.view->text().lineEndLength(3), std::size_t{1});
        QCOMPARE(f.view->text().lineEnd(3 + length - 1), 3 + length - 1);
        QCOMPARE(f.view->caretPosition(), 3 + length);

        QGuiApplication::clipboard()->setText(u"another"_s);
        QString lf = expected;
        lf.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(QChar(0x2029), u'\n');
        QVERIFY(f.view->toPlainText() == lf);
        f.view->undo();
        QCOMPARE(f.view->textRange(0, f.view->textLength()), u"one\rtwo"_s);
        f.view->redo();
        QVERIFY(f.view->textRange(0, f.view->textLength()) == expected);
    }

    // A large selection the user makes becomes the primary selection the
    // same way: nothing made until it is asked for, the selection as it
    // was when asked for after edits and another text.
    void largeSelectionsBecomeThePrimarySelectionUnmade() {
        if (!QGuiApplication::clipboard()->supportsSelection()) {
            QSKIP("this platform has no selection clipboard (QClipboard::supportsSelection)");
        }
        const QString text = largeText(qsizetype{32} << 20);
        Fixture f(text);
        QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(copiedOn(QClipboard::Selection) != nullptr);
        const QPointer<const yrt::CopiedText> copied = copiedOn(QClipboard::Selection);
        QCOMPARE(copied->conversions(), std::size_t{0});
        QCOMPARE(copied->snapshot().size(), static_cast<std::size_t>(text.size()));
        QVERIFY(copiedOn(QClipboard::Clipboard) == nullptr);

        f.view->setCaretPosition(3);
        QTest::keyClicks(f.view, u"typed"_s);
        f.view->setDisplayText(QString(text).replace(u'a', u'b'));
        f.view->setDisplayText(QString(text).replace(u'e', u'o'));
        QCOMPARE(copied->conversions(), std::size_t{0});
        QVERIFY(QGuiApplication::clipboard()->text(QClipboard::Selection) == withLfLineEnds(text));
        QCOMPARE(copied->conversions(), std::size_t{1});
    }

    void anotherProgramReadsALargeCopy_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("target");
        QTest::newRow("clipboard, UTF8_STRING") << u"clipboard"_s << u"UTF8_STRING"_s;
        QTest::newRow("clipboard, text/plain;charset=utf-8")
            << u"clipboard"_s << u"text/plain;charset=utf-8"_s;
        QTest::newRow("primary, UTF8_STRING") << u"primary"_s << u"UTF8_STRING"_s;
    }
    // Another X client reads the clipboard or the primary selection: it gets
    // the selection byte for byte in UTF-8, every line end as LF, for a text
    // larger than the X server takes in one request, which goes across in
    // steps (INCR). The view was edited and showed another text meanwhile.
    void anotherProgramReadsALargeCopy() {
        QFETCH(QString, selection);
        QFETCH(QString, target);
        if (!QGuiApplication::clipboard()->supportsSelection()) {
            QSKIP("no X11 selections on this platform (QClipboard::supportsSelection)");
        }
        const QString xclip = QStandardPaths::findExecutable(u"xclip"_s);
        if (xclip.isEmpty()) {
            QSKIP("xclip is not installed (scripts/install-deps.sh installs it)");
        }
        const qsizetype largestRequest = maximumRequestBytes();
        QVERIFY(largestRequest > 0);
        const QString text = largeText(largestRequest);
        Fixture f(text);
        const bool primary = selection == u"primary"_s;
        if (primary) {
            QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
            QTRY_VERIFY(copiedOn(QClipboard::Selection) != nullptr);
        } else {
            f.view->setSelection(2, static_cast<std::size_t>(text.size()));
            QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
        }
        const QPointer<const yrt::CopiedText> copied =
            copiedOn(primary ? QClipboard::Selection : QClipboard::Clipboard);
        QVERIFY(copied != nullptr);
        const QByteArray expected = withLfLineEnds(text.mid(primary ? 0 : 2)).toUtf8();
        QVERIFY(expected.size() > largestRequest);
        QVERIFY(!expected.contains('\r'));
        f.view->setCaretPosition(3);
        QTest::keyClicks(f.view, u"typed"_s);
        f.view->setDisplayText(QString(text).replace(u'a', u'b'));

        QProcess reader;
        reader.start(xclip, {u"-o"_s, u"-selection"_s, selection, u"-target"_s, target});
        QVERIFY(reader.waitForStarted());
        // Our event loop serves the request while the reader runs.
        QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 60000);
        QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
        QCOMPARE(reader.exitCode(), 0);
        const QByteArray got = reader.readAllStandardOutput();
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
        QVERIFY(copied != nullptr);
        QCOMPARE(copied->conversions(), std::size_t{1});
    }

    // --- the wheel -----------------------------------------------------------------------

    void wheelScrollsRows_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("three rows a notch") << 3;
        QTest::newRow("one row a notch") << 1;
        QTest::newRow("five rows a notch") << 5;
    }
    void wheelScrollsRows() {
        QFETCH(int, lines);
        QApplication::setWheelScrollLines(lines);
        QStringList text;
        for (int i = 0; i < 60; ++i) {
            text.append(i % 7 == 3 ? words(30) : u"row %1"_s.arg(i));
        }
        Fixture f(text.join(u'\n'));
        const Reading reading = f.reading();
        QCOMPARE(QApplication::wheelScrollLines(), lines);
        const auto shownRow = [&] { return f.topRow(reading); };
        const auto unmoved = [&] {
            QCOMPARE(f.caret(), 0);
            QVERIFY(!f.view->hasSelection());
        };

        wheel(f.viewport(), -120);
        QCOMPARE(shownRow(), lines);
        unmoved();
        if (QTest::currentTestFailed()) {
            return;
        }
        wheel(f.viewport(), -60);
        QCOMPARE(shownRow(), lines);
        wheel(f.viewport(), -60);
        QCOMPARE(shownRow(), 2 * lines);
        wheel(f.viewport(), 120);
        QCOMPARE(shownRow(), lines);
        wheel(f.viewport(), 40);
        wheel(f.viewport(), 40);
        QCOMPARE(shownRow(), lines);
        wheel(f.viewport(), 40);
        QCOMPARE(shownRow(), 0);
        unmoved();
        if (QTest::currentTestFailed()) {
            return;
        }
        // Not past the first row; what was asked for there is not kept.
        wheel(f.viewport(), 360);
        QCOMPARE(shownRow(), 0);
        wheel(f.viewport(), -120);
        QCOMPARE(shownRow(), lines);
        // Not past the point where the last row is at the bottom.
        const int lastTop = reading.lastTop(f.viewport()->height());
        for (int i = 0; i < reading.rowCount(); ++i) {
            wheel(f.viewport(), -120);
        }
        QCOMPARE(shownRow(), lastTop);
        const int last = reading.rowCount() - 1;
        QVERIFY(reading.yOf(last, lastTop) + reading.height(last) <= f.viewport()->height());
        wheel(f.viewport(), 120);
        QCOMPARE(shownRow(), std::max(0, lastTop - lines));
        unmoved();
        if (QTest::currentTestFailed()) {
            return;
        }
    }

    // --- keys -----------------------------------------------------------------------------

    void pageKeysMoveAPage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::newRow("short lines") << numberedLines(90) << 22;
        QStringList mixed;
        for (int i = 0; i < 50; ++i) {
            mixed.append(i % 5 == 2 ? words(35) : i % 5 == 4 ? kHebrew : u"short %1"_s.arg(i));
        }
        QTest::newRow("wrapped and right-to-left lines") << mixed.join(u'\n') << 5;
        QTest::newRow("shorter than a page") << u"one\ntwo\nthree"_s << 1;
    }
    // Page Down and Page Up scroll by the rows shown whole and move the caret
    // as far, keeping its x; at the end, to the last or the first row.
    void pageKeysMoveAPage() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        Fixture f(text);
        f.view->setCaretPosition(static_cast<std::size_t>(caret));
        const Reading reading = f.reading();
        const qreal height = f.viewport()->height();
        const qreal x = reading.xOf(caret);
        const int lastTop = reading.lastTop(height);
        const int lastRow = reading.rowCount() - 1;

        for (const bool down : {true, false}) {
            for (int press = 0; press < 40; ++press) {
                const int top = f.topRow(reading);
                const int caretRow = reading.rowOf(f.caret());
                const int page = reading.fullyShown(top, height);
                const int wantedTop =
                    down ? std::min(top + page, lastTop) : std::max(0, top - page);
                const int wantedRow = wantedTop != top
                                          ? std::clamp(caretRow + wantedTop - top, 0, lastRow)
                                          : (down ? lastRow : 0);
                QTest::keyClick(f.view, down ? Qt::Key_PageDown : Qt::Key_PageUp);
                const QByteArray step =
                    (down ? "Page Down " : "Page Up ") + QByteArray::number(press + 1);
                QVERIFY2(f.topRow(reading) == wantedTop,
                         step + ": first row " + QByteArray::number(f.topRow(reading)) +
                             ", expected " + QByteArray::number(wantedTop));
                QVERIFY2(f.caret() == reading.positionAt(wantedRow, x), step);
                if (reading.reaches(wantedRow, x)) {
                    QVERIFY2(std::abs(reading.xOf(f.caret()) - x) <= reading.widest(wantedRow),
                             step);
                }
                QVERIFY2(f.caretVisible(), step);
                QVERIFY(!f.view->hasSelection());
                if (wantedTop == top) {
                    break;
                }
            }
            QCOMPARE(reading.rowOf(f.caret()), down ? lastRow : 0);
        }
        // With Shift the same moves select.
        f.view->setCaretPosition(static_cast<std::size_t>(caret));
        const int top = f.topRow(reading);
        const int page = reading.fullyShown(top, height);
        const int wantedTop = std::min(top + page, lastTop);
        const int wantedRow =
            wantedTop != top ? std::min(reading.rowOf(caret) + wantedTop - top, lastRow) : lastRow;
        QTest::keyClick(f.view, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(f.anchor(), caret);
        QCOMPARE(f.caret(), reading.positionAt(wantedRow, reading.xOf(caret)));
        QCOMPARE(f.view->selectedText(), text.mid(caret, f.caret() - caret));
    }

    void upAndDownKeepTheColumn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::newRow("across a shorter line") << u"abcdefghijkl\nab\nabcdefghijkl"_s << 9;
        QTest::newRow("across an empty line") << u"abcdefghijkl\n\nabcdefghijkl"_s << 7;
        QTest::newRow("through cjk") << u"abcdefghijkl\n"_s + kCjk + u"\nabcdefghijkl"_s << 7;
        QTest::newRow("through hebrew")
            << u"abcdefghijklmnopqrstuvwxyz\n"_s + kHebrew + u"\nabcdefghijklmnopqrstuvwxyz"_s
            << 23;
        QTest::newRow("through tabs")
            << u"abcdefghijklmnopqrstuvwxyz\na\tb\tc\nabcdefghijkl"_s << 11;
        QTest::newRow("through combining marks") << u"abcdefghijkl\n"_s + kCombining << 6;
        QTest::newRow("by rows of a wrapped line") << words(80) << 13;
    }
    // Down to the last row and Up back: each row at the x the caret had
    // first, as QTextLayout finds it; back where it started at the end.
    void upAndDownKeepTheColumn() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        Fixture f(text);
        f.view->setCaretPosition(static_cast<std::size_t>(caret));
        const Reading reading = f.reading();
        const qreal x = reading.xOf(caret);
        const int first = reading.rowOf(caret);
        for (int r = first + 1; r < reading.rowCount(); ++r) {
            QTest::keyClick(f.view, Qt::Key_Down);
            QVERIFY2(f.caret() == reading.positionAt(r, x),
                     "row " + QByteArray::number(r) + ": " + QByteArray::number(f.caret()));
            QVERIFY(f.caretVisible());
        }
        for (int r = reading.rowCount() - 2; r >= first; --r) {
            QTest::keyClick(f.view, Qt::Key_Up);
            QVERIFY2(f.caret() == reading.positionAt(r, x),
                     "row " + QByteArray::number(r) + ": " + QByteArray::number(f.caret()));
            QVERIFY(f.caretVisible());
        }
        QCOMPARE(f.caret(), caret);
    }

    void homeAndEndActOnTheRow_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << words(60);
        QTest::newRow("hebrew words") << QStringList(14, kHebrew).join(u' ');
        QTest::newRow("one long word") << QString(150, u'x');
        QTest::newRow("cjk") << QStringList(30, kCjk).join(QString());
    }
    // Home goes to the start of the caret's row, End to its end, before the
    // space that ended it; either pressed again leaves the caret, which stays
    // on its row.
    void homeAndEndActOnTheRow() {
        QFETCH(QString, text);
        Fixture f(text);
        const Reading reading = f.reading();
        QVERIFY(reading.rowCount() >= 3);
        for (int r = 0; r < reading.rowCount(); ++r) {
            const Reading::Row& row = reading.row(r);
            const qsizetype middle = reading.nextPlace(row.start + (row.end - row.start) / 2 - 1);
            f.view->setCaretPosition(static_cast<std::size_t>(middle));
            const int rowTop = f.view->caretRect().top();
            QTest::keyClick(f.view, Qt::Key_Home);
            QCOMPARE(f.caret(), row.start);
            QCOMPARE(f.view->caretRect().top(), rowTop);
            QTest::keyClick(f.view, Qt::Key_End);
            const bool spaceEnded = !row.last && text.at(row.end - 1).isSpace();
            // On a row that wraps, End stays before the row's last character: the
            // row's end is the next row's start.
            const qsizetype expectedEnd = row.last     ? row.end
                                          : spaceEnded ? row.end - 1
                                                       : reading.previousPlace(row.end);
            QCOMPARE(f.caret(), expectedEnd);
            QCOMPARE(f.view->caretRect().top(), rowTop);
            const qsizetype end = f.caret();
            QTest::keyClick(f.view, Qt::Key_End);
            QCOMPARE(f.caret(), end);
            QTest::keyClick(f.view, Qt::Key_Home);
            QTest::keyClick(f.view, Qt::Key_Home);
            QCOMPARE(f.caret(), row.start);
        }
    }

    void controlHomeAndEnd() {
        const QString text = numberedLines(150);
        Fixture f(text);
        const Reading reading = f.reading();
        f.view->setCaretPosition(40);
        QTest::keyClick(f.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.caret(), text.size());
        QCOMPARE(f.topRow(reading), reading.lastTop(f.viewport()->height()));
        QVERIFY(f.caretVisible());
        QTest::keyClick(f.view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(f.caret(), 0);
        QCOMPARE(f.top(), 0);
        QVERIFY(f.caretVisible());
        QTest::keyClick(f.view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.view->selectedText(), text);
        QVERIFY(f.caretVisible());
        // From far down, after the wheel left the caret out of sight, a move
        // brings it back into view.
        QTest::keyClick(f.view, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 10; ++i) {
            wheel(f.viewport(), -120);
        }
        QVERIFY(!f.caretVisible());
        QTest::keyClick(f.view, Qt::Key_Right);
        QCOMPARE(f.caret(), 1);
        QVERIFY(f.caretVisible());
        QCOMPARE(f.top(), 0);
    }

    // An edit that ends exactly where the first row shown starts (a
    // selection from a line above up to that row's start, replaced by
    // Enter) keeps that row's text first: the view shows what a view of the
    // text as it now stands, scrolled there afresh, shows, with nothing kept
    // from before the edit.
    void anEditUpToTheFirstRowShownKeepsItsTextFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("topLine");    // the line whose row is shown first
        QTest::addColumn<int>("topRow");     // that row, in its line
        QTest::addColumn<int>("fromLine");   // where the selection starts
        QTest::addColumn<int>("fromRow");    // in that row of the line
        QTest::addColumn<int>("fromColumn"); // units into that row
        const QString lines = numberedLines(80);
        QTest::newRow("from the middle of the line above") << lines << 30 << 0 << 29 << 0 << 5;
        QTest::newRow("from the start of the line above") << lines << 30 << 0 << 29 << 0 << 0;
        QTest::newRow("from the end of the line above") << lines << 30 << 0 << 29 << 0 << 20;
        QTest::newRow("from three lines above") << lines << 30 << 0 << 27 << 0 << 3;
        QString crLf = lines;
        crLf.replace(u"\n"_s, u"\r\n"_s);
        QTest::newRow("CR LF line ends") << crLf << 30 << 0 << 29 << 0 << 5;
        const QString wrapped =
            numberedLines(20) + u"\n"_s + words(300) + u"\n"_s + numberedLines(20);
        QTest::newRow("a row a line wraps into, from the row above")
            << wrapped << 20 << 5 << 20 << 4 << 7;
        QTest::newRow("a row a line wraps into, from the line above")
            << wrapped << 20 << 5 << 19 << 0 << 7;
        const QString longLine =
            numberedLines(20) + u"\n"_s + words(1200) + u"\n"_s + numberedLines(20);
        QTest::newRow("a row deep in a long line, from the row above")
            << longLine << 20 << 60 << 20 << 59 << 3;
    }

    void anEditUpToTheFirstRowShownKeepsItsTextFirst() {
        QFETCH(QString, text);
        QFETCH(int, topLine);
        QFETCH(int, topRow);
        QFETCH(int, fromLine);
        QFETCH(int, fromRow);
        QFETCH(int, fromColumn);
        auto f = std::make_unique<Fixture>(text);
        const Reading reading = f->reading();
        const auto rowOfLine = [&](int line, int row) {
            int index = 0;
            while (reading.row(index).line != line) {
                ++index;
            }
            return index + row;
        };
        const qsizetype top = reading.row(rowOfLine(topLine, topRow)).start;
        const Reading::Row& fromRowOf = reading.row(rowOfLine(fromLine, fromRow));
        const qsizetype from = std::min(fromRowOf.start + fromColumn, fromRowOf.end);
        // Scrolled so that the row is shown first: the caret to the end, then
        // back up to the row's start.
        f->view->setCaretPosition(static_cast<std::size_t>(text.size()));
        f->view->setCaretPosition(static_cast<std::size_t>(top));
        QCOMPARE(f->top(), top);
        f->view->setSelection(static_cast<std::size_t>(from), static_cast<std::size_t>(top));
        QCOMPARE(f->top(), top);
        QTest::keyClick(f->view, Qt::Key_Return);
        QString edited = text;
        edited.replace(from, top - from, u"\n"_s);
        QCOMPARE(f->view->textRange(0, f->view->textLength()), edited);
        QCOMPARE(f->caret(), from + 1);
        // The old first row's text now starts a line of its own, first.
        QCOMPARE(f->top(), from + 1);
        QVERIFY(f->caretVisible());
        const QImage shown = f->grab();
        f.reset();

        Fixture fresh(edited);
        fresh.view->setCaretPosition(static_cast<std::size_t>(edited.size()));
        fresh.view->setCaretPosition(static_cast<std::size_t>(from + 1));
        QCOMPARE(fresh.top(), from + 1);
        QVERIFY(fresh.grab() == shown);
    }

    // Ctrl+K deletes to the line's end; at a line's end it joins the line
    // to the next, its line end (CR LF as one) going; with a selection it
    // deletes the selection. Bound to DeleteEndOfLine by the X11 key theme
    // only, so checked where that theme applies.
    void controlKDeletesToTheLineEnd_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in a line") << u"abc def\nghi"_s << 4 << 4 << u"abc \nghi"_s;
        QTest::newRow("at a line's start") << u"abc\ndef\nghi"_s << 4 << 4 << u"abc\n\nghi"_s;
        QTest::newRow("at a line end, LF") << u"abc\ndef"_s << 3 << 3 << u"abcdef"_s;
        QTest::newRow("at a line end, CR LF") << u"abc\r\ndef"_s << 3 << 3 << u"abcdef"_s;
        QTest::newRow("at a line end, CR") << u"abc\rdef"_s << 3 << 3 << u"abcdef"_s;
        QTest::newRow("at a line end, U+2029") << u"abc\u2029def"_s << 3 << 3 << u"abcdef"_s;
        QTest::newRow("on an empty line") << u"abc\n\ndef"_s << 4 << 4 << u"abc\ndef"_s;
        QTest::newRow("at the text's end") << u"abc\ndef"_s << 7 << 7 << u"abc\ndef"_s;
        QTest::newRow("with a selection") << u"abc def\nghi"_s << 1 << 9 << u"ahi"_s;
        const QString longLine = words(1200);
        QTest::newRow("at the end of a long line") << longLine + u"\nnext"_s << int(longLine.size())
                                                   << int(longLine.size()) << longLine + u"next"_s;
    }

    void controlKDeletesToTheLineEnd() {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, expected);
        const QKeySequence controlK(Qt::ControlModifier | Qt::Key_K);
        if (!QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).contains(controlK)) {
            QSKIP("Ctrl+K deletes to the line's end in the X11 key theme only");
        }
        Fixture f(text);
        f.view->setSelection(static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
        QTest::keyClick(f.view, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f.view->textRange(0, f.view->textLength()), expected);
        QCOMPARE(f.caret(), qsizetype{std::min(anchor, caret)});
        QVERIFY(!f.view->hasSelection());
        if (expected != text) {
            f.view->undo();
            QCOMPARE(f.view->textRange(0, f.view->textLength()), text);
        }
    }

    // --- the context menu -------------------------------------------------------------------

    void contextMenuEntries_data() {
        QTest::addColumn<MenuState>("state");
        QTest::addColumn<QList<bool>>("enabled"); // Undo Redo Cut Copy Paste Delete SelectAll
        QTest::newRow("fresh") << MenuState::Fresh
                               << QList<bool>{false, false, false, false, false, false, true};
        QTest::newRow("after an edit")
            << MenuState::AfterEdit << QList<bool>{true, false, false, false, false, false, true};
        QTest::newRow("after undo")
            << MenuState::AfterUndo << QList<bool>{false, true, false, false, false, false, true};
        QTest::newRow("with a selection")
            << MenuState::WithSelection << QList<bool>{false, false, true, true, false, true, true};
        QTest::newRow("text on the clipboard")
            << MenuState::ClipboardText
            << QList<bool>{false, false, false, false, true, false, true};
        QTest::newRow("only an image on the clipboard")
            << MenuState::ClipboardImage
            << QList<bool>{false, false, false, false, false, false, true};
        QTest::newRow("no text") << MenuState::EmptyText
                                 << QList<bool>{false, false, false, false, false, false, false};
    }
    // The entries, in order, each with its shortcut after a tab, enabled when
    // they can do something.
    void contextMenuEntries() {
        QFETCH(MenuState, state);
        QFETCH(QList<bool>, enabled);
        Fixture f(state == MenuState::EmptyText ? QString() : u"alpha beta"_s);
        f.view->setCaretPosition(5);
        switch (state) {
        case MenuState::AfterEdit:
            QTest::keyClicks(f.view, u"x"_s);
            break;
        case MenuState::AfterUndo:
            QTest::keyClicks(f.view, u"x"_s);
            QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
            break;
        case MenuState::WithSelection:
            QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
            break;
        case MenuState::ClipboardText:
            QGuiApplication::clipboard()->setText(u"clip"_s);
            break;
        case MenuState::ClipboardImage: {
            auto* data = new QMimeData;
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            data->setImageData(image);
            QGuiApplication::clipboard()->setMimeData(data);
            break;
        }
        default:
            break;
        }
        QMenu* menu = openContextMenu(f, QPoint(50, 10));
        QVERIFY(menu != nullptr);
        QVERIFY(menu->isVisible());
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), static_cast<qsizetype>(menuEntries().size()));
        int enabledIndex = 0;
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const MenuEntry& entry = menuEntries()[static_cast<std::size_t>(i)];
            QAction* action = actions[i];
            if (entry.text.isEmpty()) {
                QVERIFY2(action->isSeparator(), qPrintable(u"entry %1"_s.arg(i)));
                continue;
            }
            QVERIFY(!action->isSeparator());
            const QStringList parts = action->text().split(u'\t');
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts[0], entry.text);
            // The shortcut shown is one that does it.
            const QKeySequence shown = QKeySequence::fromString(parts[1], QKeySequence::NativeText);
            QVERIFY2(QKeySequence::keyBindings(entry.key).contains(shown), qPrintable(parts[1]));
            QVERIFY2(action->isEnabled() == enabled[enabledIndex], qPrintable(entry.text));
            ++enabledIndex;
        }
        menu->close();
    }

    void contextMenuDoesWhatItSays_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<QString>("clipboard");
        // From "alpha beta gamma", "beta" selected, "clip" on the clipboard.
        QTest::newRow("cut") << u"Cu&t"_s << u"alpha  gamma"_s << 6 << 6 << u"beta"_s;
        QTest::newRow("copy") << u"&Copy"_s << u"alpha beta gamma"_s << 6 << 10 << u"beta"_s;
        QTest::newRow("paste") << u"&Paste"_s << u"alpha clip gamma"_s << 10 << 10 << u"clip"_s;
        QTest::newRow("delete") << u"Delete"_s << u"alpha  gamma"_s << 6 << 6 << u"clip"_s;
        QTest::newRow("select all")
            << u"Select All"_s << u"alpha beta gamma"_s << 0 << 16 << u"clip"_s;
        // Typed "X" over the selection first.
        QTest::newRow("undo") << u"&Undo"_s << u"alpha beta gamma"_s << 6 << 10 << u"clip"_s;
        QTest::newRow("redo") << u"&Redo"_s << u"alpha X gamma"_s << 7 << 7 << u"clip"_s;
    }
    // Each entry clicked with the mouse in the open menu.
    void contextMenuDoesWhatItSays() {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(QString, clipboard);
        Fixture f(u"alpha beta gamma"_s);
        f.view->setSelection(6, 10);
        QGuiApplication::clipboard()->setText(u"clip"_s);
        if (entry == u"&Undo"_s || entry == u"&Redo"_s) {
            QTest::keyClicks(f.view, u"X"_s);
            if (entry == u"&Redo"_s) {
                QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
            }
        }
        QMenu* menu = openContextMenu(f, QPoint(60, 12));
        QVERIFY(menu != nullptr);
        QAction* action = menuAction(menu, entry);
        QVERIFY(action != nullptr);
        QVERIFY(action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(f.view->toPlainText(), text);
        QCOMPARE(f.view->selectionStart(), static_cast<std::size_t>(selectionStart));
        QCOMPARE(f.view->selectionEnd(), static_cast<std::size_t>(selectionEnd));
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QTRY_VERIFY(f.view->hasFocus());
    }

    // While the menu is open, and after it closes, the selection still shows.
    void contextMenuKeepsTheSelectionShown() {
        Fixture f(u"alpha beta gamma"_s);
        f.view->setSelection(0, 10);
        const QColor highlight = f.view->palette().color(QPalette::Highlight);
        QVERIFY(countPixels(f.grab(), highlight) > 0);
        QMenu* menu = openContextMenu(f, QPoint(60, 12));
        QVERIFY(menu != nullptr && menu->isVisible());
        QVERIFY(countPixels(f.grab(), highlight) > 0);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        QTRY_VERIFY(f.view->hasFocus());
        QVERIFY(countPixels(f.grab(), highlight) > 0);
        QCOMPARE(f.view->selectedText(), u"alpha beta"_s);
        // The keyboard reaches the menu's entries: C copies.
        menu = openContextMenu(f, QPoint(60, 12));
        QVERIFY(menu != nullptr);
        QTest::keyClick(menu, Qt::Key_C);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"alpha beta"_s);
    }

    // --- input methods -------------------------------------------------------------------

    // A composition shows at the caret and changes nothing of the text; its
    // commit goes in.
    void preeditShowsAtTheCaret() {
        Fixture f(u"first row\nab|cd\nthird row"_s);
        f.view->setCaretPosition(12);
        const QRect caret = f.view->caretRect();
        const QImage before = f.grab();
        QInputMethodEvent compose(u"\u304B\u306A"_s, {});
        QCoreApplication::sendEvent(f.view, &compose);
        QCOMPARE(f.view->toPlainText(), u"first row\nab|cd\nthird row"_s);
        QCOMPARE(f.caret(), 12);
        const QImage during = f.grab();
        const QRect rowArea(0, caret.top(), f.viewport()->width(), caret.height());
        const QRect atCaret(caret.left(), caret.top(), 20, caret.height());
        QVERIFY(before.copy(atCaret) != during.copy(atCaret));
        // The rows above and below are as they were.
        QCOMPARE(before.copy(0, 0, before.width(), rowArea.top()),
                 during.copy(0, 0, before.width(), rowArea.top()));
        QCOMPARE(before.copy(0, rowArea.bottom() + 1, before.width(), 20),
                 during.copy(0, rowArea.bottom() + 1, before.width(), 20));
        // Left of the caret too.
        QCOMPARE(before.copy(0, caret.top(), caret.left() - 1, caret.height()),
                 during.copy(0, caret.top(), caret.left() - 1, caret.height()));

        QInputMethodEvent commit;
        commit.setCommitString(u"\u4EEE"_s);
        QCoreApplication::sendEvent(f.view, &commit);
        QCOMPARE(f.view->toPlainText(), u"first row\nab\u4EEE|cd\nthird row"_s);
        QCOMPARE(f.caret(), 13);
        QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.view->toPlainText(), u"first row\nab|cd\nthird row"_s);
    }

    // A composition in a script the view's Latin font lacks is drawn in a
    // fallback font, often taller than the row: it stays inside its row, and
    // the rows above and below, and the margin above the first, keep every
    // pixel. Where no font here has the script, the font's missing-glyph box
    // stands in, and the same holds.
    void preeditInAFallbackFontStaysInItsRow_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("preedit");
        QTest::addColumn<int>("row"); // of the caret
        QTest::addColumn<int>("script");
        struct Composition {
            const char* name;
            QString text;
            QFontDatabase::WritingSystem script;
        };
        const Composition compositions[] = {
            {"kana", u"\u304B\u306A\u3058\u3087"_s, QFontDatabase::Japanese},
            {"han", u"\u6F22\u5B57\u9F98\u9EA4"_s, QFontDatabase::SimplifiedChinese},
            {"hangul", u"\uD55C\uAE00"_s, QFontDatabase::Korean},
            {"thai", u"\u0E01\u0E33\u0E4A\u0E1B\u0E38"_s, QFontDatabase::Thai},
            {"devanagari", u"\u0915\u093F\u0930\u094D\u0926\u0940"_s, QFontDatabase::Devanagari},
            {"emoji", u"\U0001F600\U0001F30F"_s, QFontDatabase::Any},
        };
        for (const char* family : {"Liberation Mono", "DejaVu Sans Mono", "Liberation Serif"}) {
            for (const int size : {7, 10, 15}) {
                for (const Composition& composition : compositions) {
                    for (const int row : {0, 1}) {
                        QTest::addRow("%s in %s %d pt, row %d", composition.name, family, size, row)
                            << QString::fromLatin1(family) << size << composition.text << row
                            << static_cast<int>(composition.script);
                    }
                }
            }
        }
    }
    void preeditInAFallbackFontStaysInItsRow() {
        QFETCH(QString, family);
        QFETCH(int, size);
        QFETCH(QString, preedit);
        QFETCH(int, row);
        QFETCH(int, script);
        // Descenders above the caret's row, accents and ascenders below it.
        Fixture f(u"gjpqy|gjpqy\nab|cd\n\u00C5\u00C9\u00D1bdfhkl"_s);
        f.view->setFont(QFont(family, size));
        const int caretAt = row == 0 ? 5 : 14;
        f.view->setCaretPosition(static_cast<std::size_t>(caretAt));
        const QRect caret = f.view->caretRect();
        QVERIFY(caret.isValid());
        // Which case this is, for the reader.
        const QRawFont own = QRawFont::fromFont(f.view->font());
        const QList<uint> characters = preedit.toUcs4();
        const auto lacking = std::count_if(characters.begin(), characters.end(),
                                           [&](uint c) { return !own.supportsCharacter(c); });
        const auto writingSystem = static_cast<QFontDatabase::WritingSystem>(script);
        qInfo("%s lacks %d of %d; fonts here for the script: %s",
              qPrintable(QFontInfo(f.view->font()).family()), static_cast<int>(lacking),
              static_cast<int>(characters.size()),
              writingSystem == QFontDatabase::Any
                  ? "not told"
                  : qPrintable(QString::number(QFontDatabase::families(writingSystem).size())));
        const QImage before = f.grab();
        QInputMethodEvent compose(preedit, {});
        QCoreApplication::sendEvent(f.view, &compose);
        QCOMPARE(f.view->caretRect(), caret);
        const QImage during = f.grab();
        const int width = before.width();
        // It shows, at the caret.
        QVERIFY(before.copy(caret.left(), caret.top(), width - caret.left(), caret.height()) !=
                during.copy(caret.left(), caret.top(), width - caret.left(), caret.height()));
        QCOMPARE(during.copy(0, 0, width, caret.top()), before.copy(0, 0, width, caret.top()));
        const int below = caret.bottom() + 1;
        QCOMPARE(during.copy(0, below, width, before.height() - below),
                 before.copy(0, below, width, before.height() - below));
    }

    void commitAndReplacement_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("replaceFrom"); // from the caret
        QTest::addColumn<int>("replaceLength");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        // On "hello world".
        QTest::newRow("commit at the caret")
            << 5 << 5 << u"!"_s << 0 << 0 << u"hello! world"_s << 6;
        QTest::newRow("commit over the selection")
            << 6 << 11 << u"there"_s << 0 << 0 << u"hello there"_s << 11;
        QTest::newRow("commit over a backward selection")
            << 5 << 0 << u"HI"_s << 0 << 0 << u"HI world"_s << 2;
        QTest::newRow("replace the word before the caret")
            << 5 << 5 << u"HOWDY"_s << -5 << 5 << u"HOWDY world"_s << 5;
        QTest::newRow("replace after the caret")
            << 6 << 6 << u"W"_s << 0 << 1 << u"hello World"_s << 7;
        QTest::newRow("remove before the caret, nothing committed")
            << 11 << 11 << QString() << -5 << 5 << u"hello "_s << 6;
    }
    void commitAndReplacement() {
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, commit);
        QFETCH(int, replaceFrom);
        QFETCH(int, replaceLength);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);
        Fixture f(u"hello world"_s);
        f.view->setSelection(static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
        QInputMethodEvent event;
        event.setCommitString(commit, replaceFrom, replaceLength);
        QCoreApplication::sendEvent(f.view, &event);
        QCOMPARE(f.view->toPlainText(), text);
        QCOMPARE(f.caret(), caretAfter);
        QVERIFY(!f.view->hasSelection());
        QVERIFY(f.view->isUndoAvailable());
        QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.view->toPlainText(), u"hello world"_s);
    }

    void inputMethodQueries_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        const QString lines = u"first line\nsecond line here\nthird"_s;
        QTest::newRow("caret alone") << lines << 15 << 15;
        QTest::newRow("selection in a line") << lines << 13 << 18;
        QTest::newRow("selection backward") << lines << 20 << 12;
        QTest::newRow("selection from the line before") << lines << 4 << 14;
        QTest::newRow("hebrew") << u"abc\n"_s + kHebrew << 6 << 8;
        QTest::newRow("cjk") << kCjk << 2 << 5;
        QTest::newRow("a long line") << QString(3000, u'y') << 1490 << 1500;
    }
    // What an input method asks: answers that agree with each other and with
    // the view.
    void inputMethodQueries() {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        Fixture f(text);
        f.view->setSelection(static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
        QCOMPARE(imQuery(f.view, Qt::ImEnabled).toBool(), true);
        const QString surrounding = imQuery(f.view, Qt::ImSurroundingText).toString();
        const int cursor = imQuery(f.view, Qt::ImCursorPosition).toInt();
        const int anchorAt = imQuery(f.view, Qt::ImAnchorPosition).toInt();
        const QString selection = imQuery(f.view, Qt::ImCurrentSelection).toString();
        // The surrounding text is the text around the caret, within its line.
        QVERIFY(cursor >= 0 && cursor <= surrounding.size());
        QCOMPARE(text.mid(caret - cursor, surrounding.size()), surrounding);
        QVERIFY(!surrounding.contains(u'\n'));
        // At least a hundred units on either side, where the line has them.
        const qsizetype lineStart = text.lastIndexOf(u'\n', caret - 1) + 1;
        const qsizetype lineEnd =
            text.indexOf(u'\n', caret) < 0 ? text.size() : text.indexOf(u'\n', caret);
        QVERIFY(cursor >= std::min<qsizetype>(caret - lineStart, 100));
        QVERIFY(surrounding.size() - cursor >= std::min<qsizetype>(lineEnd - caret, 100));
        QCOMPARE(selection, text.mid(std::min(anchor, caret), std::abs(anchor - caret)));
        QVERIFY(anchorAt >= 0 && anchorAt <= surrounding.size());
        const qsizetype windowStart = caret - cursor;
        if (anchor >= windowStart && anchor <= windowStart + surrounding.size()) {
            // The anchor is in the surrounding text: the two mark the selection.
            QCOMPARE(anchorAt, anchor - windowStart);
            QCOMPARE(surrounding.mid(std::min(cursor, anchorAt), std::abs(cursor - anchorAt)),
                     selection);
        }
        QCOMPARE(imQuery(f.view, Qt::ImTextBeforeCursor).toString() +
                     imQuery(f.view, Qt::ImTextAfterCursor).toString(),
                 surrounding);
        // The cursor rectangle is the caret, in the view's coordinates.
        const QRect rectangle = imQuery(f.view, Qt::ImCursorRectangle).toRect();
        const QRect drawn = f.view->caretRect();
        QCOMPARE(rectangle.topLeft(), f.viewport()->mapTo(f.view, drawn.topLeft()));
        QCOMPARE(rectangle.height(), drawn.height());
        const Reading reading = f.reading();
        QCOMPARE(drawn.left(), static_cast<int>(std::floor(kMargin + reading.xOf(caret))));
    }

    // --- the caret -------------------------------------------------------------------------

    void caretBlinksWhileFocused() {
        QApplication::setCursorFlashTime(240);
        Fixture f(u"abc\nxyz"_s);
        f.view->setCaretPosition(3);
        QTest::keyClick(f.view, Qt::Key_Down);
        QCOMPARE(f.caret(), 7);
        QVERIFY(caretDrawn(f)); // right after a key press
        QTRY_VERIFY(!caretDrawn(f));
        QTRY_VERIFY(caretDrawn(f));
        QTRY_VERIFY(!caretDrawn(f));
        // A key press while it is off shows it at once.
        QTest::keyClick(f.view, Qt::Key_Up);
        QCOMPARE(f.caret(), 3);
        QVERIFY(caretDrawn(f));

        f.after->setFocus();
        QTRY_VERIFY(!f.view->hasFocus());
        for (int i = 0; i < 6; ++i) {
            QVERIFY(!caretDrawn(f));
            QTest::qWait(60);
        }
    }

    void caretWithoutBlinking() {
        Fixture f(u"abc"_s);
        f.view->setCaretPosition(3);
        QVERIFY(caretDrawn(f));
        QTest::qWait(200);
        QVERIFY(caretDrawn(f));
        f.before->setFocus();
        QTRY_VERIFY(!f.view->hasFocus());
        QVERIFY(!caretDrawn(f));
        // A click gives the focus back, and the caret with it.
        click(f.viewport(), QPoint(f.viewport()->width() - 10, 10));
        QVERIFY(f.view->hasFocus());
        QCOMPARE(f.caret(), 3);
        QVERIFY(caretDrawn(f));
    }

    // --- what it looks like -----------------------------------------------------------------

    void colours_data() {
        QTest::addColumn<bool>("ownPalette");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<QColor>("highlightedText");
        QTest::newRow("the application's palette")
            << false << QColor() << QColor() << QColor() << QColor();
        QTest::newRow("a light palette") << true << QColor(255, 255, 236) << QColor(20, 20, 120)
                                         << QColor(200, 60, 40) << QColor(250, 250, 0);
        QTest::newRow("a dark palette") << true << QColor(30, 30, 30) << QColor(230, 230, 210)
                                        << QColor(70, 110, 170) << QColor(255, 255, 255);
    }
    // Text in Text on Base, the selection in Highlight and HighlightedText
    // while focused, and no Highlight once the focus is elsewhere.
    void colours() {
        QFETCH(bool, ownPalette);
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        QFETCH(QColor, highlight);
        QFETCH(QColor, highlightedText);
        Fixture f(u"MMMM WWWW HHHH\nsecond line"_s);
        if (ownPalette) {
            QPalette palette = f.view->palette();
            palette.setColor(QPalette::Base, base);
            palette.setColor(QPalette::Text, text);
            palette.setColor(QPalette::Highlight, highlight);
            palette.setColor(QPalette::HighlightedText, highlightedText);
            f.view->setPalette(palette);
        } else {
            const QPalette palette = f.view->palette();
            base = palette.color(QPalette::Base);
            text = palette.color(QPalette::Text);
            highlight = palette.color(QPalette::Highlight);
            highlightedText = palette.color(QPalette::HighlightedText);
        }
        const Reading reading = f.reading();
        const auto areaOf = [&](qsizetype from, qsizetype to) {
            const int r = reading.rowOf(from);
            return QRect(static_cast<int>(kMargin + reading.xIn(r, from)) + 1,
                         static_cast<int>(reading.yOf(r, 0)) + 1,
                         static_cast<int>(reading.xIn(r, to) - reading.xIn(r, from)) - 2,
                         static_cast<int>(reading.height(r)) - 2);
        };
        const QRect first = areaOf(0, 4);
        const QRect selected = areaOf(5, 9);

        QImage image = f.grab();
        QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), base);
        QVERIFY(countPixels(image, text, first) > 0);
        QVERIFY(countPixels(image, text, selected) > 0);
        QCOMPARE(countPixels(image, highlight), 0);
        const bool lightOnDark = text.lightness() > base.lightness();

        f.view->setSelection(5, 9);
        image = f.grab();
        QVERIFY(countPixels(image, highlight, selected) > selected.width() * selected.height() / 3);
        QVERIFY(countPixels(image, highlightedText, selected) > 0);
        QCOMPARE(countPixels(image, text, selected), 0);
        QVERIFY(countPixels(image, text, first) > 0);
        QCOMPARE(countPixels(image, highlight, first), 0);
        // Light text on dark or dark on light, as the palette says: no pixel of
        // the unselected word is on the other side of Base.
        for (int y = first.top(); y <= first.bottom(); ++y) {
            for (int x = first.left(); x <= first.right(); ++x) {
                const int lightness = image.pixelColor(x, y).lightness();
                QVERIFY(lightOnDark ? lightness >= base.lightness() - 2
                                    : lightness <= base.lightness() + 2);
            }
        }

        f.after->setFocus();
        QTRY_VERIFY(!f.view->hasFocus());
        image = f.grab();
        QCOMPARE(countPixels(image, highlight), 0);
        QVERIFY(countPixels(image, text, selected) > 0);
        QVERIFY(f.view->hasSelection());
    }

    void fontAndMargins() {
        Fixture f(u"MMMM\nMMMM"_s);
        const QFont font = f.view->font();
        QCOMPARE(font.family(), u"Courier New"_s);
        QCOMPARE(font.pointSize(), 10);
        QCOMPARE(font.styleHint(), QFont::Monospace);
        QVERIFY(QFontInfo(font).fixedPitch());
        f.view->setCaretPosition(0);
        QCOMPARE(f.view->caretRect().topLeft(), QPoint(kMargin, kMargin));
        // The first row's selection starts 4 px in from the left and the top.
        f.view->selectAll();
        const QImage image = f.grab();
        const QColor highlight = f.view->palette().color(QPalette::Highlight);
        QCOMPARE(countPixels(image, highlight, QRect(0, 0, image.width(), kMargin)), 0);
        QCOMPARE(countPixels(image, highlight, QRect(0, 0, kMargin, image.height())), 0);
        QVERIFY(countPixels(image, highlight, QRect(kMargin, kMargin, 1, 1)) == 1);
    }

    // --- the text it takes -----------------------------------------------------------------

    void textEndsAtTheFirstNul() {
        QString withNul = u"abc"_s;
        withNul += QChar(0);
        withNul += u"def\nghi"_s;
        Fixture f(withNul);
        QCOMPARE(f.view->toPlainText(), u"abc"_s);
        QCOMPARE(f.view->textLength(), 3U);
        // It looks as a view given only the part before does.
        Fixture plain(u"abc"_s);
        f.after->setFocus();
        plain.after->setFocus();
        QCOMPARE(f.grab(), plain.grab());
        QTest::keyClick(f.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.caret(), 3);
    }

    // The same text again leaves everything as it is; any other resets the
    // caret, the scroll and undo.
    void settingTheTextAgain() {
        const QString text = numberedLines(100);
        Fixture f(text);
        f.view->setCaretPosition(200);
        QTest::keyClicks(f.view, u"xy"_s);
        f.view->setSelection(180, 190);
        wheel(f.viewport(), -240);
        const QString held = f.view->toPlainText();
        const std::size_t top = f.view->firstShownPosition();
        QVERIFY(top > 0);
        const auto unchanged = [&] {
            QCOMPARE(f.view->toPlainText(), held);
            QCOMPARE(f.anchor(), 180);
            QCOMPARE(f.caret(), 190);
            QCOMPARE(f.view->firstShownPosition(), top);
            QVERIFY(f.view->isUndoAvailable());
        };
        f.view->setDisplayText(held);
        unchanged();
        if (QTest::currentTestFailed()) {
            return;
        }
        QString heldWithNul = held;
        heldWithNul += QChar(0);
        heldWithNul += u"more"_s;
        f.view->setDisplayText(heldWithNul);
        unchanged();
        if (QTest::currentTestFailed()) {
            return;
        }
        QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.view->toPlainText(), text);

        QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.view->toPlainText(), held);
        f.view->setSelection(180, 190);
        wheel(f.viewport(), -240);
        f.view->setDisplayText(text); // the text before the edit: another text now
        QCOMPARE(f.view->toPlainText(), text);
        QCOMPARE(f.caret(), 0);
        QVERIFY(!f.view->hasSelection());
        QCOMPARE(f.top(), 0);
        QVERIFY(!f.view->isUndoAvailable());
        QVERIFY(!f.view->isRedoAvailable());
        QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.view->toPlainText(), text);
    }

    // --- screen readers ---------------------------------------------------------------------

    void accessibleText() {
        const QString text = u"alpha beta\r\ngamma "_s + kHebrew + u"\n"_s + kCombining;
        Fixture f(text);
        // The view has no name of its own: whoever places it names it.
        f.view->setAccessibleName(u"Source"_s);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(f.view);
        QVERIFY(face != nullptr && face->isValid());
        QCOMPARE(face->role(), QAccessible::EditableText);
        QCOMPARE(face->text(QAccessible::Name), u"Source"_s);
        QVERIFY(face->state().editable);
        QVERIFY(face->state().multiLine);
        QAccessibleTextInterface* reader = face->textInterface();
        QVERIFY(reader != nullptr);
        QCOMPARE(reader->characterCount(), text.size());
        QCOMPARE(reader->text(0, 5), u"alpha"_s);
        QCOMPARE(reader->text(6, 12), u"beta\r\n"_s);
        reader->setCursorPosition(7);
        QCOMPARE(f.caret(), 7);
        QCOMPARE(reader->cursorPosition(), 7);
        QTest::keyClick(f.view, Qt::Key_Right);
        QCOMPARE(reader->cursorPosition(), 8);
        QCOMPARE(reader->selectionCount(), 0);
        reader->setSelection(0, 12, 17);
        QCOMPARE(f.view->selectedText(), u"gamma"_s);
        QCOMPARE(f.caret(), 17);
        int start = -1;
        int end = -1;
        QCOMPARE(reader->selectionCount(), 1);
        reader->selection(0, &start, &end);
        QCOMPARE(start, 12);
        QCOMPARE(end, 17);
        QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
        reader->selection(0, &start, &end);
        QCOMPARE(end, 16);
        reader->removeSelection(0);
        QCOMPARE(reader->selectionCount(), 0);

        // A visible character's rectangle, on the screen, where the view
        // draws it.
        const Reading reading = f.reading();
        // 18 starts a right-to-left run in a left-to-right line: last, as the
        // view fails it.
        for (const int offset : {0, 3, 8, 12, 21, 26, 29, 18}) {
            const QRect rect = reader->characterRect(offset);
            const QByteArray label = "offset " + QByteArray::number(offset);
            QVERIFY2(!rect.isEmpty(), label);
            const QRect local(f.viewport()->mapFromGlobal(rect.topLeft()), rect.size());
            QVERIFY2(f.viewport()->rect().contains(local), label);
            // The glyphs QTextLayout draws for the character.
            const QRectF glyphs = reading.glyphBox(offset).translated(kMargin, 0);
            const int r = reading.rowOf(offset);
            QVERIFY2(std::abs(local.top() - reading.yOf(r, 0)) <= 1, label);
            const bool covers =
                local.left() <= glyphs.left() + 0.5 && local.right() + 1 >= glyphs.right() - 0.5;
            QVERIFY2(covers, label + ": " + describeRect(local) + " against " +
                                 describeRect(glyphs.toRect()));
            QVERIFY2(local.width() <= glyphs.width() + 2, label);
            // A point in the glyph, nearer its leading edge, is at the offset.
            const bool rightToLeft = reading.text().at(offset).direction() == QChar::DirR;
            const QPointF inside(rightToLeft ? glyphs.right() - glyphs.width() / 4
                                             : glyphs.left() + glyphs.width() / 4,
                                 reading.yOf(r, 0) + reading.height(r) / 2);
            QCOMPARE(reader->offsetAtPoint(f.viewport()->mapToGlobal(inside.toPoint())), offset);
        }
    }

    void accessibleBoundaries_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        const QString lines = u"alpha beta, gamma\r\nsecond\nthird"_s;
        QTest::newRow("char") << lines << 1 << int(QAccessible::CharBoundary) << 1 << 2;
        QTest::newRow("char with a mark")
            << kCombining << 3 << int(QAccessible::CharBoundary) << 3 << 5;
        QTest::newRow("char outside the BMP")
            << u"a\U0001F600b"_s << 1 << int(QAccessible::CharBoundary) << 1 << 3;
        QTest::newRow("word") << lines << 7 << int(QAccessible::WordBoundary) << 6 << 10;
        QTest::newRow("punctuation") << lines << 10 << int(QAccessible::WordBoundary) << 10 << 11;
        QTest::newRow("hebrew word") << kHebrew << 6 << int(QAccessible::WordBoundary) << 5 << 9;
        QTest::newRow("paragraph with CR LF")
            << lines << 3 << int(QAccessible::ParagraphBoundary) << 0 << 19;
        QTest::newRow("paragraph with LF")
            << lines << 21 << int(QAccessible::ParagraphBoundary) << 19 << 26;
        QTest::newRow("last paragraph")
            << lines << 28 << int(QAccessible::ParagraphBoundary) << 26 << 31;
    }
    void accessibleBoundaries() {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(int, boundary);
        QFETCH(int, start);
        QFETCH(int, end);
        Fixture f(text);
        QAccessibleTextInterface* reader =
            QAccessible::queryAccessibleInterface(f.view)->textInterface();
        int from = -1;
        int to = -1;
        const QString got = reader->textAtOffset(
            offset, static_cast<QAccessible::TextBoundaryType>(boundary), &from, &to);
        QCOMPARE(from, start);
        QCOMPARE(to, end);
        QCOMPARE(got, text.mid(start, end - start));
    }

    void accessibleLinesAreRows_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << words(50) + u"\nshort\n"_s + words(20);
        QTest::newRow("hebrew") << QStringList(12, kHebrew).join(u' ');
        QTest::newRow("cjk") << QStringList(30, kCjk).join(QString());
    }
    // A line to a screen reader is a row on the screen.
    void accessibleLinesAreRows() {
        QFETCH(QString, text);
        Fixture f(text);
        const Reading reading = f.reading();
        QVERIFY(reading.rowCount() > 2);
        QAccessibleTextInterface* reader =
            QAccessible::queryAccessibleInterface(f.view)->textInterface();
        for (int r = 0; r < reading.rowCount(); ++r) {
            const Reading::Row& row = reading.row(r);
            for (const qsizetype offset : {row.start, (row.start + row.end) / 2}) {
                int from = -1;
                int to = -1;
                reader->textAtOffset(static_cast<int>(offset), QAccessible::LineBoundary, &from,
                                     &to);
                QVERIFY2(from == row.start && to == row.end,
                         qPrintable(u"row %1 at %2: [%3, %4) against [%5, %6)"_s.arg(r)
                                        .arg(offset)
                                        .arg(from)
                                        .arg(to)
                                        .arg(row.start)
                                        .arg(row.end)));
            }
        }
    }

    void accessibleEditing_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("insert") << u"insert"_s << u"alpXYZha beta"_s;
        QTest::newRow("delete") << u"delete"_s << u"a beta"_s;
        QTest::newRow("replace") << u"replace"_s << u"al--beta"_s;
    }
    // Edits through the editable-text interface are the user's edits: undone
    // by Ctrl+Z.
    void accessibleEditing() {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        Fixture f(u"alpha beta"_s);
        QAccessibleEditableTextInterface* editor =
            QAccessible::queryAccessibleInterface(f.view)->editableTextInterface();
        QVERIFY(editor != nullptr);
        if (operation == u"insert"_s) {
            editor->insertText(3, u"XYZ"_s);
        } else if (operation == u"delete"_s) {
            editor->deleteText(1, 5);
        } else {
            editor->replaceText(2, 6, u"--"_s);
        }
        QCOMPARE(f.view->toPlainText(), text);
        QVERIFY(f.view->isUndoAvailable());
        QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.view->toPlainText(), u"alpha beta"_s);
        QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.view->toPlainText(), text);
    }

    // What a screen reader is told as the user types, erases and moves.
    void accessibleEvents() {
        Fixture f(u"abc def"_s);
        f.view->setCaretPosition(3);
        EventRecorder recorder(f.view);
        if (!QAccessible::isActive()) {
            QSKIP("the platform's accessibility is off, and QAccessible::setActive does not turn "
                  "it on (it only tells observers): the view sends no events to watch. Under "
                  "xcb with an AT-SPI bus and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 it is on");
        }
        QTest::keyClicks(f.view, u"x"_s);
        std::vector<SeenEvent> seen = recorder.take();
        const SeenEvent* inserted = EventRecorder::find(seen, QAccessible::TextInserted);
        QVERIFY(inserted != nullptr);
        QCOMPARE(inserted->text, u"x"_s);
        QCOMPARE(inserted->position, 3);

        QTest::keyClick(f.view, Qt::Key_Backspace);
        seen = recorder.take();
        const SeenEvent* removed = EventRecorder::find(seen, QAccessible::TextRemoved);
        QVERIFY(removed != nullptr);
        QCOMPARE(removed->text, u"x"_s);
        QCOMPARE(removed->position, 3);

        QTest::keyClick(f.view, Qt::Key_Left);
        seen = recorder.take();
        const SeenEvent* moved = EventRecorder::find(seen, QAccessible::TextCaretMoved);
        QVERIFY(moved != nullptr);
        QCOMPARE(moved->position, 2);

        // Typing moves the caret too; a screen reader following it must hear.
        QTest::keyClicks(f.view, u"y"_s);
        seen = recorder.take();
        moved = EventRecorder::find(seen, QAccessible::TextCaretMoved);
        QVERIFY(moved != nullptr);
        QCOMPARE(moved->position, 3);
    }

    // --- the focus chain ---------------------------------------------------------------------

    void tabMovesTheFocus() {
        Fixture f(u"text\tstays"_s);
        QVERIFY(f.view->hasFocus());
        QTest::keyClick(f.view, Qt::Key_Tab);
        QVERIFY(f.after->hasFocus());
        QTest::keyClick(f.after, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(f.view->hasFocus());
        QTest::keyClick(f.view, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(f.before->hasFocus());
        QTest::keyClick(f.before, Qt::Key_Tab);
        QVERIFY(f.view->hasFocus());
        QCOMPARE(f.view->toPlainText(), u"text\tstays"_s);
        QVERIFY(!f.view->isUndoAvailable());
    }

  private:
    int flashTime_ = 0;
    int wheelLines_ = 3;
};

YRT_TEXTVIEW_QTEST_MAIN(TestSourceViewBehaviour)
#include "tst_source_view_behaviour.moc"
