#pragma once

#include "core/files/browser/FileBrowserModel.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;

// The question a remote-file client asks while logging in: a password or passphrase, a free answer,
// or a yes/no decision (a host key, a certificate). Window-modal, one per question; `respond` is
// called exactly once, with none for Cancel. The question's text is shown as plain, selectable text.
class AuthPromptSheet : public QDialog
{
    Q_OBJECT
public:
    using Respond = std::function<void(std::optional<QString>)>;

    AuthPromptSheet(const FileBrowserModel::AuthPrompt& prompt, Respond respond, QWidget* parent = nullptr);

    const FileBrowserModel::AuthPrompt& prompt() const { return m_prompt; }
    QLineEdit* field() const { return m_field; }

    void done(int result) override;
    // Closes without answering: the question went away in the model.
    void dismissQuietly();

private:
    void answer(std::optional<QString> text);

    FileBrowserModel::AuthPrompt m_prompt;
    Respond m_respond;
    QLineEdit* m_field = nullptr;
    bool m_answered = false;
};
