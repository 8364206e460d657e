#pragma once

#include "widgets/colors.h"
#include "widgets/theme.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// A note that names a file or folder, with the path set apart from the sentence: the text before
// it, the path on a line of its own, and the text after it, so that a reader sees where the path
// ends however it is spelt (spaces, brackets, quotes, full stops). The path is a label of its own,
// in the plain text colour, that can be selected and copied whole; a long one breaks inside itself
// rather than widening the note. Every part can be selected.
class PathNote : public QWidget {
    Q_OBJECT
  public:
    explicit PathNote(Theme::TextStyle style, std::optional<NamedColor> tone = std::nullopt, QWidget* parent = nullptr);

    // The text before the path, the path and the text after it; an empty part is not shown.
    void setParts(const QString& before, const QString& path, const QString& after = {});
    // `text` with `path` set apart where the text names it (the first time), a file inside that
    // folder named whole up to the reason joined to it: the quotes around it and the colon or full
    // stop that joined it to what follows go with the sentence. A text that does not name it is
    // shown whole, without the path.
    void setText(const QString& text, const QString& path);
    // The colour of the sentence around the path.
    void setTone(NamedColor tone);

    // What the note reads, its parts one to a line.
    QString text() const;
    QString path() const;
    QLabel* pathLabel() const { return path_; }

  private:
    QLabel* before_;
    QLabel* path_;
    QLabel* after_;
};
