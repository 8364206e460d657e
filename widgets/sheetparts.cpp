#include "widgets/sheetparts.h"

#include "widgets/card.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/ui.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using Theme::TextStyle;

namespace SheetParts {

namespace {

// The box of a sheet's list, in the quaternary label colour (fainter than a screen's card): as high
// as its rows up to `most`; in a sheet short of room it gives way down to `least`, its rows
// scrolling.
class ScrollingCard : public Card {
  public:
    static constexpr int least = 80;

    ScrollingCard(QWidget* parent, int radius, int most, QScrollArea* area)
        : Card(parent, radius, NamedColor::quaternary), most_(most), area_(area)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        setMaximumHeight(most);
    }

    QSize sizeHint() const override
    {
        const int rows = area_->widget() ? area_->widget()->sizeHint().height() : 0;
        return {Card::sizeHint().width(), std::min(rows + 2 * area_->frameWidth(), most_)};
    }
    QSize minimumSizeHint() const override
    {
        return {Card::minimumSizeHint().width(), std::min(sizeHint().height(), least)};
    }

  private:
    const int most_;
    QScrollArea* area_;
};

} // namespace

QPushButton* button(const QString& text, QWidget* parent)
{
    // The padding of the window's other buttons: a long label does not end at the button's edge.
    QPushButton* b = Ui::button(text, parent);
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

QHBoxLayout* title(Symbol symbol, const QString& text, NamedColor tone, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const QFont font = Theme::font(TextStyle::title2, QFont::DemiBold);
    row->addWidget(Ui::symbol(symbol, QFontMetrics(font).height(), tone, parent));
    QLabel* label = Ui::label(text, TextStyle::title2, tone);
    label->setFont(font);
    row->addWidget(label);
    row->addStretch(1);
    return row;
}

QWidget* working(const QString& text, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("working"));
    view->setMinimumHeight(80);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(new Spinner(16, view));
    QLabel* label = Ui::label(text, TextStyle::body);
    label->setObjectName(QStringLiteral("workingText"));
    row->addWidget(label);
    row->addStretch(1);
    return view;
}

QWidget* column(const char* name, QWidget* parent, QVBoxLayout** layout)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QLatin1String(name));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    *layout = col;
    return view;
}

QWidget* scrollingCard(const char* name, int radius, int most, QWidget* parent, QScrollArea** scroll,
                       QVBoxLayout** rows)
{
    auto* area = new QScrollArea;
    auto* card = new ScrollingCard(parent, radius, most, area);
    card->setObjectName(QLatin1String(name));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar only for rows that do not all fit.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    *rows = new QVBoxLayout(inner);
    area->setWidget(inner);
    // After setWidget, which fills the rows' background with the window's colour over the box.
    inner->setAutoFillBackground(false);
    cardLayout->addWidget(area);
    *scroll = area;
    return card;
}

} // namespace SheetParts
