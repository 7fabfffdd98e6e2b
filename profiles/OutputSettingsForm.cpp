// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputSettingsForm.h"

#include "ProfileGrid.h"
#include "SizeForm.h"
#include "base/Platform.h"
#include "ui_OutputSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>

namespace {

// VideoSize is the name of the Video row that SaveWithOriginalSize and btnSaveAsClick look up.
// OriginalSize is the caption written into that row only while a save runs.
const QString VideoSize = QStringLiteral("Video Size");
const QString OriginalSize = QStringLiteral("Original Size");
// Each group bar is this tall. Relayout also counts it once per group when it adds up the total
// height.
constexpr int BarHeight = 18;

} // namespace

TopSettingForm::TopSettingForm(AppPaths paths, QWidget* main, QComboBox* mainList,
                               ProfileStore* store, UserDialogs* dialogs)
    : FixedDialog(main, false), m_ui(std::make_unique<Ui::TopSettingForm>()),
      m_paths(std::move(paths)), m_mainList(mainList), m_store(store), m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    FixSize(391, 472);

    // The scroll content fills itself with the Base colour instead of Window, so any gap between
    // the bars and grids shows the grids' white rather than the dialog colour.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollContent"));
    content->setAutoFillBackground(true);
    QPalette window = content->palette();
    window.setColor(QPalette::Window, window.color(QPalette::Base));
    content->setPalette(window);
    // int(g) indexes names and the m_bars, m_buttons and m_grids slots, so every group value must
    // lie in 0 to 2. The object names come out as "pan", "btn" or "vle" plus the caption.
    const char* names[3] = {"Video", "Audio", "Advanced"};
    for (ProfileGroup g : AllProfileGroups) {
        const int i = int(g);
        auto* bar = new QFrame(content);
        bar->setObjectName(QStringLiteral("pan") + names[i]);
        bar->setAutoFillBackground(true);
        bar->setStyleSheet(QStringLiteral("QFrame { background: #9fb0c6; }"));
        // The leading spaces keep the caption text clear of the toggle button, which sits over the
        // bar at x 5, 12 pixels wide.
        auto* caption = new QLabel(QStringLiteral("      ") + names[i], bar);
        caption->setStyleSheet(
            QStringLiteral("font-weight: bold; color: #1b2a3d; background: transparent;"));
        caption->setGeometry(0, 0, 340, BarHeight);
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("btn") + names[i]);
        // ToggleGroup reads this text as the group's state: "-" means expanded and "+" means
        // collapsed.
        button->setText(QStringLiteral("-"));
        button->setGeometry(5, 3, 12, 12);
        button->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; font-size: 12px; "
                                             "padding: 0; border: 1px solid #5d6f88;"
                                             " background: #eef2f7; color: #1b2a3d; }"));
        connect(button, &QToolButton::clicked, this, [this, g] { ToggleGroup(g); });
        auto* grid = new ProfileGrid(store, g, content);
        grid->setObjectName(QStringLiteral("vle") + names[i]);
        // A press in any grid repaints all three. The delegate draws a current row's key cell blue
        // only while its own grid holds the focus, so the other grids must drop that mark.
        connect(grid, &ProfileGrid::pressed, this, [this] {
            for (ProfileGrid* other : m_grids) {
                other->viewport()->update();
            }
        });
        m_bars[i] = bar;
        m_buttons[i] = button;
        m_grids[i] = grid;
    }
    m_ui->ScrollBox1->setWidget(content);
    m_ui->ScrollBox1->setFrameShape(QFrame::StyledPanel);
    // The groups are laid out to the box's width: only the height ever scrolls, so no
    // horizontal bar covers the last row.
    m_ui->ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Only the names are copied, once, at construction. With index -1 nothing is selected, and
    // ListPath then builds its path from an empty text.
    m_ui->cmbProfile->clear();
    for (int i = 0; i < mainList->count(); ++i) {
        m_ui->cmbProfile->addItem(mainList->itemText(i));
    }
    m_ui->cmbProfile->setCurrentIndex(-1);

    // activated fires only on a user's pick, not on setCurrentIndex. For that reason BitBtn1Click
    // calls cmbProfileChange itself.
    connect(m_ui->cmbProfile, &QComboBox::activated, this, [this] { cmbProfileChange(); });
    connect(m_ui->Button1, &QPushButton::clicked, this, &TopSettingForm::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TopSettingForm::Button2Click);
    connect(m_ui->btnSaveAs, &QPushButton::clicked, this, &TopSettingForm::btnSaveAsClick);
    connect(store, &ProfileStore::gridHeightsChanged, this, &TopSettingForm::ApplyLoadedHeights);
    // Any change to a Video row may be the Video Size row turning to "Custom Size", which opens
    // the size form.
    connect(store, &ProfileStore::rowChanged, this, [this](ProfileGroup g, int) {
        if (g == ProfileGroup::Video) {
            CheckCustomSize();
        }
    });
    ApplyLoadedHeights();
}

TopSettingForm::~TopSettingForm() = default;

QString TopSettingForm::ListPath() const
{
    return m_paths.ProfilePath(m_ui->cmbProfile->currentText());
}

void TopSettingForm::ApplyLoadedHeights()
{
    for (ProfileGroup g : AllProfileGroups) {
        m_heights[int(g)] = m_store->GridHeight(g);
        // The heights are replaced even for a group whose button shows "+". The button text is set
        // to itself, so it does not change.
        m_buttons[int(g)]->setText(m_buttons[int(g)]->text()); // captions are left alone
    }
    Relayout();
}

void TopSettingForm::Relayout()
{
    // Example: three groups of height 18 give total = 3 × (18 + 18) = 108.
    int total = 0;
    for (int h : m_heights) {
        total += BarHeight + h;
    }
    QScrollArea* box = m_ui->ScrollBox1;
    // Both of these take off the frame on each side, giving the viewport's inner size.
    const int inner = box->width() - 2 * box->frameWidth();
    const int innerHeight = box->height() - 2 * box->frameWidth();
    // Room for the scroll bar only when the groups are taller than the box.
    const int width =
        total > innerHeight ? inner - box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : inner;
    // Each group is placed as its bar and then its grid, one after another. The content ends up
    // exactly y tall, so the scroll range matches the groups.
    int y = 0;
    for (ProfileGroup g : AllProfileGroups) {
        const int i = int(g);
        m_bars[i]->setGeometry(0, y, width, BarHeight);
        y += BarHeight;
        m_grids[i]->setGeometry(0, y, width, m_heights[i]);
        y += m_heights[i];
    }
    m_ui->ScrollBox1->widget()->resize(width, y);
}

void TopSettingForm::ToggleGroup(ProfileGroup group)
{
    QToolButton* button = m_buttons[int(group)];
    if (button->text() != QStringLiteral("+")) {
        // A collapsed grid keeps a one-pixel height rather than zero.
        m_heights[int(group)] = 1;
        button->setText(QStringLiteral("+"));
    } else {
        const int rows = std::max(m_store->RowCount(group), 1);
        // Each row takes RowHeight + 1 (the grid's section size) plus one more pixel, and an empty
        // group still gets one row. Example: 4 rows give 4 × RowHeight + 5.
        m_heights[int(group)] = rows * ProfileGrid::RowHeight + rows + 1;
        button->setText(QStringLiteral("-"));
    }
    Relayout();
}

void TopSettingForm::BitBtn1Click()
{
    show();
    raise();
    activateWindow();
    // The profile is reloaded only when the main list's choice differs. Reopening the form on the
    // same profile keeps unsaved edits.
    if (m_ui->cmbProfile->currentIndex() != m_mainList->currentIndex()) {
        m_ui->cmbProfile->setCurrentIndex(m_mainList->currentIndex());
        cmbProfileChange();
    }
}

void TopSettingForm::cmbProfileChange()
{
    // With no file at the path, the store keeps whatever it holds.
    if (!QFileInfo(ListPath()).isFile()) {
        return;
    }
    // LoadProfile may have appended some rows before it failed; those stay in the store after the
    // message is shown.
    if (const ProfileError error = LoadProfile(ListPath(), *m_store)) {
        m_dialogs->Plain(this, *error);
    }
}

ProfileError TopSettingForm::SaveWithOriginalSize(const std::function<ProfileError()>& save)
{
    // A frame size is used until the profile is loaded again but never stored: the file keeps
    // the position of "Original Size", which also keeps its "Index" within the captions.
    const int row = m_store->FindRow(ProfileGroup::Video, VideoSize);
    if (row < 0) {
        return save();
    }
    // The shown text is copied before the swap and always put back after save, whatever save
    // returned.
    const QString shown = m_store->Rows(ProfileGroup::Video)[row].text;
    m_store->SetRowText(ProfileGroup::Video, row, OriginalSize);
    const ProfileError error = save();
    m_store->SetRowText(ProfileGroup::Video, row, shown);
    return error;
}

void TopSettingForm::Button1Click()
{
    const QString path = ListPath();
    // OK writes only when the selected profile file exists; otherwise it just hides the form. The
    // Video Size row is always stored as "Original Size".
    if (QFileInfo(path).isFile()) {
        if (const ProfileError error =
                SaveWithOriginalSize([&] { return SaveProfile(path, *m_store); })) {
            m_dialogs->Plain(this, *error);
            return; // stays open
        }
    }
    hide();
}

void TopSettingForm::Button2Click()
{
    // Cancel reloads the file after hiding, so it throws away unsaved edits in the store.
    hide();
    cmbProfileChange();
}

void TopSettingForm::btnSaveAsClick()
{
    const QString target = m_dialogs->SaveFile(
        this, QString(), QStringLiteral("Profiles (*.apf)|*.apf"), QStringLiteral("apf"));
    // An empty target means the file dialog was left without a choice.
    if (target.isEmpty()) {
        return;
    }
    const QString source = ListPath();
    // Unlike OK, a chosen size from the list is kept; a custom one cannot be (no caption).
    const ProfileRow* size = m_store->Row(ProfileGroup::Video, VideoSize);
    // Example: pickList {"Original Size", "640x480"} with text "800x600" counts as custom and is
    // swapped for the save. The text "640x480" is saved as it stands.
    const bool custom = size && !size->pickList.isEmpty() &&
                        !size->pickList.contains(size->text, Qt::CaseInsensitive);
    const ProfileError error =
        custom ? SaveWithOriginalSize([&] { return SaveProfileAs(source, target, *m_store); })
               : SaveProfileAs(source, target, *m_store);
    if (error) {
        m_dialogs->Plain(this, *error);
    }
}

void TopSettingForm::CheckCustomSize()
{
    // m_size stays null until SetSizeForm is called. The grid in slot 0 must have the Video Size
    // row current.
    if (m_size && m_grids[0]->CurrentRowName() == VideoSize &&
        m_store->Text(ProfileGroup::Video, VideoSize) == QStringLiteral("Custom Size")) {
        m_size->show();
        m_size->raise();
    }
}

void TopSettingForm::closeEvent(QCloseEvent* event)
{
    // Closing only hides the form, which keeps its state for the next BitBtn1Click.
    event->accept();
    hide();
}

void TopSettingForm::reject()
{
    // Escape goes through Cancel, so it also reloads the profile and drops edits.
    Button2Click();
}
