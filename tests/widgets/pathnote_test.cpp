#include "widgets/pathnote.h"

#include <gtest/gtest.h>

#include <QLabel>

// A path a text names stands on a line of its own, whatever its name holds; the punctuation that
// joined it to the sentence stays out of it, and a file inside the folder is named whole.
TEST(PathNote, SetsThePathApartFromTheSentence)
{
    const QString folder = QStringLiteral("/home/ayşe/yedek (2) 'x'.");
    const struct {
        const char* what;
        QString text;
        QString before, path, after;
    } cases[] = {
        {"before a full stop",
         QStringLiteral("A backup is written to this folder: ") + folder +
             QStringLiteral(". If it can't be written, nothing changes."),
         QStringLiteral("A backup is written to this folder:"), folder,
         QStringLiteral("If it can't be written, nothing changes.")},
        {"quoted, before a reason", QStringLiteral("Couldn't write: '") + folder + QStringLiteral("': No space left"),
         QStringLiteral("Couldn't write:"), folder, QStringLiteral("No space left")},
        {"a file inside it", QStringLiteral("Couldn't read: ") + folder + QStringLiteral("/a b.vcf: Is a folder"),
         QStringLiteral("Couldn't read:"), folder + QStringLiteral("/a b.vcf"), QStringLiteral("Is a folder")},
        {"at the end", QStringLiteral("Files: ") + folder, QStringLiteral("Files:"), folder, QString()},
        {"not named", QStringLiteral("Nothing was written."), QStringLiteral("Nothing was written."), QString(),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PathNote note(Theme::TextStyle::body);
        note.setText(c.text, folder);
        EXPECT_EQ(note.findChild<QLabel*>(QStringLiteral("before"))->text(), c.before);
        EXPECT_EQ(note.path(), c.path);
        EXPECT_EQ(note.findChild<QLabel*>(QStringLiteral("after"))->text(), c.after);
        QStringList lines{c.before};
        for (const QString& part : {c.path, c.after})
            if (!part.isEmpty())
                lines << part;
        EXPECT_EQ(note.text(), lines.join(QLatin1Char('\n')));
        // Each part a line of its own, the path selectable whole; an empty part takes no room.
        EXPECT_EQ(note.pathLabel()->isVisibleTo(&note), !c.path.isEmpty());
        EXPECT_TRUE(note.pathLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}
