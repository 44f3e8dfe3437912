/*
 * Edits a session's port forwards, its agent and X11 switches and its free-form ssh options.
 * Controls write into the model's working copy, and sessionChanged brings refresh, which shows
 * that copy again. The list rows are tied to forwards by id: refresh compares the ids with the
 * model's list, has makeRow build a new set when they differ, and then fills in the values. Adding
 * and removing go to the model first, and the rows follow from its signal.
 */
#include "gui/editor/ForwardingTab.h"

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/NumberField.h"
#include "gui/platform/Symbols.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ForwardingTab::ForwardingTab(SessionEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    QFormLayout* form = addEditorSection(this, QStringLiteral("Port Forwarding"));
    auto* rows = new QWidget(this);
    m_rowsPlace = new QVBoxLayout(rows);
    m_rowsPlace->setContentsMargins(0, 0, 0, 0);
    form->addRow(rows);
    auto* add = new QPushButton(QStringLiteral("Add Forward"), this);
    add->setObjectName(QStringLiteral("addForwardButton"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, &m_model, &SessionEditorModel::addForward);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    form->addRow(addRow);

    form = addEditorSection(this, QStringLiteral("Forwarding"));
    m_agent = toggle(this, QStringLiteral("agentForwardingToggle"), QStringLiteral("Agent forwarding (-A)"),
                     [this](bool on) { m_model.edit([&](Session& s) { s.agentForwarding = on; }); });
    form->addRow(m_agent);
    m_x11 = toggle(this, QStringLiteral("x11ForwardingToggle"), QStringLiteral("X11 forwarding (-X)"),
                   [this](bool on) { m_model.edit([&](Session& s) { s.x11Forwarding = on; }); });
    form->addRow(m_x11);

    form = addEditorSection(this, QStringLiteral("Extra ssh options (one per line)"));
    m_extra = new QPlainTextEdit(this);
    m_extra->setObjectName(QStringLiteral("extraOptionsEditor"));
    m_extra->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_extra->setMinimumHeight(70);
    // Tab moves on to the next control instead of putting a tab character into the options.
    m_extra->setTabChangesFocus(true);
    // This signal also fires when code sets the text, unlike the textEdited signal behind the line
    // fields. That is why refresh blocks signals around setPlainText.
    connect(m_extra, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_extra->toPlainText();
        m_model.edit([&](Session& s) { s.extraOptions = text; });
    });
    form->addRow(m_extra);
    form->addRow(editorNote(this, QStringLiteral("For example: RequiredRSASize=768 or ProxyCommand=…")));
    // Imported sessions may bring such options unseen.
    m_warning = editorWarning(this);
    m_warning->setObjectName(QStringLiteral("localCommandWarning"));
    form->addRow(m_warning);
    column->addStretch(1);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &ForwardingTab::refresh);
    refresh();
}

// Builds the widgets of one forward without its values, which refresh fills in afterwards. The
// handlers capture the id and look the entry up on each edit, so they don't depend on its
// position, and an id that is no longer in the list changes nothing. The index serves just to make
// object names such as forwardPort0, counted from zero.
ForwardingTab::Row ForwardingTab::makeRow(const QUuid& id, int index)
{
    Row row;
    row.id = id;
    row.widget = new QWidget(this);
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    const QString number = QString::number(index);

    row.type = enumPicker<ForwardType>(row.widget, QStringLiteral("forwardType") + number,
                                       {{ForwardType::local, "Local (-L)"},
                                        {ForwardType::remote, "Remote (-R)"},
                                        {ForwardType::dynamic, "Dynamic SOCKS (-D)"}},
                                       [this, id](ForwardType type) {
                                           editEntry<PortForward>(m_model, &Session::forwards, id,
                                                                  [&](PortForward& f) { f.type = type; });
                                       });
    row.type->setFixedWidth(150);
    row.bindPort = new NumberField(row.widget);
    row.bindPort->setObjectName(QStringLiteral("forwardPort") + number);
    row.bindPort->setFixedWidth(60);
    row.bindPort->setToolTip(QStringLiteral("Port"));
    connect(row.bindPort, &NumberField::valueEdited, this, [this, id](double port) {
        // Ports arrive as doubles and are stored as whole numbers; the cast cuts off a fraction.
        editEntry<PortForward>(m_model, &Session::forwards, id,
                               [&](PortForward& f) { f.bindPort = int(port); });
    });

    // The destination hides for a dynamic forward and keeps its values.
    row.destination = new QWidget(row.widget);
    auto* destination = new QHBoxLayout(row.destination);
    destination->setContentsMargins(0, 0, 0, 0);
    // The arrow is a child of the destination widget, so it is hidden along with the host and
    // port.
    destination->addWidget(new QLabel(QStringLiteral("→"), row.destination));
    row.destHost = textField(row.destination, QStringLiteral("forwardHost") + number, QString(),
                             [this, id](const QString& text) {
                                 editEntry<PortForward>(m_model, &Session::forwards, id,
                                                        [&](PortForward& f) { f.destHost = text; });
                             });
    row.destHost->setToolTip(QStringLiteral("Host"));
    destination->addWidget(row.destHost, 1);
    row.destPort = new NumberField(row.destination);
    row.destPort->setObjectName(QStringLiteral("forwardDestPort") + number);
    row.destPort->setFixedWidth(60);
    row.destPort->setToolTip(QStringLiteral("Port"));
    connect(row.destPort, &NumberField::valueEdited, this, [this, id](double port) {
        editEntry<PortForward>(m_model, &Session::forwards, id,
                               [&](PortForward& f) { f.destPort = int(port); });
    });
    destination->addWidget(row.destPort);

    auto* remove = new QToolButton(row.widget);
    remove->setObjectName(QStringLiteral("removeForward") + number);
    remove->setAutoRaise(true);
    remove->setIcon(symbolIcon(QStringLiteral("minus.circle")));
    remove->setToolTip(QStringLiteral("Remove this port forward"));
    // The model's signal can lead to refresh dropping this very row while its button is still
    // handling the click. dropRowLater therefore hides and detaches the row at once but leaves its
    // deletion to the event loop.
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model.removeForward(id); });

    line->addWidget(row.type);
    line->addWidget(row.bindPort);
    line->addWidget(row.destination, 1);
    // Takes no width while the destination, with stretch 1, fills the line. Once the destination
    // is hidden for a dynamic forward, this spacer expands instead and keeps the remove button at
    // the right edge.
    line->addStretch(0);
    line->addWidget(remove);
    return row;
}

// Brings the tab in line with the working copy. It also runs after the user's own edits, so
// controls being typed in must not be rebuilt or reset when nothing about them has changed.
void ForwardingTab::refresh()
{
    const Session& s = m_model.session();
    // Compares ids, not contents. Editing the host of B in A, B keeps the row widgets and with
    // them the focus; going from A, B to A, B, C differs in size, so the old rows are dropped and
    // three new ones are built.
    if (!sameIdentities(m_rows, s.forwards)) {
        for (const Row& row : m_rows)
            dropRowLater(row.widget);
        m_rows.clear();
        for (int i = 0; i < s.forwards.size(); ++i) {
            m_rows.append(makeRow(s.forwards[i].id, i));
            // Moves the row from the tab, its parent in makeRow, to the widget that holds the
            // list.
            m_rowsPlace->addWidget(m_rows.last().widget);
            // A widget added to a page that is already on screen does not appear at that moment by
            // itself.
            m_rows.last().widget->show();
        }
    }
    // By now the rows match the forwards in number and order, so one index serves both lists.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const PortForward& forward = s.forwards[i];
        const Row& row = m_rows[i];
        selectValue(row.type, forward.type);
        row.bindPort->setValue(forward.bindPort);
        // The host and port are still written below while hidden, so they are current if the type
        // changes back.
        row.destination->setVisible(forward.type != ForwardType::dynamic);
        showText(row.destHost, forward.destHost);
        row.destPort->setValue(forward.destPort);
    }
    showChecked(m_agent, s.agentForwarding);
    showChecked(m_x11, s.x11Forwarding);
    // Setting the text would move the cursor to the start and clear the undo history. While the
    // user types, the model already has the same text, so this is skipped; it runs when the
    // options were changed from elsewhere.
    if (m_extra->toPlainText() != s.extraOptions) {
        const QSignalBlocker block(m_extra);
        m_extra->setPlainText(s.extraOptions);
    }
    const std::optional<QString> warning = m_model.localCommandWarning();
    // Without a warning the label is emptied as well as hidden, so no earlier text stays in it.
    m_warning->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
}
