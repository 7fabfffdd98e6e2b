// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProfileGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cstdlib>

namespace {

// This colour is used for the text of fixed rows' values. The model also returns the same 192 grey
// as their ForegroundRole.
const QColor Silver(192, 192, 192);
// The key cell of the current row is filled with this colour while the focus is in the grid or its
// cell editor.
const QColor FocusBlue(49, 106, 197);
// The key column is drawn like a header, on the button face: darker than the white that marks
// the current row of a grid without the focus.
const QColor ButtonFace(0xd4, 0xdb, 0xe5);
// A press within this many pixels of the column boundary grabs the divider. A drag also keeps
// twice this margin at each edge.
constexpr int DividerGrip = 3;
// This is the width of the drop-down button drawn at the right edge of a current pick-list value
// cell.
constexpr int DropButtonWidth = 16;

// Pick lists as a drop-down that cannot be typed into; the drawing rules of the grids.
class ProfileDelegate : public QStyledItemDelegate
{
public:
    explicit ProfileDelegate(ProfileGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // createEditor is reached only for cells that flags marks editable. Fixed rows never get an
    // editor, but read-only rows with a pick list get the combo.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const ProfileRow& row = m_grid->Model()->Row(index.row());
        if (!row.pickList.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->addItems(row.pickList);
            combo->setFrame(false);
            // A pick takes effect at once, and the cell shows the value again, so that a
            // double-click steps on from it.
            connect(combo, &QComboBox::activated, combo, [this, combo] {
                auto* self = const_cast<ProfileDelegate*>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
            return combo;
        }
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        Q_UNUSED(option);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // MatchFixedString matches without regard to case. A text that is none of the captions
            // leaves no item selected (index -1).
            const int i = combo->findText(text, Qt::MatchFixedString);
            combo->setCurrentIndex(i);
            if (i < 0) {
                combo->setEditText(text);
            }
            return;
        }
        static_cast<QLineEdit*>(editor)->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Nothing is written while no item is selected, so closing over an unmatched text
            // keeps the stored text rather than emptying it.
            if (combo->currentIndex() >= 0) {
                model->setData(index, combo->currentText(), Qt::EditRole);
            }
            return;
        }
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QPalette& pal = option.palette;
        // Only rows are compared, so both cells of the current row count as current.
        const bool current = m_grid->currentIndex().row() == index.row();
        const bool fixed = m_grid->Model()->IsFixed(index.row());
        QColor background;
        QColor text = Qt::black;
        // The key column takes its blue, white or button-face colour from whether the row is
        // current and where the focus is. The value column always stays white.
        if (index.column() == 0) {
            background = ButtonFace;
            if (current && m_grid->HasFocusWithin()) {
                background = FocusBlue;
            } else if (current) {
                background = pal.color(QPalette::Base);
            }
        } else {
            background = pal.color(QPalette::Base); // no highlight in the value column
            if (fixed) {
                text = Silver;
            }
        }
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        painter->drawText(option.rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        // The button is drawn in the same rectangle that DropButtonRect gives the mouse handlers
        // for hit testing.
        if (index.column() == 1 && current && m_grid->HasPickList(index.row())) {
            const QRect button = m_grid->DropButtonRect(index);
            painter->fillRect(button, ButtonFace);
            painter->setPen(pal.color(QPalette::Mid));
            painter->drawRect(button.adjusted(0, 0, -1, -1));
            QStyleOption arrow;
            arrow.rect = button.adjusted(4, 5, -4, -5);
            arrow.palette = pal;
            arrow.state = QStyle::State_Enabled;
            m_grid->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, m_grid);
        }
    }

private:
    ProfileGrid* m_grid;
};

} // namespace

ProfileGroupModel::ProfileGroupModel(ProfileStore* store, ProfileGroup group, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_group(group)
{
    // The model owns no rows: it reads them from the store on each call, so a reset is all it
    // needs when the group is cleared.
    connect(store, &ProfileStore::groupReset, this, [this](ProfileGroup g) {
        if (g == m_group) {
            beginResetModel();
            endResetModel();
        }
    });
    connect(store, &ProfileStore::rowAppended, this, [this](ProfileGroup g, int row) {
        if (g == m_group) {
            // The store has the row already: announce it after the fact.
            beginResetModel();
            endResetModel();
            Q_UNUSED(row);
        }
    });
    connect(store, &ProfileStore::rowChanged, this, [this](ProfileGroup g, int row) {
        if (g == m_group) {
            // Both columns of the row are reported, although only the value changes.
            emit dataChanged(index(row, 0), index(row, 1));
        }
    });
}

int ProfileGroupModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, and this flat table has none.
    return parent.isValid() ? 0 : m_store->RowCount(m_group);
}

int ProfileGroupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

bool ProfileGroupModel::IsFixed(int row) const
{
    const ProfileRow& r = Row(row);
    // A row is fixed only when it is read-only and has no pick list. LoadProfile marks every pick
    // list read-only, and those rows must still be choosable.
    return r.readOnly && r.pickList.isEmpty();
}

QVariant ProfileGroupModel::data(const QModelIndex& index, int role) const
{
    // A stale index past the store's rows returns an empty variant rather than reading out of
    // range.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ProfileRow& row = Row(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return index.column() == 0 ? row.name : row.text;
    }
    if (role == Qt::ForegroundRole && index.column() == 1 && IsFixed(index.row())) {
        return QColor(192, 192, 192);
    }
    return {};
}

bool ProfileGroupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the value column accepts edits. The new text goes into the store, which all views of
    // the group share.
    if (!index.isValid() || index.column() != 1 || role != Qt::EditRole) {
        return false;
    }
    m_store->SetRowText(m_group, index.row(), value.toString());
    return true;
}

Qt::ItemFlags ProfileGroupModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Read-only forbids typing only: a pick list can still be used.
    if (index.column() == 1 && !IsFixed(index.row())) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

ProfileGrid::ProfileGrid(ProfileStore* store, ProfileGroup group, QWidget* parent)
    : QTableView(parent), m_model(new ProfileGroupModel(store, group, this))
{
    setModel(m_model);
    setItemDelegate(new ProfileDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The extra pixel is the gridline. This matches the rows × RowHeight + rows + 1 height that
    // ToggleGroup gives the grid.
    verticalHeader()->setDefaultSectionSize(RowHeight + 1);
    verticalHeader()->setMinimumSectionSize(RowHeight + 1);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    setColumnWidth(0, KeyWidth);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Moving the current cell starts editing, but edit() turns this away for pick-list cells.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::CurrentChanged);
    // The form sizes each grid to its rows, and the surrounding box does the scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With this off, Tab leaves the grid instead of moving between cells.
    setTabKeyNavigation(false);
    // Tracking lets mouseMoveEvent change the cursor over the divider with no button held.
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #b8c4d3; background: #ffffff; }"));
    // The current row's mark follows the focus into and out of the cell editors.
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this] { viewport()->update(); });
}

ProfileGrid::~ProfileGrid()
{
    // Destroying the cell editor moves the focus, after this object has stopped being a view.
    disconnect(m_focusWatch);
}

bool ProfileGrid::HasPickList(int row) const
{
    // This check lets a -1 row from an invalid current index, or a stale row, return false instead
    // of reading out of range.
    return row >= 0 && row < m_model->rowCount() && !m_model->Row(row).pickList.isEmpty();
}

bool ProfileGrid::HasFocusWithin() const
{
    const QWidget* focus = QApplication::focusWidget();
    // The focus counts when it is on the grid itself or on any child, such as a cell editor.
    return focus && (focus == this || isAncestorOf(focus));
}

QRect ProfileGrid::DropButtonRect(const QModelIndex& index) const
{
    const QRect cell = visualRect(m_model->index(index.row(), 1));
    // Example: a cell whose right edge is 200 gives a button from x 185 to 200.
    return QRect(cell.right() - DropButtonWidth + 1, cell.top(), DropButtonWidth, cell.height());
}

void ProfileGrid::OpenPickList(const QModelIndex& index)
{
    const QModelIndex value = m_model->index(index.row(), 1);
    setCurrentIndex(value);
    // The flag lets edit() through for this one call despite the pick-list block, and it is
    // cleared straight after.
    m_openingPick = true;
    const bool opened = QTableView::edit(value, AllEditTriggers, nullptr);
    m_openingPick = false;
    // The popup opens only if editing started and the cell's widget is the combo.
    if (auto* combo = qobject_cast<QComboBox*>(indexWidget(value)); opened && combo) {
        combo->showPopup();
    }
}

bool ProfileGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A pick list opens from its drop-down button or the keyboard (F2, F4, Alt+Down). A click
    // only makes the row current, so that a double-click reaches the grid and steps the value.
    if (!m_openingPick && index.isValid() && index.column() == 1 && HasPickList(index.row()) &&
        trigger != EditKeyPressed) {
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

bool ProfileGrid::OnDivider(int x) const
{
    // Example: with the boundary at 120, presses from x 117 to 123 hit the divider.
    return std::abs(x - columnViewportPosition(1)) <= DividerGrip;
}

QString ProfileGrid::CurrentRowName() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? m_model->Row(i.row()).name : QString();
}

void ProfileGrid::StepPickList(int row)
{
    const ProfileRow& r = m_model->Row(row);
    if (r.pickList.isEmpty()) {
        return;
    }
    // The search ignores case. A text that is no caption leaves i at -1, so the step lands on the
    // first item. From the last of 3 items, (2 + 1) % 3 wraps to 0.
    int i = -1;
    for (int k = 0; k < r.pickList.size(); ++k) {
        if (r.pickList[k].compare(r.text, Qt::CaseInsensitive) == 0) {
            i = k;
            break;
        }
    }
    m_model->setData(m_model->index(row, 1), r.pickList[(i + 1) % r.pickList.size()], Qt::EditRole);
}

void ProfileGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A divider press skips the base handler, so the current cell does not change. Other grids are
    // still told to repaint.
    if (event->button() == Qt::LeftButton && OnDivider(pos.x())) {
        m_draggingDivider = true;
        emit pressed();
        return;
    }
    const QModelIndex i = indexAt(pos);
    // This is decided before the base handler moves the current cell. A click on the button area
    // of a row that is not yet current only makes it current.
    const bool onButton = event->button() == Qt::LeftButton && i.isValid() && i.column() == 1 &&
                          i.row() == currentIndex().row() && HasPickList(i.row()) &&
                          DropButtonRect(i).contains(pos);
    QTableView::mousePressEvent(event);
    emit pressed();
    if (onButton) {
        OpenPickList(i);
    }
}

void ProfileGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (m_draggingDivider) {
        // The key column's width is held between 6 pixels and the viewport width minus 6.
        setColumnWidth(0, std::clamp(x, 2 * DividerGrip, viewport()->width() - 2 * DividerGrip));
        return;
    }
    if (OnDivider(x)) {
        viewport()->setCursor(Qt::SplitHCursor);
    } else {
        viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(event);
}

void ProfileGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_draggingDivider) {
        // The release that ends a divider drag is not passed to the view.
        m_draggingDivider = false;
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void ProfileGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const QModelIndex i = currentIndex();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter commits the cell being edited (its editor has done so already) and never
        // reaches the dialog's default button.
        if (state() == EditingState && i.isValid()) {
            // The current cell's editor is committed and closed here in the same order the combo's
            // own activated handler uses.
            if (QWidget* editor = indexWidget(i)) {
                emit itemDelegate()->commitData(editor);
                emit itemDelegate()->closeEditor(editor);
            }
        }
        event->accept();
        return;
    }
    if (i.isValid() && HasPickList(i.row()) &&
        (key == Qt::Key_F4 || (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)))) {
        OpenPickList(i);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ProfileGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A double-click on the divider does nothing, so it neither steps a value nor starts editing.
    if (OnDivider(pos.x())) {
        return;
    }
    const QModelIndex i = indexAt(pos);
    if (i.isValid() && i.column() == 1 && HasPickList(i.row()) &&
        !DropButtonRect(i).contains(pos)) {
        StepPickList(i.row());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void ProfileGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The key column's colour depends on the focus, so the grid repaints when the focus comes or
    // goes.
    viewport()->update();
}

void ProfileGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}
