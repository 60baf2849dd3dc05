#pragma once

#include <QApplication>
#include <QIcon>

#include <array>

namespace yrt {

// The sizes the program's icon is drawn in from its one SVG at build time,
// for the window and for the desktop's icon theme.
inline constexpr std::array kIconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

// The program's icon in every one of those sizes.
QIcon applicationIcon();

// The application object: derives the application title once at start and
// is the last net for errors that escape a handler.
class YrtApplication : public QApplication {
    Q_OBJECT
  public:
    YrtApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The title of the error box; derived from the program file at start.
    static QString title();

  private:
    QString title_;
};

} // namespace yrt
