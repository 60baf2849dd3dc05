#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QStringView>
#include <QTest>
#include <QWidget>

namespace yrt::test {

// Runs a Qt Test class of the text view under a plain application at 96
// dots per inch and in one style whatever the desktop asks, so that every
// run measures and paints alike.
template <class TestClass> int runTextViewTests(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QApplication::setStyle(QStringLiteral("Fusion"));
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

// A window for a widget under test that takes the keys the widget leaves
// (Shift or Control alone, every release) as a real window would, so that
// none is reported as unanswered.
class KeyAcceptingWindow : public QWidget {
  protected:
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
};

// Text for a failure message: printable ASCII as it is, every other unit as
// \uXXXX, so that controls and marks show.
inline QString escaped(QStringView text) {
    QString out;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(unit), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

// Shows a window and waits until it has the keyboard, as a user finds it.
inline bool showActive(QWidget& window) {
    window.show();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace yrt::test

#define YRT_TEXTVIEW_QTEST_MAIN(TestClass)                                                         \
    int main(int argc, char** argv) {                                                              \
        return yrt::test::runTextViewTests<TestClass>(argc, argv);                                 \
    }
