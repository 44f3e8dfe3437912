/*
 * Edits a command's steps as a column of rows, each working on its own copy of a step. A change in
 * a field, or in the options popup through report(), goes into the row's m_step, and the whole
 * step is sent up in edited(); StepsEditor finds the list entry by id and replaces it. Moves and
 * removals go up as requests, change m_steps and then run layOut(), which matches rows to the
 * list. An existing row is never reloaded from m_steps, so values flow from row to list. Code that
 * adds, drops or reorders steps must call layOut() before stepsChanged, so listeners find rows and
 * list in agreement.
 */
#include "gui/commands/StepsEditor.h"

#include "core/commands/CommandEditing.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using commandediting::StepMenuItem;

// The number and wait columns have fixed widths, so they line up from row to row; the send field
// takes the rest.
constexpr int waitWidth = 130;
constexpr int numberWidth = 16;
constexpr int optionsWidth = 340;

QToolButton* symbolButton(QWidget* parent, const QString& name, const QString& symbol, const QString& help)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol));
    button->setAutoRaise(true);
    button->setToolTip(help);
    return button;
}

QString menuTitle(StepMenuItem item)
{
    switch (item) {
    case StepMenuItem::moveUp:
        return QStringLiteral("Move Up");
    case StepMenuItem::moveDown:
        return QStringLiteral("Move Down");
    case StepMenuItem::remove:
        return QStringLiteral("Remove Step");
    }
    // The switch has no default, so a compiler can warn when a new menu item lacks a title; a
    // value outside the enum gives an empty string.
    return {};
}

} // namespace

// ---- ArrowStepper ---------------------------------------------------------------------------

ArrowStepper::ArrowStepper(int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("stepUp"));
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("stepDown"));
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        button->setFixedSize(18, 11);
        // Holding an arrow repeats clicked, and each repeat is one more stepBy() with its own
        // valueChanged.
        button->setAutoRepeat(true);
        column->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    refresh();
}

// Neither clamps nor emits, so loading a step into the popup can't come back through report() as
// an edit.
void ArrowStepper::setValue(int value)
{
    m_value = value;
    refresh();
}

void ArrowStepper::stepBy(int steps)
{
    // A press moves within the range; from outside it, one press lands inside.
    if ((steps > 0 && m_value >= m_maximum) || (steps < 0 && m_value <= m_minimum) || steps == 0)
        return;
    // With a range of 0 to 100 and a step of 25, 90 goes up to 100 because 115 is clamped. A
    // stored 400 goes down to 100 in one press, because 375 is clamped too.
    const int next = std::clamp(m_value + steps * m_step, m_minimum, m_maximum);
    if (next == m_value)
        return;
    // The value is stored before the signal because StepOptions::report() reads value() instead of
    // the signal's argument.
    m_value = next;
    refresh();
    Q_EMIT valueChanged(m_value);
}

// Comparing by order, not equality, covers values outside the range: at 400 with a maximum of 100,
// Up is off and Down stays on, which is the way back in.
void ArrowStepper::refresh()
{
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > m_minimum);
}

// ---- StepOptions ----------------------------------------------------------------------------

StepOptions::StepOptions(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("stepOptions"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(optionsWidth);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(14, 12, 14, 12);
    m_match = new QComboBox(this);
    m_match->setObjectName(QStringLiteral("matchPicker"));
    m_match->addItem(QStringLiteral("At end of line (prompt)"), int(CommandStep::Match::lineEnd));
    m_match->addItem(QStringLiteral("Anywhere in output"), int(CommandStep::Match::anywhere));
    form->addRow(QStringLiteral("Match"), m_match);

    // Builds one label and stepper line. The pointers come in by reference, so the call fills the
    // members themselves. The labels stay blank until setStep() writes them, and both steppers
    // share report().
    auto stepperRow
        = [this, form](ArrowStepper*& stepper, QLabel*& label, int minimum, int maximum, int step) {
              auto* row = new QHBoxLayout;
              label = new QLabel(this);
              label->setTextFormat(Qt::PlainText);
              stepper = new ArrowStepper(minimum, maximum, step, this);
              row->addWidget(label, 1);
              row->addWidget(stepper);
              form->addRow(row);
              connect(stepper, &ArrowStepper::valueChanged, this, &StepOptions::report);
          };
    stepperRow(m_timeout, m_timeoutLabel, commandediting::minTimeoutSeconds,
               commandediting::maxTimeoutSeconds, 1);
    m_timeout->setObjectName(QStringLiteral("timeoutStepper"));
    stepperRow(m_delay, m_delayLabel, 0, commandediting::maxDelayMs, commandediting::delayStepMs);
    m_delay->setObjectName(QStringLiteral("delayStepper"));
    // Connected last on purpose. Adding the first item moves the current index from -1 to 0, and
    // an earlier connection would run report() while the steppers are still null.
    connect(m_match, &QComboBox::currentIndexChanged, this, &StepOptions::report);
}

void StepOptions::setStep(const CommandStep& step)
{
    // Without the block, a new index would run report() with the steppers' old numbers. The row
    // would write those into its m_step, which is the very step being read here.
    const QSignalBlocker block(m_match);
    // Looked up by the stored enum value, so the order of the picker's items is free to change.
    m_match->setCurrentIndex(m_match->findData(int(step.match)));
    // Values from a file may lie outside what the arrows reach: shown as stored.
    m_timeout->setValue(int(std::clamp<qint64>(step.timeoutSeconds, INT_MIN, INT_MAX)));
    // The steppers hold an int, so the number is clamped before the cast and can't wrap around:
    // 3000000000 becomes 2147483647. The labels below take the step's own number.
    m_delay->setValue(int(std::clamp<qint64>(step.delayMs, INT_MIN, INT_MAX)));
    m_timeoutLabel->setText(QStringLiteral("Give up after %1 s").arg(step.timeoutSeconds));
    m_delayLabel->setText(QStringLiteral("Pause before typing: %1 ms").arg(step.delayMs));
}

// Any one control changing sends all three values, so the row can overwrite its options without
// knowing which moved. The label texts repeat those in setStep() and have to be changed together
// with them.
void StepOptions::report()
{
    const auto match = CommandStep::Match(m_match->currentData().toInt());
    m_timeoutLabel->setText(QStringLiteral("Give up after %1 s").arg(m_timeout->value()));
    m_delayLabel->setText(QStringLiteral("Pause before typing: %1 ms").arg(m_delay->value()));
    Q_EMIT edited(match, m_timeout->value(), m_delay->value());
}

// ---- StepRow --------------------------------------------------------------------------------

StepRow::StepRow(const CommandStep& step, QWidget* parent)
    : QWidget(parent)
    , m_step(step)
{
    setObjectName(QStringLiteral("stepRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QFont mono = monospacedFont(font(), 13);

    m_numberLabel = new QLabel(this);
    m_numberLabel->setObjectName(QStringLiteral("stepNumber"));
    QFont numberFont = sizedFont(font(), 11, QFont::Bold);
    m_numberLabel->setFont(numberFont);
    m_numberLabel->setForegroundRole(QPalette::PlaceholderText);
    m_numberLabel->setAlignment(Qt::AlignCenter);
    m_numberLabel->setFixedWidth(numberWidth);

    m_wait = new QLineEdit(step.wait, this);
    m_wait->setObjectName(QStringLiteral("waitField"));
    m_wait->setAccessibleName(QStringLiteral("Wait for"));
    m_wait->setPlaceholderText(QStringLiteral("# | $ | %"));
    m_wait->setFont(mono);
    m_wait->setFixedWidth(waitWidth);
    m_wait->setToolTip(QStringLiteral(
        "Text to wait for before typing. Separate several choices with |. Leave empty to type right away."));
    // The change goes into m_step first and then the whole step is reported, because StepsEditor
    // replaces its entry with what it receives. The other fields below work the same way.
    connect(m_wait, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_step.wait = text;
        Q_EMIT edited(m_step);
    });

    auto* arrow = new QLabel(this);
    arrow->setPixmap(symbolPixmap(QStringLiteral("arrow.right"), 12,
                                  palette().color(QPalette::PlaceholderText), devicePixelRatioF()));

    m_send = new QLineEdit(step.send, this);
    m_send->setObjectName(QStringLiteral("sendField"));
    m_send->setAccessibleName(QStringLiteral("Type"));
    m_send->setPlaceholderText(QStringLiteral("configure terminal"));
    m_send->setFont(mono);
    connect(m_send, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_step.send = text;
        Q_EMIT edited(m_step);
    });

    m_enter = new QCheckBox(QStringLiteral("\u23CE"), this);
    m_enter->setObjectName(QStringLiteral("enterBox"));
    m_enter->setToolTip(QStringLiteral("Press Enter after typing"));
    // Set before the connection below, so building a row for a ticked step reports no edit. The
    // two text fields get their text in the constructor call for the same effect.
    m_enter->setChecked(step.pressEnter);
    connect(m_enter, &QCheckBox::toggled, this, [this](bool on) {
        m_step.pressEnter = on;
        Q_EMIT edited(m_step);
    });

    m_optionsButton
        = symbolButton(this, QStringLiteral("stepOptionsButton"), QStringLiteral("slider.horizontal.3"),
                       QStringLiteral("Timeout, delay, and how to match"));
    connect(m_optionsButton, &QToolButton::clicked, this, &StepRow::showOptions);

    m_more = symbolButton(this, QStringLiteral("stepMoreButton"), QStringLiteral("ellipsis.circle"),
                          QStringLiteral("More"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a button that has a menu.
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // QToolButton::setMenu() takes no ownership, so the button is made the menu's parent and
    // deletes it.
    m_menu = new QMenu(m_more);
    m_menu->setObjectName(QStringLiteral("stepMenu"));
    // Filled on opening, because the moves on offer depend on the row's place, which is unknown
    // here and changes as steps come and go.
    connect(m_menu, &QMenu::aboutToShow, this, &StepRow::fillMenu);
    m_more->setMenu(m_menu);

    row->addWidget(m_numberLabel);
    row->addWidget(m_wait);
    row->addWidget(arrow);
    row->addWidget(m_send, 1);
    row->addWidget(m_enter);
    row->addWidget(m_optionsButton);
    row->addWidget(m_more);
}

// The number counts from 1, while list indexes count from 0, hence the m_number - 1 elsewhere. The
// menu needs no update here, as fillMenu() reads both numbers when it opens.
void StepRow::place(int number, int count)
{
    m_number = number;
    m_count = count;
    m_numberLabel->setText(QString::number(number));
}

// Asks the same helper with the same arguments as fillMenu(), so the two agree; the separator is
// not listed.
QStringList StepRow::menuTitles() const
{
    QStringList titles;
    for (StepMenuItem item : commandediting::stepMenuItems(m_number - 1, m_count))
        titles << menuTitle(item);
    return titles;
}

void StepRow::fillMenu()
{
    // clear() also deletes the actions the menu owns, and their connections go with them, so
    // reopening doesn't pile up handlers.
    m_menu->clear();
    // The menu acts on the row's place when it opened.
    for (StepMenuItem item : commandediting::stepMenuItems(m_number - 1, m_count)) {
        QAction* action = m_menu->addAction(menuTitle(item));
        switch (item) {
        case StepMenuItem::moveUp:
            connect(action, &QAction::triggered, this, [this] { Q_EMIT moveRequested(-1); });
            break;
        case StepMenuItem::moveDown:
            connect(action, &QAction::triggered, this, [this] { Q_EMIT moveRequested(1); });
            break;
        case StepMenuItem::remove:
            // The remove action is already in the menu and counts itself. Alone it gives 1 and
            // gets no separator; after two moves it gives 3, and the separator goes in just before
            // it.
            if (m_menu->actions().size() > 1)
                m_menu->insertSeparator(action);
            connect(action, &QAction::triggered, this, [this] { Q_EMIT removeRequested(); });
            break;
        }
    }
}

void StepRow::showOptions()
{
    // The popup is made and connected once, then reused, so one edit isn't reported twice after
    // reopening. It is a child of the row and goes when the row does; the QPointer then reads
    // null.
    if (!m_options) {
        m_options = new StepOptions(this);
        connect(m_options, &StepOptions::edited, this,
                [this](CommandStep::Match match, qint64 timeout, qint64 delay) {
                    m_step.match = match;
                    m_step.timeoutSeconds = timeout;
                    m_step.delayMs = delay;
                    Q_EMIT edited(m_step);
                });
    }
    m_options->setStep(m_step);
    // Sized before it is placed, since the position depends on the width. With the button's middle
    // at x = 500 and the popup 340 wide, its left edge lands at 330.
    m_options->adjustSize();
    // Under the button, its arrow side on the button's bottom edge.
    const QPoint below
        = m_optionsButton->mapToGlobal(QPoint(m_optionsButton->width() / 2, m_optionsButton->height()));
    m_options->move(below.x() - m_options->width() / 2, below.y() + 2);
    m_options->show();
}

// ---- StepsEditor ----------------------------------------------------------------------------

StepsEditor::StepsEditor(const QList<CommandStep>& steps, QWidget* parent)
    : QWidget(parent)
    , m_steps(steps)
{
    setObjectName(QStringLiteral("stepsEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The rows have a layout of their own, apart from the footer, so that step i can be inserted
    // at layout index i.
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setContentsMargins(0, 0, 0, 0);
    m_rowColumn->setSpacing(8);
    column->addLayout(m_rowColumn);

    auto* footer = new QHBoxLayout;
    m_add = new QPushButton(symbolIcon(QStringLiteral("plus")), QStringLiteral("Add Step"), this);
    m_add->setObjectName(QStringLiteral("addStepButton"));
    connect(m_add, &QPushButton::clicked, this, &StepsEditor::addStep);
    m_hint
        = new QLabel(QStringLiteral("Placeholders: {password} {username} {host} \u00B7 your own blanks like "
                                    "{vlan} are asked for when sent"),
                     this);
    m_hint->setObjectName(QStringLiteral("stepsHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    m_hint->setFont(sizedFont(font(), 10));
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_hint->setToolTip(QStringLiteral(
        "{password} is the session\u2019s password saved in the keyring; it\u2019s never stored in "
        "the command."));
    footer->addWidget(m_add, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footer->addWidget(m_hint, 0, Qt::AlignVCenter);
    column->addLayout(footer);
    // Takes up spare height, so the rows and footer stay together at the top.
    column->addStretch(1);
    layOut();
}

// Goes through m_steps for the order, since the hash has none. It relies on layOut() having made a
// row for each step.
QList<StepRow*> StepsEditor::rows() const
{
    QList<StepRow*> rows;
    for (const CommandStep& step : m_steps)
        rows << m_rows.value(step.id);
    return rows;
}

// Gives -1 when no step has the id, which the edit handler in layOut() uses to drop the edit.
int StepsEditor::indexOf(const QUuid& id) const
{
    for (int i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].id == id)
            return i;
    }
    return -1;
}

void StepsEditor::addStep()
{
    commandediting::addStep(m_steps);
    layOut();
    Q_EMIT stepsChanged();
    // The focus comes last because the row exists only after layOut(). The new step is taken to be
    // the last in the list.
    m_rows.value(m_steps.last().id)->sendField()->setFocus();
}

void StepsEditor::moveStep(int index, int by)
{
    // When the helper refuses the move, the list counts as unchanged: no new layout and no signal.
    if (!commandediting::moveStep(m_steps, index, by))
        return;
    layOut();
    Q_EMIT stepsChanged();
}

void StepsEditor::removeStep(int index)
{
    // Checked here because the index comes from a row's number minus 1, and a row not yet placed
    // would give -1.
    if (index < 0 || index >= m_steps.size())
        return;
    commandediting::removeStep(m_steps, index);
    layOut();
    Q_EMIT stepsChanged();
}

// Rows follow the list by step id: new steps get rows, gone steps lose theirs, the rest keep their
// row (and what the user is typing in it) in the new order.
void StepsEditor::layOut()
{
    QSet<QUuid> live;
    for (const CommandStep& step : m_steps)
        live.insert(step.id);
    // erase() returns the next position, so the iterator is advanced by hand only when the row
    // stays.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!live.contains(it.key())) {
            // Its menu may still be closing: the row goes on a later turn.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    const int count = int(m_steps.size());
    for (int i = 0; i < count; ++i) {
        const CommandStep& step = m_steps[i];
        StepRow* row = m_rows.value(step.id);
        if (!row) {
            row = new StepRow(step, this);
            // Copied because step refers into m_steps, whose entries move. The handler looks the
            // step up by id on each edit, so it hits the right entry after any reordering.
            const QUuid id = step.id;
            connect(row, &StepRow::edited, this, [this, id](const CommandStep& edited) {
                const int index = indexOf(id);
                if (index < 0)
                    return;
                // No layOut() here: an edit changes neither the set of steps nor their order, and
                // the row already shows the new values.
                m_steps[index] = edited;
                Q_EMIT stepsChanged();
            });
            // The row's number is read when the request arrives, not when the connection is made,
            // so it is the row's current place.
            connect(row, &StepRow::moveRequested, this,
                    [this, row](int by) { moveStep(row->number() - 1, by); });
            connect(row, &StepRow::removeRequested, this, [this, row] { removeStep(row->number() - 1); });
            m_rows.insert(id, row);
        }
        // Taking each row out and putting it back at i sorts the column. A removed row still
        // waiting for deletion is pushed to the end: with A gone, A B C becomes B A C, then B C A.
        m_rowColumn->removeWidget(row);
        m_rowColumn->insertWidget(i, row);
        // Rows that kept their number are told as well, because the count matters to the menu:
        // when a third step is added, row 2 is no longer the last.
        row->place(i + 1, count);
    }
}
