// The screenshots the application takes of itself (scripts/screenshots): one entry per screen state
// worth looking at. A new screen or sheet adds its entries here; each starts from the unlocked,
// loaded window on the all-contacts pane without sheets, and is brought back there afterwards.
#include "app/lockview.h"
#include "app/model.h"
#include "app/peopleview.h"
#include "app/persondetail.h"
#include "app/rootview.h"
#include "app/screenshots.h"
#include "core/lang.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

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
        // The people screen: a detail with a full chart, the bulk bar with several selected, the
        // several-people panel on the cleanup pane, and the empty state of a search.
        const auto people = [](Context& c) { return qobject_cast<PeopleView*>(c.window.detail()); };
        s.push_back({QStringLiteral("people-detail"), [people](Context& c) {
                         PeopleView* view = people(c);
                         if (!view || view->positions().isEmpty())
                             return c.fail(QStringLiteral("no people list"));
                         // The person with the most years on record, so the chart is full.
                         const LoadResult& r = c.model.result();
                         qsizetype best = view->positions().first();
                         const auto years = [&](qsizetype p) { return PersonDetail::points(r.people[p]).size(); };
                         for (qsizetype p : view->positions())
                             if (years(p) > years(best))
                                 best = p;
                         view->setSelection({r.people[best].id});
                     }});
        // Selects up to `n` of the listed people (as many as there are).
        const auto selectFirst = [](Context& c, PeopleView* view, qsizetype n) {
            QSet<QString> ids;
            for (qsizetype i = 0; i < std::min(n, view->positions().size()); ++i)
                ids.insert(c.model.result().people[view->positions()[i]].id);
            view->setSelection(ids);
        };
        s.push_back({QStringLiteral("people-bulk"), [people, selectFirst](Context& c) {
                         if (PeopleView* view = people(c))
                             selectFirst(c, view, 3);
                         else
                             c.fail(QStringLiteral("no people list"));
                     }});
        s.push_back({QStringLiteral("people-several"), [people, selectFirst](Context& c) {
                         c.selectPane(Pane::candidates);
                         if (PeopleView* view = people(c))
                             selectFirst(c, view, 2);
                         else
                             c.fail(QStringLiteral("no people list"));
                     }});
        s.push_back({QStringLiteral("people-detail-chart"), [people](Context& c) {
                         PeopleView* view = people(c);
                         if (!view || view->positions().isEmpty())
                             return c.fail(QStringLiteral("no people list"));
                         view->setSelection({c.model.result().people[view->positions().first()].id});
                         c.settle(); // laid out, so the scroll range is known
                         if (auto* detail = qobject_cast<QScrollArea*>(view->detail()))
                             detail->verticalScrollBar()->setValue(detail->verticalScrollBar()->maximum());
                     }});
        s.push_back({QStringLiteral("people-no-results"), [people](Context& c) {
                         if (PeopleView* view = people(c))
                             view->setSearch(QStringLiteral("Çağlayan Ğ"));
                         else
                             c.fail(QStringLiteral("no people list"));
                     }});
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
