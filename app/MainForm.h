// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/AppPaths.h"
#include "split/SplitJob.h"

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

namespace Ui {
class TMainForm;
}
class Player;
class RangeMarking;
class ProfileStore;
class Shell;
class TSettingForm;
class TCountDownForm;
class TopSettingForm;
class UserDialogs;
class QLabel;

// The main window: toolbar, the player on the left, the split settings and the Start button on
// the right, and the progress panel that covers them while a job runs.
class TMainForm : public QWidget, public SplitHost
{
    Q_OBJECT
public:
    // Runs FormCreate. args: the command line without the program's name.
    TMainForm(AppPaths paths, ProfileStore* store, UserDialogs* dialogs, Shell* shell,
              const QStringList& args, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The windows created after this one.
    void SetSettingForm(TSettingForm* settings) { m_settings = settings; }
    void SetProfileEditor(TopSettingForm* editor) { m_editor = editor; }
    void SetAboutForm(QWidget* about) { m_about = about; }
    void SetCountdown(TCountDownForm* countdown) { m_countdown = countdown; }

    const AppPaths& Paths() const { return m_paths; }
    const QString& VersionText() const { return m_versionText; }
    const QStringList& SupportedExtensions() const { return m_supportedExtensions; }
    // The Open dialog's filter, "Description|pattern|..." as built at creation.
    const QString& OpenDialogFilter() const { return m_openFilter; }
    bool SourceLoaded() const { return m_sourceLoaded; }
    int SplitState() const { return m_splitState; }
    // Look states (Tag) of the two image buttons: 0 normal, 1 pointer over it, 2 pressed;
    // and the index of the picture of iglStart each shows.
    int StartTag() const;
    int CancelTag() const;
    int StartPicture() const;
    int CancelPicture() const;
    Player* PreviewPlayer() const { return m_player.get(); }
    SplitJob& Job() { return m_job; }
    Ui::TMainForm* Form() const { return m_ui.get(); }

    // The main list's profile, loaded into the store (also run when the window first shows).
    void cmbProfileChange();
    void LoadSource(const QString& path);
    // Files dropped on the window: the first is loaded when it is a supported video that
    // exists and no job runs. True when it was loaded.
    bool FilesDropped(const QList<QUrl>& urls);
    void imgStartClick();
    void imgCancelClick();
    void BeginSplitUi();
    void EndSplitUi();
    // Closes the window, and so ends the program, even while a dialog disables it: the
    // countdown's Now.
    void ExitProgram();

    // Range marking.
    void sbtnSelStartClick();
    void sbtnSelEndClick();
    void sbtnEraseClick();
    void SetMarkStart(double seconds);
    void SetMarkEnd(double seconds);

    bool ConfirmOverwrite(const QString& path) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate(const QStringList& args);
    void BuildOpenFilter();
    void FillProfileList();
    void LoadCommandLineSource(const QStringList& args);
    // The path a drop of these files would load, or an empty text when it would be ignored.
    QString DroppedSource(const QList<QUrl>& urls) const;
    void SetupPictures();
    void SetupKeyboard();
    void StartSplit(const QString& profileArgs);
    void OnJobFinished(SplitJob::Outcome outcome);
    // A question about the running job. The job goes on while it is open; if it ends meanwhile,
    // what follows its end waits for the answer (RunDeferredJobEnd).
    bool AskAboutJob(const QString& caption, const QString& text);
    // After a question about the job: the end it held back, if any. A confirmed cancel turns a
    // completed job into a cancelled one, so no completion action follows.
    void RunDeferredJobEnd(bool cancelConfirmed);

public:
    // What follows the last section: a countdown to power-off or exit, or the success message
    // and the output folder.
    void Completion();

private:
    void tmrProcessTimer();
    void tkbProgressTimer();
    // The track bar and the six player and marking buttons.
    void SetPlayerEnabled(bool enabled);
    double DurationSeconds() const;
    void tmrPreviewTimer();
    void ShowRuler(qint64 durationMs);
    void ResetImageButtons();
    void sbtnOpenClick();
    void sbtnHelpClick();
    void bbtnBrowseClick();

    std::unique_ptr<Ui::TMainForm> m_ui;
    AppPaths m_paths;
    ProfileStore* m_store;
    UserDialogs* m_dialogs;
    Shell* m_shell;
    TSettingForm* m_settings = nullptr;
    TopSettingForm* m_editor = nullptr;
    QWidget* m_about = nullptr;
    TCountDownForm* m_countdown = nullptr;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<RangeMarking> m_marking;
    SplitJob m_job;
    QTimer m_tmrProcess;
    QTimer m_tmrPreview;

    QString m_versionText;
    QStringList m_supportedExtensions;
    QString m_openFilter;
    bool m_sourceLoaded = false;
    int m_splitState = 0;
    qint64 m_elapsedSeconds = 0;
    bool m_shown = false;
    bool m_exitRequested = false;
    int m_jobQuestions = 0;
    std::optional<SplitJob::Outcome> m_deferredJobEnd;
};
