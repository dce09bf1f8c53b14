#pragma once
// CXmlView: one request or reply text, readable. Indented and highlighted by default, or as
// received (byte for byte, line ends shown as line breaks), or as a tree of its elements; all
// in the fixed-pitch font and never wrapped. "Copy" copies the text as received. With the
// banner on, the view heads the text with the reply's verdict (approved, declined, error).

#include <memory>
#include <string>

#include <QWidget>

namespace Ui {
class XmlView;
}

class CXmlView : public QWidget {
  Q_OBJECT
 public:
  enum Mode { kIndented = 0, kReceived = 1, kTree = 2 };

  explicit CXmlView(QWidget* parent = nullptr);
  ~CXmlView() override;

  void SetBannerShown(bool shown);
  // The text to show; for a reply, the banner is read from it.
  void SetText(const std::string& text);
  // A banner of its own in place of the one read from the text (a request with no reply yet).
  void SetBannerText(const QString& text, const QString& kind);
  void SetMode(Mode mode);
  Mode CurrentMode() const;

  const std::string& Text() const { return m_text; }
  QString BannerText() const;
  QString BannerKind() const;  // "approved", "declined", "error" or "none"
  QString ShownText() const;   // the text of the page on show (the tree: one line per element)

 private:
  void FillTree();
  std::unique_ptr<Ui::XmlView> m_ui;
  std::string m_text;
};
