#include "platform/secretstore.h"

#include "core/io/userlock.h"
#include "core/prefs.h"
#include "lock/applock.h"

#include <QCryptographicHash>

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;
using Error = std::unique_ptr<GError, GErrorFree>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using Table = std::unique_ptr<GHashTable, TableUnref>;

// The items found, unlocked ones first (libsecret's order), released together.
class Items {
  public:
    explicit Items(GList* list) : list_(list) {}
    ~Items() { g_list_free_full(list_, g_object_unref); }
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    bool empty() const { return list_ == nullptr; }
    SecretItem* first() const { return list_ ? SECRET_ITEM(list_->data) : nullptr; }
    template <typename F> void each(F f) const
    {
        for (GList* l = list_; l; l = l->next)
            f(SECRET_ITEM(l->data));
    }

  private:
    GList* list_;
};

// The generic-password kind of item, told apart by its service and account.
const SecretSchema* schema()
{
    static const SecretSchema s = [] {
        SecretSchema out{};
        out.name = "org.freedesktop.Secret.Generic";
        out.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        out.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        out.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return out;
    }();
    return &s;
}

QString text(const Error& e, const char* fallback)
{
    return e && e->message ? QString::fromUtf8(e->message) : QString::fromUtf8(fallback);
}

// The identifying attributes of the item (the schema's name is added by libsecret).
Table attributesOf(const QString& service, const QString& account)
{
    Table t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(t.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(t.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return t;
}

// How long one call of the storage waits for the store: past it every bus call still under way is
// cancelled, and the call answers that the store stalls. Ended (and its timer thread with it)
// when the call returns.
class Deadline {
  public:
    // `ended` is the storage's own: cancelled when the process ends, it ends this call's wait too.
    Deadline(std::chrono::milliseconds within, GCancellable* ended)
        : ended_(ended), timer_([this, within](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any woken;
              std::unique_lock<std::mutex> lock(mutex);
              if (!woken.wait_for(lock, stop, within, [] { return false; }) && !stop.stop_requested()) {
                  passed_ = true;
                  g_cancellable_cancel(cancellable_.get());
              }
          })
    {
        handler_ = g_cancellable_connect(
            ended_, G_CALLBACK(+[](GCancellable*, gpointer own) { g_cancellable_cancel(G_CANCELLABLE(own)); }),
            cancellable_.get(), nullptr);
    }
    ~Deadline()
    {
        g_cancellable_disconnect(ended_, handler_);
        timer_.request_stop();
        timer_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }
    // Given up at the process's end: no answer, never taken for a stall or a missing store.
    bool ended() const { return g_cancellable_is_cancelled(ended_); }
    // The store gave no answer in time: the deadline passed, or the bus's own timeout did.
    bool stalled(const GError* e) const
    {
        return !ended() && (passed_ || g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                            g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                            g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                            g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                            g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT));
    }

  private:
    // Declared before the thread, which uses them.
    GPtr<GCancellable> cancellable_{g_cancellable_new()};
    GCancellable* ended_;
    gulong handler_ = 0;
    std::atomic<bool> passed_{false};
    std::jthread timer_;
};

struct SecretLookup {
    GPtr<SecretService> service;
    std::unique_ptr<Items> items;
    QString failure;          // empty when the service answered
    bool unreachable = false; // no session bus, or nothing on it provides the Secret Service
    bool stalled = false;     // a service is there but gave no answer in time
};

// Errors that say no Secret Service can be reached at all, as opposed to one that answered badly.
bool meansNoService(const GError* e)
{
    return e && (e->domain == G_IO_ERROR || e->domain == G_SPAWN_ERROR ||
                 g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                 g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                 g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
                 g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
                 g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
                 g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER));
}

// Whether a lock record was stored through this storage and not removed since. Kept beside the
// preferences (it holds nothing secret) so that a desktop without a Secret Service, where no lock
// can have been set up, opens unlocked, while a lock set up earlier is never taken as absent just
// because its keyring does not answer.
bool recordWasStored()
{
    return Prefs::read(Prefs::lockRecordStored);
}

// False when the mark could not be kept.
bool rememberStored(bool stored)
{
    if (recordWasStored() == stored)
        return true;
    return !(stored ? Prefs::write(Prefs::lockRecordStored, true) : Prefs::remove(Prefs::lockRecordStored));
}

// Connects (libsecret shares one connection per process) and searches every collection, locked
// ones included, without unlocking anything.
SecretLookup lookUp(const QString& service, const QString& account, const Deadline& deadline)
{
    // Every call waits on the bus, up to the deadline when the keyring stalls.
    AppLock::checkThread("SecretServiceLockStorage");
    SecretLookup out;
    GError* raw = nullptr;
    out.service.reset(secret_service_get_sync(SECRET_SERVICE_NONE, deadline.cancellable(), &raw));
    Error error(raw);
    if (!out.service) {
        out.failure = text(error, "no Secret Service");
        out.stalled = deadline.stalled(error.get());
        out.unreachable = !out.stalled && !deadline.ended();
        return out;
    }
    raw = nullptr;
    GList* found = secret_service_search_sync(out.service.get(), schema(), attributesOf(service, account).get(),
                                              SECRET_SEARCH_ALL, deadline.cancellable(), &raw);
    error.reset(raw);
    out.items = std::make_unique<Items>(found);
    if (error) {
        out.failure = text(error, "search failed");
        out.stalled = deadline.stalled(error.get());
        out.unreachable = !out.stalled && !deadline.ended() && meansNoService(error.get());
    }
    return out;
}

} // namespace

SecretServiceLockStorage::SecretServiceLockStorage(QString service, QString account,
                                                   std::chrono::milliseconds answerWithin, QString guardFolder)
    : service_(std::move(service)), account_(std::move(account)), answerWithin_(answerWithin),
      guardFolder_(std::move(guardFolder)), cancel_(g_cancellable_new(), g_object_unref)
{
}

LockStorage::TurnTaken SecretServiceLockStorage::turn()
{
    // Waits on another process: never on the window's thread.
    AppLock::checkThread("SecretServiceLockStorage::turn");
    const QByteArray record = service_.toUtf8() + '\n' + account_.toUtf8();
    const QString name =
        QStringLiteral("record-") +
        QString::fromLatin1(QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex().left(16)) +
        QStringLiteral(".lock");
    GCancellable* ended = cancel_.get();
    // Where no lock file can be had the step is refused: unguarded, two windows would count wrong
    // attempts over each other's.
    return turnOf(UserLock::take(name, 2 * answerWithin_, guardFolder_,
                                 [ended] { return g_cancellable_is_cancelled(ended) != 0; }));
}

void SecretServiceLockStorage::interrupt()
{
    g_cancellable_cancel(cancel_.get());
}

LockStorage::ReadResult SecretServiceLockStorage::read()
{
    using State = ReadResult::State;
    const Deadline deadline(answerWithin_, cancel_.get());
    const SecretLookup found = lookUp(service_, account_, deadline);
    if (!found.failure.isEmpty()) {
        // Where no record was ever stored there is no lock, whether the store is missing or stalls.
        if ((found.unreachable || found.stalled) && !recordWasStored()) {
            ReadResult out{State::missing, {}, {}, found.unreachable};
            out.stalled = found.stalled;
            return out;
        }
        ReadResult out{State::unreadable, {}, found.failure};
        out.stalled = found.stalled;
        out.noStore = found.unreachable;
        return out;
    }
    rememberStored(!found.items->empty());
    if (found.items->empty())
        return {State::missing, {}, {}};
    SecretItem* item = found.items->first();
    if (secret_item_get_locked(item))
        return {State::unreadable, {}, QStringLiteral("the keyring holding the lock record is locked")};
    // Loaded afresh on every read: an item proxy may hold a secret from before its collection
    // was locked.
    GError* raw = nullptr;
    const bool loaded = secret_item_load_secret_sync(item, deadline.cancellable(), &raw);
    Error error(raw);
    Value value(loaded ? secret_item_get_secret(item) : nullptr);
    if (!value) {
        ReadResult out{State::unreadable, {}, text(error, "the lock record has no data")};
        out.stalled = error && deadline.stalled(error.get());
        return out;
    }
    gsize size = 0;
    const gchar* bytes = secret_value_get(value.get(), &size);
    return {State::found, QByteArray(bytes, qsizetype(size)), {}};
}

bool SecretServiceLockStorage::write(const QByteArray& bytes)
{
    const Deadline deadline(answerWithin_, cancel_.get());
    const SecretLookup found = lookUp(service_, account_, deadline);
    if (!found.failure.isEmpty())
        return false;
    // Before the write, and none without it: a record stored while the mark failed to be kept would
    // read as no lock where the keyring cannot be reached.
    if (!rememberStored(true))
        return false;
    Value value(secret_value_new(bytes.constData(), bytes.size(), "application/json"));
    GError* raw = nullptr;
    if (!found.items->empty()) {
        SecretItem* item = found.items->first();
        if (secret_item_get_locked(item))
            return false;
        const bool stored = secret_item_set_secret_sync(item, value.get(), deadline.cancellable(), &raw);
        Error error(raw);
        return stored;
    }
    GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        found.service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &raw));
    Error error(raw);
    // No default collection, or a locked one: creating or unlocking it would prompt.
    if (!collection || secret_collection_get_locked(collection.get()))
        return false;
    raw = nullptr;
    GPtr<SecretItem> created(secret_item_create_sync(collection.get(), schema(), attributesOf(service_, account_).get(),
                                                     label.toUtf8().constData(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                     deadline.cancellable(), &raw));
    error.reset(raw);
    return created != nullptr;
}

bool SecretServiceLockStorage::remove()
{
    const Deadline deadline(answerWithin_, cancel_.get());
    const SecretLookup found = lookUp(service_, account_, deadline);
    if (!found.failure.isEmpty())
        return false;
    bool all = true;
    found.items->each([&](SecretItem* item) {
        // Deleting a locked item would prompt for the keyring's password.
        if (secret_item_get_locked(item)) {
            all = false;
            return;
        }
        GError* raw = nullptr;
        all = secret_item_delete_sync(item, deadline.cancellable(), &raw) && all;
        Error error(raw);
    });
    if (all)
        rememberStored(false);
    return all;
}
