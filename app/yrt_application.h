#pragma once

#include <QApplication>

namespace yrt {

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
