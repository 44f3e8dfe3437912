/*
 * Lets the user choose which SSH algorithms a session offers: a mode at the top, a picker for the
 * kind, and the list of that kind's algorithms, which can be ticked in custom mode only. Data runs
 * in a circle: a control calls edit, edit changes the session in the model, and the model's
 * sessionChanged signal brings refresh, which sets the controls from the session. The catalog
 * arrives separately, and until then the list is empty and edits do nothing. The list's rows are
 * rebuilt only when the kind shown or the sort of row changes; otherwise they are updated in
 * place.
 */
#include "gui/editor/AlgorithmsEditor.h"

#include "core/editor/AlgorithmChoice.h"
#include "core/editor/SessionEditorModel.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/SegmentedControl.h"
#include "gui/platform/Symbols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Ties a mode to its radio button's label and to the help text that refresh shows while that mode
// is set.
struct ModeText
{
    AlgorithmMode mode;
    const char* label;
    const char* help;
};

const ModeText modeTexts[] = {
    {AlgorithmMode::openSSHDefault, "OpenSSH defaults (secure)",
     "Uses OpenSSH's secure defaults. Old network gear may need legacy algorithms."},
    {AlgorithmMode::allSupported, "All supported, including legacy",
     "Offers every algorithm OpenSSH supports, strongest first, so both modern and legacy servers connect "
     "(3DES, CBC, SHA-1 key exchange, ssh-rsa, HMAC-MD5…)."},
    {AlgorithmMode::custom, "Custom",
     "Pick exactly which algorithms to offer. Legacy items are weaker and off by default."},
};

// The order here is the order of the segments in the picker.
const std::pair<AlgorithmKind, const char*> kindLabels[] = {
    {AlgorithmKind::cipher, "Ciphers"},
    {AlgorithmKind::kex, "Key Exchange"},
    {AlgorithmKind::mac, "MACs"},
    {AlgorithmKind::hostKey, "Host Key Algorithms"},
    {AlgorithmKind::pubkey, "Public Key Algorithms"},
};

QLabel* legacyBadge(QWidget* parent)
{
    auto* badge = new QLabel(QStringLiteral("legacy"), parent);
    badge->setObjectName(QStringLiteral("legacyBadge"));
    badge->setToolTip(QStringLiteral("Weaker, older algorithm — only enable it for devices that need it"));
    QFont small = badge->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small.setWeight(QFont::DemiBold);
    badge->setFont(small);
    badge->setStyleSheet(QStringLiteral("QLabel { color: #ff9f0a; background-color: rgba(255, 159, 10, 51); "
                                        "border-radius: 7px; padding: 1px 5px; }"));
    return badge;
}

// The empty circle is drawn in the widget's placeholder colour and at its pixel ratio, so the
// widget passed in should be one on the same screen as the list.
QPixmap stateIcon(bool on, const QWidget* widget)
{
    return on ? symbolIcon(QStringLiteral("checkmark.circle.fill")).pixmap(16, 16)
              : symbolPixmap(QStringLiteral("circle"), 16, widget->palette().color(QPalette::PlaceholderText),
                             widget->devicePixelRatioF());
}

} // namespace

AlgorithmsEditor::AlgorithmsEditor(SessionEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Algorithms:"), this), 0, Qt::AlignTop);
    auto* radios = new QVBoxLayout;
    m_modes = new QButtonGroup(this);
    for (const ModeText& mode : modeTexts) {
        auto* radio = new QRadioButton(QString::fromUtf8(mode.label), this);
        radio->setObjectName(QStringLiteral("algorithmMode.") + toText(mode.mode));
        // The button's id is the mode's number; the click handler casts it back and refresh finds
        // the button by it.
        m_modes->addButton(radio, int(mode.mode));
        radios->addWidget(radio);
    }
    // idClicked comes from a click by the user and not from setChecked, so refresh can tick a
    // button without starting another edit.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int mode) {
        edit([&](SSHAlgorithms& a, const SSHAlgorithmCatalog& c) {
            AlgorithmChoice::setMode(a, c, AlgorithmMode(mode));
        });
    });
    modeRow->addLayout(radios);
    modeRow->addStretch(1);
    column->addLayout(modeRow);

    m_help = editorNote(this);
    m_help->setObjectName(QStringLiteral("algorithmHelp"));
    column->addWidget(m_help);

    m_kinds = new SegmentedControl(this);
    m_kinds->setObjectName(QStringLiteral("algorithmKindPicker"));
    for (const auto& [kind, label] : kindLabels)
        m_kinds->addSegment(QString::fromUtf8(label), int(kind));
    connect(m_kinds, &SegmentedControl::activated, this, [this](const QVariant& kind) {
        // The kind shown belongs to this view and not to the session, so no signal of the model
        // follows and refresh has to be called here.
        m_kind = AlgorithmKind(kind.toInt());
        refresh();
    });
    column->addWidget(m_kinds, 0, Qt::AlignLeft);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("algorithmList"));
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_list, 1);

    auto* bottom = new QHBoxLayout;
    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The change is kept by value in the click handler, because the button outlives this
    // constructor. The handlers that use m_kind read it at the click, so they act on the kind
    // shown at that moment.
    const auto addButton = [&](const QString& text, const QString& name,
                               std::function<void(SSHAlgorithms&, const SSHAlgorithmCatalog&)> change) {
        auto* button = new QPushButton(text, m_buttons);
        button->setObjectName(name);
        // Inside a dialog a push button is auto-default and could be pressed by Return; this keeps
        // Return from changing the whole list.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, change] { edit(change); });
        buttons->addWidget(button);
    };
    addButton(QStringLiteral("Enable All"), QStringLiteral("enableAllButton"),
              [this](SSHAlgorithms& a, const SSHAlgorithmCatalog& c) {
                  AlgorithmChoice::replaceCurrentKind(a, m_kind, c.supported(m_kind));
              });
    addButton(QStringLiteral("Defaults Only"), QStringLiteral("defaultsOnlyButton"),
              [this](SSHAlgorithms& a, const SSHAlgorithmCatalog& c) {
                  AlgorithmChoice::replaceCurrentKind(a, m_kind, c.defaults(m_kind));
              });
    addButton(QStringLiteral("Enable All Kinds, Including Legacy"), QStringLiteral("enableAllKindsButton"),
              [](SSHAlgorithms& a, const SSHAlgorithmCatalog& c) { AlgorithmChoice::enableAllKinds(a, c); });
    bottom->addWidget(m_buttons);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("sshVersion"));
    m_version->setTextFormat(Qt::PlainText);
    QFont smallest = m_version->font();
    smallest.setPointSizeF(smallest.pointSizeF() * 0.75);
    m_version->setFont(smallest);
    m_version->setForegroundRole(QPalette::PlaceholderText);
    // A long version text wraps rather than widening the sheet.
    m_version->setWordWrap(true);
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(m_version, 1);
    column->addLayout(bottom);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &AlgorithmsEditor::refresh);
    // Shows the session's mode and help text before any catalog is there; the rows and the version
    // follow with the catalog.
    refresh();
    m_model.whenCatalogLoaded(this, [this](const SSHAlgorithmCatalog& catalog) {
        m_catalog = catalog;
        // The refresh above already recorded this kind and mode as built, with an empty list.
        // Without the reset, the next refresh would find nothing changed and leave the list empty.
        m_builtFor.reset();
        refresh();
    });
}

// The path for changes to the algorithms from this view. The change needs the catalog, so it is
// dropped while there is none. It runs inside the model's own edit and touches only the session's
// algorithms; the controls are not updated here but by refresh.
void AlgorithmsEditor::edit(const std::function<void(SSHAlgorithms&, const SSHAlgorithmCatalog&)>& change)
{
    if (!m_catalog)
        return;
    m_model.edit([&](Session& s) { change(s.algorithms, *m_catalog); });
}

// Fills the list anew for the current kind, with check boxes in custom mode and plain state icons
// otherwise. Neither ticks nor icons are set here: refresh does that right after, from m_rows.
void AlgorithmsEditor::rebuildRows()
{
    const bool custom = m_model.session().algorithms.mode == AlgorithmMode::custom;
    // Rows go from the list at once (tests and the user look at it before events run).
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* widget = m_list->itemWidget(m_list->item(i)))
            dropRowLater(widget);
    m_list->clear();
    m_rows.clear();
    // Recorded even when there is no catalog yet, so an empty list counts as built until the
    // catalog's arrival clears this.
    m_builtFor = std::pair {m_kind, custom};
    if (!m_catalog)
        return;
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const QString& name : AlgorithmChoice::listed(*m_catalog, m_kind)) {
        Row row;
        row.name = name;
        auto* widget = new QWidget(m_list);
        auto* line = new QHBoxLayout(widget);
        line->setContentsMargins(6, 1, 6, 1);
        line->setSpacing(6);
        if (custom) {
            row.check = new QCheckBox(name, widget);
            row.check->setObjectName(QStringLiteral("algorithm:") + name);
            row.check->setFont(mono);
            // Each check box keeps the kind it was built for, so its click changes that kind
            // whatever the picker shows later.
            const AlgorithmKind kind = m_kind;
            connect(row.check, &QCheckBox::clicked, this, [this, kind, name](bool on) {
                edit([&](SSHAlgorithms& a, const SSHAlgorithmCatalog& c) {
                    AlgorithmChoice::setChecked(a, c, kind, name, on);
                });
            });
            line->addWidget(row.check);
        } else {
            row.icon = new QLabel(widget);
            row.icon->setObjectName(QStringLiteral("algorithmState:") + name);
            auto* label = new QLabel(name, widget);
            label->setTextFormat(Qt::PlainText);
            label->setFont(mono);
            line->addWidget(row.icon);
            line->addWidget(label);
        }
        if (AlgorithmChoice::isLegacy(*m_catalog, m_kind, name))
            line->addWidget(legacyBadge(widget));
        line->addStretch(1);
        auto* item = new QListWidgetItem(m_list);
        // The list does not size an item by the widget placed on it, so the height is passed on by
        // hand, once the line holds all its parts.
        item->setSizeHint(widget->sizeHint());
        m_list->setItemWidget(item, widget);
        m_rows.append(row);
    }
}

// Brings every control in line with the session and can be called at any time, with or without a
// catalog. It writes nothing to the model.
void AlgorithmsEditor::refresh()
{
    const SSHAlgorithms& algorithms = m_model.session().algorithms;
    const bool custom = algorithms.mode == AlgorithmMode::custom;
    {
        const QSignalBlocker block(m_modes);
        if (QAbstractButton* button = m_modes->button(int(algorithms.mode)))
            button->setChecked(true);
    }
    // The modes stay disabled until the catalog is there, since edit would drop the click while
    // the button still showed it as chosen.
    for (QAbstractButton* button : m_modes->buttons())
        button->setEnabled(m_catalog.has_value());
    for (const ModeText& mode : modeTexts)
        if (mode.mode == algorithms.mode)
            m_help->setText(QString::fromUtf8(mode.help));
    m_kinds->setCurrentValue(int(m_kind));
    // Going from the OpenSSH defaults to all supported keeps the rows and only swaps their icons;
    // going to custom needs check boxes and so a rebuild. An unset m_builtFor differs from any
    // pair and forces one.
    if (m_builtFor != std::pair {m_kind, custom})
        rebuildRows();
    // Rows exist only once a catalog has been set, so the catalog read in this loop is there
    // whenever the loop has a row to visit.
    for (const Row& row : m_rows) {
        if (row.check) {
            const QSignalBlocker block(row.check);
            row.check->setChecked(AlgorithmChoice::isChecked(algorithms, *m_catalog, m_kind, row.name));
        } else {
            // Outside custom mode the icon tells whether the mode in force offers the algorithm;
            // in custom mode the tick shows the user's own choice.
            row.icon->setPixmap(
                stateIcon(AlgorithmChoice::isEnabled(algorithms, *m_catalog, m_kind, row.name), this));
        }
    }
    // The bulk buttons replace lists of choices, so they show only in the mode where single
    // choices can be made.
    m_buttons->setVisible(custom);
    m_version->setText(m_catalog ? m_catalog->version() : QString());
}
