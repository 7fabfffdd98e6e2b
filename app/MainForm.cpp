// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainForm.h"

#include "ImageButton.h"

#include "base/FixedDialog.h"
#include "base/Pictures.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "base/Rounding.h"
#include "base/TimeCodes.h"
#include "preview/Player.h"
#include "preview/RangeMarking.h"
#include "preview/TrackBar.h"
#include "preview/VideoView.h"
#include "profiles/IniFile.h"
#include "profiles/OutputSettingsForm.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileList.h"
#include "settings/Preferences.h"
#include "settings/SettingForm.h"
#include "split/CountDownForm.h"
#include "ui_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTextStream>

// Wires the window to the player, the range marking and the split job, then runs FormCreate last.
// A source named on the command line is loaded there, and LoadSource needs m_marking and the
// player's signal connections to exist already.
TMainForm::TMainForm(AppPaths paths, ProfileStore* store, UserDialogs* dialogs, Shell* shell,
                     const QStringList& args, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TMainForm>()), m_paths(std::move(paths)),
      m_store(store), m_dialogs(dialogs), m_shell(shell),
      m_player(std::make_unique<Player>(Player::Output::Preview)), m_job(m_paths, this)
{
    m_ui->setupUi(this);
    // The video surface is attached before any source loads; the destructor detaches it before the
    // player goes.
    m_ui->VideoWindow->Attach(m_player.get());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // 783 wide matches the toolbar picture and the two panel pictures side by side (399 + 384).
    setFixedSize(783, 431);
    // The window is centred in the primary screen's available area; with no screen it keeps its
    // default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        CentreWindow(this, screen->availableGeometry().center());
    }
    SetupPictures();
    SetupKeyboard();

    // Both timers tick once a second. m_tmrProcess counts the elapsed time and m_tmrPreview moves
    // the thumb; BeginSplitUi starts both.
    m_tmrProcess.setInterval(1000);
    m_tmrPreview.setInterval(1000);
    connect(&m_tmrProcess, &QTimer::timeout, this, &TMainForm::tmrProcessTimer);
    connect(&m_tmrPreview, &QTimer::timeout, this, &TMainForm::tmrPreviewTimer);

    connect(m_ui->sbtnOpen, &QToolButton::clicked, this, &TMainForm::sbtnOpenClick);
    // With no settings or About form set, these buttons do nothing.
    connect(m_ui->sbtnSettings, &QToolButton::clicked, this, [this] {
        if (m_settings) {
            m_settings->show();
        }
    });
    connect(m_ui->sbtnAbout, &QToolButton::clicked, this, [this] {
        if (m_about) {
            m_about->show();
        }
    });
    connect(m_ui->sbtnHelp, &QToolButton::clicked, this, &TMainForm::sbtnHelpClick);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, [this] {
        if (m_editor) {
            m_editor->BitBtn1Click();
        }
    });
    connect(m_ui->bbtnBrowse, &QPushButton::clicked, this, &TMainForm::bbtnBrowseClick);
    // activated fires only on a user's choice, not on setCurrentIndex, so FillProfileList's reset
    // to -1 loads no profile.
    connect(m_ui->cmbProfile, &QComboBox::activated, this, [this] { cmbProfileChange(); });
    // The player buttons do nothing until a source is loaded.
    connect(m_ui->sbtnPlayPreview, &QToolButton::clicked, this, [this] {
        if (m_sourceLoaded) {
            m_player->Play();
        }
    });
    connect(m_ui->sbtnPausePreview, &QToolButton::clicked, this, [this] {
        if (m_sourceLoaded) {
            m_player->Pause();
        }
    });
    connect(m_ui->sbtnStopPreview, &QToolButton::clicked, this, [this] {
        if (m_sourceLoaded) {
            m_player->Stop();
            // The first frame shows: the thumb and the time say so at once, and no tick of the
            // bar still under way moves them back.
            m_ui->tkbProgress->StopTimer();
            m_ui->tkbProgress->SetPosition(0);
            m_ui->labCurrent->setText(FormatTime(0));
        }
    });
    // The player may learn the length only after Load returns; this updates the ruler when it
    // does.
    connect(m_player.get(), &Player::durationChanged, this, &TMainForm::ShowRuler);
    // The bar's own timer follows the playback and runs only while playing.
    connect(m_player.get(), &Player::pausedChanged, this, [this](bool paused) {
        paused ? m_ui->tkbProgress->StopTimer() : m_ui->tkbProgress->StartTimer();
    });
    connect(m_ui->tkbProgress, &TrackBar::timerTick, this, &TMainForm::tkbProgressTimer);
    // Playback pauses at the end: one more reading puts the thumb on the last second.
    connect(m_player.get(), &Player::endReached, this, [this] {
        if (m_ui->tkbProgress->isEnabled() && !m_ui->tkbProgress->IsDragging()) {
            tkbProgressTimer();
        }
    });
    // released gives the whole second where the thumb was let go.
    connect(m_ui->tkbProgress, &TrackBar::released, this, [this](qint64 second) {
        if (m_sourceLoaded) {
            m_player->Seek(double(second));
        }
    });
    connect(m_ui->sbtnSelStart, &QToolButton::clicked, this, &TMainForm::sbtnSelStartClick);
    connect(m_ui->sbtnSelEnd, &QToolButton::clicked, this, &TMainForm::sbtnSelEndClick);
    connect(m_ui->sbtnErase, &QToolButton::clicked, this, &TMainForm::sbtnEraseClick);
    // The marking gets the edits and labels it keeps in step, plus a callback that reads the
    // current duration each time it needs it.
    m_marking = std::make_unique<RangeMarking>(
        RangeMarking::Widgets{m_ui->tkbProgress, m_ui->edtStart, m_ui->edtEnd, m_ui->labStart,
                              m_ui->labEnd, m_ui->labLength},
        [this] { return DurationSeconds(); });
    connect(m_ui->imgStart, &ImageButton::clicked, this, &TMainForm::imgStartClick);
    connect(m_ui->imgCancel, &ImageButton::clicked, this, &TMainForm::imgCancelClick);

    // m_splitState is 1 while the job runs, 2 after a confirmed cancel, and 0 otherwise.
    connect(&m_job, &SplitJob::begun, this, [this] {
        BeginSplitUi();
        m_splitState = 1;
    });
    connect(&m_job, &SplitJob::sectionStarted, this, [this](const SectionPlan& section, qint32) {
        m_ui->labProcessing->setText(section.label);
    });
    // Both values are percentages: the current section's and the whole job's.
    connect(&m_job, &SplitJob::progress, this, [this](int current, int total) {
        m_ui->pgbCurrent->setValue(current);
        m_ui->pgbTotal->setValue(total);
        m_ui->labCurProgress->setText(QString::number(current) + u'%');
        m_ui->labTotalProgress->setText(QString::number(total) + u'%');
    });
    // The current-section bar restarts from zero for the next section.
    connect(&m_job, &SplitJob::sectionEnded, this, [this] { m_ui->pgbCurrent->setValue(0); });
    connect(&m_job, &SplitJob::finished, this, &TMainForm::OnJobFinished);

    FormCreate(args);
}

TMainForm::~TMainForm()
{
    // The picture's render context goes before the player it belongs to.
    m_ui->VideoWindow->Detach();
}

// The supported extensions are set before BuildOpenFilter and LoadCommandLineSource read them, and
// drops are accepted only once everything else is ready.
void TMainForm::FormCreate(const QStringList& args)
{
    m_sourceLoaded = false;
    m_ui->panProgress->setFixedHeight(289);
    m_versionText = ReadVersionText(m_paths);
    const QString product = QString::fromLatin1(ProgramInfo::ProductName);
    setWindowTitle(product + QStringLiteral(" V") + m_versionText);
    // The label shows the name after its first space, so "Alpha Beta" gives "Beta". With no space,
    // indexOf gives -1 and mid(0) keeps the whole name.
    m_ui->labProgramName->setText(product.mid(product.indexOf(u' ') + 1));
    m_supportedExtensions = DefaultSupportedExtensions();
    BuildOpenFilter();
    FillProfileList();
    // A missing profile folder is reported above; the source and the drop target still work.
    LoadCommandLineSource(args);
    setAcceptDrops(true);
}

// Builds a pipe-separated list of description and pattern pairs; each extension is expected to
// start with a dot. For .avi and .mp4 it gives "All Support Files(*.avi;*.mp4;)|*.avi;*.mp4;|AVI
// Files (*.avi)|*.avi|MP4 Files (*.mp4)|*.mp4|All Files (*.*)|*.*".
void TMainForm::BuildOpenFilter()
{
    QString entries;
    QString patterns;
    for (const QString& x : m_supportedExtensions) {
        const QString type = x.mid(1).toUpper();
        entries += type + QStringLiteral(" Files (*") + x + QStringLiteral(")|*") + x + u'|';
        patterns += u'*' + x + u';';
    }
    m_openFilter = QStringLiteral("All Support Files(") + patterns + QStringLiteral(")|") +
                   patterns + u'|' + entries + QStringLiteral("All Files (*.*)|*.*");
}

// A listing error is shown, but any names found are still added. Index -1 leaves no profile chosen
// until the user picks one.
void TMainForm::FillProfileList()
{
    const FileListing profiles = ListProfiles(m_paths.ProfileDir());
    if (!profiles.error.isEmpty()) {
        m_dialogs->Plain(this, profiles.error);
    }
    m_ui->cmbProfile->addItems(profiles.names);
    m_ui->cmbProfile->setCurrentIndex(-1);
}

void TMainForm::LoadCommandLineSource(const QStringList& args)
{
    // Only the first argument counts; with no arguments value(0) is empty and nothing loads.
    const QString a = args.value(0);
    QString candidate = a;
    // A .tmp argument, matched in any ASCII case, is a list file whose first line names the
    // source. If it cannot be opened, the candidate stays empty.
    if (AsciiLower(ExtensionOf(a)) == QStringLiteral(".tmp")) {
        candidate.clear();
        QFile list(a);
        if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&list);
            candidate = in.readLine();
        }
    }
    // The candidate, direct or read from the list, must pass both checks or nothing is loaded.
    if (IsSourceValid(candidate) && HasSupportedExt(candidate, m_supportedExtensions)) {
        LoadSource(candidate);
    }
}

void TMainForm::SetupPictures()
{
    // Every picture is rendered at the window's device pixel ratio so it stays sharp on scaled
    // screens.
    const qreal ratio = devicePixelRatioF();
    m_ui->imgToolbar->setPixmap(Pictures::Render("toolbar", {783, 65}, ratio));
    m_ui->imgLeft->setPixmap(Pictures::Render("panel_left", {399, 366}, ratio));
    m_ui->Image4->setPixmap(Pictures::Render("panel_right", {384, 366}, ratio));
    m_ui->imgProgress->setPixmap(Pictures::Render("panel_right", {384, 366}, ratio));
    m_ui->imgBanner->setPixmap(Pictures::Render("banner", {359, 232}, ratio));
    // Indexes 0 to 2 are the Start looks and 3 to 5 the Cancel looks; CancelPicture adds 3 to
    // report in this numbering.
    const char* names[6] = {"start_normal",  "start_hover",  "start_pressed",
                            "cancel_normal", "cancel_hover", "cancel_pressed"};
    std::array<QPixmap, 6> iglStart;
    for (int i = 0; i < 6; ++i) {
        iglStart[i] = Pictures::Render(names[i], {133, 65}, ratio);
    }
    m_ui->imgStart->SetLooks({iglStart[0], iglStart[1], iglStart[2]});
    m_ui->imgCancel->SetLooks({iglStart[3], iglStart[4], iglStart[5]});
    setWindowIcon(Pictures::Icon("brindle"));

    const std::pair<QToolButton*, const char*> buttons[] = {
        {m_ui->sbtnOpen, "open"},        {m_ui->sbtnSettings, "settings"},
        {m_ui->sbtnAbout, "about"},      {m_ui->sbtnHelp, "help"},
        {m_ui->sbtnPlayPreview, "play"}, {m_ui->sbtnPausePreview, "pause"},
        {m_ui->sbtnStopPreview, "stop"}, {m_ui->sbtnSelStart, "mark_start"},
        {m_ui->sbtnSelEnd, "mark_end"},  {m_ui->sbtnErase, "clear"},
    };
    for (const auto& [button, icon] : buttons) {
        button->setIcon(Pictures::Icon(icon));
        button->setIconSize({22, 22});
        // The speed buttons keep their own look over the panels' pictures.
        button->setProperty("skinExempt", true);
        button->setStyleSheet(QStringLiteral(
            "QToolButton { color: #e9f1fb; background: transparent; border: 1px solid transparent;"
            " border-radius: 5px; font-size: 11px; }"
            "QToolButton:hover { background: rgba(255,255,255,40); border-color: "
            "rgba(255,255,255,70); }"
            "QToolButton:pressed { background: rgba(0,0,0,60); }"
            "QToolButton:disabled { color: #7d8899; }"
            "QToolButton:focus { border-color: #5fa8ff; }"));
    }
    // Open keeps a larger icon than the loop's 22 pixels.
    m_ui->sbtnOpen->setIconSize({26, 26});
    m_ui->labProgramName->setStyleSheet(
        QStringLiteral("color: #ffffff; font-size: 20px; font-weight: bold; letter-spacing: 2px;"));
    const QString ruler = QStringLiteral("color: #c9d4e3; font-size: 10px;");
    for (QLabel* label : {m_ui->labLeft, m_ui->labMiddle, m_ui->labRight, m_ui->labCurrent}) {
        label->setStyleSheet(ruler);
    }
    for (QLabel* label : {m_ui->labStart, m_ui->labEnd}) {
        label->setStyleSheet(QStringLiteral("color: rgb(235,235,235); font-size: 10px;"));
    }
    m_ui->labLength->setStyleSheet(QStringLiteral("color: #1f5fbf;"));
    m_ui->labProcessing->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_ui->VideoWindow->setAutoFillBackground(true);
    QPalette black = m_ui->VideoWindow->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_ui->VideoWindow->setPalette(black);
    m_ui->labStart->hide();
    m_ui->labEnd->hide();

    // Pointer moves over the panels reset the image buttons' looks.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->panLeft, m_ui->panRight, m_ui->panProgress,
                                         m_ui->Image4, m_ui->imgLeft, m_ui->imgProgress}) {
        // Tracking lets moves with no button held reach eventFilter.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // Filtered so that a click in the section count selects equal sections.
    m_ui->edtSectionQty->installEventFilter(this);
}

void TMainForm::SetupKeyboard()
{
    setTabOrder(m_ui->edtSource, m_ui->rdbStartEnd);
    setTabOrder(m_ui->rdbStartEnd, m_ui->edtStart);
    setTabOrder(m_ui->edtStart, m_ui->edtEnd);
    setTabOrder(m_ui->edtEnd, m_ui->rdbEqual);
    setTabOrder(m_ui->rdbEqual, m_ui->edtSectionQty);
    setTabOrder(m_ui->edtSectionQty, m_ui->cmbProfile);
    setTabOrder(m_ui->cmbProfile, m_ui->BitBtn1);
    setTabOrder(m_ui->BitBtn1, m_ui->edtOutputDir);
    setTabOrder(m_ui->edtOutputDir, m_ui->bbtnBrowse);
    // Each shortcut is a child of the window, so it lives as long as the window and acts while the
    // window is active.
    auto shortcut = [this](const QKeySequence& keys, auto&& action) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, action);
    };
    // Ctrl with either the main Return key or the keypad Enter starts, but only while Start is
    // showing, that is, not during a split.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] {
        if (m_ui->imgStart->isVisible()) {
            imgStartClick();
        }
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] {
        if (m_ui->imgStart->isVisible()) {
            imgStartClick();
        }
    });
    // Escape asks to cancel only while Cancel is showing, during a split.
    shortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (m_ui->imgCancel->isVisible()) {
            imgCancelClick();
        }
    });
    // Open follows the button's state, so it is blocked during a split. Help always works.
    shortcut(QKeySequence::Open, [this] {
        if (m_ui->sbtnOpen->isEnabled()) {
            sbtnOpenClick();
        }
    });
    shortcut(QKeySequence::HelpContents, [this] { sbtnHelpClick(); });
    // Player and marks. Keys that type text reach the edits first, so these never take them.
    auto enabled = [](QToolButton* b) {
        // A button counts only when it is both enabled and visible.
        return b->isEnabled() && b->isVisible();
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), [this, enabled] {
        if (enabled(m_ui->sbtnStopPreview)) {
            // Clicking the button runs its handler, which also resets the thumb and the time.
            m_ui->sbtnStopPreview->click();
        }
    });
    shortcut(QKeySequence(Qt::Key_BracketLeft), [this, enabled] {
        if (enabled(m_ui->sbtnSelStart)) {
            sbtnSelStartClick();
        }
    });
    shortcut(QKeySequence(Qt::Key_BracketRight), [this, enabled] {
        if (enabled(m_ui->sbtnSelEnd)) {
            sbtnSelEndClick();
        }
    });
    // Moves the thumb by the given seconds, then shows and seeks to the position read back from
    // the bar, so the time and the player follow whatever position the bar accepted.
    auto step = [this](int seconds) {
        if (!m_sourceLoaded || !m_ui->tkbProgress->isEnabled()) {
            return;
        }
        m_ui->tkbProgress->SetPosition(m_ui->tkbProgress->Position() + seconds);
        m_ui->labCurrent->setText(FormatTime(double(m_ui->tkbProgress->Position())));
        m_player->Seek(double(m_ui->tkbProgress->Position()));
    };
    // Ctrl with an arrow steps 1 second; adding Shift steps 10.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), [step] { step(-1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), [step] { step(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left), [step] { step(-10); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right), [step] { step(10); });
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // Space comes here only when the widget with the focus has no use for it: buttons, check
    // boxes, radio buttons, the profile list and the edits take it themselves.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Space is accepted even when nothing can play, so it does not travel on to a parent.
        event->accept();
        // An auto-repeat is ignored, so holding Space toggles only once.
        if (!event->isAutoRepeat() && m_sourceLoaded && m_ui->sbtnPlayPreview->isEnabled() &&
            m_ui->sbtnPlayPreview->isVisible()) {
            m_player->IsPlaying() ? m_player->Pause() : m_player->Play();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show loads the chosen profile and moves the focus; later shows, such as a
    // restore, change neither.
    if (!m_shown) {
        m_shown = true;
        cmbProfileChange(); // FormShow
        // The picture has the focus at first, so that Space plays and pauses.
        m_ui->VideoWindow->setFocus(Qt::OtherFocusReason);
    }
}

void TMainForm::cmbProfileChange()
{
    // A name with no profile file behind it loads nothing and shows no message.
    const QString path = m_paths.ProfilePath(m_ui->cmbProfile->currentText());
    if (!QFileInfo(path).isFile()) {
        return;
    }
    // A successful load fills m_store; any error is only shown.
    if (const ProfileError error = LoadProfile(path, *m_store)) {
        m_dialogs->Plain(this, *error);
    }
}

void TMainForm::LoadSource(const QString& path)
{
    m_ui->panbanner->hide();
    m_ui->edtSource->setText(path);
    // The output folder follows the source only when the preferences' Main/Aptotic value is false;
    // when it is missing it reads as true and the folder is left as it is.
    if (!IniFile(m_paths.PreferencesPath()).ReadBool("Main", "Aptotic", true)) {
        // A bare file name has no folder part: its folder is the current one.
        QString folder = FolderOf(path);
        if (folder.isEmpty()) {
            folder = QFileInfo(path).absolutePath();
        }
        m_ui->edtOutputDir->setText(WithTrailingBackslash(folder));
    }
    m_sourceLoaded = true;
    m_marking->SetSourceLoaded(true);
    // The player gets the absolute path, so a relative name from the command line still resolves.
    m_player->Load(QFileInfo(path).absoluteFilePath(), true);
    // The length may still be 0 here; durationChanged redraws the ruler once it is known.
    ShowRuler(m_player->DurationMs());
    // Marks from an earlier source are cleared, and m_splitState returns to idle.
    m_marking->Clear();
    m_ui->VideoWindow->show();
    m_splitState = 0;
}

void TMainForm::ShowRuler(qint64 durationMs)
{
    // For 125500 ms the middle label shows 62.75 s, the right one 125.5 s, and the bar's range is
    // 0 to 125 whole seconds.
    m_ui->labMiddle->setText(FormatTime(double(durationMs) / 2000.0));
    m_ui->labRight->setText(FormatTime(double(durationMs) / 1000.0));
    m_ui->tkbProgress->SetRange(0, durationMs / 1000);
}

void TMainForm::sbtnOpenClick()
{
    const QString file = m_dialogs->OpenFile(this, m_openFilter);
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty()) {
        LoadSource(file);
    }
}

void TMainForm::sbtnHelpClick()
{
    m_shell->Open(m_paths.HelpPath());
}

void TMainForm::bbtnBrowseClick()
{
    // The dialog opens at the nearest existing folder of the typed path, and the choice gets the
    // same trailing backslash as LoadSource gives.
    const QString folder =
        m_dialogs->PickFolder(this, QStringLiteral("Select the output directory."),
                              NearestExistingFolder(m_ui->edtOutputDir->text()));
    if (!folder.isEmpty()) {
        m_ui->edtOutputDir->setText(WithTrailingBackslash(folder));
    }
}

void TMainForm::imgStartClick()
{
    QString profileArgs;
    const QString path = m_paths.ProfilePath(m_ui->cmbProfile->currentText());
    // Arguments come from the chosen profile file; an error stops here, before the job starts.
    if (const ProfileError error = BuildProfileArgs(path, *m_store, profileArgs)) {
        m_dialogs->Plain(this, *error);
        return;
    }
    StartSplit(profileArgs);
}

void TMainForm::StartSplit(const QString& profileArgs)
{
    // The raw texts go to the job, which checks them. A failure carries a caption, a message and,
    // optionally, the object name of the control to focus.
    SplitRequest request;
    request.sourcePath = m_ui->edtSource->text();
    request.startText = m_ui->edtStart->text();
    request.endText = m_ui->edtEnd->text();
    request.equalSections = m_ui->rdbEqual->isChecked();
    request.sectionQtyText = m_ui->edtSectionQty->text();
    request.profileName = m_ui->cmbProfile->currentText();
    request.profileArgs = profileArgs;
    request.outputExt = m_store->OutputExt();
    request.outputDirText = m_ui->edtOutputDir->text();
    // With no settings form, existing files are never set to be overwritten here.
    request.overwrite = m_settings && m_settings->Overwrite();
    // With no source the duration is 0.
    request.sourceDurationMs = m_sourceLoaded ? m_player->DurationMs() : 0;
    // The system locale's decimal point is passed so that typed times are read the way the user
    // writes them.
    request.decimalSeparator = QLocale::system().decimalPoint().front();
    if (const auto failure = m_job.Start(request)) {
        m_dialogs->Inform(this, failure->caption, failure->message);
        if (!failure->focus.isEmpty()) {
            if (auto* control = findChild<QWidget*>(failure->focus)) {
                control->setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

// The path is unused; every file gets the same question.
bool TMainForm::ConfirmOverwrite(const QString&)
{
    return m_dialogs->Ask(this, QStringLiteral("Overwrite"),
                          QStringLiteral("The output file is existent. Overwrite it?"));
}

void TMainForm::SetPlayerEnabled(bool enabled)
{
    m_ui->tkbProgress->setEnabled(enabled);
    for (QToolButton* b : {m_ui->sbtnPlayPreview, m_ui->sbtnPausePreview, m_ui->sbtnStopPreview,
                           m_ui->sbtnSelStart, m_ui->sbtnSelEnd, m_ui->sbtnErase}) {
        b->setEnabled(enabled);
    }
}

void TMainForm::BeginSplitUi()
{
    // Stops the preview and resets the counters before the progress panel is raised over the
    // player panels.
    m_player->Stop();
    m_elapsedSeconds = 0;
    m_tmrPreview.start();
    m_tmrProcess.start();
    SetPlayerEnabled(false);
    m_ui->imgStart->hide();
    m_ui->imgCancel->show();
    m_ui->sbtnOpen->setEnabled(false);
    m_ui->sbtnSettings->setEnabled(false);
    m_ui->pgbCurrent->setValue(0);
    m_ui->pgbTotal->setValue(0);
    m_ui->labCurProgress->setText(QStringLiteral("0%"));
    m_ui->labTotalProgress->setText(QStringLiteral("0%"));
    m_ui->labElapsed->clear();
    m_ui->labRemaining->clear();
    m_ui->panProgress->show();
    m_ui->panProgress->raise();
}

void TMainForm::EndSplitUi()
{
    m_tmrPreview.stop();
    SetPlayerEnabled(true);
    m_ui->imgStart->show();
    m_ui->imgCancel->hide();
    m_ui->sbtnOpen->setEnabled(true);
    m_ui->sbtnSettings->setEnabled(true);
    m_ui->panProgress->hide();
    // Back to idle, so a later cancel request has nothing to cancel.
    m_splitState = 0;
}

bool TMainForm::AskAboutJob(const QString& caption, const QString& text)
{
    // A counter rather than a flag, since the cancel question and the exit question can both be
    // open at once. While it is above 0, OnJobFinished only stores the outcome.
    ++m_jobQuestions;
    const bool yes = m_dialogs->Ask(this, caption, text);
    --m_jobQuestions;
    return yes;
}

void TMainForm::RunDeferredJobEnd(bool cancelConfirmed)
{
    // Runs only after the last open question closes, and only when a finish was stored meanwhile.
    if (m_jobQuestions > 0 || !m_deferredJobEnd) {
        return;
    }
    SplitJob::Outcome outcome = *m_deferredJobEnd;
    m_deferredJobEnd.reset();
    // If the user confirmed a cancel while the job ended by itself, no completion action or
    // failure report follows. Failed and Declined pass through unchanged.
    if (cancelConfirmed &&
        (outcome == SplitJob::Outcome::Completed || outcome == SplitJob::Outcome::SectionsFailed)) {
        outcome = SplitJob::Outcome::Cancelled; // cancelled after the last section
    }
    OnJobFinished(outcome);
}

void TMainForm::OnJobFinished(SplitJob::Outcome outcome)
{
    if (m_jobQuestions > 0) {
        // Nothing follows the job while a question about it is open.
        m_deferredJobEnd = outcome;
        return;
    }
    switch (outcome) {
    case SplitJob::Outcome::Completed:
        Completion();
        return;
    case SplitJob::Outcome::Failed:
        // A failed start shows the job's fixed message.
        m_dialogs->Plain(this, SplitJob::FailureMessage());
        EndSplitUi();
        return;
    case SplitJob::Outcome::SectionsFailed:
        // No completion action follows a job that did not write every clip.
        m_tmrPreview.stop();
        m_tmrProcess.stop();
        m_dialogs->Inform(this, QStringLiteral("Splitting Failed"),
                          SplitJob::FailureReport(m_job.Failures(), m_job.Plan().count));
        EndSplitUi();
        return;
    case SplitJob::Outcome::Cancelled:
    case SplitJob::Outcome::Declined:
        EndSplitUi();
        return;
    }
}

void TMainForm::Completion()
{
    m_tmrPreview.stop();
    m_tmrProcess.stop();
    // Turning off wins when both turn off and exit are set. Without a countdown form, the normal
    // completion message shows instead.
    const bool turnOff = m_settings && m_settings->TurnOff();
    const bool exit = m_settings && m_settings->Exit();
    if (m_countdown && (turnOff || exit)) {
        // The window keeps its splitting look while the countdown runs.
        m_splitState = 0;
        if (turnOff) {
            m_countdown->Prepare(TCountDownForm::TurnOff, QStringLiteral("Turn off Now"),
                                 QStringLiteral("The computer will be turned off within"));
        } else {
            m_countdown->Prepare(TCountDownForm::ExitProgram, QStringLiteral("Exit Now"),
                                 QStringLiteral("The program will exit within"));
        }
        m_countdown->show();
        return;
    }
    m_dialogs->Inform(this, QStringLiteral("Completed"),
                      SplitJob::CompletionMessage(m_job.Notes()));
    // The output folder opens only when the settings ask for it.
    if (m_settings && m_settings->OpenDir()) {
        m_shell->Open(m_ui->edtOutputDir->text());
    }
    EndSplitUi();
}

void TMainForm::tmrProcessTimer()
{
    ++m_elapsedSeconds;
    // Remaining time is estimated from the elapsed seconds and the total percentage.
    const qint64 remaining = RemainingSeconds(m_elapsedSeconds, m_ui->pgbTotal->value());
    m_ui->labElapsed->setText(FormatTime(double(m_elapsedSeconds)));
    m_ui->labRemaining->setText(FormatTime(double(remaining)));
}

// During a split the time shows the full length and the thumb sits on its last second.
// RoundHalfEven turns 125.5 s into 126 and 124.5 s into 124.
void TMainForm::tmrPreviewTimer()
{
    const double seconds = double(m_player->DurationMs()) / 1000.0;
    m_ui->labCurrent->setText(FormatTime(seconds));
    m_ui->tkbProgress->SetPosition(RoundHalfEven(seconds));
}

void TMainForm::imgCancelClick()
{
    const bool yes = AskAboutJob(QStringLiteral("Query"),
                                 QStringLiteral("Do you want to cancel the splitting?"));
    // The job is cancelled only while still running. A second confirmation, or one given after the
    // job ended, cancels nothing.
    if (yes && m_splitState == 1) {
        m_splitState = 2;
        m_job.Cancel();
    }
    // Any finish stored while the question was open runs now, told whether the user said yes.
    RunDeferredJobEnd(yes);
}

void TMainForm::ExitProgram()
{
    // The flag lets closeEvent go ahead although a dialog, such as the countdown, has disabled the
    // window; it is cleared once close returns.
    m_exitRequested = true;
    close();
    m_exitRequested = false;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!isEnabled() && !m_exitRequested) {
        // A dialog is open over the window (settings, About, the countdown): it is answered
        // first, so that its unconfirmed edits are never saved on the way out.
        event->ignore();
        return;
    }
    // During a split, closing needs confirmation. Saying no keeps the window open but still runs
    // any finish stored meanwhile; saying yes cancels the job first.
    if (m_splitState == 1) {
        if (!AskAboutJob(QStringLiteral("Exit Query"),
                         QStringLiteral("Do you want to cancel the splitting and exit?"))) {
            event->ignore();
            RunDeferredJobEnd(false);
            return;
        }
        m_splitState = 2;
        m_job.Cancel();
        RunDeferredJobEnd(true);
    }
    event->accept();
    // FormClose
    if (m_settings) {
        // Settings are saved only on a close that goes ahead.
        m_settings->SaveSettings();
    }
}

int TMainForm::StartTag() const
{
    // Tag and ShownLook expose each button's state and shown picture.
    return m_ui->imgStart->Tag();
}

int TMainForm::CancelTag() const
{
    return m_ui->imgCancel->Tag();
}

int TMainForm::StartPicture() const
{
    return m_ui->imgStart->ShownLook();
}

int TMainForm::CancelPicture() const
{
    // Gives 3 to 5, matching the six-picture numbering in SetupPictures.
    return 3 + m_ui->imgCancel->ShownLook();
}

void TMainForm::ResetImageButtons()
{
    m_ui->imgStart->ResetLook();
    m_ui->imgCancel->ResetLook();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter never consumes an event: a press in the section count selects equal sections and
    // still reaches the edit.
    if (watched == m_ui->edtSectionQty) {
        if (type == QEvent::MouseButtonPress) {
            m_ui->rdbEqual->setChecked(true); // edtSectionQtyClick
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        ResetImageButtons(); // imgRightBottomMouseMove, Image4MouseMove
    }
    return false;
}

namespace {

// A dropped file is read where it lies: the drop is reported as a copy, never a move (after a
// move the source may delete its original). Drops the window would ignore are refused.
void AnswerDrop(QDropEvent* event, bool wanted)
{
    // A drop is taken only when the source offers a copy.
    if (wanted && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter and move use the same test, so the cursor stays in step while the drag goes on, for
    // example if the progress panel appears mid-drag.
    AnswerDrop(event, !DroppedSource(event->mimeData()->urls()).isEmpty());
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event)
{
    AnswerDrop(event, !DroppedSource(event->mimeData()->urls()).isEmpty());
}

void TMainForm::dropEvent(QDropEvent* event)
{
    // The source loads only when a copy is offered (&& skips FilesDropped otherwise); the drop is
    // then answered as a copy.
    AnswerDrop(event, (event->possibleActions() & Qt::CopyAction) &&
                          FilesDropped(event->mimeData()->urls()));
}

QString TMainForm::DroppedSource(const QList<QUrl>& urls) const
{
    // Drops are refused while the progress panel shows, when the list is empty, or when the first
    // item is not a local file.
    if (m_ui->panProgress->isVisible() || urls.isEmpty() || !urls.first().isLocalFile()) {
        return {};
    }
    // Only the first file counts, with its whole path.
    const QString path = urls.first().toLocalFile();
    if (!HasSupportedExt(path, m_supportedExtensions) || !IsSourceValid(path)) {
        return {};
    }
    return path;
}

bool TMainForm::FilesDropped(const QList<QUrl>& urls)
{
    const QString path = DroppedSource(urls);
    if (path.isEmpty()) {
        return false;
    }
    LoadSource(path);
    return true;
}

double TMainForm::DurationSeconds() const
{
    // RangeMarking reads the length through this.
    return double(m_player->DurationMs()) / 1000.0;
}

void TMainForm::tkbProgressTimer()
{
    TrackBar* bar = m_ui->tkbProgress;
    // The range is refreshed on each tick, since the length can change after loading.
    bar->SetRange(0, m_player->DurationMs() / 1000);
    // The player's seconds are truncated to a whole second through milliseconds: 12.9 s becomes
    // 12900 ms and then 12.
    bar->SetPosition(qint64(m_player->Position() * 1000.0) / 1000);
    m_ui->labCurrent->setText(FormatTime(double(bar->Position())));
}

void TMainForm::sbtnSelStartClick()
{
    // The start mark takes the player's current position; the end mark below does the same.
    m_marking->MarkFromPlayer(true);
}

void TMainForm::sbtnSelEndClick()
{
    m_marking->MarkFromPlayer(false);
}

void TMainForm::SetMarkStart(double seconds)
{
    // Typed times go to the marking as seconds, start here and end below.
    m_marking->MarkTyped(true, seconds);
}

void TMainForm::SetMarkEnd(double seconds)
{
    m_marking->MarkTyped(false, seconds);
}

void TMainForm::sbtnEraseClick()
{
    // Erase clears both marks through the marking.
    m_marking->Erase();
}
