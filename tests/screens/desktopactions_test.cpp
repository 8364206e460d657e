#include "desktop/desktopactions.h"

#include <gtest/gtest.h>

#include <QList>
#include <QUrl>

// An item is shown by the file manager, else by opening its folder; what answers says whether
// anything showed it, so that a screen can say where the item is when nothing did.
TEST(DesktopActions, RevealAnswersWhetherAFileManagerOrTheFolderOpenerShowedTheItem)
{
    const QString path = QStringLiteral("/home/ayşe/yedek (2)/rehber.vcf");
    const struct {
        const char* what;
        bool fileManager;
        bool opener;
        bool shown;
        bool folderOpened;
    } cases[] = {
        {"the file manager shows it", true, false, true, false},
        {"no file manager; the folder opens", false, true, true, true},
        {"neither answers", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QUrl> opened;
        DesktopActions::Openers openers;
        openers.fileManager = [&](const QString& item, DesktopActions::Answer answered) {
            EXPECT_EQ(item, path);
            answered(c.fileManager);
        };
        openers.openFolder = [&](const QUrl& folder) {
            opened << folder;
            return c.opener;
        };
        QList<bool> answers;
        DesktopActions::reveal(
            path, [&](bool shown) { answers << shown; }, openers);
        EXPECT_EQ(answers, QList<bool>{c.shown});
        EXPECT_EQ(opened, c.folderOpened ? QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/ayşe/yedek (2)"))}
                                         : QList<QUrl>{});
    }
}
