#pragma once

#include <QLabel>
#include <QString>

// A one-line label that never asks for more width than it is given: cut short with an ellipsis
// to its width, the whole text then in its tooltip. A long address or name in a narrow column
// stays in the column instead of widening it and pushing everything beside it out of view.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // How narrow the layout may make it before anything beside it gives way (never wider than the
    // whole text): a row keeps its short value whole and cuts its long label first.
    void setShortest(int width);
    // Whether the text shown is cut short.
    bool elided() const { return text() != full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fit();

    QString full_;
    int shortest_ = 0;
};
