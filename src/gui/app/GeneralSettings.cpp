/*
 * Builds one scrolling form in a single pass of the constructor and leaves the rest to signals.
 * Most controls are tied to a key in Defaults by the settingsform helpers or by addDelayPicker, so
 * the pane has no save step. Work beyond the settings goes through the optional functions in
 * m_services, each tested before it is called, and through SheetRequests, which decides whether
 * the Theme Builder button can be used.
 */
#include "gui/app/GeneralSettings.h"

#include "core/app/SheetRequests.h"
#include "core/model/PanelLayout.h"
#include "core/platform/AppVersion.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "gui/app/SettingsForm.h"
#include "gui/app/SettingsPanes.h"
#include "gui/editor/EditorStyle.h"
#include "gui/platform/DelayPicker.h"
#include "gui/platform/KeyShortcuts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace settingsform;

namespace {

// The availability test and the opening of the window must use the same ID, or the button's state
// would describe another window.
const QString themeBuilderID = QStringLiteral("theme-builder");

// A picker of delays bound to an integer key.
DelayPicker* addDelayPicker(QFormLayout* section, Defaults& defaults, const QString& key,
                            const QString& title, QList<int> presets)
{
    // The picker gets the stored value before any signal is connected, so building it writes
    // nothing back.
    auto* picker = new DelayPicker(title, std::move(presets), QObject::tr("None"), int(defaults.integer(key)),
                                   section->parentWidget());
    picker->setObjectName(key);
    // The key is captured by value because the parameter is a reference that may be gone by the
    // time the user changes the delay.
    QObject::connect(picker, &DelayPicker::valueChanged, &defaults,
                     [&defaults, key](int ms) { defaults.set(key, ms); });
    // Brings in a value written elsewhere. The signal names the key that changed, so a change to
    // another setting leaves this picker alone. With the picker as context, the connection ends
    // when the picker is destroyed.
    QObject::connect(&defaults, &Defaults::changed, picker, [picker, &defaults, key](const QString& changed) {
        if (changed == key)
            picker->setValue(int(defaults.integer(key)));
    });
    section->addRow(title, picker);
    return picker;
}

QLabel* addValueRow(QFormLayout* section, const QString& title, const QString& value)
{
    auto* label = new QLabel(value, section->parentWidget());
    // Plain text keeps QLabel from treating a value that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    section->addRow(title, label);
    return label;
}

} // namespace

GeneralSettings::GeneralSettings(Services services, QWidget* parent)
    : QScrollArea(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("generalSettings"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    auto* form = new QVBoxLayout(content);
    // Read through m_services because the services parameter has already been moved from.
    Defaults& defaults = m_services.defaults;

    // The app's own look.
    QFormLayout* look = addSection(form, {});
    QList<std::pair<QString, QString>> looks;
    // Each pair is the text that stands for the value in the settings, then the title shown to the
    // user. Inside the loop, look is the enumeration value and hides the form section of the same
    // name.
    for (const auto& [look, text] : EnumTexts<AppAppearance>::items)
        looks.append({QString::fromLatin1(text), appAppearanceTitle(look)});
    m_appTheme = addPicker(
        look, defaults, settingKeys::appearance, tr("App theme"), looks, [this](const QString& value) {
            // A text that names no AppAppearance falls back to dark.
            if (m_services.applyLook)
                m_services.applyLook(fromText<AppAppearance>(value).value_or(AppAppearance::dark));
        });
    m_themeBuilder = new QPushButton(tr("Theme Builder… (colors for each part)"), content);
    m_themeBuilder->setObjectName(QStringLiteral("themeBuilderButton"));
    auto* builderRow = new QHBoxLayout;
    builderRow->addStretch(1);
    builderRow->addWidget(m_themeBuilder);
    look->addRow(builderRow);
    SheetRequests& requests = m_services.requests;
    // The button follows whether SheetRequests can open the window at the moment. This runs once
    // by hand for the first state and again at each windowsChanged, so a window that becomes
    // available after the pane was built still enables the button.
    const auto builderAvailable
        = [this, &requests] { m_themeBuilder->setEnabled(requests.canOpenWindow(themeBuilderID)); };
    builderAvailable();
    connect(&requests, &SheetRequests::windowsChanged, this, builderAvailable);
    connect(m_themeBuilder, &QPushButton::clicked, this,
            [&requests] { requests.openWindow(themeBuilderID); });
    addCaption(
        look,
        tr("Colors the app itself: sidebar, tabs, status bar, Compose, and panels. Terminal screen colors "
           "are set separately in Terminal Colors."));

    // Panels.
    QFormLayout* panels = addSection(form, {});
    QList<std::pair<QString, QString>> layouts;
    for (const auto& [layout, text] : EnumTexts<PanelLayout>::items)
        layouts.append({QString::fromLatin1(text), panelLayoutTitle(layout)});
    m_panelLayout = addPicker(panels, defaults, settingKeys::panelLayout, tr("Panel layout"), layouts);
    addCaption(
        panels,
        tr("Put Sessions and Commands on either side, or both on one side with tabs for a wider terminal. "
           "Also in View ▸ Panel Layout."));
    addToggle(panels, defaults, settingKeys::compactSessions,
              tr("Compact session list (one line per session)"));

    // Sending text.
    QFormLayout* sending = addSection(form, tr("Sending text"));
    m_lineDelay = addDelayPicker(sending, defaults, settingKeys::composeLineDelay.name,
                                 tr("Delay between lines"), {50, 100, 250, 500, 1000, 2000});
    m_charDelay = addDelayPicker(sending, defaults, settingKeys::charDelayMs.name,
                                 tr("Delay between characters"), {5, 10, 20, 50, 100});
    addCaption(
        sending,
        tr("Used by Compose and by commands set to Default. The character delay types one character at a "
           "time, for consoles that drop fast input. Each command can override both."));

    // Updates: an administrator may have turned the automatic check off for everyone.
    QFormLayout* updates = addSection(form, tr("Updates"));
    const QString checkTitle = tr("Check for updates automatically");
    const QString& disableKey = settingKeys::disableAutoUpdate.name;
    // Both tests matter. A disable key that is managed but false, or true but not managed, leads
    // to the ordinary toggle; only a managed true locks the box.
    if (defaults.isManaged(disableKey) && defaults.boolean(disableKey)) {
        // Built by hand rather than with addToggle so that it is not tied to autoCheckUpdates: it
        // shows off whatever that key holds, and the user's own choice stays stored.
        m_autoCheck = new QCheckBox(checkTitle, content);
        m_autoCheck->setObjectName(QStringLiteral("autoCheckUpdates"));
        m_autoCheck->setChecked(false);
        m_autoCheck->setEnabled(false);
        updates->addRow(m_autoCheck);
        addCaption(updates, tr("Managed by your organization."))
            ->setObjectName(QStringLiteral("managedCaption"));
    } else {
        m_autoCheck = addToggle(updates, defaults, settingKeys::autoCheckUpdates, checkTitle);
        m_autoCheck->setToolTip(
            tr("About once a day Vornhelm asks %1 whether a newer version is out. Nothing "
               "about you or your sessions is sent.")
                .arg(productWebsiteURL().host()));
    }
    // An empty version is shown as 0, so the sentence below does not end in a gap.
    const QString version = appShortVersion().isEmpty() ? QStringLiteral("0") : appShortVersion();
    auto* versionRow = new QWidget(content);
    auto* versionLine = new QHBoxLayout(versionRow);
    versionLine->setContentsMargins(0, 0, 0, 0);
    QLabel* current = editorNote(versionRow, tr("You have version %1").arg(version));
    current->setObjectName(QStringLiteral("currentVersion"));
    versionLine->addWidget(current);
    versionLine->addStretch(1);
    // Stays enabled while a check runs; the update sheet shows the outcome.
    m_checkNow = new QPushButton(tr("Check Now"), versionRow);
    m_checkNow->setObjectName(QStringLiteral("checkNowButton"));
    m_checkNow->setEnabled(bool(m_services.checkForUpdates));
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        if (m_services.checkForUpdates)
            m_services.checkForUpdates();
    });
    versionLine->addWidget(m_checkNow);
    updates->addRow(versionRow);

    // A feature of its own fills this section when it is built.
    if (QWidget* waitClock = m_services.panes.makeSection(SettingsPanes::waitClockSection)) {
        // The box is added only once makeSection has returned a widget, so an unfilled slot leaves
        // no empty Wait Clock header.
        QFormLayout* section = addSection(form, tr("Wait Clock"));
        section->addRow(waitClock);
    }

    QFormLayout* terminal = addSection(form, tr("Terminal"));
    // The shortcut in the help text is looked up and written in the platform's own notation, so it
    // follows a change to the copy shortcut.
    addToggle(
        terminal, defaults, settingKeys::copyOnSelect, tr("Copy on select"),
        tr("Highlighted text is copied to the clipboard as soon as you release the mouse — no %1 needed.")
            .arg(keySequence(KeyShortcut::copy).toString(QKeySequence::NativeText)));

    QFormLayout* about = addSection(form, {});
    m_version = addValueRow(about, tr("Version"), appVersionNumbers(appShortVersion(), appBuildNumber()));
    m_version->setObjectName(QStringLiteral("versionValue"));
    // The client is asked on a worker thread; the row fills in when it has answered.
    m_sshClient = addValueRow(about, tr("SSH client"), QString());
    m_sshClient->setObjectName(QStringLiteral("sshClientValue"));
    // The callback captures the label alone, since that is all it touches; the row is blank until
    // it runs.
    SSHAlgorithmCatalog::whenLoaded(m_sshClient, [label = m_sshClient](const SSHAlgorithmCatalog& catalog) {
        label->setText(catalog.version());
    });
    auto* reveal = new QPushButton(tr("Show in File Manager"), content);
    reveal->setObjectName(QStringLiteral("showSessionsFile"));
    // The path was fixed when the services were handed over. Without a reveal function the click
    // does nothing.
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (m_services.reveal)
            m_services.reveal({m_services.sessionsFile});
    });
    auto* revealRow = new QHBoxLayout;
    revealRow->addStretch(1);
    revealRow->addWidget(reveal);
    about->addRow(tr("Sessions file"), revealRow);
    addCaption(about,
               tr("Passwords are stored in your login keyring, never in the sessions file. Per-session font, "
                  "colors, and ciphers are in each session's settings."));

    form->addStretch(1);
    // Comes last because QScrollArea expects the content's layout to exist by then. The scroll
    // area owns content from here on.
    setWidget(content);
}

QSize GeneralSettings::sizeHint() const
{
    return {QScrollArea::sizeHint().width(), paneHeight};
}
