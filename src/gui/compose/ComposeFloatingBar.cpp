/*
 * Builds a fixed-height strip with an icon, a title and two buttons, and turns clicks into
 * requests to other objects. Neither click changes the bar itself: one asks for the window and
 * then for the editor's focus, the other only writes the mode setting, which ComposeForms watches.
 * The colours are looked up from the settings again for each restyle and each paint, so the bar
 * keeps no copy that could go stale.
 */
#include "gui/compose/ComposeFloatingBar.h"

#include "core/app/SheetRequests.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/themes/AppChrome.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

ComposeFloatingBar::ComposeFloatingBar(ComposeState& state, Defaults& defaults, SheetRequests& sheets,
                                       QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    // Its colours are the custom look's too.
    AppChrome::follow(this);
    setObjectName(QStringLiteral("composeFloatingBar"));
    setFixedHeight(26);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_title = new QLabel(tr("Compose is in its own window"), this);
    m_title->setFont(sizedFont(font(), 11, QFont::DemiBold));
    m_show = new QPushButton(tr("Show"), this);
    m_show->setObjectName(QStringLiteral("composeShowWindow"));
    m_show->setToolTip(tr("Bring the Compose window to the front (%1)")
                           .arg(keySequence(KeyShortcut::openCompose).toString(QKeySequence::NativeText)));
    m_dock = new QPushButton(tr("Dock Here"), this);
    m_dock->setObjectName(QStringLiteral("composeDockHere"));
    m_dock->setToolTip(tr("Put Compose back under the terminal"));
    for (QPushButton* button : {m_show, m_dock})
        button->setFont(sizedFont(font(), 11));
    row->addWidget(m_icon);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_show);
    row->addWidget(m_dock);
    // The lambda holds both references and the bar keeps neither as a member, so the two objects
    // must outlive the bar. The connection ends with the bar, its context object.
    connect(m_show, &QPushButton::clicked, this, [&state, &sheets] {
        sheets.openWindow(QStringLiteral("compose"));
        state.requestFocus();
    });
    connect(m_dock, &QPushButton::clicked, this,
            [this] { m_defaults.set(settingKeys::composeMode.name, QStringLiteral("docked")); });
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::appearance.name)
            restyle();
    });
    restyle();
}

void ComposeFloatingBar::restyle()
{
    const AppChrome chrome = AppChrome::forPart(QStringLiteral("compose"), m_defaults);
    // A pixmap has its colour and pixel density fixed when it is drawn, so a new accent colour
    // needs a new pixmap, not just a palette.
    m_icon->setPixmap(
        symbolPixmap(QStringLiteral("macwindow.on.rectangle"), 12, chrome.accentColor, devicePixelRatioF()));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, chrome.secondaryTextColor);
    m_title->setPalette(palette);
    // The labels follow from the calls above, but the background comes from paintEvent() and needs
    // its own repaint.
    update();
}

void ComposeFloatingBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // restyle() sets the palette of the title label, not of the bar, so it does not bring this
    // event back in a loop.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ComposeFloatingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppChrome chrome = AppChrome::forPart(QStringLiteral("compose"), m_defaults);
    painter.fillRect(rect(), chrome.chromeColor);
    QColor line = chrome.dividerColor;
    // Scales the divider's own alpha instead of replacing it: 0.5 becomes 0.3, and a fully
    // transparent divider stays invisible.
    line.setAlphaF(line.alphaF() * 0.6);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}
