/*
 * Builds the tab for a session's terminal look, scrollback and logging. The menus carry the stored
 * value as item data, and a user's choice writes that value into the session through the model's
 * `edit`. In the other direction, `sessionChanged` runs `refresh`, which selects the matching rows
 * and gives the preview the session's theme. The menus' rows are filled once, in the constructor,
 * while the preview looks its theme up again on each refresh.
 */
#include "gui/editor/TerminalTab.h"

#include "core/editor/SessionEditorModel.h"
#include "core/themes/TerminalFont.h"
#include "core/themes/Theme.h"
#include "core/themes/ThemeStore.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/themes/TerminalPreview.h"
#include "gui/themes/ThemeSwatch.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A scheme's swatch, 22 by 15, in its own colours.
QIcon schemeIcon(const Theme& theme, qreal ratio)
{
    // The pixmap has real screen pixels, and the ratio set on the next line lets the painter go on
    // working in units of 22 by 15. At a ratio of 2 it is 44 by 30 pixels.
    QPixmap pixmap(QSize(22, 15) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the swatch is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The swatch is drawn at size 15 and stretched sideways only: 15 times 22/15 gives the icon's
    // width of 22.
    painter.scale(22.0 / 15.0, 1);
    ThemeSwatch::paint(painter, theme, QPointF(0, 0), 15);
    return QIcon(pixmap);
}

} // namespace

TerminalTab::TerminalTab(SessionEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QFormLayout* form = addEditorSection(this, QString());

    m_bar = new QComboBox(this);
    m_bar->setObjectName(QStringLiteral("buttonBarPicker"));
    m_bar->setToolTip(QStringLiteral("Show this button bar whenever this session's tab is in front — e.g. a "
                                     "Juniper bar for Juniper devices"));
    // The null id marks the row for no bar of its own. The handler below turns it back into an
    // empty optional, so a null id is not stored in the session.
    m_bar->addItem(QStringLiteral("Your usual bars"), QUuid());
    // The bars are read once, so one that is added while the editor is open does not appear in
    // this menu.
    for (const CommandBar& bar : m_model.commandBars())
        m_bar->addItem(bar.name, bar.id);
    connect(m_bar, &QComboBox::activated, this, [this](int index) {
        const QUuid id = m_bar->itemData(index).toUuid();
        m_model.edit(
            [&](Session& s) { s.buttonBarID = id.isNull() ? std::nullopt : std::optional<QUuid>(id); });
    });
    form->addRow(QStringLiteral("Button bar"), m_bar);

    m_fit = new QComboBox(this);
    m_fit->setObjectName(QStringLiteral("fitWidthPicker"));
    m_fit->setToolTip(QStringLiteral(
        "Scale the text so the window always holds exactly this many columns, so switch output lines up"));
    // 0 is the stored value for no fitting, so this row needs no special case in the handler or in
    // `refresh`.
    m_fit->addItem(QStringLiteral("Off — text size from Font"), 0);
    for (int columns : fitColumnChoices)
        m_fit->addItem(QStringLiteral("%1 columns").arg(columns), columns);
    connect(m_fit, &QComboBox::activated, this, [this](int index) {
        const int columns = m_fit->itemData(index).toInt();
        m_model.edit([&](Session& s) { s.fitColumns = columns; });
    });
    form->addRow(QStringLiteral("Fit width"), m_fit);

    m_scheme = new QComboBox(this);
    m_scheme->setObjectName(QStringLiteral("schemePicker"));
    // Built-in schemes come first, then the user's own. The session stores the name, not the row,
    // so the order here can change without touching saved sessions.
    for (const QList<Theme>& group : {Theme::builtIns(), customSchemes()})
        for (const Theme& theme : group)
            m_scheme->addItem(schemeIcon(theme, devicePixelRatioF()), theme.name, theme.name);
    m_scheme->setIconSize(QSize(22, 15));
    connect(m_scheme, &QComboBox::activated, this, [this](int index) {
        const QString name = m_scheme->itemData(index).toString();
        m_model.edit([&](Session& s) { s.themeName = name; });
    });
    form->addRow(QStringLiteral("Terminal colors"), m_scheme);

    auto* sampleRow = new QWidget(this);
    auto* sample = new QHBoxLayout(sampleRow);
    sample->setContentsMargins(0, 0, 0, 0);
    // Only a starting theme; `refresh` at the end of the constructor sets the session's own.
    // `value(0)` gives a default theme instead of failing if the list is empty.
    m_preview = new TerminalPreview(Theme::builtIns().value(0), sampleRow);
    m_preview->setObjectName(QStringLiteral("terminalPreview"));
    m_preview->setMaximumWidth(380);
    sample->addWidget(m_preview, 1);
    sample->addStretch(0);
    auto* edit = new QPushButton(QStringLiteral("Edit Terminal Colors…"), sampleRow);
    edit->setObjectName(QStringLiteral("editTerminalColorsButton"));
    edit->setFlat(true);
    edit->setAutoDefault(false);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setToolTip(QStringLiteral("Create your own schemes in Settings ▸ Terminal Colors"));
    // Asked once, when the tab is built; the button does not follow a later change.
    edit->setEnabled(m_model.canEditTerminalColors());
    connect(edit, &QPushButton::clicked, this, [this] { m_model.editTerminalColors(); });
    sample->addWidget(edit, 0, Qt::AlignBottom);
    form->addRow(sampleRow);

    m_font = new QComboBox(this);
    m_font->setObjectName(QStringLiteral("fontPicker"));
    m_font->addItem(QStringLiteral("System Monospaced"), QString());
    for (const QString& family : monospacedFontFamilies())
        m_font->addItem(family, family);
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        const QString family = m_font->itemData(index).toString();
        m_model.edit([&](Session& s) { s.fontName = family; });
    });
    form->addRow(QStringLiteral("Font"), m_font);

    // The stepper works in whole points, so a press stores a whole number even where the session
    // held a fraction.
    m_fontSize = stepper(this, QStringLiteral("fontSizeStepper"), 8, 36, 1, QStringLiteral(" pt"),
                         [this](int size) { m_model.edit([&](Session& s) { s.fontSize = size; }); });
    form->addRow(QStringLiteral("Font size:"), m_fontSize);
    m_scrollback
        = stepper(this, QStringLiteral("scrollbackStepper"), 500, 200000, 500, QStringLiteral(" lines"),
                  [this](int lines) { m_model.edit([&](Session& s) { s.scrollback = lines; }); });
    // Keeps large numbers free of separators, so the upper limit reads 200000.
    m_scrollback->setGroupSeparatorShown(false);
    form->addRow(QStringLiteral("Scrollback:"), m_scrollback);
    m_meta = toggle(this, QStringLiteral("metaToggle"), QStringLiteral("Use Alt as Meta key"),
                    [this](bool on) { m_model.edit([&](Session& s) { s.optionAsMeta = on; }); });
    form->addRow(m_meta);

    form = addEditorSection(this, QStringLiteral("Logging"));
    m_log = toggle(this, QStringLiteral("logOnConnectToggle"),
                   QStringLiteral("Start logging automatically on connect"),
                   [this](bool on) { m_model.edit([&](Session& s) { s.logToFile = on; }); });
    form->addRow(m_log);
    m_timestamps = toggle(this, QStringLiteral("logTimestampsToggle"), QStringLiteral("Timestamp each line"),
                          [this](bool on) { m_model.edit([&](Session& s) { s.logTimestamps = on; }); });
    form->addRow(m_timestamps);
    form->addRow(
        editorNote(this,
                   QStringLiteral("Logs go to the folder set in Settings ▸ Logging, where you can also "
                                  "log every session automatically. Use Session ▸ Log Session As… to "
                                  "pick a file.")));
    column->addStretch(1);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &TerminalTab::refresh);
    // Runs last because it writes to the controls built above.
    refresh();
}

QList<Theme> TerminalTab::customSchemes() const
{
    // The model may have no theme store; the result is then an empty list, and the menu and the
    // preview work with the built-in schemes alone.
    return m_model.themes() ? m_model.themes()->custom() : QList<Theme>();
}

void TerminalTab::refresh()
{
    const Session& s = m_model.session();
    // "Your usual bars" stands for none; an id that names no bar selects no row.
    selectData(m_bar, s.buttonBarID ? *s.buttonBarID : QUuid());
    selectData(m_fit, s.fitColumns);
    selectData(m_scheme, s.themeName);
    // The custom schemes are fetched again here, so the preview uses their present colours even
    // though the menu's icons were drawn when the tab was built.
    m_preview->setTheme(Theme::named(s.themeName, customSchemes()));
    selectData(m_font, s.fontName);
    // The label shows whole points; a stored fraction stays until the stepper is pressed.
    const double size = std::isfinite(s.fontSize) ? std::clamp(s.fontSize, -1e6, 1e6) : 0;
    // 13.5 shows as 13, and since `showValue` is silent, the 13 is not written back; a press up
    // then stores 14. NaN and infinity show as 0. The clamp above keeps the number within what an
    // int can hold, because converting a larger double is undefined.
    m_fontSize->showValue(int(std::trunc(size)));
    // A stored 100 lies below the limit of 500 and shows as it is. A press up makes it 600, and a
    // press down does nothing.
    m_scrollback->showValue(s.scrollback);
    showChecked(m_meta, s.optionAsMeta);
    showChecked(m_log, s.logToFile);
    showChecked(m_timestamps, s.logTimestamps);
}
