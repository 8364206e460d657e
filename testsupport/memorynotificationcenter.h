#pragma once

#include "platform/notificationcenter.h"

#include <QList>
#include <QStringList>

// The centre of tests: the pending requests in a list.
class MemoryNotificationCenter : public NotificationCenter {
  public:
    void removePending(const QStringList& identifiers) override;
    void add(const NotificationRequest& request) override;
    bool authorized() override { return allowed; }
    QString refusal() const override { return refused; }

    QList<NotificationRequest> pending;
    bool allowed = true;
    QString refused;
};
