/*
 * Builds a card from two nested layouts, a fixed title above a content layout that callers fill.
 * The outcome of a write goes through saved(), which keeps one failure label inside that content
 * layout and reuses it. The static helpers build pieces for callers to place and touch no card.
 */
#include "widgets/settingscard.h"

#include "widgets/ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Theme::TextStyle;

SettingsCard::SettingsCard(const QString& title, QWidget* parent) : Card(parent)
{
    // Takes the full width but no more height than its content asks for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(10);
    title_ = Ui::label(title, TextStyle::headline);
    v->addWidget(title_);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(10);
    v->addLayout(content_);
}

QString SettingsCard::title() const
{
    return title_->text();
}

bool SettingsCard::saved(const std::optional<QString>& failure)
{
    if (!failure_ && !failure)
        return true;
    // Made on the first failure only, so the label lands after whatever the content holds at that
    // moment; rows added later come below it.
    if (!failure_) {
        failure_ = Ui::wrapped(QString(), TextStyle::callout, NamedColor::red, QStringLiteral("settingFailure"));
        Ui::makeSelectable(failure_);
        content_->addWidget(failure_);
    }
    failure_->setText(failure.value_or(QString()));
    failure_->setVisible(failure.has_value());
    return !failure;
}

QLabel* SettingsCard::note(const QString& text, QWidget* parent)
{
    QLabel* l = Ui::label(text, TextStyle::caption, NamedColor::secondary, true, parent);
    // Its height is the one its width needs: a new policy must keep the wrapped label's
    // height-for-width, else the layouts size it for a narrow guess and leave gaps around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    l->setSizePolicy(policy);
    return l;
}

QHBoxLayout* SettingsCard::labelled(const QString& text, QWidget* picker)
{
    // The row has no parent yet: the caller must add it to a layout, which then takes ownership
    // and parents the label and picker.
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    h->addWidget(Ui::label(text, TextStyle::body));
    h->addWidget(picker);
    h->addStretch(1);
    return h;
}
