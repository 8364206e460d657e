#pragma once

#include <QLabel>
#include <QString>

class QTextLayout;

// A label that shows its whole text on as many lines as its width needs: it breaks between words,
// and inside a word only where that word alone is wider than a line. A heading that has to be read
// in full (a person's name, an address standing in for one) never widens its column nor is cut.
class WrappingLabel : public QLabel {
    Q_OBJECT
  public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Lays the text out in lines `width` wide; answers the height of the lines.
    int layOut(QTextLayout& layout, int width) const;
    // The horizontal room the label's frame and margin take.
    int frameWidth() const;
    int frameHeight() const;
};
