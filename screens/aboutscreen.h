#pragma once

#include "screens/legalviewer.h"

#include "screens/projects.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

// The about screen: icon, name, tagline and version; what the application does; the terms
// version with the two legal texts to read again; the maker's other products.
class AboutScreen : public QWidget {
    Q_OBJECT
  public:
    struct Services {
        // Opens a product's site in the browser.
        std::function<bool(const QUrl&)> open;
    };

    explicit AboutScreen(Services services, QWidget* parent = nullptr,
                         const QList<ProjectInfo>& projects = Projects::all(),
                         const QString& developer = Projects::developer);

    // The installed version (the application's version), empty when it has none.
    static QString version();
    // The label of a product's link button, or nothing when its site is absent or no valid URL:
    // the URL's host name, "Site" when it has none.
    static std::optional<QString> linkLabel(const std::optional<QString>& site);

    // The legal text open in the sheet, if any.
    LegalViewer* legalText() const { return legalText_; }

  private:
    void read(const QString& text);

    QPointer<LegalViewer> legalText_;
};
