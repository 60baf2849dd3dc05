#include "file_name_edit.h"
#include "gui_test_support.h"
#include "source_view.h"
#include "structure_model.h"
#include "structure_tree.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtMath>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {

// Ends the whole test program with a failure when the scope is still running
// after its time: a window blocked in a system call cannot fail a test by
// itself, and ctest's own timeout would only tell that something hung.
class Watchdog {
  public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : thread_([this, limit, what = std::move(what)] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "FAIL! watchdog: %s did not finish\n", what.c_str());
                  std::fflush(stderr);
                  std::_Exit(EXIT_FAILURE);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Reports every file opened in one folder (not the folder itself, nor its
// subfolders).
class OpenWatch {
  public:
    explicit OpenWatch(const QString& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN)) {}
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    [[nodiscard]] bool isWatching() const { return fd_ >= 0 && watch_ >= 0; }

    // The names opened since the last call.
    QStringList opened() {
        QStringList names;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t size = ::read(fd_, buffer, sizeof buffer);
            if (size <= 0) {
                return names;
            }
            for (ssize_t at = 0; at < size;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                if (event.len > 0 && (event.mask & IN_ISDIR) == 0) {
                    names.push_back(QFile::decodeName(buffer + at + sizeof event));
                }
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

  private:
    int fd_;
    int watch_;
};

// A structure tree over the view's own model in a window of its own, with a
// line edit beside it to take the focus away. Its rows stand for a project
// with the names given, or, with captions given by payload, for no index.
struct TreeFixture {
    std::function<QString(std::int32_t)> caption;
    yrt::test::StringCaptionModel model;
    QWidget window;
    QLineEdit* other = nullptr;
    yrt::StructureTree* tree = nullptr;
    QModelIndex globals;
    QModelIndex files;

    // Entries 0 .. globalCount - 1 are in "Globals", the rest in "Files".
    TreeFixture(std::function<QString(std::int32_t)> entryCaption, int globalCount, int fileCount)
        : caption(std::move(entryCaption)) {
        model.setCaptions([this](std::int32_t payload) {
            if (payload == -1) {
                return QStringLiteral("Globals");
            }
            if (payload == -2) {
                return QStringLiteral("Files");
            }
            return caption(payload);
        });
        makeTree();
        model.appendEntries(globals, 0, globalCount);
        model.appendEntries(files, globalCount, fileCount);
        tree->expandAll();
    }
    TreeFixture(const QStringList& globalNames, const QStringList& fileNames) {
        model.setProjectIndex(yrt::test::projectIndexOf(globalNames, fileNames));
        makeTree();
        model.appendEntries(globals, yrt::FileList::Globals);
        model.appendEntries(files, yrt::FileList::Files);
        tree->expandAll();
    }
    ~TreeFixture() { tree->setModel(nullptr); }

    void makeTree() {
        window.resize(420, 260);
        other = new QLineEdit(&window);
        other->setGeometry(210, 10, 200, 24);
        tree = new yrt::StructureTree(&window);
        tree->setGeometry(0, 0, 200, 260);
        tree->setModel(&model);
        globals = model.addSection(-1, yrt::FileList::Globals);
        files = model.addSection(-2, yrt::FileList::Files);
    }

    bool show() { return yrt::test::showActive(window); }
    QModelIndex entry(int row) const { return model.index(row, 0, files); }
};

const char* const kLargeTextChild = "--show-large-text-child";

std::u16string_view viewOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()),
            static_cast<std::size_t>(text.size())};
}

std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The child process of largeTextWithoutTheMemory: a source view that shows
// a short text, then, with the address space limited to what it uses plus
// headroom, a large one. It prints what happened in three words. A headroom
// of 0 is just what the view asks for: the copy it takes and what it
// reserves for the document.
int showLargeTextChild(char* program, const QStringList& arguments) {
    const qsizetype units = arguments.value(0).toLongLong() << 20;
    const int lineLength = arguments.value(1).toInt();
    std::size_t headroom = arguments.value(2).toULongLong() << 20;
    const bool words = arguments.value(3) == QStringLiteral("words");
    // As the window shows a single-byte page's entry: its bytes, a byte a
    // character, read by a table.
    const bool bytes = arguments.value(4) == QStringLiteral("bytes");

    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char* argv[] = {program, nullptr};
    QApplication app(argc, argv);
    yrt::SourceView view;
    view.resize(400, 300);
    view.show();
    const QString before = QStringLiteral("the text before");
    view.setDisplayText(before);
    if (!QTest::qWaitForWindowExposed(&view)) {
        return 2;
    }
    view.repaint();

    QString text(bytes ? 0 : units, Qt::Uninitialized);
    std::string latin(bytes ? static_cast<std::size_t>(units) : 0, '\0');
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = i % lineLength == lineLength - 1 ? u'\n'
                              : words && i % 7 == 6            ? u' '
                                                    : static_cast<char16_t>(u'a' + i % 26);
        if (bytes) {
            latin[static_cast<std::size_t>(i)] = static_cast<char>(unit);
        } else {
            text[i] = QChar(unit);
        }
    }
    yrt::ByteTable table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = static_cast<char16_t>(byte);
    }
    if (headroom == 0) {
        // Just what the view asks for: the buffer the text goes into, the
        // index of its line ends in whole blocks, and what memoryToShow says.
        const auto count = static_cast<std::size_t>(units);
        const std::size_t lines = count / static_cast<std::size_t>(lineLength) + 1;
        const std::size_t longUnits =
            static_cast<std::size_t>(lineLength) > yrt::Rows::kWholeLine ? count : 0;
        headroom = count * (bytes ? 1 : sizeof(char16_t)) + (std::size_t{2} << 20) +
                   (lines / 8192 + 1) * 8192 * 8 + yrt::SourceView::memoryToShow(count, longUnits) +
                   (std::size_t{1} << 20);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = addressSpaceInUse() + headroom;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        return 3;
    }

    std::string report;
    try {
        if (bytes) {
            std::memcpy(view.prepareBytes(latin.size()), latin.data(), latin.size());
            view.showPreparedBytes(latin.size(), table);
        } else {
            view.setDisplayText(text);
        }
        QCoreApplication::processEvents();
        view.repaint();
        // The far end of the text too, the longest jump there is.
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        view.repaint();
        report = "shown";
    } catch (const std::bad_alloc&) {
        report = "refused";
    }
    // Told apart without a copy of the large text, for which there may be no room.
    if (view.displayText() == viewOf(before) && view.textLength() == view.displayText().size()) {
        report += " before";
    } else if (view.textLength() == static_cast<std::size_t>(units) &&
               view.displayText().size() == static_cast<std::size_t>(units)) {
        report += " new";
    } else {
        report += " other";
    }
    text = QString();
    latin = std::string();
    view.setDisplayText(QStringLiteral("after"));
    view.repaint();
    report += view.toPlainText() == QStringLiteral("after") ? " after" : " stuck";
    std::printf("%s\n", report.c_str());
    return 0;
}

// The pixels of a grab within a rectangle in the widget's own coordinates,
// whatever the ratio of device pixels.
QList<QRgb> pixelsIn(const QImage& image, const QRect& rect) {
    const qreal ratio = image.devicePixelRatio();
    const QRect device = QRect(QPoint(qFloor(rect.left() * ratio), qFloor(rect.top() * ratio)),
                               QPoint(qCeil((rect.right() + 1) * ratio) - 1,
                                      qCeil((rect.bottom() + 1) * ratio) - 1)) &
                         image.rect();
    QList<QRgb> pixels;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            pixels.push_back(image.pixel(x, y));
        }
    }
    return pixels;
}

// How light the lightest of them is, 0 to 255.
int lightest(const QList<QRgb>& pixels) {
    int most = 0;
    for (const QRgb pixel : pixels) {
        most = std::max(most, QColor(pixel).lightness());
    }
    return most;
}

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

} // namespace

class TestViewRobustness : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { QToolTip::hideText(); }

    // --- suggestions for the file field ---------------------------------

    void suggestionsOpenNoFile() {
        const Watchdog watchdog(std::chrono::seconds(60), "typing a folder into the field");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Names without a known extension: only their content could tell a
        // MIME database what they are.
        for (const char* name : {"notes", "entry-data", "project.yrt"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<project><files/></project>\n");
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600),
                 0);
        const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socketFd >= 0);
        const auto closeSocket = qScopeGuard([socketFd] { ::close(socketFd); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(dir.filePath(QStringLiteral("socket")));
        QVERIFY(static_cast<std::size_t>(socketPath.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
        QCOMPARE(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

        OpenWatch watch(dir.path());
        QVERIFY(watch.isWatching());
        {
            QFile canary(dir.filePath(QStringLiteral("notes")));
            QVERIFY(canary.open(QIODevice::ReadOnly));
        }
        QCOMPARE(watch.opened(), QStringList{QStringLiteral("notes")}); // the watch sees opens

        QWidget window;
        auto* edit = new yrt::FileNameEdit(&window);
        edit->setGeometry(10, 10, 380, 24);
        window.resize(400, 300);
        QVERIFY(yrt::test::showActive(window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // At a typist's pace: the model reads each folder as it is reached.
        QTest::keyClicks(edit, dir.path() + QLatin1Char('/'), Qt::NoModifier, 20);

        QCompleter* completer = edit->completer();
        QTRY_VERIFY(completer->popup()->isVisible());
        QTRY_VERIFY(completer->completionCount() >= 4); // the three files and the folder
        auto* files = qobject_cast<QFileSystemModel*>(completer->model());
        QVERIFY(files != nullptr);
        const QModelIndex folder = files->index(dir.path());
        // Each listed entry has been looked at (its kind is known) and drawn.
        QTRY_VERIFY([&] {
            for (int row = 0; row < files->rowCount(folder); ++row) {
                if (files->type(files->index(row, 0, folder)).isEmpty()) {
                    return false;
                }
            }
            return files->rowCount(folder) >= 4;
        }());
        QVERIFY(!completer->popup()->grab().isNull());
        QCoreApplication::processEvents();
        QCOMPARE(watch.opened(), QStringList());

        // Each still has an icon for its kind.
        for (int row = 0; row < files->rowCount(folder); ++row) {
            const QModelIndex index = files->index(row, 0, folder);
            QVERIFY(!files->data(index, Qt::DecorationRole).value<QIcon>().isNull());
        }
    }

    // --- a large text without the memory to show it ---------------------

    void largeTextWithoutTheMemory_data() {
        QTest::addColumn<int>("mebiUnits");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<int>("headroomMiB");
        QTest::addColumn<bool>("words");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("bytes");
        // 64 Mi units take 128 MiB of buffer; the test's own copy of the text
        // is in the address space already.
        QTest::newRow("no room for the text")
            << 64 << 80 << 96 << true << "refused before after" << false;
        QTest::newRow("room for the text alone")
            << 64 << 80 << 132 << true << "refused before after" << false;
        QTest::newRow("room enough") << 64 << 80 << 256 << true << "shown new after" << false;
        // Just the room that the view asks for, for every shape of text:
        // many short lines, lines of words, one line of words too long to lay
        // out whole, one line with no break at all.
        QTest::newRow("the room asked for, short lines")
            << 8 << 10 << 0 << true << "shown new after" << false;
        QTest::newRow("the room asked for, lines of 80")
            << 16 << 80 << 0 << true << "shown new after" << false;
        QTest::newRow("the room asked for, one long line")
            << 16 << (64 << 20) << 0 << true << "shown new after" << false;
        QTest::newRow("the room asked for, one line, no break")
            << 16 << (64 << 20) << 0 << false << "shown new after" << false;
        QTest::newRow("one long line, no room for its breaks")
            << 16 << (64 << 20) << 36 << true << "refused before after" << false;
        // The same for a text of bytes: 64 Mi of them take 64 MiB.
        QTest::newRow("bytes: no room for the text")
            << 64 << 80 << 32 << true << "refused before after" << true;
        QTest::newRow("bytes: room enough") << 64 << 80 << 160 << true << "shown new after" << true;
        QTest::newRow("bytes: the room asked for, lines of 80")
            << 16 << 80 << 0 << true << "shown new after" << true;
        QTest::newRow("bytes: the room asked for, one long line")
            << 16 << (64 << 20) << 0 << true << "shown new after" << true;
    }
    void largeTextWithoutTheMemory() {
        QFETCH(int, mebiUnits);
        QFETCH(int, lineLength);
        QFETCH(int, headroomMiB);
        QFETCH(bool, words);
        QFETCH(QString, report);
        QFETCH(bool, bytes);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kLargeTextChild), QString::number(mebiUnits),
                     QString::number(lineLength), QString::number(headroomMiB),
                     words ? QStringLiteral("words") : QStringLiteral("letters"),
                     bytes ? QStringLiteral("bytes") : QStringLiteral("units")});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(100000));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.constData());
        QVERIFY2(child.exitCode() == 0, errors.constData());
        QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(), report);
    }

    // --- long names -----------------------------------------------------

    void longCaptionsScrollSideways() {
        const QString longName =
            QStringLiteral("some/deeply/nested/folder/with a rather long name/entry.txt");
        TreeFixture fixture({QStringLiteral("common.txt")},
                            {QStringLiteral("one.txt"), longName, QStringLiteral("two.txt")});
        QVERIFY(fixture.show());
        yrt::StructureTree* tree = fixture.tree;
        QScrollBar* bar = tree->horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        // Scrolled to its end, the tree shows the caption's end, extension and all.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(tree->captionRect(fixture.entry(1)).right() <= tree->viewport()->width());
        QVERIFY(tree->captionRect(fixture.entry(1)).left() < 0);
        QCOMPARE(fixture.entry(1).data().toString(), longName);

        // Short names: nothing to scroll.
        TreeFixture narrow({QStringLiteral("a.txt")}, {QStringLiteral("b.txt")});
        QVERIFY(narrow.show());
        QCoreApplication::processEvents();
        QCOMPARE(narrow.tree->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!narrow.tree->horizontalScrollBar()->isVisible());
    }

    void longCaptionFarDownScrollsWhenInView() {
        const QString longName =
            QStringLiteral("far/down/the/list/another rather long folder name/entry.txt");
        TreeFixture fixture(
            [&longName](std::int32_t payload) {
                return payload == 700 ? longName : QStringLiteral("e%1.txt").arg(payload);
            },
            0, 1000);
        QVERIFY(fixture.show());
        yrt::StructureTree* tree = fixture.tree;
        tree->scrollTo(fixture.entry(700));
        QScrollBar* bar = tree->horizontalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(tree->captionRect(fixture.entry(700)).right() <= tree->viewport()->width());
    }

    void aMillionRowsAreNotMeasured() {
        int requests = 0;
        TreeFixture fixture(
            [&requests](std::int32_t payload) {
                ++requests;
                return QStringLiteral("entry %1.txt").arg(payload);
            },
            0, 1000000);
        QVERIFY(fixture.show());
        fixture.tree->scrollTo(fixture.entry(500000));
        fixture.tree->viewport()->repaint();
        QCoreApplication::processEvents();
        QVERIFY(requests > 0);
        QVERIFY2(requests < 10000, qPrintable(QString::number(requests)));
    }

    void entryTooltipsNameTheSection() {
        const QString longName = QStringLiteral("some/long name.txt");
        TreeFixture fixture({QStringLiteral("common.txt")}, {longName});
        QVERIFY(fixture.show());
        yrt::StructureTree* tree = fixture.tree;
        const QPoint at = tree->captionRect(fixture.entry(0)).center();
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Files: \u2068some/long name.txt\u2069"));
        QCOMPARE(fixture.model.index(0, 0, fixture.globals).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Globals: \u2068common.txt\u2069"));
        QVERIFY(QModelIndex(fixture.files).data(Qt::ToolTipRole).toString().isEmpty());

        // A name that its caption shows only in part shows whole here, isolated
        // from the section's caption.
        TreeFixture partly({QStringLiteral("common.txt")}, {QStringLiteral("a\"]b")});
        QCOMPARE(partly.entry(0).data().toString(), QStringLiteral("a"));
        QCOMPARE(partly.entry(0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Files: \u2068a\"]b\u2069"));
    }

    // --- style ----------------------------------------------------------

    void darkPaletteStaysDark() {
        TreeFixture fixture(
            {QStringLiteral("common.txt")},
            {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")});
        // A dark palette as applications commonly build one: the main roles
        // set, the 3D roles (Light, Midlight ...) left as they were.
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(53, 53, 53));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(35, 35, 35));
        dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(53, 53, 53));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        fixture.window.setPalette(dark);
        QVERIFY(fixture.show());
        yrt::StructureTree* tree = fixture.tree;
        const QImage image = tree->grab().toImage();
        const QPoint origin = tree->viewport()->mapTo(tree, QPoint(0, 0));
        const int frame = tree->frameWidth();
        QVERIFY(frame > 0);

        // The frame around the tree.
        const QRect all = tree->rect();
        for (const QRect& side :
             {QRect(0, 0, all.width(), frame), QRect(0, all.height() - frame, all.width(), frame),
              QRect(0, 0, frame, all.height()),
              QRect(all.width() - frame, 0, frame, all.height())}) {
            QVERIFY2(lightest(pixelsIn(image, side)) < 128, qPrintable(describe(side)));
        }
        // The connecting lines beside the entries: there, and dark.
        QList<QRgb> branches;
        for (int row = 0; row < 3; ++row) {
            const QRect rect = tree->visualRect(fixture.entry(row)).translated(origin);
            branches += pixelsIn(
                image, QRect(origin.x(), rect.top(), rect.left() - origin.x(), rect.height()));
        }
        QVERIFY(lightest(branches) < 128);
        QVERIFY(branches.count(dark.color(QPalette::Base).rgb()) < branches.size());
        // The empty space below the nodes.
        const QRect last = tree->visualRect(fixture.entry(2)).translated(origin);
        QVERIFY(lightest(pixelsIn(
                    image, QRect(QPoint(origin.x(), last.bottom() + 1),
                                 QPoint(origin.x() + tree->viewport()->width() - 1,
                                        origin.y() + tree->viewport()->height() - 1)))) < 128);
    }

    // --- focus ----------------------------------------------------------

    void focusFrameWithoutAFocusedNode() {
        TreeFixture fixture({QStringLiteral("common.txt")}, {QStringLiteral("one.txt")});
        QVERIFY(fixture.show());
        yrt::StructureTree* tree = fixture.tree;
        // The empty space below the nodes, where only a frame could differ.
        const auto below = [&] {
            const QRect last = tree->visualRect(fixture.entry(0));
            return tree->viewport()->grab(QRect(0, last.bottom() + 1, tree->viewport()->width(),
                                                tree->viewport()->height() - last.bottom() - 1));
        };
        fixture.other->setFocus();
        QTRY_VERIFY(fixture.other->hasFocus());
        const QImage unfocused = below().toImage();
        tree->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tree->hasFocus());
        QVERIFY(!tree->currentIndex().isValid());
        const QImage focused = below().toImage();
        QVERIFY(focused != unfocused);
        // Once a node has the focus, it shows where the keyboard is instead.
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentIndex(), QModelIndex(fixture.globals));
        QCOMPARE(below().toImage(), unfocused);
    }

    // --- accessibility --------------------------------------------------

    void accessibleNamesAndRoles() {
        TreeFixture fixture({QStringLiteral("common.txt")}, {QStringLiteral("one.txt")});
        yrt::SourceView source(&fixture.window);
        source.setGeometry(210, 40, 200, 200);
        // As the window names its view (tst_main_window holds the window's).
        source.setAccessibleName(QStringLiteral("Source"));
        yrt::FileNameEdit field(&fixture.window);
        field.setGeometry(210, 10, 200, 24);
        QVERIFY(fixture.show());

        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(fixture.tree);
        QVERIFY(tree != nullptr);
        QCOMPARE(tree->role(), QAccessible::Tree);
        QCOMPARE(tree->text(QAccessible::Name), QStringLiteral("Project structure"));
        QStringList names;
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface* child = tree->child(i);
            QVERIFY(child != nullptr);
            if (child->role() == QAccessible::ColumnHeader) {
                // Qt always lists the column's header: hidden, and saying nothing.
                QVERIFY(child->state().invisible);
                QVERIFY(child->text(QAccessible::Name).isEmpty());
                continue;
            }
            names << child->text(QAccessible::Name);
        }
        QCOMPARE(names, (QStringList{"Globals", "common.txt", "Files", "one.txt"}));

        const QList<std::tuple<QWidget*, QAccessible::Role, QString>> controls = {
            {&source, QAccessible::EditableText, QStringLiteral("Source")},
            {&field, QAccessible::EditableText, QStringLiteral("File:")}};
        for (const auto& [widget, role, name] : controls) {
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(control != nullptr);
            QCOMPARE(control->role(), role);
            QCOMPARE(control->text(QAccessible::Name), name);
        }
    }
};

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kLargeTextChild) == 0) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i) {
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        return showLargeTextChild(argv[0], arguments);
    }
    return yrt::test::runGuiTests<TestViewRobustness>(argc, argv);
}

#include "tst_view_robustness.moc"
