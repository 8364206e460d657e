#include "widgets/screencolumn.h"
#include "widgets/settingscard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

// A note in a card of a scrolling tab is exactly as tall as its text needs at the width it gets:
// never cut off, and without gaps around it that a narrow guess of its width would leave.
TEST(SettingsCard, NotesAreAsTallAsTheirTextAtTheirWidth)
{
    const QString shortText =
        QStringLiteral("Sistemin dili Türkçe ise uygulama Türkçe, diğer dillerde İngilizce açılır.");
    const QString longText = QString(shortText + u' ').repeated(12).trimmed();
    ScreenColumn column(760);
    auto* card = new SettingsCard(QStringLiteral("Dil"));
    auto* picker = new QComboBox;
    picker->addItem(QStringLiteral("Sistemin diline uy"));
    card->content()->addLayout(SettingsCard::labelled(QStringLiteral("Uygulamanın dili"), picker));
    QLabel* brief = SettingsCard::note(shortText);
    QLabel* wrapped = SettingsCard::note(longText);
    card->content()->addWidget(brief);
    card->content()->addWidget(wrapped);
    column.column()->addWidget(card);
    column.column()->addStretch(1);
    column.resize(1100, 700);
    column.show();
    QApplication::processEvents();

    const int line = QFontMetrics(brief->font()).lineSpacing();
    for (QLabel* note : {brief, wrapped}) {
        SCOPED_TRACE(note == brief ? "short" : "long");
        EXPECT_GT(note->width(), 600);
        EXPECT_EQ(note->height(), note->heightForWidth(note->width()));
    }
    EXPECT_LT(brief->height(), 2 * line);
    EXPECT_GE(wrapped->height(), 3 * line);
}
