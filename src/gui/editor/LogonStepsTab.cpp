/*
 * Shows the working copy's logon steps as a column of rows and sends each edit back to the model
 * under the step's id. Adding, removing and editing all change only the model; sessionChanged then
 * brings refresh(), which first makes the rows match the steps and then fills them in. Rows are
 * replaced only when the ids differ, so typing in a row keeps its widgets, focus and cursor.
 */
#include "gui/editor/LogonStepsTab.h"

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/EditorControls.h"
#include "gui/editor/EditorStyle.h"
#include "gui/platform/Symbols.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

LogonStepsTab::LogonStepsTab(SessionEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* noteGroup = new QGroupBox(this);
    auto* noteColumn = new QVBoxLayout(noteGroup);
    m_note = editorNote(noteGroup);
    m_note->setObjectName(QStringLiteral("logonNote"));
    noteColumn->addWidget(m_note);
    column->addWidget(noteGroup);

    auto* steps = new QGroupBox(QStringLiteral("Expect / Send (in order)"), this);
    steps->setObjectName(QStringLiteral("logonStepsGroup"));
    auto* stepsColumn = new QVBoxLayout(steps);
    // A layout of its own for the rows, so that rebuildRows() can append to it and the rows still
    // stay above the Add Step button.
    m_rowsPlace = new QVBoxLayout;
    m_rowsPlace->setContentsMargins(0, 0, 0, 0);
    stepsColumn->addLayout(m_rowsPlace);
    m_add = new QPushButton(QStringLiteral("Add Step"), steps);
    m_add->setObjectName(QStringLiteral("addLogonStepButton"));
    // In a dialog, an auto-default button can be pressed by Enter in a text field, which would add
    // a step by accident.
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, &m_model, &SessionEditorModel::addLogonStep);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    stepsColumn->addLayout(addRow);
    column->addWidget(steps);
    column->addStretch(1);

    connect(&m_model, &SessionEditorModel::sessionChanged, this, &LogonStepsTab::refresh);
    refresh();
}

// Builds the widgets of one row but leaves them empty; refresh() fills them in right after a
// rebuild. The handlers hold the step's id and not its index, so an edit finds its step by
// identity. The index, counted from 0, only goes into the object names, such as logonExpect0 for
// the first row.
LogonStepsTab::Row LogonStepsTab::makeRow(const QUuid& id, int index)
{
    Row row;
    row.id = id;
    row.widget = new QWidget(this);
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    const QString number = QString::number(index);

    auto* waitLabel = new QLabel(QStringLiteral("Wait for"), row.widget);
    row.expect = new QLineEdit(row.widget);
    row.expect->setObjectName(QStringLiteral("logonExpect") + number);
    row.expect->setPlaceholderText(QStringLiteral("#"));
    waitLabel->setBuddy(row.expect);
    connect(row.expect, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        editEntry<ExpectSend>(m_model, &Session::logonSteps, id, [&](ExpectSend& s) { s.expect = text; });
    });

    auto* arrow = new QLabel(row.widget);
    arrow->setPixmap(symbolPixmap(QStringLiteral("arrow.right"), 14,
                                  palette().color(QPalette::PlaceholderText), devicePixelRatioF()));

    auto* sendLabel = new QLabel(QStringLiteral("Send"), row.widget);
    row.send = new QLineEdit(row.widget);
    row.send->setObjectName(QStringLiteral("logonSend") + number);
    sendLabel->setBuddy(row.send);
    connect(row.send, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        editEntry<ExpectSend>(m_model, &Session::logonSteps, id, [&](ExpectSend& s) { s.send = text; });
    });

    row.hide = new QCheckBox(QStringLiteral("Hide"), row.widget);
    row.hide->setObjectName(QStringLiteral("logonHide") + number);
    // Fires for setChecked as well, which is why refresh() blocks this box while it sets it.
    connect(row.hide, &QCheckBox::toggled, this, [this, id](bool on) {
        editEntry<ExpectSend>(m_model, &Session::logonSteps, id, [&](ExpectSend& s) { s.hidden = on; });
    });

    auto* remove = new QToolButton(row.widget);
    remove->setObjectName(QStringLiteral("removeLogonStep") + number);
    remove->setAutoRaise(true);
    remove->setIcon(symbolIcon(QStringLiteral("minus.circle")));
    remove->setToolTip(QStringLiteral("Remove this step"));
    // Only the model is told. The row itself goes away when the changed list of ids reaches
    // refresh().
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model.removeLogonStep(id); });

    line->addWidget(waitLabel);
    line->addWidget(row.expect, 2);
    line->addWidget(arrow);
    line->addWidget(sendLabel);
    line->addWidget(row.send, 3);
    line->addWidget(row.hide);
    line->addWidget(remove);
    return row;
}

// Replaces all rows, in the order of the steps. This can run while a click on a row's own remove
// button is still being handled, so the old widgets must outlive this call and are handed to
// dropRowLater instead of being deleted here.
void LogonStepsTab::rebuildRows()
{
    for (const Row& row : m_rows)
        dropRowLater(row.widget);
    m_rows.clear();
    const QList<ExpectSend>& steps = m_model.session().logonSteps;
    for (int i = 0; i < steps.size(); ++i) {
        m_rows.append(makeRow(steps[i].id, i));
        // Adding the widget to the layout also moves it from the tab, where makeRow() created it,
        // into the steps group.
        m_rowsPlace->addWidget(m_rows.last().widget);
        // A child added to a parent that is already on screen does not appear at once by itself.
        m_rows.last().widget->show();
    }
}

// With steps A and B, typing in B leaves the ids as they are, and only the contents are written.
// Removing A leaves one id against two rows, so the rows are rebuilt and B becomes row 0.
void LogonStepsTab::refresh()
{
    const Session& session = m_model.session();
    m_note->setText(m_model.logonNote());

    if (!sameIdentities(m_rows, session.logonSteps))
        rebuildRows();

    // Rows and steps are paired by position, which holds only because the check above has just
    // made both lists carry the same ids in the same order.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const ExpectSend& step = session.logonSteps[i];
        const Row& row = m_rows[i];
        showText(row.expect, step.expect);
        showText(row.send, step.send);
        // Masked or plain, the text stays the same.
        row.send->setEchoMode(step.hidden ? QLineEdit::Password : QLineEdit::Normal);
        // The placeholder is not masked by the password echo mode, so a hidden step shows none.
        row.send->setPlaceholderText(step.hidden ? QString() : QStringLiteral("terminal length 0"));
        const QSignalBlocker block(row.hide);
        row.hide->setChecked(step.hidden);
    }
}
