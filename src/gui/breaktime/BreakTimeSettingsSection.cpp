/*
 * Builds the settings page for breaks and keeps it in step with the stored state. The preset store
 * is the one source for the list: add, edit, move and delete each hand it a whole new list through
 * setPresets, and its presetsChanged signal leads to rebuildRows, which replaces the row widgets.
 * The on switch works the same way against Defaults, writing on a click and reading back when the
 * key changes. refreshEnabled then decides which Try and Play Games buttons can be pressed. Adding
 * and editing run in a PresetEditor sheet that reports back through a callback.
 */
#include "gui/breaktime/BreakTimeSettingsSection.h"

#include "core/app/MenuFeatures.h"
#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakTime.h"
#include "core/platform/Defaults.h"
#include "gui/breaktime/PresetEditor.h"
#include "gui/editor/EditorStyle.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One line of plain text, cut at the end when it does not fit; the whole text is its tooltip.
class OneLineLabel : public QLabel
{
public:
    // The text passed in stays whole in the label; only the painting shortens it, so text() still
    // returns the full string at any width.
    OneLineLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        // Preset names are typed by the user, so markup in one is shown as typed instead of being
        // rendered.
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        // Ignoring the width hint keeps a long name or summary from forcing the row, and with it
        // the window, wider; the label takes whatever the layout gives it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    // Replaces QLabel's own painting, which would clip the text without an ellipsis. The cut is
    // worked out from the current width on each paint, so a resize needs no extra handling.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour goes through foregroundRole() so that the setForegroundRole call on the
        // summary label in rebuildRows still takes effect here.
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

QToolButton* symbolButton(const QString& name, const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize({12, 12});
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

QPushButton* smallButton(const QString& name, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    QFont small = button->font();
    // The size is relative to the button's own font: 10 pt becomes 9 pt.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    button->setFont(small);
    // Inside a dialog, Qt would otherwise let Return press one of these buttons; they should react
    // to a direct press.
    button->setAutoDefault(false);
    return button;
}

// Used both in the note above the list and beside the first preset's name, so the two show the
// same key in the platform's notation.
QString breakKeyText()
{
    return keySequence(KeyShortcut::breakTime).toString(QKeySequence::NativeText);
}

} // namespace

BreakTimeSettingsSection::BreakTimeSettingsSection(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("breakTimeSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The switch, and under it what it does.
    auto* switchStack = new QWidget(this);
    auto* switchLines = new QVBoxLayout(switchStack);
    switchLines->setContentsMargins(0, 0, 0, 0);
    switchLines->setSpacing(2);
    m_on = new QCheckBox(tr("Turn on Break Time"), switchStack);
    m_on->setObjectName(BreakTime::onKey);
    // Set before toggled is connected, so loading the stored value doesn't write it straight back.
    m_on->setChecked(m_services.defaults.boolean(BreakTime::onKey));
    switchLines->addWidget(m_on);
    QLabel* explain = editorNote(
        switchStack,
        tr("View ▸ Break Time puts an away sign (or just a background, like a screen saver) over "
           "the window. While it’s up, no key reaches your sessions; press Esc or click I’m Back. "
           "Your sessions keep running underneath."));
    // Indents the note to line up with the checkbox's label instead of its box. With a 16 px
    // indicator and 6 px of label spacing, the note starts 22 px in.
    explain->setContentsMargins(m_on->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                                    + m_on->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                                0, 0, 0);
    switchLines->addWidget(explain);
    column->addWidget(switchStack);
    connect(m_on, &QCheckBox::toggled, this,
            [this](bool on) { m_services.defaults.set(BreakTime::onKey, on); });

    // The heading of the list.
    auto* heading = new QWidget(this);
    auto* headingLines = new QVBoxLayout(heading);
    headingLines->setContentsMargins(0, 8, 0, 0);
    headingLines->setSpacing(4);
    auto* presetsTitle = new QLabel(tr("Presets"), heading);
    presetsTitle->setTextFormat(Qt::PlainText);
    headingLines->addWidget(presetsTitle);
    headingLines->addWidget(
        editorNote(heading, tr("Shown in View ▸ Break Time. The first one is %1.").arg(breakKeyText())));
    column->addWidget(heading);

    auto* rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("presetRows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    column->addWidget(rows);

    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(tr("Add Preset…"), this);
    m_add->setObjectName(QStringLiteral("addPreset"));
    m_restore = new QPushButton(tr("Restore Default Presets"), this);
    m_restore->setObjectName(QStringLiteral("restorePresets"));
    m_games = new QPushButton(tr("Play Games…"), this);
    m_games->setObjectName(QStringLiteral("playGames"));
    for (QPushButton* button : {m_add, m_restore, m_games})
        button->setAutoDefault(false);
    buttons->addWidget(m_add);
    buttons->addWidget(m_restore);
    buttons->addStretch(1);
    buttons->addWidget(m_games);
    column->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &BreakTimeSettingsSection::addPreset);
    // No row is touched here; the new list comes back through presetsChanged, as for every other
    // change to the presets.
    connect(m_restore, &QPushButton::clicked, this, [this] { m_services.store.restoreDefaults(); });
    connect(m_games, &QPushButton::clicked, this, [this] { m_services.features.run(MenuFeature::games); });

    column->addWidget(editorNote(
        this,
        tr("Games — Packet Catcher, Cable Snake, Firewall Defender and Ping Pong — open in their own "
           "window (also View ▸ Games…). They pause when you switch away, sound is off until you turn "
           "it on, and they never touch your sessions.")));

    connect(&m_services.store, &BreakPresetStore::presetsChanged, this,
            &BreakTimeSettingsSection::rebuildRows);
    connect(&m_services.defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key != BreakTime::onKey)
            return;
        // The checkbox is being brought in line with a value already stored. Without the blocker,
        // setChecked would emit toggled and store that value again from inside the change
        // notification.
        const QSignalBlocker quiet(m_on);
        m_on->setChecked(m_services.defaults.boolean(BreakTime::onKey));
        refreshEnabled();
    });
    // An overlay can become ready or go away while the settings are open, so Try has to be updated
    // apart from any change to the switch or the list.
    connect(&m_services.breakTime, &BreakTime::overlayReadyChanged, this,
            &BreakTimeSettingsSection::refreshEnabled);
    connect(&m_services.features, &MenuFeatures::changed, this, &BreakTimeSettingsSection::refreshEnabled);
    // Has to come last: it fills m_rowsLayout and ends in refreshEnabled, which uses m_games, so
    // both must exist by now.
    rebuildRows();
}

// Throws away all rows and builds new ones from the store's current list. That is simpler than
// patching rows, since a move also changes which row shows the shortcut and which arrows are
// enabled.
void BreakTimeSettingsSection::rebuildRows()
{
    // A row's own button may be what changed the list: the old rows go once its click is over.
    for (const Row& row : std::as_const(m_rows)) {
        // Deletion waits for the event loop, so the old row is taken out of the layout and hidden
        // now; otherwise it would stay visible next to its replacement until then.
        m_rowsLayout->removeWidget(row.row);
        row.row->hide();
        row.row->deleteLater();
    }
    // The rows hold plain pointers to widgets that are about to be deleted, so they must be
    // forgotten before control returns to the event loop.
    m_rows.clear();
    const QList<BreakPreset>& presets = m_services.store.presets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const BreakPreset& preset = presets.at(i);
        Row row;
        row.row = new QWidget(m_rowsLayout->parentWidget());
        row.row->setObjectName(QStringLiteral("presetRow%1").arg(i));
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        // The shortcut belongs to the position, not to the preset: moving another preset to the
        // top moves the key text with it.
        const QString name = i == 0 ? preset.name + QStringLiteral("   ") + breakKeyText() : preset.name;
        row.name = new OneLineLabel(name, row.row);
        row.name->setObjectName(QStringLiteral("presetName"));
        QFont medium = row.name->font();
        medium.setWeight(QFont::Medium);
        row.name->setFont(medium);
        row.summary = new OneLineLabel(preset.summary(), row.row);
        row.summary->setObjectName(QStringLiteral("presetSummary"));
        QFont caption = row.summary->font();
        // Scales from the label's inherited font, so 10 pt becomes 8.5 pt.
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        row.summary->setFont(caption);
        row.summary->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(row.name);
        texts->addWidget(row.summary);
        line->addLayout(texts, 1);

        row.tryButton = smallButton(QStringLiteral("tryPreset"), tr("Try"), row.row);
        row.edit = smallButton(QStringLiteral("editPreset"), tr("Edit"), row.row);
        row.up = symbolButton(QStringLiteral("movePresetUp"), QStringLiteral("chevron.up"), tr("Move up"),
                              row.row);
        row.down = symbolButton(QStringLiteral("movePresetDown"), QStringLiteral("chevron.down"),
                                tr("Move down"), row.row);
        row.remove
            = symbolButton(QStringLiteral("deletePreset"), QStringLiteral("trash"), tr("Delete"), row.row);
        // The ends of the list have no neighbour to swap with. With three presets, Up is off for
        // row 0, Down is off for row 2, and row 1 has both.
        row.up->setEnabled(i > 0);
        row.down->setEnabled(i < presets.size() - 1);
        row.remove->setEnabled(presets.size() != 1);
        for (QWidget* control :
             std::initializer_list<QWidget*> {row.tryButton, row.edit, row.up, row.down, row.remove})
            line->addWidget(control);

        // The buttons remember the preset's id instead of its position and look the position up
        // when clicked, so a click can't land on a different preset that has taken the old index.
        const QUuid id = preset.id;
        const auto indexOf = [this, id]() -> qsizetype {
            const QList<BreakPreset>& now = m_services.store.presets();
            for (qsizetype at = 0; at < now.size(); ++at)
                if (now.at(at).id == id)
                    return at;
            // The -1 for a vanished preset is harmless downstream: editPreset, movePreset and
            // deletePreset all return on a negative index, and Try checks for it itself.
            return -1;
        };
        connect(row.tryButton, &QPushButton::clicked, this, [this, indexOf] {
            if (const qsizetype at = indexOf(); at >= 0)
                m_services.breakTime.start(m_services.store.presets().at(at));
        });
        connect(row.edit, &QPushButton::clicked, this, [this, indexOf] { editPreset(indexOf()); });
        connect(row.up, &QToolButton::clicked, this, [this, indexOf] { movePreset(indexOf(), -1); });
        connect(row.down, &QToolButton::clicked, this, [this, indexOf] { movePreset(indexOf(), +1); });
        connect(row.remove, &QToolButton::clicked, this, [this, indexOf] { deletePreset(indexOf()); });
        m_rowsLayout->addWidget(row.row);
        m_rows.append(row);
    }
    refreshEnabled();
}

// Reads the stored switch value instead of the checkbox. Edit, move and delete aren't affected by
// it, so presets can be prepared while break time is off.
void BreakTimeSettingsSection::refreshEnabled()
{
    const bool on = m_services.defaults.boolean(BreakTime::onKey);
    for (const Row& row : std::as_const(m_rows))
        row.tryButton->setEnabled(on && m_services.breakTime.isOverlayReady());
    m_games->setEnabled(on && m_services.features.has(MenuFeature::games));
}

void BreakTimeSettingsSection::addPreset()
{
    BreakPreset fresh;
    fresh.name = QStringLiteral("My Break");
    // The sheet belongs to the window and its callback captures the store alone, so saving doesn't
    // depend on this section. The list is read when Save is pressed, which keeps changes made
    // while the sheet was open.
    openEditor(new PresetEditor(
        fresh, tr("New Preset"),
        [store = &m_services.store](const BreakPreset& made) {
            store->setPresets(store->presets() + QList<BreakPreset> {made});
        },
        window()));
}

// The index is used just to pick the preset to show. On Save the preset is found again by id, so a
// reorder in the meantime doesn't matter; if it has been deleted, nothing is stored.
void BreakTimeSettingsSection::editPreset(qsizetype index)
{
    const QList<BreakPreset>& presets = m_services.store.presets();
    if (index < 0 || index >= presets.size())
        return;
    openEditor(new PresetEditor(
        presets.at(index), tr("Edit Preset"),
        [store = &m_services.store](const BreakPreset& edited) {
            QList<BreakPreset> list = store->presets();
            for (BreakPreset& preset : list) {
                if (preset.id == edited.id) {
                    preset = edited;
                    store->setPresets(list);
                    return;
                }
            }
        },
        window()));
}

void BreakTimeSettingsSection::openEditor(PresetEditor* editor)
{
    // One sheet at a time.
    if (m_editor)
        m_editor->reject();
    // A QPointer, because the sheet deletes itself on closing; editor() then returns null without
    // any cleanup here. open() returns at once, and the result arrives through the save callback.
    m_editor = editor;
    editor->open();
}

// Works on a copy and stores it whole. With three presets, index 0 and offset -1 give target -1,
// and index 2 and offset +1 give target 3; both return without storing anything.
void BreakTimeSettingsSection::movePreset(qsizetype index, int offset)
{
    QList<BreakPreset> list = m_services.store.presets();
    const qsizetype target = index + offset;
    if (index < 0 || index >= list.size() || target < 0 || target >= list.size())
        return;
    list.swapItemsAt(index, target);
    m_services.store.setPresets(list);
}

void BreakTimeSettingsSection::deletePreset(qsizetype index)
{
    QList<BreakPreset> list = m_services.store.presets();
    // The list never empties from here: the last preset's delete button is disabled.
    if (index < 0 || index >= list.size() || list.size() == 1)
        return;
    list.removeAt(index);
    m_services.store.setPresets(list);
}
