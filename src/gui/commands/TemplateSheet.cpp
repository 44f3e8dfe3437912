/*
 * Asks for the values of a command's blanks, previews the result, and sends it or puts it in
 * Compose. The constructor makes one field per blank name, starting with the values stored for
 * that command. Each change of text runs refresh(), which updates the preview, the list of blanks
 * still empty and the buttons. run() stores the values, fills the text, closes the sheet and only
 * then hands the text on.
 */
#include "gui/commands/TemplateSheet.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/commands/Templates.h"
#include "core/compose/ComposeState.h"
#include "core/model/TextTrim.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/TextLook.h"
#include "gui/window/SheetContents.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

int delaySetting(const Defaults& defaults, const SettingKey<qint64>& key)
{
    return int(setting(defaults, key));
}

} // namespace

// The names are read from m_request because request has been moved from by then. Members are
// initialised in the order they are declared, so m_request has to stand before m_names in the
// class.
TemplateSheet::TemplateSheet(TemplateRequest request, Defaults& defaults, TabsAndWindows& tabs,
                             ComposeState* compose, QWidget* parent)
    : QDialog(parent)
    , m_request(std::move(request))
    , m_defaults(defaults)
    , m_tabs(tabs)
    , m_compose(compose)
    , m_names(templateBlankNames(m_request.command.text))
{
    setObjectName(QStringLiteral("templateSheet"));
    setWindowTitle(m_request.command.title());
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* title = new QLabel(m_request.command.title(), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(sizedFont(font(), 13, QFont::DemiBold));
    column->addWidget(title);
    auto* intro = new QLabel(QStringLiteral("Fill in the blanks. The finished config is shown below."), this);
    intro->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(intro);

    auto* form = new QFormLayout;
    const QHash<QString, QString> last = loadTemplateValues(m_defaults, m_request.command.id);
    for (const QString& name : std::as_const(m_names)) {
        auto* field = new QLineEdit(last.value(name), this);
        field->setObjectName(QStringLiteral("blank:%1").arg(name));
        // Connected after the field has its starting text, and nothing may change that text before
        // the end of the constructor: refresh() uses the preview, label and buttons made further
        // down.
        connect(field, &QLineEdit::textChanged, this, &TemplateSheet::refresh);
        auto* label = new QLabel(name, this);
        label->setTextFormat(Qt::PlainText);
        form->addRow(label, field);
        m_fields.insert(name, field);
    }
    column->addLayout(form);

    auto* previewTitle = new QLabel(QStringLiteral("Preview"), this);
    previewTitle->setFont(sizedFont(font(), 11, QFont::Bold));
    column->addWidget(previewTitle);
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("templatePreview"));
    m_preview->setReadOnly(true);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setMinimumHeight(80);
    m_preview->setMaximumHeight(220);
    // Keeps the preview out of the Tab order, while a click still allows selecting and copying.
    m_preview->setFocusPolicy(Qt::ClickFocus);
    column->addWidget(m_preview);

    auto* row = new QHBoxLayout;
    m_fillIn = new QLabel(this);
    m_fillIn->setObjectName(QStringLiteral("fillInLabel"));
    m_fillIn->setTextFormat(Qt::PlainText);
    m_fillIn->setFont(sizedFont(font(), 10));
    QPalette orange = m_fillIn->palette();
    orange.setColor(QPalette::WindowText, QColor(0xFF, 0x95, 0x00));
    m_fillIn->setPalette(orange);
    row->addWidget(m_fillIn);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a dialog are auto-default unless told otherwise and would take Enter when
    // focused. Turning it off here and on Put in Compose leaves Enter to Send.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_toCompose = new QPushButton(QStringLiteral("Put in Compose"), this);
    m_toCompose->setObjectName(QStringLiteral("putInComposeButton"));
    m_toCompose->setAutoDefault(false);
    connect(m_toCompose, &QPushButton::clicked, this, [this] { run(true); });
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("acceptButton"));
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, [this] { run(false); });
    row->addWidget(cancel);
    row->addWidget(m_toCompose);
    row->addWidget(m_send);
    column->addLayout(row);

    if (!m_names.isEmpty())
        m_fields.value(m_names.first())->setFocus();
    // Sets the first preview and button states, since filling the fields above triggered nothing.
    refresh();
}

QStringList TemplateSheet::emptyBlanks() const
{
    QStringList empty;
    for (const QString& name : m_names) {
        // Trimmed for the test only. The preview and run() take the text as typed, so " 10 " keeps
        // its spaces.
        if (text::trimHorizontal(m_fields.value(name)->text()).isEmpty())
            empty.append(name);
    }
    return empty;
}

QString TemplateSheet::previewText() const
{
    QHash<QString, QString> values;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        values.insert(it.key(), it.value()->text());
    QString preview = fillTemplateBlanks(m_request.command.text, values);
    // Done for the preview alone; run() doesn't replace these two names. With no selected tab they
    // stay as written.
    if (const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID())) {
        preview.replace(QStringLiteral("{username}"), tab->session().username);
        preview.replace(QStringLiteral("{host}"), tab->session().host);
    }
    return preview;
}

void TemplateSheet::refresh()
{
    const QStringList empty = emptyBlanks();
    m_fillIn->setText(empty.isEmpty() ? QString() : QStringLiteral("\u26A0 Fill in: ") + empty.join(u", "));
    m_fillIn->setVisible(!empty.isEmpty());
    m_send->setEnabled(empty.isEmpty());
    // Without a compose state this button stays off even when all blanks are filled.
    m_toCompose->setEnabled(empty.isEmpty() && m_compose);
    const QString preview = previewText();
    // Setting the text resets the scroll position and selection, so it is skipped when nothing
    // changed.
    if (m_preview->toPlainText() != preview)
        m_preview->setPlainText(preview);
}

void TemplateSheet::run(bool toCompose)
{
    // Repeats the conditions behind the button states, so that run() holds to them however it is
    // called; compose is dereferenced below.
    if (!emptyBlanks().isEmpty() || (toCompose && !m_compose))
        return;
    // Only the blanks the text holds now: names it lost drop out of the stored entry.
    QHash<QString, QString> values;
    for (const QString& name : std::as_const(m_names))
        values.insert(name, m_fields.value(name)->text());
    // Stored for both buttons, under the command's id, where the constructor looks for them next
    // time.
    saveTemplateValues(m_defaults, m_request.command.id, values);
    const QString filled = fillTemplateBlanks(m_request.command.text, values);
    // Whatever is needed after accept() is copied into locals first, so the code past that point
    // doesn't touch the closed sheet's members.
    const CommandItem command = m_request.command;
    const auto toAll = m_request.toAll;
    TabsAndWindows& tabs = m_tabs;
    Defaults& defaults = m_defaults;
    ComposeState* compose = m_compose;
    accept();
    if (toCompose) {
        compose->setText(filled);
        // The draft is written at once, not when the text rests.
        compose->flush();
        return;
    }
    // A delay of 1 or more on the command wins; 0 or less means the general setting. So 50 is used
    // as it is, while 0 reads composeLineDelay. The character delay follows the same rule.
    const int lineDelay = command.lineDelayMs >= 1 ? command.lineDelayMs
                                                   : delaySetting(defaults, settingKeys::composeLineDelay);
    const int charDelay
        = command.charDelayMs >= 1 ? command.charDelayMs : delaySetting(defaults, settingKeys::charDelayMs);
    tabs.sendText(filled, command.appendEnter, lineDelay, charDelay, toAll, true);
}

// The factory runs later, when a sheet is wanted, and holds references to requests, defaults and
// tabs and the bare compose pointer, so these must outlive the registration. With no template
// waiting it returns null.
void TemplateSheet::registerSheet(SheetRequests& requests, Defaults& defaults, TabsAndWindows& tabs,
                                  ComposeState* compose)
{
    SheetContents::of(requests).add(SheetKind::fillInTheBlanks,
                                    [&requests, &defaults, &tabs, compose](QWidget* window) -> QDialog* {
                                        const auto& request = requests.fillingTemplate();
                                        if (!request)
                                            return nullptr;
                                        // The request is copied into the sheet, which therefore
                                        // doesn't depend on the pending one staying in place. The
                                        // window becomes its parent.
                                        return new TemplateSheet(*request, defaults, tabs, compose, window);
                                    });
}
