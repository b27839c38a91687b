#pragma once
// The one place where the program shows message boxes and file dialogs.
//
// While a test has turned recording on, every box and dialog is recorded (what it was asked to
// show) so the test can check it; the programs themselves never turn it on and keep nothing of
// their boxes. A test may also queue answers, which are then taken instead of showing the real
// dialog. Without a queued answer the real Qt dialog is shown.

#include "framework/files.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace framework {

// Message dialog icons: 0 note, 1 caution, 2 stop, 3 question.
class MessageDialog {
public:
    struct Button {
        QString Caption;
        bool Visible = true;
    };
    enum class Result { Action, Cancel };

    int Icon = 0;
    QString Title;
    QString Message;
    QString Explanation;
    Button ActionButton{QStringLiteral("OK"), true};
    Button CancelButton{QStringLiteral("Cancel"), false};

    // Application-modal; returns when the user has dismissed the dialog.
    Result ShowModal();
    // Window-modal on parent; returns when the user has dismissed the dialog.
    Result ShowModalWithin(QWidget* parent);

private:
    Result show(QWidget* parent, bool windowModal);
};

// The plain message box: one text, one OK button.
void MsgBox(const QString& text);

// Folder chooser: the chosen folder, or nothing when cancelled.
std::optional<FolderItem> SelectFolder(QWidget* parent = nullptr);

struct SaveAsDialog {
    std::optional<FolderItem> InitialDirectory;
    QString PromptText;
    QString SuggestedFileName;
    std::optional<FolderItem> ShowModalWithin(QWidget* parent);
};

// Open-file dialog filtered on a registered file type (matched by name, ignoring case).
std::optional<FolderItem> GetOpenFolderItem(const QString& filter, QWidget* parent = nullptr);

// A registered file type, which open-file dialogs filter on.
struct FileType {
    QString Name;
    QString Extensions; // ";"-separated, without dots
    QString MacType;
    QString MacCreator;
};
// Registers the type and returns its name (the type's text form).
QString RegisterFileType(const FileType& type);
const std::vector<FileType>& registeredFileTypes();

// What tests can see and steer.
struct ShownDialog {
    enum class Kind { MsgBox, MessageDialog, SelectFolder, SaveAs, OpenFile };
    Kind kind;
    QString message;     // MsgBox text, dialog message, or prompt text
    QString explanation; // dialog explanation; save: suggested name; open: filter
    QString title;
    int icon = 0;
    QString actionCaption;
    QString cancelCaption; // empty when no cancel button is shown
    bool windowModal = false;
    QWidget* parent = nullptr;
    QString initialDirectory;
};

namespace DialogRecorder {
// Off unless a test turns it on; turning it off forgets what was recorded.
void setRecording(bool on);
bool isRecording();
const std::vector<ShownDialog>& shown();
void clear();
// Answers for the next message dialogs (MsgBox takes any queued answer too).
void queueAnswer(MessageDialog::Result result);
// Answers for the next file dialogs: a path, or nothing for "cancelled".
void queueFileAnswer(std::optional<QString> path);
bool hasQueuedAnswers();
} // namespace DialogRecorder

} // namespace framework
