#pragma once
// Keeps the console's windows on the screen they open on. A window is made no larger than the
// screen's available area (its frame included) and moved so that its frame lies inside it;
// a dialog is made wide enough for its caption, so the title bar does not cut it. A window
// whose content is taller than the screen brings its own scrolling or columns: this only
// sizes and places.

#include <QObject>

class QWidget;

// Sizes and places one top-level window on its screen (see above).
void FitToScreen(QWidget* window);

// Applies FitToScreen to every top-level window of the application as it is shown, while it
// lives.
class CScreenFit : public QObject {
 public:
  CScreenFit();
  ~CScreenFit() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
