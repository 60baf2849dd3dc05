// The source view beside QPlainTextEdit, for large texts: setting a text up to
// the first screen painted, the keys, wheel and resizes a user meets at the
// start, the middle and the end of it, the peak memory showing it takes, and
// end to end in the window, from focusing a 64 MB entry in the tree to the
// view painted. For one line of 16 Mi characters in each of several scripts,
// where the line is measured by Qt's engine rather than by our own fast
// rows: the first jumps through it, a resize at its end, Enter and Backspace
// in its middle with their undo and redo, and what it holds once shown and
// jumped through.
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
#include "entry_text.h"
#include "frm_yrt_browser.h"
#include "project_generator.h"
#include "project_index.h"
#include "rows.h"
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
#include <set>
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

enum class Kind {
    Lines,
    Words,
    AccentedWords,
    Blob,
    GreekWords,
    CyrillicWords,
    Ideographs,
    ArabicAfterLatin,
    LatinHebrew
};

// What is done with a text: the keys, wheel and resizes at its start,
// middle and end; or, for one long line, the jumps through it, a resize deep
// in it and splitting and joining it, as the measure of its widths meets them.
enum class Steps { Places, LongLine };

struct TextCase {
    const char* title;
    std::size_t units;
    Kind kind;
    Steps steps = Steps::Places;
};

constexpr std::array<TextCase, 14> kTexts = {{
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
    {"one line of 16 Mi characters, ASCII words", 16 * kMi, Kind::Words, Steps::LongLine},
    {"one line of 16 Mi characters, Greek words", 16 * kMi, Kind::GreekWords, Steps::LongLine},
    {"one line of 16 Mi characters, Cyrillic words", 16 * kMi, Kind::CyrillicWords,
     Steps::LongLine},
    {"one line of 16 Mi characters, CJK ideographs, no space", 16 * kMi, Kind::Ideographs,
     Steps::LongLine},
    {"one line of 16 Mi characters, a Latin word, then Arabic words", 16 * kMi,
     Kind::ArabicAfterLatin, Steps::LongLine},
    {"one line of 16 Mi characters, Latin and Hebrew words mixed, Hebrew first", 16 * kMi,
     Kind::LatinHebrew, Steps::LongLine},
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

// With YRT_SOURCE_VIEW_OURS_ONLY set, only our view is measured: no
// reference and no memory child, for a quick look while working on it.
bool oursOnly() {
    return !qEnvironmentVariableIsEmpty("YRT_SOURCE_VIEW_OURS_ONLY");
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
    case Kind::GreekWords:
    case Kind::CyrillicWords:
    case Kind::Ideographs:
    case Kind::ArabicAfterLatin:
    case Kind::LatinHebrew:
        break; // not Latin-1: made by makeUnits
    }
    return bytes;
}

std::u16string widened(const std::string& latin1) {
    std::u16string text(latin1.size(), u'\0');
    std::transform(latin1.begin(), latin1.end(), text.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    return text;
}

// Letters of each script, the frequent ones written more often, as they are
// met in running text.
constexpr std::u16string_view kGreekLetters = u"ααααεεεοοοοιιιηητττνννσσρρκκππμμλλυυδγχφ"
                                              u"θωβζξψ";
constexpr std::u16string_view kCyrillicLetters = u"ооооеееаааиииннннтттссррввллккмдпуяыьгзб"
                                                 u"чйхжшюцщэфъё";
// Escaped: right-to-left letters in the source would show out of order.
constexpr std::u16string_view kArabicLetters =
    u"\u0627\u0627\u0627\u0644\u0644\u0644\u064a\u064a\u0645\u0645\u0648\u0648\u0646\u0646\u0647"
    u"\u0631\u0631\u062a\u0628\u0639\u062f\u0633\u0641\u0643\u0642\u062d\u062c\u0634\u0635\u0637"
    u"\u062e\u0632\u0630\u062b\u063a\u0636\u0638\u0623\u0625\u0622";
constexpr std::u16string_view kHebrewLetters =
    u"\u05d5\u05d5\u05d5\u05d9\u05d9\u05d9\u05d4\u05d4\u05d4\u05dc\u05dc\u05dc\u05de\u05de\u05d0"
    u"\u05d0\u05e8\u05e8\u05ea\u05ea\u05d1\u05d1\u05e0\u05e0\u05e9\u05e2\u05d3\u05db\u05e7\u05e4"
    u"\u05e1\u05d2\u05d7\u05e6\u05d6\u05d8";
// Frequent ideographs of written Chinese, each once.
constexpr std::u16string_view kIdeographs =
    u"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对"
    u"可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公"
    u"同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正"
    u"名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并"
    u"内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表"
    u"原车白应路期叫死常提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风"
    u"战干接它许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫"
    u"连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深区即求品士"
    u"转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像"
    u"找友孩站广改议形委早房音火际则首单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜"
    u"离虽坏兴衣";

// A Greek word: most words of two letters or more carry one accented vowel,
// and a sigma at the end is final.
void appendGreekWord(std::u16string& text, Random& random) {
    const std::size_t start = text.size();
    const std::size_t length = 2 + random.below(9);
    for (std::size_t i = 0; i < length; ++i) {
        text += kGreekLetters[random.below(kGreekLetters.size())];
    }
    static constexpr std::u16string_view kPlain = u"αεηιουω";
    static constexpr std::u16string_view kAccented = u"άέήίόύώ";
    if (random.below(10) < 8) {
        for (std::size_t i = start + random.below(length); i < text.size(); ++i) {
            const std::size_t vowel = kPlain.find(text[i]);
            if (vowel != std::u16string_view::npos) {
                text[i] = kAccented[vowel];
                break;
            }
        }
    }
    if (text.back() == u'σ') {
        text.back() = u'ς';
    }
}

// A Hebrew word: five letters take another form at a word's end.
void appendHebrewWord(std::u16string& text, Random& random) {
    const std::size_t length = 2 + random.below(6);
    for (std::size_t i = 0; i < length; ++i) {
        text += kHebrewLetters[random.below(kHebrewLetters.size())];
    }
    static constexpr std::u16string_view kMedial = u"\u05db\u05de\u05e0\u05e4\u05e6";
    static constexpr std::u16string_view kFinal = u"\u05da\u05dd\u05df\u05e3\u05e5";
    const std::size_t medial = kMedial.find(text.back());
    if (medial != std::u16string_view::npos) {
        text.back() = kFinal[medial];
    }
}

// An Arabic word; about one in three takes the article.
void appendArabicWord(std::u16string& text, Random& random) {
    if (random.below(3) == 0) {
        text += u"\u0627\u0644";
    }
    const std::size_t length = 2 + random.below(6);
    for (std::size_t i = 0; i < length; ++i) {
        text += kArabicLetters[random.below(kArabicLetters.size())];
    }
}

void appendLettersWord(std::u16string& text, Random& random, std::u16string_view letters) {
    const std::size_t length = 2 + random.below(9);
    for (std::size_t i = 0; i < length; ++i) {
        text += letters[random.below(letters.size())];
    }
}

void appendLatinWord(std::u16string& text, Random& random) {
    std::string word;
    appendWord(word, random, 0);
    text += widened(word);
}

// The text as UTF-16, exactly text.units long: every letter is in the BMP.
std::u16string makeUnits(const TextCase& text, std::uint64_t seed) {
    if (text.kind == Kind::Lines || text.kind == Kind::Words || text.kind == Kind::AccentedWords ||
        text.kind == Kind::Blob) {
        return widened(makeText(text, seed));
    }
    Random random(seed);
    std::u16string units;
    units.reserve(text.units + 64);
    if (text.kind == Kind::Ideographs) {
        while (units.size() < text.units) {
            units += kIdeographs[random.below(kIdeographs.size())];
        }
        units.resize(text.units);
        return units;
    }
    // Latin and Hebrew come in runs of a few words each.
    bool hebrew = true;
    std::size_t runLeft = 1 + random.below(6);
    while (units.size() < text.units) {
        if (!units.empty()) {
            units += u' ';
        }
        switch (text.kind) {
        case Kind::GreekWords:
            appendGreekWord(units, random);
            break;
        case Kind::CyrillicWords:
            appendLettersWord(units, random, kCyrillicLetters);
            break;
        case Kind::ArabicAfterLatin:
            if (units.empty()) {
                appendLatinWord(units, random);
            } else {
                appendArabicWord(units, random);
            }
            break;
        case Kind::LatinHebrew:
            if (runLeft == 0) {
                hebrew = !hebrew;
                runLeft = 1 + random.below(6);
            }
            --runLeft;
            if (hebrew) {
                appendHebrewWord(units, random);
            } else {
                appendLatinWord(units, random);
            }
            break;
        default:
            break;
        }
    }
    units.resize(text.units);
    if (units.back() == u' ') {
        // No space at the cut: a letter of the last word's script.
        units.back() = units[units.size() - 2];
        if (units.back() == u'ς') {
            units.back() = u'α';
        }
    }
    return units;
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
    // The other end of the selection.
    virtual std::size_t anchor() = 0;
    virtual void placeCaret(std::size_t position) = 0;
    // What scrolling changes: for checking that a wheel step did scroll.
    virtual long long scrollMark() = 0;

    // Paints, and for a view that lands a jump or a screen later, on until
    // the last pixel changes: what the figure is of.
    virtual void paint() { widget().viewport()->repaint(); }
};

class OurView : public Subject {
  public:
    OurView(yrt::SourceView& view, const std::u16string& text) : view_(view), text_(text) {}
    QAbstractScrollArea& widget() override { return view_; }
    void paint() override {
        view_.viewport()->repaint();
        while (view_.waitingForRows()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            view_.viewport()->repaint();
        }
    }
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
    std::size_t anchor() override { return view_.anchorPosition(); }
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
    std::size_t anchor() override { return static_cast<std::size_t>(edit_.textCursor().anchor()); }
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

// Runs round up to kMaxRounds times, fewer once they have taken
// kRoundsBudgetSeconds.
void roundsOf(const std::function<void()>& round) {
    const auto start = Clock::now();
    for (int i = 0; i < kMaxRounds; ++i) {
        round();
        if (secondsSince(start) > kRoundsBudgetSeconds) {
            break;
        }
    }
}

// Runs every step on one text, reporting each figure as soon as it is there.
void measureText(Subject& subject, Sink& sink, int resizeBy, const char* side) {
    QAbstractScrollArea& widget = subject.widget();
    const int baseWidth = widget.width();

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

// The steps on one long line come in phases, so that a child cut off in one
// can start again from the next: the text set and the jumps through it, a
// resize deep in it, then splitting and joining it.
constexpr int kLongLinePhases = 3;

// The phase a step belongs to; -1 for those that every phase needs done
// first (the text set), after which nothing can be measured.
int phaseOfStep(const std::string& key) {
    static const std::map<std::string, int> kPhases = {
        {"ctrl-end", 0},          {"ctrl-home", 0},   {"shift-ctrl-end", 0}, {"resize-end", 1},
        {"home-after-resize", 1}, {"resize-back", 1}, {"enter", 2},          {"enter-undo", 2},
        {"enter-redo", 2},        {"backspace", 2},   {"backspace-undo", 2}, {"backspace-redo", 2},
    };
    const auto found = kPhases.find(key);
    return found == kPhases.end() ? -1 : found->second;
}

// Runs the steps on one long line from phase firstPhase on; a later phase
// first sets the text, untimed.
void measureLongLine(Subject& subject, Sink& sink, int resizeBy, const char* side, int firstPhase) {
    QAbstractScrollArea& widget = subject.widget();
    const int baseWidth = widget.width();
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, bool> warned;
    // One operation timed to the screen painted, and what it should have done.
    const auto step = [&](const std::string& key, const char* what,
                          const std::function<void()>& operation,
                          const std::function<bool()>& check) {
        sink.begin(key);
        std::vector<double>& taken = samples[key];
        taken.push_back(timed([&] {
            operation();
            subject.paint();
        }));
        if (check && !check() && !warned[key]) {
            std::fprintf(stderr, "warning: %s: %s did not do what it should\n", side, what);
            warned[key] = true;
        }
        sink.value(key, median(taken));
        settle();
    };
    const auto key = [&](Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         const QString& text = QString()) {
        return [&widget, code, modifiers, text] { sendKey(widget, code, modifiers, text); };
    };
    const auto holds = [&](std::size_t length, std::size_t caret) {
        return [&subject, length, caret] {
            return subject.length() == length && subject.caret() == caret &&
                   subject.anchor() == caret;
        };
    };

    sink.begin("warm-up");
    subject.showSample();
    subject.paint();
    settle();

    if (firstPhase == 0) {
        bool firstRound = true;
        roundsOf([&] {
            sink.begin("set");
            subject.clear();
            subject.paint();
            settle();
            (void)subject.fill();
            if (firstRound) {
                resetPeakMemory();
            }
            const std::size_t residentBefore = statusBytes("RssAnon");
            const std::size_t before = statusBytes("VmRSS");
            step("set", "setting the text", [&] { subject.setText(); }, {});
            const std::size_t length = subject.length();
            // The first Ctrl+End meets nothing measured but the first screen.
            step("ctrl-end", "the first Ctrl+End", key(Qt::Key_End, Qt::ControlModifier),
                 holds(length, length));
            if (firstRound) {
                const std::size_t resident = statusBytes("RssAnon");
                const std::size_t peak = statusBytes("VmHWM");
                sink.value(
                    "resident",
                    static_cast<double>(resident > residentBefore ? resident - residentBefore : 0));
                sink.value("peak", static_cast<double>(peak > before ? peak - before : 0));
                firstRound = false;
            }
            step("ctrl-home", "Ctrl+Home from the end", key(Qt::Key_Home, Qt::ControlModifier),
                 holds(length, 0));
            step("shift-ctrl-end", "Shift+Ctrl+End from the start",
                 key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier),
                 [&] { return subject.caret() == length && subject.anchor() == 0; });
        });
    } else {
        sink.begin("setup");
        subject.clear();
        subject.paint();
        settle();
        (void)subject.fill();
        subject.setText();
        subject.paint();
        settle();
    }

    if (firstPhase <= 1) {
        // At the end, narrower and back by turns: the rows before the end are
        // to be found anew at the new width. Then back to the start.
        roundsOf([&] {
            sink.begin("resize-end");
            const std::size_t length = subject.length();
            subject.placeCaret(length);
            subject.paint();
            settle();
            step(
                "resize-end", "the resize at the end",
                [&] {
                    widget.resize(widget.width() == baseWidth ? baseWidth - resizeBy : baseWidth,
                                  widget.height());
                },
                holds(length, length));
            step("home-after-resize", "Ctrl+Home after the resize",
                 key(Qt::Key_Home, Qt::ControlModifier), holds(length, 0));
        });
        sink.begin("resize-back");
        widget.resize(baseWidth, widget.height());
        subject.paint();
        settle();
    }

    // Enter in the middle and Backspace joining the line again, each undone
    // and redone.
    roundsOf([&] {
        sink.begin("enter");
        const std::size_t length = subject.length();
        const std::size_t middle = length / 2;
        subject.placeCaret(middle);
        subject.paint();
        settle();
        step("enter", "Enter in the middle",
             key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")),
             holds(length + 1, middle + 1));
        step("enter-undo", "undoing Enter", key(Qt::Key_Z, Qt::ControlModifier),
             holds(length, middle));
        step("enter-redo", "redoing Enter", key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier),
             holds(length + 1, middle + 1));
        if (subject.caret() != middle + 1) {
            subject.placeCaret(middle + 1); // for Backspace to join the two lines
            subject.paint();
            settle();
        }
        step("backspace", "Backspace joining the line", key(Qt::Key_Backspace),
             holds(length, middle));
        step("backspace-undo", "undoing Backspace", key(Qt::Key_Z, Qt::ControlModifier),
             [&] { return subject.length() == length + 1; });
        step("backspace-redo", "redoing Backspace",
             key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier),
             [&] { return subject.length() == length; });
    });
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

int runReference(std::size_t index, int resizeBy, int firstPhase) {
    PipeSink sink;
    sink.begin("setup");
    const QString text = [index] {
        const std::u16string units = makeUnits(kTexts[index], index + 1);
        return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    }();
    QPlainTextEdit edit;
    setUpReference(edit);
    const Host host(edit);
    ReferenceView subject(edit, text);
    if (kTexts[index].steps == Steps::LongLine) {
        measureLongLine(subject, sink, resizeBy, "reference", firstPhase);
    } else {
        measureText(subject, sink, resizeBy, "reference");
    }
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
        const std::u16string text = makeUnits(kTexts[index], index + 1);
        const bool longLine = kTexts[index].steps == Steps::LongLine;
        const std::size_t growth = yrt::bench::peakMemoryGrowth([&] {
            const std::size_t filesBefore = statusBytes("RssFile");
            const std::size_t residentBefore = statusBytes("RssAnon");
            std::copy_n(text.data(), text.size(), view.prepareText(text.size()));
            view.showPreparedText(text.size());
            view.viewport()->repaint();
            if (longLine) {
                // A long line is measured through to its end by the first
                // jump there.
                sendKey(view, Qt::Key_End, Qt::ControlModifier);
                view.viewport()->repaint();
                const std::size_t resident = statusBytes("RssAnon");
                sink.value(
                    "resident" + std::to_string(index),
                    static_cast<double>(resident > residentBefore ? resident - residentBefore : 0));
                sink.value("cached" + std::to_string(index),
                           static_cast<double>(view.rows().cachedBytes()));
            }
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
    bool capped = false;       // ended by us, at the cap
    std::string unfinished;    // the step it was in then
    std::set<std::string> cut; // each step a cap ended, over runs started again
    bool failed = false;       // ended on its own without success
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
            outcome.cut.insert(current);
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
        return reference.cut.count(key) != 0 ? "> 60 s" : "not run";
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

// --- one long line of each script ----------------------------------------------------

constexpr double kFirstJumpGoal = 0.100;
constexpr double kDeepResizeGoal = 0.050;

const char* scriptName(Kind kind) {
    switch (kind) {
    case Kind::Words:
        return "ASCII words";
    case Kind::GreekWords:
        return "Greek words";
    case Kind::CyrillicWords:
        return "Cyrillic words";
    case Kind::Ideographs:
        return "CJK ideographs";
    case Kind::ArabicAfterLatin:
        return "Latin, then Arabic";
    case Kind::LatinHebrew:
        return "Latin and Hebrew";
    default:
        return "?";
    }
}

// The reference on one long line, started again after a phase it was cut
// off in from the next one: what a cap ends shows as "> 60 s", the rest of
// its phase as not run.
ChildOutcome runLongLineReference(std::size_t index, int resizeBy) {
    ChildOutcome outcome;
    if (oursOnly()) {
        return outcome;
    }
    for (int phase = 0; phase < kLongLinePhases;) {
        const ChildOutcome part =
            runChild({QStringLiteral("--reference"), QString::number(index),
                      QString::number(resizeBy), QString::number(phase)},
                     kReferenceCapSeconds, QProcessEnvironment::systemEnvironment());
        for (const auto& [key, figure] : part.values) {
            outcome.values[key] = figure;
        }
        outcome.cut.insert(part.cut.begin(), part.cut.end());
        outcome.failed = outcome.failed || part.failed;
        if (!part.capped) {
            break;
        }
        outcome.capped = true;
        outcome.unfinished = part.unfinished;
        const int cutIn = phaseOfStep(part.unfinished);
        if (cutIn < 0) {
            break;
        }
        phase = cutIn + 1;
    }
    return outcome;
}

struct LongLineResult {
    std::size_t index = 0;
    std::map<std::string, double> ours;
    ChildOutcome reference;
    std::optional<double> resident;
};

std::string perUnitFigure(double bytes, std::size_t units) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.2f B/unit", bytes / static_cast<double>(units));
    return figure;
}

std::string mebibyteFigure(double bytes) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f MiB", bytes / static_cast<double>(kMi));
    return figure;
}

LongLineResult printLongLineTable(std::size_t index, const std::u16string& text,
                                  const LocalSink& ours, const ChildOutcome& reference,
                                  const ChildOutcome& memory, int resizeBy) {
    const TextCase& textCase = kTexts[index];
    std::printf("\nText %zu: %s\n  %zu UTF-16 units, 1 line; the view's font, Qt's fallbacks for "
                "what it lacks; the resize at the end is %d px narrower, or back, by turns\n",
                index + 1, textCase.title, text.size(), resizeBy);
    printRow("", "ours", "QPlainTextEdit", "goal (ours)", "");
    const auto timeRow = [&](const std::string& label, const std::string& key, double goal) {
        const auto found = ours.values.find(key);
        const std::optional<double> figure =
            found == ours.values.end() ? std::nullopt : std::optional<double>(found->second);
        printRow(label, figure ? formatSeconds(*figure) : "-",
                 referenceFigure(reference, key, formatSeconds), "<= " + formatSeconds(goal),
                 figure ? (*figure <= goal ? "ok" : "OVER") : "");
    };
    timeRow("set text -> first screen painted", "set", kSetTextGoal);
    timeRow("Ctrl+End, the first after set", "ctrl-end", kFirstJumpGoal);
    timeRow("Ctrl+Home, back from the end", "ctrl-home", kFirstJumpGoal);
    timeRow("Shift+Ctrl+End, from the start", "shift-ctrl-end", kFirstJumpGoal);
    timeRow("resize at the end", "resize-end", kDeepResizeGoal);
    timeRow("Ctrl+Home after that resize", "home-after-resize", kFirstJumpGoal);
    timeRow("Enter in the middle", "enter", kOperationGoal);
    timeRow("  undo (Ctrl+Z)", "enter-undo", kOperationGoal);
    timeRow("  redo (Ctrl+Shift+Z)", "enter-redo", kOperationGoal);
    timeRow("Backspace joining the line again", "backspace", kOperationGoal);
    timeRow("  undo (Ctrl+Z)", "backspace-undo", kOperationGoal);
    timeRow("  redo (Ctrl+Shift+Z)", "backspace-redo", kOperationGoal);

    const auto ourMemory = [&](const std::string& key) -> std::optional<double> {
        const auto found = memory.values.find(key + std::to_string(index));
        return found == memory.values.end() ? std::nullopt : std::optional<double>(found->second);
    };
    const double budget = kMemoryPerUnit * static_cast<double>(text.size()) + kMemoryPerLine;
    const auto memoryRows = [&](const std::string& label, std::optional<double> figure,
                                const std::string& referenceKey) {
        const char* verdict = figure ? (*figure <= budget ? "ok" : "OVER") : "";
        printRow(label, figure ? mebibyteFigure(*figure) : "-",
                 referenceFigure(reference, referenceKey, mebibyteFigure),
                 "<= " + mebibyteFigure(budget), verdict);
        const auto perUnit = [&](double bytes) { return perUnitFigure(bytes, text.size()); };
        printRow("  per UTF-16 unit", figure ? perUnit(*figure) : "-",
                 referenceFigure(reference, referenceKey, perUnit), "<= " + perUnit(budget),
                 verdict);
    };
    const std::optional<double> resident = ourMemory("resident");
    const std::optional<double> peak = ourMemory("memory");
    const std::optional<double> files = ourMemory("file-memory");
    memoryRows("resident growth, set + Ctrl+End", resident, "resident");
    memoryRows("peak growth, set + Ctrl+End",
               peak && files ? std::optional<double>(std::max(0.0, *peak - *files)) : peak, "peak");
    if (const std::optional<double> cached = ourMemory("cached")) {
        printRow("  the view's own count, cachedBytes", mebibyteFigure(*cached), "-",
                 "(breaks, rows)", "");
    }
    std::fflush(stdout);
    return {index, ours.values, reference, resident};
}

// Our view in this process, then the reference in its children.
LongLineResult runLongLine(std::size_t index, const ChildOutcome& memory) {
    const std::u16string text = makeUnits(kTexts[index], index + 1);
    LocalSink ours;
    int resizeBy = 0;
    {
        yrt::SourceView view;
        const Host host(view);
        if (!view.hasFocus()) {
            std::fprintf(stderr, "warning: our view does not have the focus\n");
        }
        resizeBy = resizeStep(view);
        OurView subject(view, text);
        measureLongLine(subject, ours, resizeBy, "ours", 0);
    }
    const ChildOutcome reference = runLongLineReference(index, resizeBy);
    return printLongLineTable(index, text, ours, reference, memory, resizeBy);
}

// The long lines side by side, ours / QPlainTextEdit.
void printLongLineSummary(const std::vector<LongLineResult>& results) {
    if (results.empty()) {
        return;
    }
    std::printf("\nOne line of 16 Mi characters in each script, ours / QPlainTextEdit:\n");
    const std::pair<const char*, const char*> columns[] = {
        {"set text", "set"}, {"first Ctrl+End", "ctrl-end"}, {"resize at end", "resize-end"},
        {"Enter", "enter"},  {"Backspace", "backspace"},     {"undo Enter", "enter-undo"},
    };
    std::printf("  %-22s", "");
    for (const auto& [title, key] : columns) {
        std::printf(" %21s", title);
    }
    std::printf(" %21s\n", "resident growth");
    for (const LongLineResult& result : results) {
        std::printf("  %2zu %-19s", result.index + 1, scriptName(kTexts[result.index].kind));
        for (const auto& [title, key] : columns) {
            const auto found = result.ours.find(key);
            const std::string figure =
                (found == result.ours.end() ? std::string("-") : formatSeconds(found->second)) +
                " / " + referenceFigure(result.reference, key, formatSeconds);
            std::printf(" %21s", figure.c_str());
        }
        const std::size_t units = kTexts[result.index].units;
        const auto perUnit = [units](double bytes) {
            char figure[16];
            std::snprintf(figure, sizeof figure, "%.2f", bytes / static_cast<double>(units));
            return std::string(figure);
        };
        const std::string memory =
            (result.resident ? perUnit(*result.resident) : std::string("-")) + " / " +
            referenceFigure(result.reference, "resident", perUnit) + " B";
        std::printf(" %21s\n", memory.c_str());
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
        return runReference(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]),
                            argc >= 5 ? std::atoi(argv[4]) : 0);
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
    if (!oursOnly()) {
        runEndToEnd(project, widened(firstText));
    }

    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ChildOutcome memory =
        oursOnly() ? ChildOutcome{} : runChild({QStringLiteral("--memory")}, 600, offscreen);
    if (!oursOnly() && (memory.failed || memory.capped)) {
        std::fprintf(stderr, "warning: the memory child did not finish\n");
    }

    std::vector<LongLineResult> longLines;
    for (std::size_t index = 0; index < kTexts.size(); ++index) {
        if (!textChosen(index)) {
            continue;
        }
        if (kTexts[index].steps == Steps::LongLine) {
            longLines.push_back(runLongLine(index, memory));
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
        const ChildOutcome reference =
            oursOnly() ? ChildOutcome{}
                       : runChild({QStringLiteral("--reference"), QString::number(index),
                                   QString::number(resizeBy)},
                                  kReferenceCapSeconds, QProcessEnvironment::systemEnvironment());
        printTextTable(index, latin1, ours, reference, memory, resizeBy);
    }
    printLongLineSummary(longLines);
    std::printf("\ngoals: set text <= 50 ms beyond the decode; each operation <= 16 ms (Ctrl+End "
                "through a 16 Mi-character line <= 50 ms); memory <= 2.2 B/unit + 16 B/line; end "
                "to end <= 0.3 s\n");
    if (!longLines.empty()) {
        std::printf("goals for one long line of each script: a jump through it (Ctrl+End, "
                    "Shift+Ctrl+End, Ctrl+Home) <= 100 ms; the repaint after a resize deep in it "
                    "<= 50 ms; Enter, Backspace, undo and redo <= 16 ms each; memory as above\n");
        std::printf("memory of a long line: resident growth is of RssAnon (resident memory less "
                    "file pages) from before the text is set to after the first Ctrl+End; peak "
                    "growth as above; cachedBytes is the view's own count of what its rows hold "
                    "(break opportunities, row starts), not of the line's widths\n");
    }
    return 0;
}
