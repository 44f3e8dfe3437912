/*
 * Builds the session logging form and keeps the log folder row in step with its setting. Plain
 * switches are tied to Defaults through addToggle, but the folder row is handled here: choose()
 * and useDefault() change the stored path and then call showFolder(), which keeps the cleaned path
 * in m_folder and redraws the row from it. The folder dialog and openFolder() both start from
 * m_folder. The reminder box is also wired by hand, since it shows the opposite of its key.
 */
#include "gui/app/LoggingSettings.h"

#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/Folders.h"
#include "core/platform/SettingKeys.h"
#include "gui/app/SettingsForm.h"
#include "gui/editor/EditorStyle.h"
#include "gui/platform/FileManager.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace settingsform;

namespace {

const QString& folderKey = settingKeys::logFolderPath.name;
const QString& reminderKey = settingKeys::hideShareLogReminder.name;

QString defaultLogFolder()
{
    // Cleaned in the same way as m_folder, because showFolder() compares the two as strings.
    return QDir::cleanPath(Folders::documentsFolder() + QStringLiteral("/Vornhelm Logs"));
}

// The path with the home folder written as "~".
QString abbreviated(const QString& path)
{
    // With the home folder /home/u, /home/u/logs becomes ~/logs, while /home/u2/logs is left as it
    // is because the test below includes the slash after the home folder.
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

// One line of text cut in the middle to the width it is given, so that both the start of a path
// and the folder's name stay readable.
class MiddleElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from m_full and not from text(), which may already be shortened; that is how the path
    // grows back when the pane is widened.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(width(), 1))); }
    QString m_full;
};

std::optional<QString> askForFolder(QWidget* parent, const QString& start)
{
    QFileDialog dialog(parent, QObject::tr("Choose where Vornhelm saves session logs"), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QObject::tr("Use Folder"));
    // Cancelling and accepting without a selection both give nullopt, which choose() takes as no
    // change.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

LoggingSettings::LoggingSettings(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("loggingSettings"));
    // Filling in the missing functions here lets choose() and openFolder() call them without a
    // test.
    if (!m_services.chooseFolder)
        m_services.chooseFolder = &askForFolder;
    if (!m_services.openFolder)
        m_services.openFolder = [](const QString& folder) { openFolderInFileManager(folder); };
    Defaults& defaults = m_services.defaults;
    auto* form = new QVBoxLayout(this);

    QFormLayout* automatic = addSection(form, {});
    m_autoLogAll
        = addToggle(automatic, defaults, settingKeys::autoLogAll, tr("Automatically log every session"),
                    tr("Logging starts as soon as a tab connects, so you never forget."));
    m_autoLogLocal = addToggle(automatic, defaults, settingKeys::autoLogLocalShell,
                               tr("Include local shell tabs"), {}, 18);
    // Greyed out, not changed, while every session is not logged.
    const auto localAvailable = [this] { m_autoLogLocal->setEnabled(m_autoLogAll->isChecked()); };
    // toggled fires only on a change, so the first state has to be set by hand.
    localAvailable();
    connect(m_autoLogAll, &QCheckBox::toggled, this, localAvailable);

    QFormLayout* folder = addSection(form, tr("Log folder"));
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(10);
    m_folderIcon = new QLabel(this);
    m_folderIcon->setFixedSize(32, 32);
    folderRow->addWidget(m_folderIcon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_folderName = new QLabel(this);
    m_folderName->setObjectName(QStringLiteral("folderName"));
    m_folderName->setTextFormat(Qt::PlainText);
    QFont nameFont = m_folderName->font();
    nameFont.setWeight(QFont::Medium);
    m_folderName->setFont(nameFont);
    names->addWidget(m_folderName);
    m_folderPath = new MiddleElidedLabel(this);
    m_folderPath->setObjectName(QStringLiteral("folderPath"));
    m_folderPath->setTextFormat(Qt::PlainText);
    m_folderPath->setForegroundRole(QPalette::PlaceholderText);
    QFont pathFont = m_folderPath->font();
    pathFont.setPointSizeF(pathFont.pointSizeF() * 0.85);
    m_folderPath->setFont(pathFont);
    // A QLabel normally asks for enough room for its whole text. The minimum of 1 and the Ignored
    // policy drop that demand, so a long path cannot widen the pane, and the text that elide()
    // sets does not feed back into the width it was cut to.
    m_folderPath->setMinimumWidth(1);
    m_folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(m_folderPath);
    folderRow->addLayout(names, 1);
    m_choose = new QPushButton(tr("Choose…"), this);
    m_choose->setObjectName(QStringLiteral("chooseLogFolder"));
    folderRow->addWidget(m_choose);
    folder->addRow(folderRow);

    auto* buttons = new QHBoxLayout;
    m_open = new QPushButton(tr("Open in File Manager"), this);
    m_open->setObjectName(QStringLiteral("openLogFolder"));
    buttons->addWidget(m_open);
    m_useDefault = new QPushButton(tr("Use Default (~/Documents/Vornhelm Logs)"), this);
    m_useDefault->setObjectName(QStringLiteral("useDefaultLogFolder"));
    buttons->addWidget(m_useDefault);
    buttons->addStretch(1);
    folder->addRow(buttons);
    addToggle(folder, defaults, settingKeys::logPerSessionFolder,
              tr("Put each session's logs in its own subfolder"));
    connect(m_choose, &QPushButton::clicked, this, &LoggingSettings::choose);
    connect(m_useDefault, &QPushButton::clicked, this, &LoggingSettings::useDefault);
    connect(m_open, &QPushButton::clicked, this, &LoggingSettings::openFolder);

    QFormLayout* commands = addSection(form, tr("Commands log"));
    addToggle(
        commands, defaults, settingKeys::commandLog, tr("Also keep a log of just the commands you send"),
        tr("A new file each time a session connects, in the Commands folder inside the log folder: the "
           "command line as shown on screen when you press Enter, plus Compose and command-button sends. "
           "Password prompts aren’t echoed, so passwords aren’t recorded."));

    QFormLayout* format = addSection(form, tr("Format"));
    addToggle(format, defaults, settingKeys::logTimestampsAll, tr("Timestamp each line"));
    auto* nameTitle = new QLabel(tr("File name"), this);
    auto* nameSample = new QLabel(QStringLiteral("Session Name yyyy-MM-dd HH-mm-ss.log"), this);
    for (QLabel* label : {nameTitle, nameSample}) {
        QFont caption = label->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        label->setFont(caption);
    }
    nameSample->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    format->addRow(nameTitle, nameSample);

    // The reminder toggle shows the setting inverted: on while the reminder is not hidden.
    QFormLayout* sharing = addSection(form, tr("Sharing"));
    m_reminder = new QCheckBox(tr("Show the reminder before sharing logs"), this);
    m_reminder->setObjectName(QStringLiteral("shareReminder"));
    // Set before toggled is connected, so showing the stored state does not write it back. A key
    // of true gives an unticked box.
    m_reminder->setChecked(!defaults.boolean(reminderKey));
    connect(m_reminder, &QCheckBox::toggled, &defaults,
            [&defaults](bool on) { defaults.set(reminderKey, !on); });
    connect(&defaults, &Defaults::changed, m_reminder, [this, &defaults](const QString& key) {
        if (key != reminderKey)
            return;
        // Without the blocker, setChecked() would emit toggled and write the key that has just
        // been read.
        const QSignalBlocker quiet(m_reminder);
        m_reminder->setChecked(!defaults.boolean(reminderKey));
    });
    sharing->addRow(m_reminder);

    QLabel* closing = editorNote(this,
                                 tr("You can also turn on logging for individual sessions in their Terminal "
                                    "settings, or use Session ▸ Log Session As… to pick a file."));
    form->addWidget(closing);
    form->addStretch(1);

    // Comes last because showFolder() uses the labels and the Use Default button made above.
    showFolder(logFolderURL(defaults));
}

void LoggingSettings::showFolder(const QString& folder)
{
    // cleanPath drops a trailing slash, with which QFileInfo::fileName() would be empty:
    // /home/u/logs/ is kept as /home/u/logs and named logs.
    m_folder = QDir::cleanPath(folder);
    const QFileInfo info(m_folder);
    m_folderIcon->setPixmap(QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(32, 32));
    // The root folder has no file name, so its path / serves as the name.
    m_folderName->setText(info.fileName().isEmpty() ? m_folder : info.fileName());
    // The cast relies on the constructor making m_folderPath a MiddleElidedLabel; another label
    // type there would still compile, but this call would be undefined behavior.
    static_cast<MiddleElidedLabel*>(m_folderPath)->setFullText(abbreviated(m_folder));
    // Only the paths are compared, so the button is also hidden when the user picked the default
    // folder by hand.
    m_useDefault->setVisible(m_folder != defaultLogFolder());
}

void LoggingSettings::choose()
{
    // The dialog opens at the folder now shown. Cancelling it leaves both the setting and the row
    // as they were.
    const std::optional<QString> chosen = m_services.chooseFolder(window(), m_folder);
    if (!chosen || chosen->isEmpty())
        return;
    // Nothing here listens for changes to folderKey, so code in this class that writes it must
    // call showFolder() itself.
    m_services.defaults.set(folderKey, *chosen);
    showFolder(*chosen);
}

void LoggingSettings::useDefault()
{
    // The key is removed rather than set to the default path, so no fixed path stays behind in the
    // settings. The removal has to come first, because logFolderURL() works from those same
    // settings.
    m_services.defaults.remove(folderKey);
    showFolder(logFolderURL(m_services.defaults));
}

// The folder may not exist yet. mkpath also makes missing parent folders and does no harm when the
// folder is already there.
void LoggingSettings::openFolder()
{
    // A folder that cannot be made is still asked for; the file manager says what it finds.
    QDir().mkpath(m_folder);
    m_services.openFolder(m_folder);
}
