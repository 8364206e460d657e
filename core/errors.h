#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <exception>

// Failures are thrown as exceptions, one type per error family, each with a description in the
// interface language. Functions that may throw say so in their comment.
class KorvaloError : public std::exception {
  public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

  private:
    mutable QByteArray utf8_;
};

// The text of any failure: the description of one of ours, else the library's own text.
QString describe(const std::exception& error);

// Whether the operating system refused an access for want of permission (EACCES, EPERM), as
// opposed to a file that is missing or damaged.
bool isPermissionRefusal(int err);
// The same for a write, which a read-only file system refuses too (EROFS).
bool isWriteRefusal(int err);

// A failure reported by the operating system or a library: its domain ("posix", "sqlite", ...),
// its code and its own text. `osError` holds errno when the operating system refused something;
// only that decides whether the failure is a missing permission.
class SystemError : public KorvaloError {
  public:
    SystemError(QString errorDomain, int errorCode, QString text, int osErrno = 0)
        : domain(std::move(errorDomain)), code(errorCode), message(std::move(text)), osError(osErrno)
    {
    }
    // From errno, with the system's text for it.
    static SystemError fromErrno(int err, const QString& context = {});
    // The same for a failure on the application's own private files and folders: a refusal there
    // (a read-only temporary folder, say) is never the permission another program's data needs,
    // so osError stays 0.
    static SystemError ownFile(int err, const QString& context = {});

    QString description() const override { return message; }
    bool isPermissionProblem() const { return isPermissionRefusal(osError); }

    QString domain;
    int code = 0;
    QString message;
    int osError = 0;
};
