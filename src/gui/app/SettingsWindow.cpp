/*
 * Builds a window of tabs from the panes a SettingsPanes object can make and keeps the selected
 * tab in step with one stored setting. A click goes from the tab widget through tabChosen into the
 * defaults; a write from elsewhere comes back through Defaults::changed into selectStoredTab, and
 * m_following tells the two apart. m_tags runs parallel to the pages of m_tabs, so one index means
 * the same pane in both. Panes have to be registered before a window is made, because the
 * constructor asks for them once.
 */
#include "gui/app/SettingsWindow.h"

#include "core/app/AppModel.h"
#include "core/app/SheetRequests.h"
#include "core/model/DataStores.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/app/AboutAcknowledgements.h"
#include "gui/app/AppStyle.h"
#include "gui/app/FontSettings.h"
#include "gui/app/GeneralSettings.h"
#include "gui/app/LoggingSettings.h"
#include "gui/app/ProcessModels.h"
#include "gui/app/SettingsPanes.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/Symbols.h"
#include "gui/themes/ColorSchemeSettings.h"
#include "gui/window/WindowRegistry.h"

#include <QDir>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(const SettingsPanes& panes, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    setObjectName(sceneID);
    setWindowTitle(tr("Settings"));
    setFixedWidth(windowWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(false);
    column->addWidget(m_tabs);

    // A tag without a pane is left out of both m_tabs and m_tags. With only general, font and
    // about registered, index 1 is font.
    for (const SettingsPanes::Tab& tab : SettingsPanes::tabs()) {
        QWidget* pane = panes.makePane(tab.tag);
        if (!pane)
            continue;
        pane->setProperty("settingsTag", tab.tag);
        // A tab title reads "&" as a mnemonic mark ("Break & Holidays").
        m_tabs->addTab(pane, symbolIcon(tab.symbol),
                       QString(tab.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        m_tags.append(tab.tag);
    }
    // Runs before currentChanged is connected: adding the first page selects it, and that must not
    // overwrite the stored tag.
    selectStoredTab();
    fitSelectedPane();
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindow::tabChosen);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == tabKey)
            selectStoredTab();
    });
}

QString SettingsWindow::currentTag() const
{
    return m_tags.value(m_tabs->currentIndex());
}

QWidget* SettingsWindow::pane(const QString& tag) const
{
    const qsizetype index = m_tags.indexOf(tag);
    return index < 0 ? nullptr : m_tabs->widget(int(index));
}

void SettingsWindow::selectStoredTab()
{
    // A tag whose pane is not in this build shows the first pane; the stored tag stays.
    const qsizetype index = m_tags.indexOf(setting(m_defaults, settingKeys::settingsTab));
    // setCurrentIndex emits currentChanged before it returns, so tabChosen runs inside this call.
    // Without the flag, a stored "fun" with no such pane would select index 0 and be replaced by
    // "general".
    m_following = true;
    m_tabs->setCurrentIndex(index < 0 ? 0 : int(index));
    m_following = false;
}

void SettingsWindow::tabChosen(int index)
{
    // If the write comes back through Defaults::changed, the index is already current and the tab
    // widget emits nothing, which ends the loop.
    if (!m_following && index >= 0)
        m_defaults.set(tabKey, m_tags.value(index));
    fitSelectedPane();
}

void SettingsWindow::fitSelectedPane()
{
    // Only the selected pane counts for the window's height.
    for (int i = 0; i < m_tabs->count(); ++i) {
        // An Ignored page adds nothing to the size hint, which is otherwise that of the largest
        // page. Pages 300, 500 and 200 high with the third selected give 200 plus the tab bar.
        const auto policy = i == m_tabs->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_tabs->widget(i)->setSizePolicy(policy, policy);
    }
    m_tabs->updateGeometry();
    // Lays out now instead of at the next event, so that sizeHint below reflects the new policies.
    layout()->activate();
    resize(windowWidth, sizeHint().height());
}

void SettingsWindow::registerWindow(WindowRegistry& windows, SheetRequests& requests,
                                    const SettingsPanes& panes, Defaults& defaults)
{
    // An open window follows this write through Defaults::changed and a new one reads it in its
    // constructor, so either order works. An empty tag keeps the last pane.
    QObject::connect(&requests, &SheetRequests::windowRequested, &windows,
                     [&defaults](const QString& id, const QString& tag) {
                         if (id == sceneID && !tag.isEmpty())
                             defaults.set(tabKey, tag);
                     });
    windows.registerToolWindow(sceneID, [&panes, &defaults] { return new SettingsWindow(panes, defaults); });
}

void SettingsWindow::registerOwnPanes(SettingsPanes& panes, AppModel& model, ThemeStore& themes,
                                      std::function<void()> checkForUpdates)
{
    // The factories keep references and run for each new window, so the panes, model and themes
    // must outlive the last one.
    panes.registerPane(QStringLiteral("general"), [&panes, &model, checkForUpdates] {
        return new GeneralSettings(
            {model.defaults(), model.sheetRequests(), panes,
             QDir(model.stores().folder()).filePath(DataStores::sessionsFile), &applyAppAppearance,
             [](const QStringList& paths) { revealInFileManager(paths); }, checkForUpdates});
    });
    panes.registerPane(QStringLiteral("logging"), [&model] {
        return new LoggingSettings({model.defaults(), {}, {}});
    });
    panes.registerPane(QStringLiteral("colors"), [&model, &themes] {
        return new ColorSchemeSettings(model.defaults(), themes, model.tabsAndWindows(), processClock());
    });
    panes.registerPane(QStringLiteral("font"), [&model] {
        return new FontSettings(model.defaults(), model.sessionLibrary(), model.tabsAndWindows());
    });
    panes.registerPane(QStringLiteral("about"), [] { return new AboutAcknowledgements; });
}
