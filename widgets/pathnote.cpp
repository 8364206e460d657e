#include "widgets/pathnote.h"

#include "widgets/ui.h"
#include "widgets/wrappinglabel.h"

#include <QStringList>
#include <QVBoxLayout>

namespace {

QLabel* part(Theme::TextStyle style, const char* name, QWidget* parent)
{
    auto* l = new WrappingLabel(QString(), parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(Theme::font(style));
    Ui::makeSelectable(l);
    l->hide();
    return l;
}

void showText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

bool isQuote(QChar c)
{
    return QStringLiteral("'\"\u2018\u2019\u201C\u201D\u00AB\u00BB").contains(c);
}

} // namespace

PathNote::PathNote(Theme::TextStyle style, std::optional<NamedColor> tone, QWidget* parent) : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    before_ = part(style, "before", this);
    path_ = part(style, "path", this);
    after_ = part(style, "after", this);
    v->addWidget(before_);
    v->addWidget(path_);
    v->addWidget(after_);
    if (tone)
        setTone(*tone);
}

void PathNote::setParts(const QString& before, const QString& path, const QString& after)
{
    showText(before_, before);
    showText(path_, path);
    showText(after_, after);
}

void PathNote::setText(const QString& text, const QString& path)
{
    const qsizetype at = path.isEmpty() ? -1 : text.indexOf(path);
    if (at < 0)
        return setParts(text, QString());
    qsizetype end = at + path.size();
    // A file inside the folder is named whole, up to the reason joined to it.
    if (end < text.size() && text[end] == QLatin1Char('/') && !path.endsWith(QLatin1Char('/'))) {
        const qsizetype reason = text.indexOf(QStringLiteral(": "), end);
        end = reason < 0 ? text.size() : reason;
    }
    const QString named = text.mid(at, end - at);
    QString before = text.left(at).trimmed();
    QString after = text.mid(end);
    // Quotes around the path belong to it, and it stands alone now.
    if (!before.isEmpty() && isQuote(before.back()) && !after.isEmpty() && isQuote(after.front())) {
        before.chop(1);
        after.remove(0, 1);
        before = before.trimmed();
    }
    // The colon before a reason, or the full stop that ended the sentence, joined the path to it.
    after = after.trimmed();
    if (after.startsWith(QLatin1Char(':')) || after.startsWith(QLatin1Char('.')) ||
        after.startsWith(QLatin1Char(',')) || after.startsWith(QLatin1Char(';')))
        after = after.mid(1).trimmed();
    setParts(before, named, after);
}

void PathNote::setTone(NamedColor tone)
{
    Theme::setTone(before_, tone);
    Theme::setTone(after_, tone);
}

QString PathNote::text() const
{
    QStringList lines;
    for (const QLabel* l : {before_, path_, after_})
        if (!l->text().isEmpty())
            lines << l->text();
    return lines.join(QLatin1Char('\n'));
}

QString PathNote::path() const
{
    return path_->text();
}
