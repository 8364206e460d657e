// A full contacts backup of 10,000 cards with photos (written as vCard, flushed to disk, read back
// and counted), next to writing and reading back the same bytes with plain file calls. The backup
// should cost no more than twice the plain file work: the vCard text is made and read in passes
// over memory that keep up with the disk.
#include "contacts/contactbackup.h"
#include "bench/common/cards.h"
#include "bench/common/run.h"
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

// 10,000 cards; a quick run takes 100.
int cardCount()
{
    return BenchRun::size(10000, 100);
}

const QList<Contact>& cards()
{
    static const QList<Contact> list = BenchCards::withPhotos(cardCount());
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
    state.counters["cards"] = cardCount();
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

[[maybe_unused]] const bool registered = BenchRun::add({
    {"BM_FullBackup", BM_FullBackup, BenchRun::realMilliseconds, BenchRun::threeSeconds},
    {"BM_PlainWriteReadBack", BM_PlainWriteReadBack, BenchRun::realMilliseconds, BenchRun::threeSeconds},
});

} // namespace
