#include "widgets/symbollabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// What assistive technology sees of a symbol: an unnamed picture it is told is not shown.
class HiddenSymbol : public QAccessibleWidget {
  public:
    explicit HiddenSymbol(QWidget* symbol) : QAccessibleWidget(symbol, QAccessible::Graphic) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface* hiddenSymbols(const QString& className, QObject* object)
{
    if (className == QLatin1String("SymbolLabel") && object && object->isWidgetType())
        return new HiddenSymbol(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

SymbolLabel::SymbolLabel(const QString& glyph, QWidget* parent) : QLabel(glyph, parent)
{
    // Asked before the label classes every widget has: the most derived class name is tried first.
    static const bool installed = (QAccessible::installFactory(&hiddenSymbols), true);
    Q_UNUSED(installed);
}
