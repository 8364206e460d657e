#include "contacts/backupwriter.h"

#include "contacts/cleanuperror.h"
#include "core/errors.h"
#include "core/io/ownfolder.h"
#include "core/io/stagedfile.h"
#include "core/lang.h"
#include "platform/vcard.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

// Writes a backup whose text `fill` hands to the staged file, then reads it back: it must hold
// `expected` cards and, when the cards are given (`written`), each card as it was written,
// property by property.
QString writeVerified(const std::function<void(StagedFile&)>& fill, qsizetype expected, const QList<Contact>* written,
                      const BackupWriter::Target& target, QList<Contact>* readBack = nullptr)
{
    QString path;
    try {
        if (const int err = OwnFolder::makePath(target.folder))
            throw SystemError::fromErrno(err, target.folder);
        StagedFile staged(target.folder);
        fill(staged);
        for (int n = 1;; ++n) {
            // Every name up to a hundred thousand taken is no clash of writers any more.
            if (n > 100000)
                throw SystemError::fromErrno(EEXIST, path);
            path = target.folder + QLatin1Char('/') + target.prefix + target.stamp() +
                   (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + QStringLiteral(".vcf");
            if (staged.place(path))
                break;
        }
    } catch (const SystemError& e) {
        throw BackupError(e.description(), target.of);
    }

    qsizetype parsed = 0;
    // The first card that reads back otherwise than it was written, and the property.
    qsizetype differing = 0;
    QByteArray property;
    try {
        parsed = VCard::readFile(path, [&](Contact&& card) {
                     const qsizetype at = parsed++;
                     if (written && !differing && at < written->size()) {
                         property = VCard::difference(written->at(at), card);
                         if (!property.isEmpty())
                             differing = at + 1;
                     }
                     if (readBack)
                         readBack->append(std::move(card));
                 }).cards;
    } catch (const SystemError& e) {
        throw BackupError(e.description(), target.of);
    }
    const auto fail = [&](const QString& reason) {
        if (target.removeOnMismatch)
            ::unlink(QFile::encodeName(path).constData());
        throw BackupError(reason, target.of);
    };
    // A file without a single card is unreadable as a backup, whatever was meant to be in it; it
    // fails the count all the same, so a full backup leaves no file.
    if (parsed == 0)
        fail(VCardError().description());
    if (parsed != expected) {
        fail(L(QStringLiteral("yedekte ") + QString::number(parsed) + QLatin1Char(' ') +
                   QString::fromUtf8(target.countedTR) + QStringLiteral(" var, ") + QString::number(expected) +
                   QStringLiteral(" olmalıydı"),
               QStringLiteral("the backup has ") + QString::number(parsed) + QLatin1Char(' ') +
                   QString::fromUtf8(target.countedEN) + QStringLiteral(", expected ") + QString::number(expected)));
    }
    if (differing) {
        const QString name = QString::fromLatin1(property);
        fail(L(QStringLiteral("yedekteki ") + QString::number(differing) +
                   QStringLiteral(". kart, yazılan karttan farklı okunuyor (") + name + QLatin1Char(')'),
               QStringLiteral("card ") + QString::number(differing) +
                   QStringLiteral(" of the backup reads back otherwise than it was written (") + name +
                   QLatin1Char(')')));
    }
    return path;
}

} // namespace

QString BackupError::description() const
{
    if (of == Of::fullBackup)
        return L(QStringLiteral("Rehber yedeği yazılamadı: ") + reason,
                 QStringLiteral("The contacts backup couldn't be written: ") + reason);
    return L(QStringLiteral("Yedek yazılamadığı için hiçbir kişi silinmedi: ") + reason,
             QStringLiteral("No contact was deleted because the backup couldn't be written: ") + reason);
}

namespace BackupWriter {

QString write(const QByteArray& vcard, qsizetype expected, const Target& target)
{
    return writeVerified([&](StagedFile& file) { file.write(vcard); }, expected, nullptr, target);
}

QString write(const QList<Contact>& cards, const Target& target, QList<Contact>* readBack)
{
    return writeVerified(
        [&](StagedFile& file) { VCard::serialize(cards, [&](QByteArrayView piece) { file.write(piece); }); },
        cards.size(), &cards, target, readBack);
}

} // namespace BackupWriter
