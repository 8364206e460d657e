#pragma once

#include <QDialog>
#include <QList>
#include <QString>

// The sheet that shows one legal text for reading and selecting, with a Close button. It renders
// the texts' line rules: "# " title, "## " section heading, "- " bullet, anything else a
// paragraph; empty lines only separate blocks.
class LegalViewer : public QDialog {
    Q_OBJECT
  public:
    struct Block {
        enum class Kind { title, heading, bullet, paragraph };
        Kind kind;
        QString text;
        bool operator==(const Block&) const = default;
    };

    // The caller passes the text in the interface language.
    explicit LegalViewer(const QString& text, QWidget* parent = nullptr);

    // The blocks of a text, in order.
    static QList<Block> blocks(const QString& text);
};
