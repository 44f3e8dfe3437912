/*
 * Lists the log files of one session, lets the user choose among them and passes the prepared
 * files to a share menu. load fills the list from the log folder, selectionChanged proposes a name
 * for the choice, and updateTexts derives what is visible and enabled. share puts the reminder in
 * between, and shareConfirmed prepares the files, reports a rename to the tabs and opens the menu.
 * The selection in the list is the one source of what is shared: selectedFiles reads it anew
 * whenever a step needs it.
 */
#include "gui/app/ShareLogSheet.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/editor/EditorStyle.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/SharePicker.h"
#include "gui/platform/Symbols.h"
#include "gui/window/SheetContents.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The setting is a negative: true means the reminder is skipped.
const QString& reminderKey = settingKeys::hideShareLogReminder.name;

// One row: the kind's icon, the date over the file name, the size.
QWidget* rowWidget(const ShareLogFiles::LogFile& file, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* icon = new QLabel(row);
    icon->setPixmap(symbolIcon(file.commandsOnly ? QStringLiteral("text.cursor") : QStringLiteral("doc.text"))
                        .pixmap(16, 16));
    layout->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* date = new QLabel(
        file.date.isValid() ? QLocale().toString(file.date, QLocale::ShortFormat) : QString(), row);
    column->addWidget(date);
    const QString name = QFileInfo(file.path).fileName();
    // The label is made empty and filled afterwards, because the text is shortened with the
    // label's own font metrics. The "Commands only" prefix counts towards the 340 pixels, and
    // cutting in the middle keeps the start and the end of the text readable.
    auto* nameLabel = editorNote(row, QString());
    nameLabel->setWordWrap(false);
    nameLabel->setText(nameLabel->fontMetrics().elidedText(
        (file.commandsOnly ? ShareLogSheet::tr("Commands only · ") : QString()) + name, Qt::ElideMiddle,
        340));
    nameLabel->setToolTip(file.path);
    column->addWidget(nameLabel);
    layout->addLayout(column, 1);
    auto* size = editorNote(row, QLocale().formattedDataSize(file.size));
    size->setWordWrap(false);
    layout->addWidget(size);
    // The row takes no mouse events itself, so a click, also one with Ctrl or Shift, reaches the
    // list and is handled there as a selection.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

} // namespace

// Creates the widgets first and loads the files near the end: load runs selectionChanged and
// updateTexts, which use the name row, the notes and the Share button without testing for null.
ShareLogSheet::ShareLogSheet(ShareLogRequest request, Defaults& defaults, TabsAndWindows& tabs,
                             QWidget* parent)
    : QDialog(parent)
    , m_request(std::move(request))
    , m_defaults(defaults)
    , m_tabs(tabs)
{
    setObjectName(QStringLiteral("shareLogSheet"));
    setWindowTitle(tr("Share Log"));
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);

    auto* title = new QLabel(tr("Share Log — %1").arg(m_request.sessionName), this);
    // The session name is shown as typed. By default a QLabel guesses the format, and a name
    // containing tags such as <b> would be rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("logList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumHeight(220);
    layout->addWidget(m_list);

    // The name, the rename box, the explanation and the error share one parent, so updateTexts
    // shows or hides them with a single call.
    m_nameRow = new QWidget(this);
    auto* nameLayout = new QVBoxLayout(m_nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameLine = new QHBoxLayout;
    nameLine->addWidget(new QLabel(tr("Share as"), m_nameRow));
    m_name = new QLineEdit(m_nameRow);
    m_name->setObjectName(QStringLiteral("shareName"));
    m_name->setPlaceholderText(tr("File name"));
    nameLine->addWidget(m_name, 1);
    nameLayout->addLayout(nameLine);
    m_rename = new QCheckBox(tr("Also rename the original log"), m_nameRow);
    m_rename->setObjectName(QStringLiteral("renameOriginal"));
    nameLayout->addWidget(m_rename);
    m_explanation = editorNote(m_nameRow, QString());
    nameLayout->addWidget(m_explanation);
    m_error = editorNote(m_nameRow, QString());
    m_error->setObjectName(QStringLiteral("renameError"));
    m_error->setStyleSheet(QStringLiteral("color: #e5484d;"));
    nameLayout->addWidget(m_error);
    layout->addWidget(m_nameRow);

    m_pickMore = editorNote(this, tr("Ctrl+click to pick more than one."));
    layout->addWidget(m_pickMore);

    m_empty
        = new QLabel(tr("No logs for this session yet. Turn on logging with Session ▸ Start Logging, or for "
                        "every session in Settings ▸ Logging."),
                     this);
    m_empty->setWordWrap(true);
    m_empty->setMinimumHeight(120);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_empty);

    auto* buttons = new QHBoxLayout;
    auto* reveal = new QPushButton(tr("Show in File Manager"), this);
    reveal->setObjectName(QStringLiteral("showInFileManager"));
    // Push buttons in a dialog are auto-default, so Enter would press the one that has the focus.
    // Turning this off here and for Cancel leaves Enter to Share….
    reveal->setAutoDefault(false);
    connect(reveal, &QPushButton::clicked, this, &ShareLogSheet::showInFileManager);
    buttons->addWidget(reveal);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_share = new QPushButton(tr("Share…"), this);
    m_share->setObjectName(QStringLiteral("shareButton"));
    m_share->setDefault(true);
    connect(m_share, &QPushButton::clicked, this, &ShareLogSheet::share);
    buttons->addWidget(m_share);
    layout->addLayout(buttons);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &ShareLogSheet::selectionChanged);
    connect(m_rename, &QCheckBox::toggled, this, &ShareLogSheet::updateTexts);

    // Copies of earlier days go when a sheet opens.
    ShareLogFiles::preparedShareFolder(ShareLogFiles::shareFolderPath(), QDateTime::currentDateTime());
    load(m_request.preselect);
    // The zero timer fires once control is back in the event loop, after the code that creates the
    // sheet has finished. With the list as context, nothing happens if the sheet is deleted before
    // that.
    QTimer::singleShot(0, m_list, qOverload<>(&QWidget::setFocus));
}

void ShareLogSheet::registerSheet(SheetRequests& requests, Defaults& defaults, TabsAndWindows& tabs)
{
    // The request is read when the sheet is built, not when it is registered, and is copied into
    // the sheet. Without a pending request the result is null.
    SheetContents::of(requests).add(SheetKind::shareLog, [&requests, &defaults, &tabs](QWidget* window) {
        const auto& request = requests.shareLogRequest();
        return request ? new ShareLogSheet(*request, defaults, tabs, window) : nullptr;
    });
}

// Rebuilds the list from the log folder and drops the previous selection. The constructor passes
// the request's file, and shareConfirmed passes the new path after a rename.
void ShareLogSheet::load(const std::optional<QString>& preselect)
{
    m_files = ShareLogFiles::findLogFiles(logFolderURL(m_defaults), m_request.sessionName, preselect);
    // Clearing and selecting would emit itemSelectionChanged while the list is half filled. The
    // signals stay blocked until the function returns, which is why it calls selectionChanged
    // itself at the end.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const auto& file : std::as_const(m_files)) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, file.path);
        QWidget* row = rowWidget(file, m_list);
        // The view does not take a row's height from its item widget; the item has to be told.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_list->setVisible(!m_files.isEmpty());
    m_empty->setVisible(m_files.isEmpty());
    const QString first = ShareLogFiles::initialSelection(m_files, preselect);
    setSelectedFiles(first.isEmpty() ? QStringList() : QStringList {first});
    selectionChanged();
}

// Goes through the rows from top to bottom, so the paths come in list order and not in the order
// of the clicks.
QStringList ShareLogSheet::selectedFiles() const
{
    QStringList paths;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->isSelected())
            paths << m_list->item(i)->data(Qt::UserRole).toString();
    }
    return paths;
}

// Replaces the selection: rows not among the paths are deselected, and paths not in the list are
// ignored. With a, b, c listed and a selected, passing b and x leaves only b. Outside load the
// signals are live, so the proposed name follows.
void ShareLogSheet::setSelectedFiles(const QStringList& paths)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setSelected(paths.contains(item->data(Qt::UserRole).toString()));
        // NoUpdate moves the keyboard position without touching the selection; a plain
        // setCurrentItem would drop the rows selected before it. With several matches the last one
        // becomes current.
        if (item->isSelected())
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
}

QString ShareLogSheet::shareName() const
{
    return m_name->text();
}

// True only for exactly one selected file. The size is tested first, so first() is not reached
// with an empty selection.
bool ShareLogSheet::selectedIsRecording() const
{
    const QStringList selected = selectedFiles();
    return selected.size() == 1 && ShareLogFiles::isRecording(selected.first(), m_request.recording);
}

void ShareLogSheet::selectionChanged()
{
    // Any earlier edit of the name is lost.
    m_name->setText(ShareLogFiles::shareNameFor(selectedFiles()));
    updateTexts();
}

// Changes neither the selection nor the name, so it can be called again at will. With no files the
// hint is hidden and Share is off; with three files and none chosen the hint shows and Share is
// off; with one chosen the name row replaces the hint; with two the hint returns and Share is on.
void ShareLogSheet::updateTexts()
{
    const int count = int(selectedFiles().size());
    const bool recording = selectedIsRecording();
    m_nameRow->setVisible(count == 1);
    m_pickMore->setVisible(count != 1 && !m_files.isEmpty());
    // The box is disabled but keeps its tick, so isChecked can still be true for a log that is
    // recording. For that reason the recording case is tested first below and goes to prepareFiles
    // as a value of its own.
    m_rename->setEnabled(!recording);
    m_rename->setToolTip(recording ? tr("This log is still recording. Stop logging first to rename it.")
                                   : tr("Renames the file in the log folder too"));
    if (recording)
        m_explanation->setText(tr("This log is still recording, so a renamed copy is shared and the original "
                                  "keeps its name. Ctrl+click to pick more than one."));
    else if (m_rename->isChecked())
        m_explanation->setText(
            tr("The log is renamed in the log folder, then shared. Ctrl+click to pick more "
               "than one."));
    else
        m_explanation->setText(
            tr("A renamed copy is shared; the original log keeps its name. Ctrl+click to pick "
               "more than one."));
    m_error->setVisible(!m_error->text().isEmpty());
    m_share->setEnabled(count > 0);
}

void ShareLogSheet::share()
{
    // The disabled button already prevents this for clicks; the test covers callers of the public
    // method.
    if (selectedFiles().isEmpty())
        return;
    if (m_defaults.boolean(reminderKey))
        return shareConfirmed();
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Share Log"), tr("Check the log before you send it"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("shareLogReminder"));
    box->setInformativeText(tr(
        "Logs can contain passwords, SNMP communities, and full configs. Check the log before you send it."));
    QPushButton* go = box->addButton(tr("Share"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(go);
    box->setCheckBox(new QCheckBox(tr("Don’t show this again"), box));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // open() below returns at once, so the work goes on here when the box is closed. The tick
    // counts only together with Share: cancelling with it set leaves the reminder on. Deletion on
    // close is deferred, so the box can still be read here.
    connect(box, &QMessageBox::finished, this, [this, box, go] {
        if (box->clickedButton() != go)
            return;
        if (box->checkBox()->isChecked())
            m_defaults.set(reminderKey, true);
        shareConfirmed();
    });
    box->open();
}

void ShareLogSheet::shareConfirmed()
{
    // The selection, the name and the rename box are read before load, which may replace them.
    const QStringList selected = selectedFiles();
    const auto prepared
        = ShareLogFiles::prepareFiles(selected, m_name->text(), m_rename->isChecked(), selectedIsRecording(),
                                      ShareLogFiles::shareFolderPath());
    // Handled before the test for an empty result, so the tabs learn of a rename even when there
    // is nothing to share. The list still holds the old path at this point; load(to) reads the
    // folder again and asks for the renamed file to be selected.
    if (prepared.renamed) {
        const auto& [from, to] = *prepared.renamed;
        m_tabs.logFileMoved(from, to);
        m_error->clear();
        load(to);
    }
    // On failure the sheet stays open with the reason under the name, so the user can change it
    // and try again.
    if (prepared.files.isEmpty()) {
        m_error->setText(prepared.error);
        updateTexts();
        return;
    }
    m_error->clear();
    updateTexts();
    // The guarded pointer is null once a menu has been deleted. One that is still there is closed
    // first, so that two are not open together.
    if (m_picker)
        m_picker->close();
    m_picker = SharePicker::filesMenu(prepared.files, this, [this] {
        // After the menu has closed.
        QTimer::singleShot(0, this, &QDialog::accept);
    });
    // popup returns immediately; the sheet stays open until the callback above accepts it. The
    // menu starts at the lower left corner of the button.
    m_picker->popup(m_share->mapToGlobal(QPoint(0, m_share->height())));
}

void ShareLogSheet::showInFileManager()
{
    // Also works for a session without logs: nothing can be selected then, and the log folder
    // itself is opened.
    const QStringList selected = selectedFiles();
    if (selected.isEmpty())
        openFolderInFileManager(logFolderURL(m_defaults));
    else
        revealInFileManager(selected);
}
