#include "gui/files/AuthPromptSheet.h"

#include "gui/platform/Symbols.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Kind = FileBrowserModel::AuthPrompt::Kind;

AuthPromptSheet::AuthPromptSheet(const FileBrowserModel::AuthPrompt& prompt, Respond respond, QWidget* parent)
    : QDialog(parent)
    , m_prompt(prompt)
    , m_respond(std::move(respond))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(480);
    const bool yesNo = prompt.kind == Kind::yesNo;
    setWindowTitle(yesNo ? tr("Confirm") : tr("Login"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        symbolIcon(yesNo ? QStringLiteral("checkmark.shield") : QStringLiteral("key.fill")).pixmap(18, 18));
    auto* title = new QLabel(yesNo ? tr("Confirm") : tr("Login"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    titleRow->addWidget(symbol);
    titleRow->addWidget(title);
    titleRow->addStretch();
    layout->addLayout(titleRow);

    // What the server or the ssh client said: never markup, and it can be copied.
    auto* text = new QLabel(prompt.text, this);
    text->setObjectName(QStringLiteral("promptText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont textFont = yesNo ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : text->font();
    textFont.setPointSizeF(12);
    text->setFont(textFont);
    layout->addWidget(text);

    if (!yesNo) {
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("answerField"));
        if (prompt.kind == Kind::secret) {
            m_field->setEchoMode(QLineEdit::Password);
            m_field->setPlaceholderText(tr("Password"));
        } else {
            m_field->setPlaceholderText(tr("Answer"));
        }
        layout->addWidget(m_field);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* left = new QPushButton(yesNo ? tr("No") : tr("Cancel"), this);
    auto* right = new QPushButton(yesNo ? tr("Yes, Trust and Continue") : tr("Log In"), this);
    left->setObjectName(QStringLiteral("leftButton"));
    right->setObjectName(QStringLiteral("rightButton"));
    left->setAutoDefault(false);
    right->setDefault(true);
    buttons->addWidget(left);
    buttons->addWidget(right);
    layout->addLayout(buttons);

    connect(left, &QPushButton::clicked, this, &QDialog::reject);
    connect(right, &QPushButton::clicked, this, &QDialog::accept);
    if (m_field)
        m_field->setFocus();
}

void AuthPromptSheet::done(int result)
{
    // Escape and the left button reject; Return and the right button accept.
    if (m_prompt.kind == Kind::yesNo)
        answer(result == Accepted ? QStringLiteral("yes") : QStringLiteral("no"));
    else
        answer(result == Accepted ? std::optional<QString>(m_field->text()) : std::nullopt);
    QDialog::done(result);
}

void AuthPromptSheet::answer(std::optional<QString> text)
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_respond)
        m_respond(std::move(text));
}

void AuthPromptSheet::dismissQuietly()
{
    m_answered = true;
    QDialog::done(Rejected);
}
