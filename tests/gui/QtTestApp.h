#pragma once
// The one QApplication of a GUI test program, on the offscreen platform with a 1024x768
// screen, and a driver for modal windows: tests queue what to do with the next modal window,
// then start the call that opens it. A window that never appears fails the test instead of hanging it.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

inline QApplication& TestApp() {
  static int argc = 1;
  static char arg0[] = "gtest";
  static char* argv[] = {arg0, nullptr};
  static const bool prepared = [] {
    // The smallest screen the console supports, 1024x768: every window must fit it.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" OSTRAVELPIN_FIXTURES "/screens/1024x768.json");
    // A font configuration that maps "monospace" to a proportional family: the window's
    // fixed-pitch texts must not depend on how the machine's fonts happen to be set up.
    qputenv("FONTCONFIG_FILE", OSTRAVELPIN_FIXTURES "/fonts/monospace-is-proportional.conf");
    // Each test process keeps its own settings (the window's geometry), so tests running in
    // parallel never read each other's.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QStandardPaths::setTestModeEnabled(true);
    return true;
  }();
  // Never destroyed: QTest's input devices are children of the application and tearing it
  // down among the static destructors crashes inside Qt. The process ends right after.
  static QApplication* const app = new QApplication(argc, argv);
  (void)prepared;
  return *app;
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

// A window on the 1024x768 screen: its frame inside the screen's available area, every visible
// control inside the window, and room beside the caption for the whole title.
inline void ExpectFitsTheScreen(QWidget* window) {
  SCOPED_TRACE(window->objectName().toStdString() + " " + window->windowTitle().toStdString());
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_EQ(screen.size(), QSize(1024, 768));
  EXPECT_TRUE(screen.contains(window->frameGeometry()))
      << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
  const QRect inside(QPoint(0, 0), window->size());
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->isVisible() || child->focusPolicy() == Qt::NoFocus) continue;
    // Controls inside a scroll area are reached by scrolling; the area itself must fit.
    bool scrolled = false;
    for (QWidget* up = child->parentWidget(); up != window && up != nullptr; up = up->parentWidget())
      if (up->objectName() == QLatin1String("qt_scrollarea_viewport")) scrolled = true;
    if (scrolled) continue;
    const QRect at(child->mapTo(window, QPoint(0, 0)), child->size());
    EXPECT_TRUE(inside.contains(at)) << child->metaObject()->className() << " "
                                     << child->objectName().toStdString() << " lies outside the window";
  }
  if (!window->windowTitle().isEmpty()) {
    constexpr int kTitleBarButtonsPx = 100;
    EXPECT_GE(window->width(),
              QFontMetrics(window->font()).horizontalAdvance(window->windowTitle()) + kTitleBarButtonsPx);
  }
}

// The child carrying a control identifier (the "controlId" property).
template <class T>
T* ChildById(QWidget* parent, int id) {
  for (T* child : parent->findChildren<T*>())
    if (child->property("controlId").toInt() == id) return child;
  return nullptr;
}

// Answers every modal window that opens while it lives, by class or object name; a modal
// window without a handler fails the test and is rejected. `idle` runs on every poll (for
// pressing the wait window's Cancel while a send runs).
class ModalDriver {
 public:
  using Handlers = std::map<std::string, std::function<void(QWidget*)>>;
  explicit ModalDriver(Handlers handlers, std::function<void()> idle = {})
      : m_handlers(std::move(handlers)), m_idle(std::move(idle)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(kPollMs);
  }
  const std::vector<std::string>& Seen() const { return m_seen; }

 private:
  static constexpr int kPollMs = 10;
  void Poll() {
    if (m_idle) m_idle();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    for (auto& [name, handler] : m_handlers) {
      if (IsWindow(modal, name)) {
        m_seen.push_back(name);
        handler(modal);
        return;
      }
    }
    ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className() << " "
                  << modal->objectName().toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  }
  Handlers m_handlers;
  std::function<void()> m_idle;
  std::vector<std::string> m_seen;
  QTimer m_timer;
};
