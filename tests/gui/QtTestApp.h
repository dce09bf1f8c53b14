#pragma once
// The one QApplication of a GUI test program, on the offscreen platform, and a driver for
// modal windows: tests queue what to do with the next modal window, then start the call that
// opens it. A window that never appears fails the test instead of hanging it.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

inline QApplication& TestApp() {
  static int argc = 1;
  static char arg0[] = "gtest";
  static char* argv[] = {arg0, nullptr};
  static const bool prepared = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);  // QSettings go to a test location
    return true;
  }();
  static QApplication app(argc, argv);
  (void)prepared;
  return app;
}

// The class or object name of a modal window ("CEditRequestDlg", "ManualEntryDlg", "QMessageBox").
inline bool IsWindow(const QWidget* w, const std::string& name) {
  return w->objectName().toStdString() == name || name == w->metaObject()->className();
}

// Runs action on the first modal window named `name` that becomes active within timeoutMs.
// On a time-out the test fails and whatever modal window is open is rejected, so a wrong
// expectation ends the test rather than blocking it.
inline void OnModal(const std::string& name, std::function<void(QWidget*)> action, int timeoutMs = 10000) {
  auto* timer = new QTimer(qApp);
  auto waitedMs = std::make_shared<int>(0);
  constexpr int kPollMs = 10;
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    *waitedMs += kPollMs;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && IsWindow(modal, name)) {
      timer->stop();
      timer->deleteLater();
      action(modal);
      return;
    }
    if (*waitedMs >= timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window " << name << " appeared"
                    << (modal ? " (open: " + std::string(modal->metaObject()->className()) + " " +
                                    modal->objectName().toStdString() + ")"
                              : std::string());
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
  timer->start(kPollMs);
}

// The child carrying a control identifier (the "controlId" property).
template <class T>
T* ChildById(QWidget* parent, int id) {
  for (T* child : parent->findChildren<T*>())
    if (child->property("controlId").toInt() == id) return child;
  return nullptr;
}
