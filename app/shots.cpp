// The screenshots the application takes of itself (scripts/screenshots): one entry per screen state
// worth looking at. A new screen or sheet adds its entries here; each starts from the unlocked,
// loaded window on the all-contacts pane without sheets, and is brought back there afterwards.
#include "app/lockview.h"
#include "app/rootview.h"
#include "app/screenshots.h"
#include "core/lang.h"

#include <QLineEdit>

namespace Screenshots {

const std::vector<Shot>& all()
{
    static const std::vector<Shot> shots = [] {
        std::vector<Shot> s;
        s.push_back({QStringLiteral("locked"), [](Context& c) { c.lock(); }});
        s.push_back({QStringLiteral("locked-wrong-password"), [](Context& c) {
                         c.lock();
                         LockView* view = c.window.lockView();
                         if (!view)
                             return c.fail(QStringLiteral("no unlock screen"));
                         view->findChild<QLineEdit*>()->setText(QStringLiteral("not the password"));
                         view->submit();
                     }});
        s.push_back({QStringLiteral("terms-gate"), [](Context& c) { c.showTermsGate(); }});
        s.push_back({QStringLiteral("terms-gate-terms"), [](Context& c) {
                         c.showTermsGate();
                         c.click(L("Kullanım Şartları'nı oku", "Read the Terms of Use"));
                     }});
        for (Pane pane : Pane::allCases)
            s.push_back({QStringLiteral("pane-") + pane.rawValue(), [pane](Context& c) { c.selectPane(pane); }});
        s.push_back({QStringLiteral("about-terms"), [](Context& c) {
                         c.selectPane(Pane::about);
                         c.click(L("Kullanım Şartları", "Terms of Use"));
                     }});
        s.push_back({QStringLiteral("about-privacy"), [](Context& c) {
                         c.selectPane(Pane::about);
                         c.click(L("Gizlilik Politikası", "Privacy Policy"));
                     }});
        return s;
    }();
    return shots;
}

} // namespace Screenshots
