// The source view beside QPlainTextEdit, for large texts: setting a text up to
// the first screen painted, the keys, wheel and resizes a user meets at the
// start, the middle and the end of it, the peak memory showing it takes, and
// end to end in the window, from focusing a 64 MB entry in the tree to the
// view painted.
//
// Our side runs in this process. QPlainTextEdit runs each text in a child
// process of this program (--reference N), watched from here: a step that
// runs past 60 s ends that child, so that a layout that takes minutes cannot
// hold up the run. The peak memory of our view is taken in a child
// (--memory) on the offscreen platform, since a forked process must not share
// an X connection. Both views show a small text first, so that loading fonts
// counts for neither.
//
// Under X (DISPLAY set, QT_QPA_PLATFORM=xcb) the windows are real X windows;
// otherwise everything runs offscreen.
#include "bench_support.h"
#include "code_page.h"
#include "frm_yrt_browser.h"
#include "project_generator.h"
#include "project_index.h"
#include "rows.h"
#include "source_text.h"
#include "source_view.h"
#include "structure_model.h"
#include "structure_tree.h"
#include "yrt_application.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kKi = std::size_t{1} << 10;
constexpr std::size_t kMi = std::size_t{1} << 20;
constexpr int kViewWidth = 683; // the window's source view at its first size
constexpr int kViewHeight = 403;
constexpr double kReferenceCapSeconds = 60;
constexpr qsizetype kSampleUnits = 4096; // shown first, for a warm start
// Repeated rounds give a median; a slow operation is taken fewer times.
constexpr int kMaxRounds = 5;
constexpr double kRoundsBudgetSeconds = 2;

constexpr double kSetTextGoal = 0.050;
constexpr double kOperationGoal = 0.016;
constexpr double kLongCtrlEndGoal = 0.050; // Ctrl+End through a 16 Mi-character line
constexpr double kEndToEndGoal = 0.3;
constexpr double kMemoryPerUnit = 2.2;
constexpr double kMemoryPerLine = 16;

enum class Kind { Lines, Words, AccentedWords, Blob };

struct TextCase {
    const char* title;
    std::size_t units;
    Kind kind;
};

constexpr std::array<TextCase, 8> kTexts = {{
    {"64 MB in lines of about 60 characters, CR LF", 64 * kMi, Kind::Lines},
    {"one line of 4 Mi characters, words with spaces", 4 * kMi, Kind::Words},
    {"one line of 16 Mi characters, words with spaces", 16 * kMi, Kind::Words},
    {"one line of 256 Ki Base64 characters, no space, nowhere to break", 256 * kKi, Kind::Blob},
    {"one line of 1 Mi Base64 characters, no space, nowhere to break", 1 * kMi, Kind::Blob},
    {"one line of 16 Mi Base64 characters, no space, nowhere to break", 16 * kMi, Kind::Blob},
    {"one line of 4 Mi characters, words with accented Latin letters", 4 * kMi,
     Kind::AccentedWords},
    {"one line of 16 Mi characters, words with accented Latin letters", 16 * kMi,
     Kind::AccentedWords},
}};

// Whether text case index (from 0) is to be measured: all of them, unless
// YRT_SOURCE_VIEW_TEXTS lists some by their numbers from 1, as "3,8".
bool textChosen(std::size_t index) {
    const QByteArray chosen = qgetenv("YRT_SOURCE_VIEW_TEXTS");
    if (chosen.isEmpty()) {
        return true;
    }
    const QByteArray number = QByteArray::number(static_cast<qulonglong>(index + 1));
    return chosen.split(',').contains(number);
}

// Small and fast; the same seed always gives the same text.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    std::size_t below(std::size_t limit) { return static_cast<std::size_t>(next() % limit); }

  private:
    std::uint64_t state_;
};

// A word of 2 to 10 letters; with accentEvery, one word in that many holds
// a Latin-1 letter (one byte in windows-1252 as in Latin-1).
void appendWord(std::string& text, Random& random, std::size_t accentEvery) {
    static constexpr unsigned char kAccented[] = {0xE9, 0xFC, 0xDF, 0xF1, 0xF6, 0xE5, 0xE7, 0xE0};
    const std::size_t length = 2 + random.below(9);
    const std::size_t accentAt =
        accentEvery != 0 && random.below(accentEvery) == 0 ? random.below(length) : length;
    for (std::size_t i = 0; i < length; ++i) {
        text += i == accentAt ? static_cast<char>(kAccented[random.below(std::size(kAccented))])
                              : static_cast<char>('a' + random.below(26));
    }
}

// The text as Latin-1 bytes, exactly units long.
std::string makeText(const TextCase& text, std::uint64_t seed) {
    Random random(seed);
    std::string bytes;
    bytes.reserve(text.units + 128);
    switch (text.kind) {
    case Kind::Lines:
        while (bytes.size() < text.units) {
            const std::size_t lineStart = bytes.size();
            const std::size_t wanted = 54 + random.below(17); // 62 on average, 64 with CR LF
            while (bytes.size() - lineStart < wanted) {
                if (bytes.size() != lineStart) {
                    bytes += ' ';
                }
                appendWord(bytes, random, 32);
            }
            bytes += "\r\n";
        }
        bytes.resize(text.units);
        if (bytes.back() == '\r') {
            bytes.back() = 'x'; // no half line end at the cut
        }
        break;
    case Kind::Words:
    case Kind::AccentedWords:
        // As in French, German or Spanish text: an accented letter in about
        // every third word.
        while (bytes.size() < text.units) {
            if (!bytes.empty()) {
                bytes += ' ';
            }
            appendWord(bytes, random, text.kind == Kind::AccentedWords ? 3 : 0);
        }
        bytes.resize(text.units);
        if (bytes.back() == ' ') {
            bytes.back() = 'x';
        }
        break;
    case Kind::Blob: {
        // Base64 without + and /: a line may break after those, and a blob
        // is to give no place to break at all.
        static constexpr std::string_view kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        bytes.resize(text.units);
        for (char& c : bytes) {
            c = kAlphabet[random.below(kAlphabet.size())];
        }
        break;
    }
    }
    return bytes;
}

std::u16string widened(const std::string& latin1) {
    std::u16string text(latin1.size(), u'\0');
    std::transform(latin1.begin(), latin1.end(), text.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    return text;
}

std::size_t lineCount(const std::string& text) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++lines;
        }
    }
    return lines;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Shows a top-level widget and waits until the platform shows and activates it.
void showAndWait(QWidget& window) {
    window.show();
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 &&
           !(window.windowHandle() != nullptr && window.windowHandle()->isExposed() &&
             window.isActiveWindow())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle();
}

std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stoull(line.substr(prefix.size())) * 1024;
        }
    }
    return 0;
}

void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// --- what the figures are reported to --------------------------------------------

// Steps announce themselves before they start and report their figure when
// done: a child's watcher knows which step ran past the cap.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual void begin(const std::string& key) = 0;
    virtual void value(const std::string& key, double figure) = 0;
};

class LocalSink : public Sink {
  public:
    void begin(const std::string&) override {}
    void value(const std::string& key, double figure) override { values[key] = figure; }
    std::map<std::string, double> values;
};

class PipeSink : public Sink {
  public:
    void begin(const std::string& key) override {
        std::printf("begin %s\n", key.c_str());
        std::fflush(stdout);
    }
    void value(const std::string& key, double figure) override {
        std::printf("value %s %.9g\n", key.c_str(), figure);
        std::fflush(stdout);
    }
};

// --- the two views, driven the same way ----------------------------------------------

class Subject {
  public:
    virtual ~Subject() = default;
    virtual QAbstractScrollArea& widget() = 0;
    // An empty text, as between two entries.
    virtual void clear() = 0;
    // Makes the text ready to be set: the decoder's work for our view, none
    // for the reference, whose string is there. Returns the seconds it took.
    virtual double fill() = 0;
    virtual void setText() = 0;
    // Shows the text's first few thousand units, as an entry before it.
    virtual void showSample() = 0;
    virtual std::size_t length() = 0;
    virtual std::size_t caret() = 0;
    virtual void placeCaret(std::size_t position) = 0;
    // What scrolling changes: for checking that a wheel step did scroll.
    virtual long long scrollMark() = 0;

    void paint() { widget().viewport()->repaint(); }
};

class OurView : public Subject {
  public:
    OurView(yrt::SourceView& view, const std::u16string& text) : view_(view), text_(text) {}
    QAbstractScrollArea& widget() override { return view_; }
    void clear() override { view_.setDisplayText(QString()); }
    double fill() override {
        return timed(
            [&] { std::copy_n(text_.data(), text_.size(), view_.prepareText(text_.size())); });
    }
    void setText() override { view_.showPreparedText(text_.size()); }
    void showSample() override {
        view_.setDisplayText(QString::fromUtf16(
            text_.data(), static_cast<qsizetype>(
                              std::min(text_.size(), static_cast<std::size_t>(kSampleUnits)))));
    }
    std::size_t length() override { return view_.textLength(); }
    std::size_t caret() override { return view_.caretPosition(); }
    void placeCaret(std::size_t position) override {
        // Set to where it is already, the caret would not scroll into view.
        if (view_.caretPosition() == position && view_.textLength() > 0) {
            view_.setCaretPosition(position == 0 ? 1 : position - 1);
        }
        view_.setCaretPosition(position);
    }
    long long scrollMark() override { return static_cast<long long>(view_.firstShownPosition()); }

  private:
    yrt::SourceView& view_;
    const std::u16string& text_;
};

class ReferenceView : public Subject {
  public:
    ReferenceView(QPlainTextEdit& edit, const QString& text) : edit_(edit), text_(text) {}
    QAbstractScrollArea& widget() override { return edit_; }
    void clear() override { edit_.setPlainText(QString()); }
    double fill() override { return 0; }
    void setText() override { edit_.setPlainText(text_); }
    void showSample() override { edit_.setPlainText(text_.left(kSampleUnits)); }
    std::size_t length() override {
        return static_cast<std::size_t>(edit_.document()->characterCount() - 1);
    }
    std::size_t caret() override { return static_cast<std::size_t>(edit_.textCursor().position()); }
    void placeCaret(std::size_t position) override {
        QTextCursor cursor = edit_.textCursor();
        cursor.setPosition(static_cast<int>(position));
        edit_.setTextCursor(cursor);
        edit_.ensureCursorVisible();
    }
    long long scrollMark() override { return edit_.verticalScrollBar()->value(); }

  private:
    QPlainTextEdit& edit_;
    const QString& text_;
};

void sendKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &release);
}

// One notch of a mouse wheel over the middle of the viewport; down scrolls
// toward the end.
void sendWheel(QAbstractScrollArea& area, bool down) {
    QWidget* viewport = area.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

// The fewest pixels by which the view must narrow for its rows to hold one
// character less, so that a resize moves every wrap.
int resizeStep(const QAbstractScrollArea& view) {
    const qreal advance = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('M'));
    const qreal width = view.viewport()->width() - 2 * yrt::SourceView::kMargin;
    const auto columns = [&](qreal w) { return std::floor(w / advance); };
    for (int step = 1; step < 64; ++step) {
        if (columns(width - step) < columns(width)) {
            return step;
        }
    }
    return 8;
}

void warn(const char* side, const char* what, const char* where) {
    std::fprintf(stderr, "warning: %s: %s at %s did not do what it should\n", side, what, where);
}

// Runs every step on one text, reporting each figure as soon as it is there.
void measureText(Subject& subject, Sink& sink, int resizeBy, const char* side) {
    QAbstractScrollArea& widget = subject.widget();
    const int baseWidth = widget.width();
    const auto roundsOf = [](const std::function<void()>& round) {
        const auto start = Clock::now();
        for (int i = 0; i < kMaxRounds; ++i) {
            round();
            if (secondsSince(start) > kRoundsBudgetSeconds) {
                break;
            }
        }
    };

    // Set text to the first screen painted; then the first Ctrl+End, which
    // meets nothing cached.
    std::vector<double> fills;
    std::vector<double> sets;
    std::vector<double> ctrlEnds;
    bool firstRound = true;
    // The fonts loaded and the first glyphs drawn: what any earlier entry
    // leaves behind, not what this text costs.
    sink.begin("warm-up");
    subject.showSample();
    subject.paint();
    settle();
    roundsOf([&] {
        sink.begin("set");
        subject.clear();
        subject.paint();
        settle();
        fills.push_back(subject.fill());
        if (firstRound) {
            resetPeakMemory();
        }
        const std::size_t before = statusBytes("VmRSS");
        sets.push_back(timed([&] {
            subject.setText();
            subject.paint();
        }));
        if (firstRound) {
            const std::size_t peak = statusBytes("VmHWM");
            sink.value("memory", static_cast<double>(peak > before ? peak - before : 0));
            firstRound = false;
        }
        sink.value("fill", median(fills));
        sink.value("set", median(sets));
        settle();
        sink.begin("start/ctrl-end");
        ctrlEnds.push_back(timed([&] {
            sendKey(widget, Qt::Key_End, Qt::ControlModifier);
            subject.paint();
        }));
        if (subject.caret() != subject.length()) {
            warn(side, "Ctrl+End", "the start");
        }
        sink.value("start/ctrl-end", median(ctrlEnds));
        settle();
    });

    const std::pair<const char*, int> places[] = {{"start", 0}, {"middle", 1}, {"end", 2}};
    for (const auto& [place, which] : places) {
        const std::string prefix = std::string(place) + "/";
        const auto positionOf = [&, which = which] {
            const std::size_t length = subject.length();
            return which == 0 ? 0 : which == 1 ? length / 2 : length;
        };
        const auto goThere = [&] {
            subject.placeCaret(positionOf());
            subject.paint();
            settle();
        };
        // One timed operation, after getting to the place untimed.
        const auto measure = [&](const std::string& name, const std::function<void()>& operation,
                                 const std::function<bool()>& check = {}) {
            std::vector<double> samples;
            bool failed = false;
            roundsOf([&] {
                sink.begin(prefix + name);
                goThere();
                samples.push_back(timed([&] {
                    operation();
                    subject.paint();
                }));
                failed = failed || (check && !check());
                sink.value(prefix + name, median(samples));
                settle();
            });
            if (failed) {
                warn(side, name.c_str(), place);
            }
        };
        if (which != 0) {
            measure(
                "ctrl-end", [&] { sendKey(widget, Qt::Key_End, Qt::ControlModifier); },
                [&] { return subject.caret() == subject.length(); });
        }
        measure("page-down", [&] { sendKey(widget, Qt::Key_PageDown); });

        // A typed character, then Backspace taking it away.
        std::vector<double> typed;
        std::vector<double> erased;
        bool typingFailed = false;
        roundsOf([&] {
            sink.begin(prefix + "type");
            goThere();
            const std::size_t length = subject.length();
            typed.push_back(timed([&] {
                sendKey(widget, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                subject.paint();
            }));
            typingFailed = typingFailed || subject.length() != length + 1;
            sink.value(prefix + "type", median(typed));
            settle();
            sink.begin(prefix + "backspace");
            erased.push_back(timed([&] {
                sendKey(widget, Qt::Key_Backspace);
                subject.paint();
            }));
            typingFailed = typingFailed || subject.length() != length;
            sink.value(prefix + "backspace", median(erased));
            settle();
        });
        if (typingFailed) {
            warn(side, "typing and Backspace", place);
        }

        // Down a notch; at the end, where nothing is below, up.
        long long markBefore = 0;
        measure(
            "wheel",
            [&] {
                markBefore = subject.scrollMark();
                sendWheel(widget, which != 2);
            },
            [&] { return subject.scrollMark() != markBefore; });

        // Narrower and back by turns.
        measure("resize", [&] {
            widget.resize(widget.width() == baseWidth ? baseWidth - resizeBy : baseWidth,
                          widget.height());
        });
    }
    widget.resize(baseWidth, widget.height());
}

// A view in a window of its own, at the size the main window gives it; a
// child, as there, so that resizing it asks nothing of the window manager.
class Host {
  public:
    explicit Host(QAbstractScrollArea& view) : view_(view) {
        window_.resize(kViewWidth + 40, kViewHeight + 40);
        view.setParent(&window_);
        view.setGeometry(0, 0, kViewWidth, kViewHeight);
        showAndWait(window_);
        view.setFocus(Qt::OtherFocusReason);
        settle();
    }
    ~Host() {
        // The view is not the window's to delete.
        view_.hide();
        view_.setParent(nullptr);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

  private:
    QWidget window_;
    QAbstractScrollArea& view_;
};

void setUpReference(QPlainTextEdit& edit) {
    const yrt::SourceView ours; // for its font
    edit.setFont(ours.font());
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// --- the children ----------------------------------------------------------------

int runReference(std::size_t index, int resizeBy) {
    PipeSink sink;
    sink.begin("setup");
    const QString text = QString::fromLatin1(makeText(kTexts[index], index + 1));
    QPlainTextEdit edit;
    setUpReference(edit);
    const Host host(edit);
    ReferenceView subject(edit, text);
    measureText(subject, sink, resizeBy, "reference");
    return 0;
}

// Our view's peak memory for each text, each shown once in a forked child
// from an empty view. A forked child maps the pages of libraries and fonts
// anew as it touches them, which its resident size counts; the child tells
// how much that was, to be taken off.
int runMemory() {
    yrt::SourceView view;
    const Host host(view);
    PipeSink sink;
    for (std::size_t index = 0; index < kTexts.size(); ++index) {
        if (!textChosen(index)) {
            continue;
        }
        const std::u16string text = widened(makeText(kTexts[index], index + 1));
        const std::size_t growth = yrt::bench::peakMemoryGrowth([&] {
            const std::size_t filesBefore = statusBytes("RssFile");
            std::copy_n(text.data(), text.size(), view.prepareText(text.size()));
            view.showPreparedText(text.size());
            view.viewport()->repaint();
            const std::size_t filesAfter = statusBytes("RssFile");
            sink.value(
                "file-memory" + std::to_string(index),
                static_cast<double>(filesAfter > filesBefore ? filesAfter - filesBefore : 0));
        });
        sink.value("memory" + std::to_string(index), static_cast<double>(growth));
    }
    return 0;
}

struct ChildOutcome {
    std::map<std::string, double> values;
    bool capped = false;    // ended by us, at the cap
    std::string unfinished; // the step it was in then
    bool failed = false;    // ended on its own without success
};

// Runs this program with arguments and collects its figures; ends it when a
// step goes on past capSeconds.
ChildOutcome runChild(const QStringList& arguments, double capSeconds,
                      const QProcessEnvironment& environment) {
    ChildOutcome outcome;
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted()) {
        outcome.failed = true;
        return outcome;
    }
    QByteArray pending;
    std::string current;
    auto deadline = Clock::now() + std::chrono::duration<double>(capSeconds);
    const auto takeLines = [&] {
        pending += child.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.size() >= 2 && words[0] == "begin") {
                current = words[1].toStdString();
            } else if (words.size() >= 3 && words[0] == "value") {
                outcome.values[words[1].toStdString()] = words[2].toDouble();
            }
            deadline = Clock::now() + std::chrono::duration<double>(capSeconds);
        }
    };
    while (child.state() != QProcess::NotRunning) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            child.kill();
            child.waitForFinished();
            outcome.capped = true;
            outcome.unfinished = current;
            break;
        }
        child.waitForReadyRead(static_cast<int>(std::min<long long>(left, 1000)));
        takeLines();
    }
    takeLines();
    if (!outcome.capped && (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)) {
        outcome.failed = true;
    }
    return outcome;
}

// --- printing ---------------------------------------------------------------------

std::string formatSeconds(double seconds) {
    char text[32];
    if (seconds >= 1) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds >= 0.001) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    }
    return text;
}

std::string referenceFigure(const ChildOutcome& reference, const std::string& key,
                            const std::function<std::string(double)>& format) {
    const auto found = reference.values.find(key);
    if (found != reference.values.end()) {
        return format(found->second);
    }
    if (reference.capped) {
        return reference.unfinished == key ? "> 60 s" : "not run";
    }
    return reference.failed ? "failed" : "-";
}

void printRow(const std::string& what, const std::string& ours, const std::string& reference,
              const std::string& goal, const char* verdict) {
    std::printf("  %-38s %12s %14s %14s  %s\n", what.c_str(), ours.c_str(), reference.c_str(),
                goal.c_str(), verdict);
}

void printTextTable(std::size_t index, const std::string& latin1, const LocalSink& ours,
                    const ChildOutcome& reference, const ChildOutcome& memory, int resizeBy) {
    const TextCase& text = kTexts[index];
    const std::size_t lines = lineCount(latin1);
    std::printf("\nText %zu: %s\n  %zu UTF-16 units, %zu line%s; a resize is %d px narrower, or "
                "back, by turns\n",
                index + 1, text.title, text.units, lines, lines == 1 ? "" : "s", resizeBy);
    printRow("", "ours", "QPlainTextEdit", "goal (ours)", "");
    const auto ourFigure = [&](const std::string& key) -> std::optional<double> {
        const auto found = ours.values.find(key);
        return found == ours.values.end() ? std::nullopt : std::optional<double>(found->second);
    };
    const auto timeRow = [&](const std::string& label, const std::string& key, double goal) {
        const std::optional<double> figure = ourFigure(key);
        printRow(label, figure ? formatSeconds(*figure) : "-",
                 referenceFigure(reference, key, formatSeconds), "<= " + formatSeconds(goal),
                 figure ? (*figure <= goal ? "ok" : "OVER") : "");
    };
    const std::optional<double> fill = ourFigure("fill");
    printRow("decode stand-in (buffer filled)", fill ? formatSeconds(*fill) : "-", "-",
             "(not counted)", "");
    timeRow("set text -> first screen painted", "set", kSetTextGoal);
    const bool longLine = text.kind != Kind::Lines && text.units >= 16 * kMi;
    for (const char* place : {"start", "middle", "end"}) {
        const std::string prefix = std::string(place) + "/";
        const std::string at = std::string(" at ") + place;
        const bool start = std::string(place) == "start";
        timeRow((start ? "Ctrl+End, first after set," : "Ctrl+End") + at, prefix + "ctrl-end",
                longLine ? kLongCtrlEndGoal : kOperationGoal);
        timeRow("PgDn" + at, prefix + "page-down", kOperationGoal);
        timeRow("typed character" + at, prefix + "type", kOperationGoal);
        timeRow("Backspace" + at, prefix + "backspace", kOperationGoal);
        timeRow(std::string(std::string(place) == "end" ? "wheel notch up" : "wheel notch down") +
                    at,
                prefix + "wheel", kOperationGoal);
        timeRow("resize" + at, prefix + "resize", kOperationGoal);
    }
    const double budget = kMemoryPerUnit * static_cast<double>(text.units) +
                          kMemoryPerLine * static_cast<double>(lines);
    const auto mebibytes = [](double bytes) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f MiB", bytes / static_cast<double>(kMi));
        return std::string(figure);
    };
    const auto perUnit = [&](double bytes) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2f B/unit",
                      bytes / static_cast<double>(text.units));
        return std::string(figure);
    };
    const auto ourMemory = [&](const std::string& key) -> std::optional<double> {
        const auto found = memory.values.find(key + std::to_string(index));
        return found == memory.values.end() ? std::nullopt : std::optional<double>(found->second);
    };
    const std::optional<double> counted = ourMemory("memory");
    const std::optional<double> files = ourMemory("file-memory");
    const std::optional<double> growth =
        counted && files ? std::optional<double>(std::max(0.0, *counted - *files)) : counted;
    const char* verdict = growth ? (*growth <= budget ? "ok" : "OVER") : "";
    printRow("peak memory growth, showing it", growth ? mebibytes(*growth) : "-",
             referenceFigure(reference, "memory", mebibytes), "<= " + mebibytes(budget), verdict);
    printRow("  per UTF-16 unit", growth ? perUnit(*growth) : "-",
             referenceFigure(reference, "memory", perUnit), "<= " + perUnit(budget), verdict);
    if (counted && files) {
        printRow("  peakMemoryGrowth, library pages too", mebibytes(*counted), "-",
                 "(-" + mebibytes(*files) + ")", "");
    }
    std::fflush(stdout);
}

// --- end to end in the window --------------------------------------------------------

// A project of two entries: the 64 MB text, its payload as windows-1252
// bytes, and a small one to focus in between. Written once.
std::string endToEndProject(const std::string& folder, const std::string& payload) {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/source-view-64M-windows-1252.yrt";
    if (std::filesystem::exists(path)) {
        return path;
    }
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<project>\r\n  <files>\r\n";
        const auto entry = [&](const char* name, const std::string& bytes) {
            out << "    <file>\r\n      <name>" << name << "</name>\r\n      <source>"
                << yrt::bench::base64Lines(bytes) << "</source>\r\n    </file>\r\n";
        };
        entry("big/text-64M.txt", payload);
        entry("small/other.txt", "A small entry.\r\nTwo lines.\r\n");
        out << "  </files>\r\n</project>\r\n";
    }
    std::filesystem::rename(partial, path);
    return path;
}

void runEndToEnd(const std::string& project, const std::u16string& expected) {
    TfrmYRTBrowser window;
    showAndWait(window);
    const QString path = QString::fromStdString(project);
    const double reload = timed([&] {
        window.ReloadFile(path);
        window.vtStructure->viewport()->repaint();
    });
    settle();
    const QAbstractItemModel& model = *window.vtStructure->model();
    const QModelIndex big = model.index(0, 0, window.FNodeFiles);
    const QModelIndex small = model.index(1, 0, window.FNodeFiles);
    const auto focus = [&](const QModelIndex& row) {
        window.vtStructure->setCurrentIndex(row);
        window.outSource->viewport()->repaint();
    };
    const double first = timed([&] { focus(big); });
    settle();
    if (window.outSource->displayText() != std::u16string_view(expected)) {
        std::fprintf(stderr, "warning: the entry did not show the text it was written from\n");
    }
    const double repeated = yrt::bench::medianSeconds(
        kMaxRounds,
        [&] {
            focus(small);
            settle();
        },
        [&] { focus(big); });
    settle();

    const yrt::XmlElement* source =
        window.FXMLFiles->source(static_cast<std::size_t>(yrt::StructureModel::payload(big)));
    const yrt::CodePage codePage(1252);
    std::unique_ptr<char16_t[]> fresh;
    const auto decodeInto = [&](const yrt::DisplayTextStorage& storage) {
        if (!yrt::writeDisplayText(source, codePage, storage)) {
            std::fprintf(stderr, "warning: the entry did not decode\n");
        }
    };
    const double decodeFresh = yrt::bench::medianSeconds(
        3, [&] { fresh.reset(); },
        [&] {
            decodeInto([&](std::size_t units) {
                fresh = std::make_unique_for_overwrite<char16_t[]>(units);
                return fresh.get();
            });
        });
    std::unique_ptr<char16_t[]> reused = std::make_unique<char16_t[]>(expected.size() + 64);
    const double decodeReused = yrt::bench::medianSeconds(
        kMaxRounds, [] {},
        [&] {
            decodeInto([&](std::size_t units) {
                if (units > expected.size() + 64) {
                    reused = std::make_unique<char16_t[]>(units);
                }
                return reused.get();
            });
        });

    const QSize viewSize = window.outSource->size();
    std::printf("\nEnd to end: %s (%.1f MB), two entries; the 64 MB entry (%zu units, code page "
                "1252) focused in the tree as the focus handler is reached, to the view painted\n",
                project.c_str(), static_cast<double>(yrt::bench::fileSize(project)) / 1e6,
                expected.size());
    std::printf("  window's source view %dx%d; ReloadFile to the tree painted took %s\n",
                viewSize.width(), viewSize.height(), formatSeconds(reload).c_str());
    std::printf("  %-40s %12s %26s %10s\n", "", "focus", "decode alone (plain buf.)", "goal");
    std::printf("  %-40s %12s %26s %10s  %s\n", "first focus in the process",
                formatSeconds(first).c_str(), (formatSeconds(decodeFresh) + " (fresh)").c_str(),
                ("<= " + formatSeconds(kEndToEndGoal)).c_str(),
                first <= kEndToEndGoal ? "ok" : "OVER");
    std::printf(
        "  %-40s %12s %26s %10s  %s\n", "repeated (other entry focused between)",
        formatSeconds(repeated).c_str(), (formatSeconds(decodeReused) + " (reused)").c_str(),
        ("<= " + formatSeconds(kEndToEndGoal)).c_str(), repeated <= kEndToEndGoal ? "ok" : "OVER");
    std::fflush(stdout);
}

// What the view's check of a font costs, once for each font it is given,
// when a long line first needs it: which rows it may measure itself is
// decided by a layout of every pair of the characters it would measure.
// Timed with the rows of one line just longer than those laid out whole,
// the first time and then the median of a few more.
void printFontCheck() {
    yrt::SourceView view;
    view.setDisplayText(
        QString(static_cast<qsizetype>(yrt::Rows::kWholeLine) + 1, QLatin1Char('a')));
    yrt::Rows& rows = view.rows();
    rows.setWidth(kViewWidth);
    std::printf("font check (each font once, by a layout of every pair of the characters "
                "measured), with the rows of a line of %zu units:\n",
                yrt::Rows::kWholeLine + 1);
    const QFont fonts[] = {view.font(), QFont(QStringLiteral("DejaVu Sans Mono"), 13),
                           QFont(QStringLiteral("DejaVu Sans"), 10)};
    const char* const names[] = {"the view's font", "a monospace font, 13 pt",
                                 "a proportional font, 10 pt"};
    for (std::size_t i = 0; i < std::size(fonts); ++i) {
        const auto check = [&] {
            rows.setFont(fonts[i]);
            (void)rows.rowStartsOfLine(0);
        };
        const double first = timed(check);
        std::vector<double> again;
        for (int round = 0; round < 5; ++round) {
            again.push_back(timed(check));
        }
        std::sort(again.begin(), again.end());
        std::printf("  %-38s %12s first, %s again\n", names[i], formatSeconds(first).c_str(),
                    formatSeconds(again[again.size() / 2]).c_str());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // The window reads its code page from here; the payload is windows-1252.
    qputenv(yrt::CodePage::kVariable, "1252");
    const bool memoryChild = argc >= 2 && std::strcmp(argv[1], "--memory") == 0;
    const bool referenceChild = argc >= 4 && std::strcmp(argv[1], "--reference") == 0;
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    std::string platformNote;
    if (memoryChild) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (requested.isEmpty() || requested == "offscreen" ||
               (requested == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))) {
        // Offscreen Qt's screen is 800x600 unless told otherwise, and the
        // window would shrink to fit it; give it the Xvfb screen's size.
        if (requested == "xcb") {
            platformNote = ", as xcb was asked for without DISPLAY";
        }
        const std::filesystem::path folder = std::filesystem::absolute(yrt::bench::dataFolder());
        std::filesystem::create_directories(folder);
        const std::string screens = (folder / "offscreen-screen.json").string();
        std::ofstream(screens) << "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, "
                                  "\"width\": 1280, \"height\": 1024}]}\n";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
    }
    if (referenceChild) {
        yrt::YrtApplication app(argc, argv);
        return runReference(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]));
    }
    if (memoryChild) {
        yrt::YrtApplication app(argc, argv);
        return runMemory();
    }

    const std::string folder = yrt::bench::dataFolder();
    const std::string firstText = makeText(kTexts[0], 1);
    const std::string project = endToEndProject(folder, firstText);
    yrt::YrtApplication app(argc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        std::printf("platform: xcb, real X windows on DISPLAY=%s\n",
                    qgetenv("DISPLAY").constData());
    } else {
        std::printf("platform: %s, a %dx%d screen%s\n", qPrintable(platform),
                    QGuiApplication::primaryScreen()->size().width(),
                    QGuiApplication::primaryScreen()->size().height(), platformNote.c_str());
    }
    std::printf("QPlainTextEdit: the view's font, WidgetWidth, WrapAtWordBoundaryOrAnywhere, no "
                "scroll bars, %dx%d; each text in a child process, a step cut off after %.0f s\n",
                kViewWidth, kViewHeight, kReferenceCapSeconds);
    std::printf("times: to a forced paint of the viewport; median of up to %d rounds (fewer when "
                "they pass %.0f s); each view first shows the text's first %lld units, then an "
                "empty text, before the text itself\n",
                kMaxRounds, kRoundsBudgetSeconds, static_cast<long long>(kSampleUnits));
    std::printf("memory: ours by peakMemoryGrowth, in a forked child of an offscreen process, "
                "less the library and font pages that child maps anew; QPlainTextEdit's in its "
                "own process, its peak resident size from just before setPlainText\n");
    std::fflush(stdout);

    printFontCheck();
    runEndToEnd(project, widened(firstText));

    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ChildOutcome memory = runChild({QStringLiteral("--memory")}, 600, offscreen);
    if (memory.failed || memory.capped) {
        std::fprintf(stderr, "warning: the memory child did not finish\n");
    }

    for (std::size_t index = 0; index < kTexts.size(); ++index) {
        if (!textChosen(index)) {
            continue;
        }
        const std::string latin1 = index == 0 ? firstText : makeText(kTexts[index], index + 1);
        LocalSink ours;
        int resizeBy = 0;
        {
            const std::u16string text = widened(latin1);
            yrt::SourceView view;
            const Host host(view);
            if (!view.hasFocus()) {
                std::fprintf(stderr, "warning: our view does not have the focus\n");
            }
            resizeBy = resizeStep(view);
            OurView subject(view, text);
            measureText(subject, ours, resizeBy, "ours");
        }
        const ChildOutcome reference = runChild(
            {QStringLiteral("--reference"), QString::number(index), QString::number(resizeBy)},
            kReferenceCapSeconds, QProcessEnvironment::systemEnvironment());
        printTextTable(index, latin1, ours, reference, memory, resizeBy);
    }
    std::printf("\ngoals: set text <= 50 ms beyond the decode; each operation <= 16 ms (Ctrl+End "
                "through a 16 Mi-character line <= 50 ms); memory <= 2.2 B/unit + 16 B/line; end "
                "to end <= 0.3 s\n");
    return 0;
}
