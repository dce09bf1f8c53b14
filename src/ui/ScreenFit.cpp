/*
 * FitToScreen first widens a titled dialog so its caption fits. It then shrinks the window to the
 * room its screen leaves once the frame is counted, and moves the frame inside the available area.
 * CScreenFit watches Show events across the application and calls FitToScreen for each top-level
 * window of type Dialog or Window.
 */
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// The title bar's icon and its close, minimise and maximise buttons beside the caption; the
// window manager draws them, so only an allowance is known here.
constexpr int kTitleBarExtrasPx = 150;

}  // namespace

void FitToScreen(QWidget* window) {
  if (window == nullptr || !window->isWindow()) return;
  if (qobject_cast<QDialog*>(window) != nullptr && !window->windowTitle().isEmpty()) {
    // The caption's width is estimated from Qt's MDI title bar font in bold, plus the fixed
    // allowance for the title bar's buttons.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int titleWidth =
        QFontMetrics(titleFont).horizontalAdvance(window->windowTitle()) + kTitleBarExtrasPx;
    if (window->minimumWidth() < titleWidth) window->setMinimumWidth(titleWidth);
  }
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  QRect frame = window->frameGeometry();
  // Example: with 1920×1040 available, a frame adding 2×30 and an 800×1200 window, room is
  // 1918×1010, so the window is resized to 800×1010.
  const QSize frameExtra = frame.size() - window->geometry().size();
  const QSize room = available.size() - frameExtra;
  const QSize wanted(std::max(window->width(), window->minimumWidth()),
                     std::max(window->height(), window->minimumHeight()));
  const QSize fitted(std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height()));
  if (fitted != window->size()) window->resize(fitted);
  frame = window->frameGeometry();
  QPoint topLeft = frame.topLeft();
  // The frame's right edge ends at available.right() at most. A frame wider than the area is
  // pinned to the area's left edge by the outer max.
  topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - frame.width())));
  topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - frame.height())));
  if (topLeft != frame.topLeft()) window->move(topLeft);
}

CScreenFit::CScreenFit() {
  // With no application instance nothing is watched, so this must be built after the QApplication.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

CScreenFit::~CScreenFit() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool CScreenFit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Window))
      FitToScreen(widget);
  }
  return QObject::eventFilter(watched, event);
}
