/*
 * Builds the settings pane for the terminal font, its size and its weight, and carries choices
 * made there to the stored defaults, the tabs and the saved sessions. The stored defaults are the
 * reference: the controls and the preview are filled from them by showSettings(), which runs at
 * construction and again when Defaults reports a change of one of the three keys. A pick writes
 * its key first, then passes the change on, a family or size to the active window's selected tab
 * and a weight to all open tabs. The two buttons spread the stored family and size further.
 */
#include "gui/app/FontSettings.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/themes/TerminalFont.h"
#include "gui/app/SettingsForm.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/TextLook.h"
#include "gui/themes/FontMenu.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using namespace settingsform;

namespace {

const QString& nameKey = settingKeys::defaultFontName.name;
const QString& sizeKey = settingKeys::defaultFontSize.name;
const QString& weightKey = settingKeys::fontWeight.name;

constexpr int previewInset = 10;
constexpr int previewLineSpacing = 2;

// The preview: lines of terminal text in green on a black rounded block.
class FontPreview : public QWidget
{
public:
    explicit FontPreview(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("fontPreview"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setTerminalFont(const QFont& font)
    {
        m_font = font;
        // The height is fixed to the size hint, which depends on the font, so the layout has to
        // ask for it again; update() alone would repaint the new text in the old height.
        updateGeometry();
        update();
    }
    QFont terminalFont() const { return m_font; }

    QSize sizeHint() const override
    {
        // As wide as the widest line and as high as all lines with a gap between neighbours, plus
        // the inset on both sides. With four lines of a font 16 pixels high: 4 * 16 + 3 * 2 = 70,
        // and 90 with the insets.
        const QFontMetrics metrics(m_font);
        const auto& lines = FontSettings::previewLines();
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        const int height = int(lines.size()) * metrics.height() + int(lines.size() - 1) * previewLineSpacing;
        return {width + 2 * previewInset, height + 2 * previewInset};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath block;
        block.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(block, Qt::black);
        // Lines too long for a narrow pane are cut at the block's rounded edge.
        painter.setClipPath(block);
        painter.setFont(m_font);
        painter.setPen(QColor::fromRgbF(57.0 / 255, 1.0, 136.0 / 255));
        const QFontMetrics metrics(m_font);
        // drawText() takes the baseline, not the top of the line, hence the ascent.
        int y = previewInset + metrics.ascent();
        for (const QString& line : FontSettings::previewLines()) {
            painter.drawText(previewInset, y, line);
            y += metrics.height() + previewLineSpacing;
        }
    }

private:
    QFont m_font;
};

} // namespace

// Shared by measuring and painting in the preview, so both work on the same lines. The last one
// puts characters that are easily confused side by side.
const QStringList& FontSettings::previewLines()
{
    static const QStringList lines {
        QStringLiteral("core-sw1# show ip interface brief"),
        QStringLiteral("Interface        IP-Address    OK? Status"),
        QStringLiteral("GigabitEthernet0/1 10.0.0.1    YES up"),
        QStringLiteral("0O 1lI| {}[]() ~-_=+ ->"),
    };
    return lines;
}

FontSettings::FontSettings(Defaults& defaults, SessionLibrary& sessions, TabsAndWindows& tabs,
                           QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_sessions(sessions)
    , m_tabs(tabs)
{
    setObjectName(QStringLiteral("fontSettings"));
    auto* form = new QVBoxLayout(this);

    QFormLayout* defaultsSection = addSection(form, tr("Default for new sessions"));
    m_font = new QComboBox(this);
    m_font->setObjectName(QStringLiteral("fontPicker"));
    m_font->addItem(FontMenu::systemFontLabel(), QString());
    // Each family drawn in itself.
    for (const QString& family : monospacedFontFamilies()) {
        // The family is both label and item data; handlers store the data, and showSettings()
        // looks the stored name up in it.
        m_font->addItem(family, family);
        QFont sample(family);
        sample.setPointSizeF(sizedFont(font(), 13).pointSizeF());
        m_font->setItemData(m_font->count() - 1, sample, Qt::FontRole);
    }
    defaultsSection->addRow(tr("Font"), m_font);

    m_size = new QSpinBox(this);
    m_size->setObjectName(QStringLiteral("sizeStepper"));
    m_size->setRange(smallestSize, largestSize);
    m_size->setSingleStep(1);
    m_size->setPrefix(tr("Size: "));
    m_size->setSuffix(QStringLiteral(" pt"));
    // A typed size is reported once editing ends, not at each keystroke; otherwise intermediate
    // numbers would be stored and sent to the tab.
    m_size->setKeyboardTracking(false);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_size);
    sizeRow->addStretch(1);
    defaultsSection->addRow(sizeRow);

    m_weight = new QComboBox(this);
    m_weight->setObjectName(QStringLiteral("weightPicker"));
    m_weight->addItem(tr("Normal"), 400);
    m_weight->addItem(tr("Medium"), 500);
    m_weight->addItem(tr("Semibold"), 600);
    defaultsSection->addRow(tr("Text weight"), m_weight);
    addCaption(defaultsSection, tr("Medium is easier to read on most screens. Applies to every tab."));
    addCaption(defaultsSection,
               tr("Only fixed-width fonts are listed. Install more (for example JetBrains Mono or "
                  "Fira Code) and they appear here."));

    QFormLayout* previewSection = addSection(form, tr("Preview"));
    m_preview = new FontPreview(this);
    previewSection->addRow(m_preview);

    QFormLayout* apply = addSection(form, {});
    auto* buttons = new QHBoxLayout;
    m_applyToTabs = new QPushButton(tr("Apply to All Open Tabs"), this);
    m_applyToTabs->setObjectName(QStringLiteral("applyToOpenTabs"));
    m_applyToTabs->setToolTip(tr("Use this font and size in every open tab and its saved session"));
    m_applyToSessions = new QPushButton(tr("Apply to All Saved Sessions"), this);
    m_applyToSessions->setObjectName(QStringLiteral("applyToSavedSessions"));
    m_applyToSessions->setToolTip(tr("Change every saved session to this font and size"));
    buttons->addWidget(m_applyToTabs);
    buttons->addWidget(m_applyToSessions);
    buttons->addStretch(1);
    apply->addRow(buttons);
    const auto keys
        = [](KeyShortcut shortcut) { return keySequence(shortcut).toString(QKeySequence::NativeText); };
    addCaption(
        apply,
        tr("Font and size change the tab you're working in right away, and are the default for new "
           "sessions. Other tabs: the buttons above. One tab: %1 / %2 / %3. Each session remembers its "
           "own font.")
            .arg(keys(KeyShortcut::biggerText), keys(KeyShortcut::smallerText),
                 keys(KeyShortcut::defaultTextSize)));
    form->addStretch(1);

    // Needs the three controls and the preview to exist already.
    showSettings();
    const auto tabsPresent = [this] { m_applyToTabs->setEnabled(!m_tabs.tabs().isEmpty()); };
    // Run once by hand, since the signal only tells of later changes.
    tabsPresent();
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, tabsPresent);
    // The combo boxes use activated, which only a user's choice emits, even of the entry already
    // shown. The spin box's valueChanged also fires when code sets the value, so showSettings()
    // has to silence it.
    connect(m_font, &QComboBox::activated, this, &FontSettings::fontPicked);
    connect(m_size, &QSpinBox::valueChanged, this, &FontSettings::sizeStepped);
    connect(m_weight, &QComboBox::activated, this, &FontSettings::weightPicked);
    connect(m_applyToTabs, &QPushButton::clicked, this, &FontSettings::applyToAllOpenTabs);
    connect(m_applyToSessions, &QPushButton::clicked, this, &FontSettings::applyToAllSavedSessions);
    // The pick handlers leave the preview alone; it follows through this connection.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == nameKey || key == sizeKey || key == weightKey)
            showSettings();
    });
}

QSize FontSettings::sizeHint() const
{
    return {QWidget::sizeHint().width(), paneHeight};
}

QString FontSettings::fontName() const
{
    return setting(m_defaults, settingKeys::defaultFontName);
}

double FontSettings::fontSize() const
{
    return setting(m_defaults, settingKeys::defaultFontSize);
}

void FontSettings::showSettings()
{
    // A name that is not offered, or a weight other than the three, shows no choice.
    const QSignalBlocker fontQuiet(m_font);
    // Without this, setValue() would run sizeStepped() and write the rounded number back. A stored
    // 12.5 shows as 13 here, if the range allows it, but stays 12.5 in the store and in the
    // preview.
    const QSignalBlocker sizeQuiet(m_size);
    const QSignalBlocker weightQuiet(m_weight);
    m_font->setCurrentIndex(m_font->findData(fontName()));
    m_size->setValue(int(std::lround(fontSize())));
    m_weight->setCurrentIndex(m_weight->findData(int(m_defaults.integer(weightKey))));
    // With no weight stored, Medium is shown whatever the lookup above found.
    if (!m_defaults.contains(weightKey))
        m_weight->setCurrentIndex(m_weight->findData(500));
    // The cast holds because the constructor puts nothing but a FontPreview in m_preview.
    static_cast<FontPreview*>(m_preview)->setTerminalFont(terminalFont(fontName(), fontSize(), m_defaults));
}

// Stores the family as the default, then hands it to the selected tab with no size given. Without
// a selected tab only the default changes.
void FontSettings::fontPicked(int index)
{
    const QString name = m_font->itemData(index).toString();
    m_defaults.set(nameKey, name);
    if (const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID()))
        m_tabs.setTabFont(*tab, name, std::nullopt);
}

// The counterpart of fontPicked(): only a size is passed on, no family.
void FontSettings::sizeStepped(int size)
{
    m_defaults.set(sizeKey, double(size));
    if (const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID()))
        m_tabs.setTabFont(*tab, std::nullopt, double(size));
}

void FontSettings::weightPicked(int index)
{
    const int weight = m_weight->itemData(index).toInt();
    // Choosing the current weight again must not make every tab redo its look. The contains() test
    // matters when nothing is stored: Medium is then merely displayed, and picking it still has to
    // write 500.
    if (m_defaults.contains(weightKey) && m_defaults.integer(weightKey) == weight)
        return;
    m_defaults.set(weightKey, weight);
    // Each tab keeps its own family and size; its view makes its font again at the new weight when
    // the tab says its look changed.
    for (const auto& tab : m_tabs.tabs())
        tab->reapplyTheme();
}

void FontSettings::applyToAllOpenTabs()
{
    const QString name = fontName();
    const double size = fontSize();
    for (const auto& tab : m_tabs.tabs())
        m_tabs.setTabFont(*tab, name, size);
}

// Works on a copy of the list, changes only the two font fields of each session, and hands the
// whole list back. Tabs come after the library and are set directly with setFont(), not through
// setTabFont() as in applyToAllOpenTabs().
void FontSettings::applyToAllSavedSessions()
{
    const QString name = fontName();
    const double size = fontSize();
    QList<Session> sessions = m_sessions.sessions();
    for (Session& session : sessions) {
        session.fontName = name;
        session.fontSize = size;
    }
    // One write of the sessions file; the open tabs then take the same font, and those of saved
    // sessions find it already saved.
    m_sessions.setSessions(std::move(sessions));
    for (const auto& tab : m_tabs.tabs())
        tab->setFont(name, size);
}
