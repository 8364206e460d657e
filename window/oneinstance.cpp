#include "window/oneinstance.h"

#include "core/io/userlock.h"
#include "core/lang.h"
#include "core/paths.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// What a later start sends, optionally followed by a blank and its activation token, and what the
// first answers once its windows have come forward.
constexpr char request[] = "raise";
constexpr char answered[] = "raised\n";
// Longer than any request: a line that does not end by then is no request of ours.
constexpr qint64 longestRequest = 512;

// The real path, every link resolved, also where its last parts do not exist yet (or a link points
// to something not made yet): one file reached through a link, or named by another variable, is one
// file.
QString realPath(const QString& path)
{
    QStringList rest = QDir::cleanPath(QDir(path).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved;
    for (int links = 0; !rest.isEmpty();) {
        const QString next = resolved + QLatin1Char('/') + rest.takeFirst();
        const QFileInfo info(next);
        if (info.isSymLink() && ++links <= 40) {
            rest = QDir::cleanPath(info.symLinkTarget()).split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
            resolved.clear();
            continue;
        }
        resolved = next;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

// The name of a place's socket: "korvalo-" and a digest of the user and the archive's real path.
// Short, so that the socket's path stays far below the 108 bytes a local socket's name may take.
QString name(const OneInstance::Place& place)
{
    const QByteArray key =
        QByteArray::number(qulonglong(::geteuid())) + '\n' + QFile::encodeName(realPath(place.archive));
    return QStringLiteral("korvalo-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

// The token a desktop gives the program it starts, so that the window it opens may take the focus;
// handed on to the first, whose window is the one that comes forward. Only its plain characters.
QByteArray activationToken()
{
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qgetenv("DESKTOP_STARTUP_ID");
    const bool plain = token.size() <= 256 && std::all_of(token.cbegin(), token.cend(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  std::strchr("._:-+=/", c);
                       });
    return plain ? token : QByteArray();
}

// Asks the instance listening at `socket`, already connected, to come forward; true once it said
// it has.
bool askToComeForward(QLocalSocket& socket, const QDeadlineTimer& deadline)
{
    QByteArray line(request);
    if (const QByteArray token = activationToken(); !token.isEmpty())
        line += ' ' + token;
    // A request small enough goes out at once, and then nothing is left for waitForBytesWritten.
    socket.write(line + '\n');
    socket.flush();
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState)
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
    return socket.canReadLine() && socket.readLine(longestRequest) == answered;
}

bool comesForward(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return window->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet);
}

} // namespace

OneInstance::Place OneInstance::Place::standard()
{
    const UserLock::Folder folder = UserLock::folder();
    return {folder.path, folder.failure, Paths::archiveFile()};
}

QString OneInstance::lockFile(const Place& place)
{
    return place.archive.isEmpty() ? QString() : realPath(place.archive) + QStringLiteral(".instance.lock");
}

QString OneInstance::socketFile(const Place& place)
{
    return place.folder.isEmpty() ? QString()
                                  : place.folder + QLatin1Char('/') + name(place) + QStringLiteral(".socket");
}

QString OneInstance::unguardedText(const QString& failure)
{
    return L(QStringLiteral("Aynı verilerle başka bir Korvalo'nun çalışıp çalışmadığı anlaşılamıyor: kilit dosyası "
                            "kullanılamıyor (") +
                 failure +
                 QStringLiteral("). Açık başka bir Korvalo penceresi varsa, ikisi aynı listeleri değiştirmesin diye "
                                "bunu kapatıp onunla devam et. Bu denetimi geri almak için o klasörü yazılabilir yap "
                                "ya da diskinde yer aç, sonra Korvalo'yu yeniden başlat."),
             QStringLiteral("Korvalo can't tell whether another Korvalo is running on the same data: its lock file "
                            "can't be used (") +
                 failure +
                 QStringLiteral("). If another Korvalo window is open, close this one and go on in that one, so "
                                "that the two don't change the same lists. To have this check back, make that folder "
                                "writable or free some space on its disk, then start Korvalo again."));
}

OneInstance::Claim OneInstance::claim(const Place& place, int answerWaitMs)
{
    Claim result;
    // Another start holds the lock file: it may be about to listen, or to end and let go of the
    // file. Until the deadline, whichever comes first: the file is ours, or the other answers.
    // The file is owner-only, made again when something else stands in its place, and not inherited
    // by the programs this one starts (an add-contacts window must not keep the instance after this
    // one has ended).
    const QDeadlineTimer deadline(answerWaitMs);
    QLocalSocket socket;
    const QString socketPath = socketFile(place);
    const auto listening = [&](int waitMs) {
        if (socketPath.isEmpty())
            return false;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(waitMs))
            return true;
        socket.abort();
        return false;
    };
    for (;;) {
        UserLock lock = place.archive.isEmpty() ? UserLock() : UserLock::beside(lockFile(place));
        if (lock.outcome() == UserLock::Outcome::failed) {
            // Whether another runs is not known; one that listens is still found.
            if (listening(0))
                break;
            const QString failure =
                place.archive.isEmpty() ? L("arşiv yolu boş", "the archive path is empty") : lock.failure();
            std::fprintf(stderr, "korvalo: can't take the one-instance lock: %s\n", failure.toLocal8Bit().constData());
            result.unguarded = unguardedText(failure);
            result.held.reset(new OneInstance(UserLock()));
            result.held->listen(place);
            return result;
        }
        if (lock.held()) {
            // The file is ours; but an instance whose file was deleted under it still listens:
            // it is the one.
            if (listening(0))
                break;
            result.held.reset(new OneInstance(std::move(lock)));
            result.held->listen(place);
            return result;
        }
        if (socketPath.isEmpty()) {
            // Held by another, which has no folder to listen in either: no request can reach it.
            result.status = 1;
            result.message =
                L(QStringLiteral("Korvalo aynı verilerle zaten çalışıyor, ama penceresini öne getirmesi istenemiyor: "
                                 "bu istek için sana ait bir klasör yok (") +
                      place.folderFailure +
                      QStringLiteral("). Onun penceresine geç ya da onu kapatıp Korvalo'yu yeniden başlat.\n"),
                  QStringLiteral("Korvalo is already running on the same data, but it can't be asked to bring its "
                                 "window to the front: there is no folder of your own for the request (") +
                      place.folderFailure +
                      QStringLiteral("). Switch to its window, or close it and start Korvalo again.\n"));
            return result;
        }
        if (listening(int(deadline.remainingTime())) || deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    if (socket.state() == QLocalSocket::ConnectedState && askToComeForward(socket, deadline)) {
        result.message = L("Korvalo zaten çalışıyor: penceresi öne getirildi.\n",
                           "Korvalo is already running: its window was brought to the front.\n");
        return result;
    }
    result.status = 1;
    result.message =
        L("Korvalo zaten çalışıyor, ama penceresini öne getirme isteğine yanıt vermedi. Penceresi birazdan "
          "gelmezse o Korvalo'yu kapat (yanıt vermiyorsa sistem izleyicisinden sonlandır) ve yeniden başlat.\n",
          "Korvalo is already running, but did not answer the request to bring its window to the front. If its "
          "window does not come, close that Korvalo (or end it in the system monitor if it does not respond) and "
          "start it again.\n");
    return result;
}

OneInstance::OneInstance(UserLock lock) : lock_(std::make_unique<UserLock>(std::move(lock))) {}

OneInstance::~OneInstance()
{
    // The server removes its socket as it closes, and the lock file goes as the lock is let go.
    delete server_;
}

void OneInstance::listen(const Place& place)
{
    const QString socketPath = socketFile(place);
    if (socketPath.isEmpty()) {
        std::fprintf(stderr, "korvalo: a later start can't bring this window forward: %s\n",
                     place.folderFailure.toLocal8Bit().constData());
        return;
    }
    // The lock file is ours: a socket found there is what a run that ended abruptly left.
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer;
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath))
        std::fprintf(stderr, "korvalo: a later start can't bring this window forward (%s): %s\n",
                     QFile::encodeName(socketPath).constData(), server_->errorString().toLocal8Bit().constData());
    connect(server_, &QLocalServer::newConnection, this, &OneInstance::answer);
}

void OneInstance::answer()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only the user's own programs can connect; one that says nothing is let go after a while.
        QTimer::singleShot(std::chrono::seconds(30), socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > longestRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(longestRequest).trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (words.constFirst() == request) {
                bringWindowsForward(words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString());
                socket->write(answered);
                Q_EMIT broughtForward();
            }
            socket->disconnectFromServer();
        });
    }
}

void OneInstance::bringWindowsForward(const QString& activationToken)
{
    // A Wayland compositor lets a window take the focus only with a token from what the user just
    // started; Qt hands the one in the environment over with the next activation.
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    // The main window first, then what stands over it (a sheet, a dialog), which must stay on top.
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (comesForward(window))
            window->parentWidget() ? windows.append(window) : windows.prepend(window);
    for (QWidget* window : windows) {
        if (window->isMinimized())
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
    }
}
