#include "tests/common/fixtures.h"

#include "core/appsettings.h"
#include "core/dates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

namespace Fixtures {

QString builderPath(const QString& script)
{
    return QStringLiteral(KORVALO_SOURCE_DIR "/tests/fixtures/") + script;
}

QString run(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KORVALO_PYTHON), QStringList{builderPath(script)} + args);
    if (!p.waitForFinished(600000)) {
        ADD_FAILURE() << "fixture builder did not finish: " << script.toStdString();
        return {};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "fixture builder failed: " << script.toStdString() << "\n" << err.toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString runWithRecipe(const QString& script, const QString& out, const QByteArray& recipe, const Scratch& scratch)
{
    QTemporaryFile file(scratch.path(QStringLiteral("recipe-XXXXXX.json")));
    if (!file.open()) {
        ADD_FAILURE() << "cannot write the recipe of " << script.toStdString();
        return out;
    }
    file.write(recipe);
    file.flush();
    run(script, {out, QStringLiteral("--recipe"), file.fileName()});
    return out;
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    ProgramRun r;
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

double date(const char* iso)
{
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(when.isValid()) << iso;
    return Dates::fromDateTime(when);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<QString>& value) : name_(name)
{
    if (qEnvironmentVariableIsSet(name))
        old_ = qgetenv(name);
    if (value)
        qputenv(name, QFile::encodeName(*value));
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        qputenv(name_.constData(), *old_);
    else
        qunsetenv(name_.constData());
}

QString RelocatedHome::makeFolder(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

void storeSetting(const QString& key, const QVariant& value)
{
    auto settings = AppSettings::open();
    if (value.isValid())
        settings->setValue(key, value);
    else
        settings->remove(key);
    settings->sync();
}

}  // namespace Fixtures

void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}
