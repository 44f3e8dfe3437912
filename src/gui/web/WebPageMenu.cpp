#include "gui/web/WebPageMenu.h"

#include "core/app/TabsAndWindows.h"
#include "core/model/SessionOptions.h"
#include "core/model/SessionPaths.h"

#include <QMenu>

QList<MenuRow> WebPageMenu::rows(TabsAndWindows& tabs, const Session& session,
                                 const std::optional<QUuid>& window)
{
    if (session.proto != ConnProtocol::web && !needsHost(session.proto))
        return {};
    const QList<QUrl> addresses = webURLs(session);
    TabsAndWindows* model = &tabs;
    MenuRow row;
    row.name = QStringLiteral("openWebPageItem");
    row.title = QObject::tr("Open Web Page");
    if (addresses.size() >= 2) {
        row.kind = MenuRow::Kind::submenu;
        row.submenu = [model, session, window, addresses](QMenu& parent) {
            auto* sub = new QMenu(QObject::tr("Open Web Page"), &parent);
            for (const QUrl& address : addresses) {
                sub->addAction(menuTitle(address.toString()), sub, [model, session, window, address] {
                    model->openWebAddress(session, address, window);
                });
            }
            return sub;
        };
        return {row};
    }
    if (addresses.size() == 1 && session.proto != ConnProtocol::web) {
        const QUrl address = addresses.first();
        row.help = QObject::tr("Open %1 in a Vornhelm tab").arg(address.toString());
        row.action = [model, session, window, address] { model->openWebAddress(session, address, window); };
        return {row};
    }
    return {};
}

void WebPageMenu::addTo(QMenu& menu, TabsAndWindows& tabs, const Session& session,
                        const std::optional<QUuid>& window)
{
    renderMenuRows(menu, rows(tabs, session, window));
}
