/*
 * Turns a marked-up text into a scrolling column of labels above a fixed Close button. The
 * constructor runs the text through blocks(), which sorts its lines into kinds, and blockWidget()
 * builds one widget per block in the same order. No block is kept afterwards, so another text
 * needs a new dialog.
 */
#include "screens/legalviewer.h"

#include "core/lang.h"
#include "widgets/ui.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QList<LegalViewer::Block> LegalViewer::blocks(const QString& text)
{
    QList<Block> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only a truly empty line is dropped; one holding just spaces becomes a paragraph.
        if (line.isEmpty())
            continue;
        // The space in the mark keeps the kinds apart: "## 2. Use" fails this test at its second
        // character, and mid(3) below leaves "2. Use".
        if (line.startsWith(QLatin1String("# ")))
            out.append({Block::Kind::title, line.mid(2)});
        else if (line.startsWith(QLatin1String("## ")))
            out.append({Block::Kind::heading, line.mid(3)});
        else if (line.startsWith(QLatin1String("- ")))
            out.append({Block::Kind::bullet, line.mid(2)});
        else
            out.append({Block::Kind::paragraph, line});
    }
    return out;
}

namespace {

// The widget comes back without a parent; adding it to the column's layout gives it an owner.
QWidget* blockWidget(const LegalViewer::Block& block)
{
    using Kind = LegalViewer::Block::Kind;
    using Theme::TextStyle;
    switch (block.kind) {
    case Kind::title: {
        QLabel* l = Ui::label(block.text, TextStyle::title, std::nullopt, true);
        QFont f = l->font();
        f.setWeight(QFont::Bold);
        l->setFont(f);
        l->setContentsMargins(0, 0, 0, 2);
        Ui::makeSelectable(l);
        return l;
    }
    case Kind::heading: {
        QLabel* l = Ui::label(block.text, TextStyle::headline, std::nullopt, true);
        // These 10 pixels add to the column's spacing of 8, so a heading stands 18 below a
        // paragraph.
        l->setContentsMargins(0, 10, 0, 0);
        Ui::makeSelectable(l);
        return l;
    }
    case Kind::bullet: {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        QLabel* dot = Ui::label(QStringLiteral("\u2022"), TextStyle::body, NamedColor::secondary);
        QLabel* text = Ui::label(block.text, TextStyle::body, std::nullopt, true);
        Ui::makeSelectable(text);
        // The dot has its own column, so wrapped lines stay indented, and top alignment keeps it
        // beside the first line.
        h->addWidget(dot, 0, Qt::AlignTop);
        h->addWidget(text, 1);
        return row;
    }
    case Kind::paragraph: {
        QLabel* l = Ui::label(block.text, TextStyle::body, std::nullopt, true);
        Ui::makeSelectable(l);
        return l;
    }
    }
    return nullptr;
}

} // namespace

LegalViewer::LegalViewer(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Korvalo"));
    resize(640, 620);

    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(8);
    for (const Block& block : blocks(text))
        v->addWidget(blockWidget(block));
    // Takes the spare height, so a short text stays at the top.
    v->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(column);
    // The column follows the viewport's width, which makes long lines wrap instead of running out
    // of view with no horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    Theme::setTone(divider, NamedColor::tertiary);

    auto* close = Ui::button(L("Kapat", "Close"));
    close->setDefault(true);
    close->setAutoDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    bar->addWidget(close);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    outer->addWidget(divider);
    outer->addLayout(bar);
    // Comes after the layouts, which have made the button a child of this dialog by now.
    close->setFocus();
}
