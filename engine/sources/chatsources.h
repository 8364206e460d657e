#pragma once

#include "core/dates.h"
#include "engine/records/people.h"
#include "engine/records/sourcestatus.h"
#include "engine/sources/chatsplit.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

// What one chat source yields for a load.
struct ChatLoad {
    // Statistics per matching key; no key is empty.
    QHash<QString, ChannelStat> stats;
    // A display name per matching key, from the chat itself (WhatsApp only).
    QHash<QString, QString> hints;
    // The source's card on the Sources screen.
    SourceStatus status;
    // Diagnostic counters (integers and texts) for the summary file.
    QVariantMap diag;
};

// The readers of the messenger databases on this computer (WhatsApp desktop, Messages). Each
// opens its databases in place, read only, lets SQLite do all the counting, and never throws:
// every problem ends in the state and text of the source's card.
namespace ChatSources {

using Env = QHash<QString, QString>;

// The process environment as it is at the call.
Env env();

// When `load.stats` holds `key`, moves that entry's first date back to `first` if it has none or
// a later one; an unknown key is left alone.
void setFirst(ChatLoad& load, const QString& key, Date first);

// The span of years over every entry's per-year counts: "" when there are none, "2024" for one
// year, else "2019–2024" (en dash, plain digits).
QString range(const ChatLoad& load);

// The WhatsApp data folder: KORVALO_WHATSAPP_DIR when set (even empty), else WhatsApp's group
// container under the home folder.
QString whatsAppDir(const Env& environment = env());
// The Messages database: KORVALO_MESSAGES when set (even empty), else the Mac's chat.db.
QString messagesPath(const Env& environment = env());

// WhatsApp's server part of a one-to-one chat address with a phone number.
inline constexpr const char* whatsAppPhoneServer = "s.whatsapp.net";

// Per-key statistics of one-to-one WhatsApp chats (channel whatsapp), name hints and the
// WhatsApp card, from the folder given by whatsAppDir().
ChatLoad loadWhatsApp();
// The same from a given folder, with the age of the latest message measured at `now` and the dates
// after the day after it left out; the counting spread over `parallel`.
ChatLoad loadWhatsApp(const QString& baseDir, Date now = Dates::now(), const Parallel& parallel = {});

// Per-key statistics of Messages conversations (channel message) and the Messages card, from the
// database given by messagesPath().
ChatLoad loadMessages();
// The same from a given database file, with the dates after the day after `now` left out; the
// counting spread over `parallel`.
ChatLoad loadMessages(const QString& databasePath, Date now = Dates::now(), const Parallel& parallel = {});

} // namespace ChatSources
