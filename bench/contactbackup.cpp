// A full contacts backup of 10,000 cards with photos (written as vCard, flushed to disk, read back
// and counted), next to writing and reading back the same bytes with plain file calls. The backup
// should cost no more than twice the plain file work: the vCard text is made and read in passes
// over memory that keep up with the disk.
#include "contacts/contactbackup.h"
#include "bench/common/measure.h"
#include "platform/vcard.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kCards = 10000;
constexpr int kPhotoBytes = 8 * 1024; // a contact picture as phones keep it

const QList<Contact>& cards()
{
    static const QList<Contact> list = [] {
        QList<Contact> out;
        out.reserve(kCards);
        for (int i = 0; i < kCards; ++i) {
            Contact c;
            c.identifier = QStringLiteral("%1-0000-4000-8000-000000000000:ABPerson").arg(i, 8, 16, QLatin1Char('0'));
            c.givenName = QStringLiteral("Ayşe");
            c.familyName = QStringLiteral("Yılmaz %1").arg(i);
            c.organizationName = i % 7 ? QString() : QStringLiteral("Boğaziçi Tesisat");
            c.phoneNumbers = {
                {QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("+90 532 %1").arg(i, 7, 10, QLatin1Char('0')), {}},
                {QStringLiteral("Ofis"), QStringLiteral("0212 %1").arg(i, 7, 10, QLatin1Char('0')), {}}};
            c.emailAddresses = {{QStringLiteral("_$!<Home>!$_"), QStringLiteral("kisi%1@example.com").arg(i), {}}};
            c.postalAddresses = {{QStringLiteral("_$!<Home>!$_"),
                                  PostalAddress{QStringLiteral("Bağdat Cd. No: %1").arg(i % 300),
                                                {},
                                                QStringLiteral("İstanbul"),
                                                QStringLiteral("Kadıköy"),
                                                {},
                                                QStringLiteral("34728"),
                                                QStringLiteral("Türkiye"),
                                                QStringLiteral("tr")},
                                  {}}};
            c.birthday = DateParts{1960 + i % 40, 1 + i % 12, 1 + i % 28};
            c.note = i % 5 ? QString() : QStringLiteral("Komşu; hafta sonu arayın.\nİkinci satır.");
            c.imageData = Measure::photo(std::uint64_t(i), kPhotoBytes);
            out.append(std::move(c));
        }
        return out;
    }();
    return list;
}

void BM_FullBackup(benchmark::State& state)
{
    QTemporaryDir folder;
    qputenv("KORVALO_CONTACT_BACKUP_DIR", QFile::encodeName(folder.path()));
    const QList<Contact>& all = cards();
    qint64 size = 0;
    for (auto _ : state) {
        const QString path = ContactBackup::write(all, Dates::now());
        state.PauseTiming();
        size = QFileInfo(path).size();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["cards"] = kCards;
}

void check(bool ok, benchmark::State& state, const char* what)
{
    if (!ok)
        state.SkipWithError(what);
}

// The reference: the same bytes written a megabyte at a time, flushed, and read back a megabyte
// at a time with plain calls.
void BM_PlainWriteReadBack(benchmark::State& state)
{
    QTemporaryDir folder;
    const QByteArray bytes = VCard::serialize(cards());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("plain.vcf")));
    constexpr qsizetype piece = 1 << 20;
    QByteArray buffer(piece, Qt::Uninitialized);
    for (auto _ : state) {
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool ok = fd >= 0;
        for (qsizetype at = 0; ok && at < bytes.size(); at += piece) {
            const size_t n = size_t(std::min(piece, bytes.size() - at));
            ok = ::write(fd, bytes.constData() + at, n) == ssize_t(n);
        }
        check(ok && ::fsync(fd) == 0, state, "write");
        ::close(fd);
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        qint64 total = 0;
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), size_t(piece))) > 0;)
            total += n;
        check(total == bytes.size(), state, "read");
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        ::unlink(path.constData());
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_FullBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainWriteReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
