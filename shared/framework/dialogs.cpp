/*
 * Wraps Qt message boxes and file dialogs, and lets tests watch and answer them. Each call first
 * records a ShownDialog, kept only while recording is on, then takes a queued answer if one is
 * waiting. Only when no answer is queued does it run the real modal dialog. Message answers and
 * file answers sit in separate first-in, first-out queues. File types registered by name supply
 * the Open dialog's filters. All of this state lives in function-local statics that every call
 * shares.
 */
#include "framework/dialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <deque>

namespace framework {
namespace {

// A box's texts may come from outside (an update page, a relay path) and are never read as
// markup. setTextFormat covers only the main text, not the informative one.
void showAsPlainText(QMessageBox& box)
{
    // Runs after both texts are set, so it reaches the labels that hold them.
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

std::vector<ShownDialog>& history()
{
    static std::vector<ShownDialog> shown;
    return shown;
}

bool& recording()
{
    static bool on = false;
    return on;
}

// With recording off nothing is kept, so the history stays empty.
void record(ShownDialog dialog)
{
    if (recording())
        history().push_back(std::move(dialog));
}

std::deque<MessageDialog::Result>& queuedAnswers()
{
    static std::deque<MessageDialog::Result> answers;
    return answers;
}

std::deque<std::optional<QString>>& queuedFileAnswers()
{
    static std::deque<std::optional<QString>> answers;
    return answers;
}

std::vector<FileType>& fileTypes()
{
    static std::vector<FileType> types;
    return types;
}

// The oldest queued answer goes to the next MessageDialog or MsgBox, whichever comes first.
std::optional<MessageDialog::Result> takeAnswer()
{
    if (queuedAnswers().empty())
        return std::nullopt;
    const auto answer = queuedAnswers().front();
    queuedAnswers().pop_front();
    return answer;
}

// nullopt: no queued answer, show the real dialog.
std::optional<std::optional<QString>> takeFileAnswer()
{
    if (queuedFileAnswers().empty())
        return std::nullopt;
    // An inner nullopt is a queued cancel; a string is the path the user would have picked.
    auto answer = queuedFileAnswers().front();
    queuedFileAnswers().pop_front();
    return answer;
}

// An empty path, queued or returned by Qt, counts as no choice, the same as a cancel.
std::optional<FolderItem> itemFor(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return FolderItem(path);
}

// Codes outside 1 to 3, 0 and negative values included, all show the information icon.
QMessageBox::Icon qtIcon(int icon)
{
    switch (icon) {
    case 1:
        return QMessageBox::Warning;
    case 2:
        return QMessageBox::Critical;
    case 3:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

} // namespace

MessageDialog::Result MessageDialog::ShowModal() { return show(nullptr, false); }

MessageDialog::Result MessageDialog::ShowModalWithin(QWidget* parent)
{
    // A null parent gives an application-modal box, the same as ShowModal.
    return show(parent, parent != nullptr);
}

MessageDialog::Result MessageDialog::show(QWidget* parent, bool windowModal)
{
    // The cancel caption is recorded only when the button is visible, so tests see an empty
    // caption for a one-button box.
    ShownDialog shown{ShownDialog::Kind::MessageDialog, Message, Explanation, Title, Icon,
                      ActionButton.Caption, CancelButton.Visible ? CancelButton.Caption : QString(),
                      windowModal, parent, {}};
    record(std::move(shown));
    // The dialog is recorded even when a queued answer replaces it.
    if (const auto answer = takeAnswer())
        return *answer;

    QMessageBox box(parent);
    box.setWindowTitle(Title);
    box.setIcon(qtIcon(Icon));
    box.setText(Message);
    box.setInformativeText(Explanation);
    showAsPlainText(box);
    QPushButton* action = box.addButton(ActionButton.Caption, QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (CancelButton.Visible)
        cancel = box.addButton(CancelButton.Caption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    if (cancel)
        box.setEscapeButton(cancel);
    box.setWindowModality(windowModal ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
    // Anything other than clicking the action button counts as Cancel, whether the Cancel button
    // or closing the box.
    return box.clickedButton() == action ? Result::Action : Result::Cancel;
}

void MsgBox(const QString& text)
{
    record(
        {ShownDialog::Kind::MsgBox, text, {}, {}, 0, QStringLiteral("OK"), {}, false, nullptr, {}});
    // Any queued answer is used up here, whatever its value, since the box has only OK.
    if (takeAnswer())
        return;
    QMessageBox box;
    box.setText(text);
    showAsPlainText(box);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

std::optional<FolderItem> SelectFolder(QWidget* parent)
{
    record({ShownDialog::Kind::SelectFolder, {}, {}, {}, 0, {}, {}, false, parent, {}});
    if (const auto answer = takeFileAnswer())
        return *answer ? itemFor(**answer) : std::nullopt;
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    // The user can pick only folders, not files.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return itemFor(dialog.selectedFiles().constFirst());
}

std::optional<FolderItem> SaveAsDialog::ShowModalWithin(QWidget* parent)
{
    // With no InitialDirectory, start stays empty and the dialog keeps Qt's starting folder.
    const QString start = InitialDirectory ? InitialDirectory->path() : QString();
    record({ShownDialog::Kind::SaveAs, PromptText, SuggestedFileName, {}, 0, {}, {},
            parent != nullptr, parent, start});
    if (const auto answer = takeFileAnswer())
        return *answer ? itemFor(**answer) : std::nullopt;
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::LookIn, PromptText);
    dialog.setWindowTitle(PromptText);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    dialog.selectFile(SuggestedFileName);
    if (parent)
        dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return itemFor(dialog.selectedFiles().constFirst());
}

std::optional<FolderItem> GetOpenFolderItem(const QString& filter, QWidget* parent)
{
    record({ShownDialog::Kind::OpenFile, {}, filter, {}, 0, {}, {}, false, parent, {}});
    if (const auto answer = takeFileAnswer())
        return *answer ? itemFor(**answer) : std::nullopt;
    QStringList nameFilters;
    // Names match case-insensitively. Example: Name "Text" with Extensions "txt;;log" becomes
    // "Text (*.txt *.log)", because the empty piece is skipped. With no match, Qt's default filter
    // stays.
    for (const FileType& type : fileTypes()) {
        if (type.Name.compare(filter, Qt::CaseInsensitive) != 0)
            continue;
        QStringList patterns;
        for (const QString& extension : type.Extensions.split(u';', Qt::SkipEmptyParts))
            patterns << QStringLiteral("*.") + extension;
        nameFilters << type.Name + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return itemFor(dialog.selectedFiles().constFirst());
}

// An exact, case-sensitive name match replaces the entry in place and keeps its position;
// otherwise the type is appended. The name comes back either way.
QString RegisterFileType(const FileType& type)
{
    for (FileType& known : fileTypes()) {
        if (known.Name == type.Name) {
            known = type;
            return type.Name;
        }
    }
    fileTypes().push_back(type);
    return type.Name;
}

const std::vector<FileType>& registeredFileTypes() { return fileTypes(); }

namespace DialogRecorder {
// Turning recording off also frees the history's memory; turning it on keeps whatever history is
// there.
void setRecording(bool on)
{
    recording() = on;
    if (!on)
        std::vector<ShownDialog>().swap(history());
}
bool isRecording() { return recording(); }
const std::vector<ShownDialog>& shown() { return history(); }
// Leaves the recording flag and the registered file types as they were.
void clear()
{
    history().clear();
    queuedAnswers().clear();
    queuedFileAnswers().clear();
}
void queueAnswer(MessageDialog::Result result) { queuedAnswers().push_back(result); }
void queueFileAnswer(std::optional<QString> path) { queuedFileAnswers().push_back(std::move(path)); }
// True while either queue still holds answers, so a test can check that every answer it queued was
// used.
bool hasQueuedAnswers() { return !queuedAnswers().empty() || !queuedFileAnswers().empty(); }
} // namespace DialogRecorder

} // namespace framework
